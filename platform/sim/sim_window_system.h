#pragma once

#include "platform/window_system.h"

#include <QList>
#include <QMap>

namespace vexa::platform::sim {

class SimDesktop;

// The window system of a SimDesktop.
class SimWindowSystem final : public WindowSystem {
public:
    explicit SimWindowSystem(SimDesktop& desktop) : m_desktop(desktop) {}

    bool isWindow(WindowId window) const override;
    QList<WindowId> topLevelWindows() const override;
    std::optional<WindowInfo> windowInfo(WindowId window) const override;
    WindowId rootWindow(WindowId window) const override;
    WindowId foregroundWindow() const override;
    bool activate(WindowId window, ActivationSteps steps = {}) override;
    bool raise(WindowId window) override;
    bool placeBelow(WindowId window, WindowId sibling) override;
    bool setGeometry(WindowId window, const QRect& rect) override;
    bool show(WindowId window, ShowCommand command) override;
    bool setFrameStyle(WindowId window, FrameStyle style) override;
    bool close(WindowId window) override;
    std::optional<QRect> workArea(const QRect& area) const override;
    int dpi(WindowId window) const override;
    std::optional<qint64> windowProperty(WindowId window, const QString& name) const override;
    bool setWindowProperty(WindowId window, const QString& name, qint64 value) override;
    bool removeWindowProperty(WindowId window, const QString& name) override;
    bool postInstanceMessage(WindowId target, InstanceMessage message) override;
    QString processImagePath(ProcessId process) const override;
    ProcessId currentProcessId() const override;
    QString currentImagePath() const override;
    std::optional<ProcessSession> processSession(ProcessId process) const override;
    ProcessSession currentSession() const override;
    void addObserver(WindowObserver* observer) override;
    void removeObserver(WindowObserver* observer) override;

    // A window that comes forward only after the desktop refused it `times` requests of
    // activate() (focus-stealing prevention that gives in late).
    void refuseActivations(WindowId window, int times) { m_refusals[window] = times; }
    // Every activate() request, oldest first, granted or not.
    struct ActivationRequest {
        WindowId window = 0;
        ActivationSteps steps;
        bool granted = false;
    };
    const QList<ActivationRequest>& activationRequests() const { return m_activationRequests; }

private:
    SimDesktop& m_desktop;
    QMap<WindowId, int> m_refusals;
    QList<ActivationRequest> m_activationRequests;
};

}  // namespace vexa::platform::sim
