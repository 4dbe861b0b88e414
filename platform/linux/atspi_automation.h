#pragma once

#include "platform/automation.h"
#include "platform/window_system.h"

#include <QString>

#include <memory>

namespace vexa::platform::linux_backend {

// The accessibility trees of the desktop through AT-SPI (libatspi).
//
// Top-level windows are matched to AT-SPI frames through the window system: the
// window's process id (_NET_WM_PID) picks the application on the accessibility bus,
// and its title picks the frame (Chromium names frames "<title> - Chromium"); frames
// of one title are told apart by their place on the screen and their active state
// (platform/frame_matching.h), and frames that stay alike answer Ambiguous. The
// applications found for a process are remembered while they answer and still hold a
// frame of the window's title; the frames themselves are read afresh on every call.
// Searches go through the Collection interface, which the browser answers in one
// call (roles and the on-screen states are matched on its side), and fall back to a
// bounded walk for toolkits without it.
//
// Every D-Bus call carries a short timeout, so a frozen browser fails the call
// (AutomationStatus::Timeout) instead of stalling the browser worker. libatspi is
// not thread-safe: calls are serialised on one process-wide lock, and the runner
// makes them from the browser worker only.
class AtspiAutomation final : public Automation {
public:
    static constexpr int kDefaultCallTimeoutMs = 800;

    // `windows` gives a window's process and title; without it elementFromWindow and
    // focusedElement fail. Connects to the accessibility bus on first use.
    explicit AtspiAutomation(const WindowSystem* windows = nullptr,
                             int callTimeoutMs = kDefaultCallTimeoutMs);
    ~AtspiAutomation() override;
    AtspiAutomation(const AtspiAutomation&) = delete;
    AtspiAutomation& operator=(const AtspiAutomation&) = delete;

    void setWindowSystem(const WindowSystem* windows) { m_windows = windows; }

    bool isAvailable() const override;
    AutomationResult<ElementPtr> elementFromWindow(WindowId window) override;
    AutomationResult<ElementPtr> focusedElement() override;
    bool sameElement(const AutomationElement& a, const AutomationElement& b) const override;
    QString lastErrorText() const override;

    // Accessibility calls (D-Bus round trips) made through this backend and its
    // elements since it was created; benchmarks and tests read it.
    quint64 callCount() const;

    struct Context;

private:
    bool connect() const;
    // Ok with the window's info when its accessibility tree may be looked for; otherwise
    // the status to answer, with the error set.
    AutomationResult<std::optional<WindowInfo>> readableWindow(WindowId window) const;
    bool frameIsEmpty(void* frame) const;  // an AtspiAccessible; kept out of this header
    void setError(QString text) const;

    const WindowSystem* m_windows;
    std::shared_ptr<Context> m_context;
};

}  // namespace vexa::platform::linux_backend
