#pragma once

#include <QDateTime>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vexa::platform {

// A call a clock makes once, later. Destroying it first calls it off.
class ScheduledCall {
public:
    virtual ~ScheduledCall() = default;
};

// Everything that waits or reads the time goes through a Clock, so tests can run
// long waits, deadlines and quarter-hour boundaries in virtual time.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time, local.
    virtual QDateTime now() const = 0;
    // Monotonic milliseconds since an arbitrary start, for measuring durations.
    virtual qint64 elapsedMs() const = 0;
    // Waits without blocking the event loop.
    virtual QCoro::Task<> delay(std::chrono::milliseconds duration) = 0;
    // Blocks the calling thread; only for worker threads whose steps are plain sleeps.
    virtual void sleep(std::chrono::milliseconds duration) = 0;
    // Runs `fire` once, on the calling thread, when `duration` has passed, unless the returned
    // call is destroyed first. For time limits that usually end early: the real and the manual
    // clock keep nothing waiting once the call is off; this fallback for other clocks waits out
    // the time and then does nothing.
    [[nodiscard]] virtual std::unique_ptr<ScheduledCall> callAfter(std::chrono::milliseconds duration,
                                                                   std::function<void()> fire);
};

// The real clock.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    qint64 elapsedMs() const override;
    QCoro::Task<> delay(std::chrono::milliseconds duration) override;
    void sleep(std::chrono::milliseconds duration) override;
    std::unique_ptr<ScheduledCall> callAfter(std::chrono::milliseconds duration,
                                             std::function<void()> fire) override;

    // The process-wide real clock.
    static SystemClock& instance();
};

// A clock that moves only when told to. `sleep` advances the clock at once;
// `delay` suspends until `advance` has moved the clock past its deadline.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    ~ManualClock() override;

    QDateTime now() const override;
    qint64 elapsedMs() const override;
    QCoro::Task<> delay(std::chrono::milliseconds duration) override;
    void sleep(std::chrono::milliseconds duration) override;
    std::unique_ptr<ScheduledCall> callAfter(std::chrono::milliseconds duration,
                                             std::function<void()> fire) override;

    // Moves the clock forward, resuming every delay whose deadline is reached, in
    // deadline order, each at its own deadline.
    void advance(std::chrono::milliseconds duration);
    // Moves the clock to the next pending deadline; false when none is pending.
    bool advanceToNextDeadline();
    int pendingDelays() const;
    void setNow(const QDateTime& now);

private:
    struct Waiter;
    class Call;
    QDateTime m_start;
    qint64 m_elapsed = 0;
    qint64 m_sequence = 0;
    std::vector<std::shared_ptr<Waiter>> m_waiters;
    // Lets a call outlive its clock: called off after the clock has gone, it does nothing.
    std::shared_ptr<ManualClock*> m_self = std::make_shared<ManualClock*>(this);
};

}  // namespace vexa::platform
