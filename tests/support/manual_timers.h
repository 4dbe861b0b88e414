#pragma once

#include "app/kit/periodic_timer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vexa::test {

// Periodic timers that tick only when the test says so. Each timer made by factory() keeps
// a slot here that outlives it, so a test can still read what a destroyed timer was asked
// to do; destroying a timer stops it, as destroying a real one does.
class ManualTimers {
public:
    struct Slot {
        std::function<void()> tick;
        std::chrono::milliseconds interval{0};
        bool active = false;

        // One period of this timer, when it runs.
        void fire() {
            if (active && tick)
                tick();
        }
    };

    class Timer final : public app::PeriodicTimer {
    public:
        explicit Timer(std::shared_ptr<Slot> slot) : m_slot(std::move(slot)) {}
        ~Timer() override { stop(); }
        void start(std::chrono::milliseconds interval, std::function<void()> tick) override {
            m_slot->interval = interval;
            m_slot->tick = std::move(tick);
            m_slot->active = true;
        }
        void stop() override {
            m_slot->active = false;
            m_slot->tick = {};
        }
        bool isActive() const override { return m_slot->active; }

    private:
        std::shared_ptr<Slot> m_slot;
    };

    app::PeriodicTimerFactory factory() {
        return [this] {
            made.push_back(std::make_shared<Slot>());
            return std::make_unique<Timer>(made.back());
        };
    }

    // One period passes: every running timer ticks once.
    void elapse() {
        // A tick may make another timer; the copy keeps the walk valid.
        const auto current = made;
        for (const auto& slot : current)
            slot->fire();
    }

    // The timer made last (the test asserts that there is one).
    Slot& last() { return *made.back(); }
    std::chrono::milliseconds lastInterval() const {
        return made.empty() ? std::chrono::milliseconds(0) : made.back()->interval;
    }

    // Every timer made so far, oldest first.
    std::vector<std::shared_ptr<Slot>> made;
};

}  // namespace vexa::test
