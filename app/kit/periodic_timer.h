#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace vexa::app {

// A repeating timer the app state can be given, so tests tick it by hand instead of waiting.
class PeriodicTimer {
public:
    virtual ~PeriodicTimer() = default;
    // Runs `tick` every `interval` on the event loop until stopped.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

using PeriodicTimerFactory = std::function<std::unique_ptr<PeriodicTimer>()>;

// (Re)starts `timer` to run `fire` once after `delay`.
inline void startOnce(PeriodicTimer& timer, std::chrono::milliseconds delay, std::function<void()> fire) {
    timer.stop();
    PeriodicTimer* started = &timer;
    timer.start(delay, [started, fire = std::move(fire)] {
        // Stopping may drop this very callback: take what it needs first.
        const std::function<void()> action = fire;
        started->stop();
        if (action)
            action();
    });
}

// The real timer.
class QtPeriodicTimer final : public PeriodicTimer {
public:
    void start(std::chrono::milliseconds interval, std::function<void()> tick) override {
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(tick));
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

}  // namespace vexa::app
