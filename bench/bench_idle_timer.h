#pragma once

#include "app/kit/periodic_timer.h"

#include <chrono>
#include <functional>

// A timer that never fires: a screen's debounces and periodic checks (draft autosave,
// spelling, scheduled messages) are not the work a benchmark measures.
class IdleTimer final : public vexa::app::PeriodicTimer {
public:
    void start(std::chrono::milliseconds, std::function<void()>) override { m_active = true; }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

private:
    bool m_active = false;
};
