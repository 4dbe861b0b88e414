#pragma once

#include "platform/window_system.h"

#include <memory>

namespace vexa::platform::linux_backend {

// The window system of an X11 desktop (a Wayland desktop through XWayland), read
// through the window manager's EWMH hints. Without a window manager there is no
// foreground window and no stacking list.
//
// Requests that change other windows (activation, stacking, geometry, showing,
// closing) go to the window manager as a pager sends them, so that it honours them
// as the user's own choice. Without a window manager they go to the X server directly.
//
// Observers hear of foreground changes and instance messages only when the program's
// toolkit runs on this X display: the events reach the toolkit's own connection (our
// windows are the toolkit's windows), so a native event filter on it passes them on,
// on the GUI thread.
//
// The xcb connection may be used from the GUI thread and the browser worker alike.
class X11WindowSystem final : public WindowSystem {
public:
    // Connects to `display` (":1"), or to $DISPLAY when empty. A failed connection
    // leaves an object whose calls all fail; connectionError() says why.
    explicit X11WindowSystem(const QString& display = {});
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    bool isConnected() const { return m_x != nullptr; }
    QString connectionError() const { return m_error; }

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

    // Hands one event of the toolkit's X connection to the observers; true when it was
    // ours to take (an instance message). Called by the native event filter.
    bool handleToolkitEvent(const void* xcbEvent);

private:
    struct Connection;
    class EventFilter;
    bool managed() const;
    void startListening();
    void notifyForeground();

    std::unique_ptr<Connection> m_x;
    QString m_error;
    QList<WindowObserver*> m_observers;
    std::unique_ptr<EventFilter> m_filter;
    WindowId m_lastForeground = 0;
};

}  // namespace vexa::platform::linux_backend
