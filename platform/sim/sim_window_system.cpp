#include "platform/sim/sim_window_system.h"

#include "platform/sim/sim_desktop.h"

namespace vexa::platform::sim {

bool SimWindowSystem::isWindow(WindowId window) const { return m_desktop.window(window) != nullptr; }

QList<WindowId> SimWindowSystem::topLevelWindows() const { return m_desktop.zOrder(); }

std::optional<WindowInfo> SimWindowSystem::windowInfo(WindowId window) const {
    const SimWindow* w = m_desktop.window(window);
    if (!w)
        return std::nullopt;
    WindowInfo info;
    info.id = w->id;
    info.title = w->title;
    info.className = w->className;
    info.resourceName = w->resourceName;
    info.processId = w->processId;
    info.visible = w->visible;
    info.minimized = w->minimized;
    info.topmost = w->topmost;
    info.rect = w->rect;
    info.frameExtents = w->frameExtents;
    return info;
}

WindowId SimWindowSystem::rootWindow(WindowId window) const { return isWindow(window) ? window : 0; }

WindowId SimWindowSystem::foregroundWindow() const { return m_desktop.foreground(); }

bool SimWindowSystem::activate(WindowId window, ActivationSteps steps) {
    bool granted = false;
    if (m_refusals.value(window) > 0 && isWindow(window))
        --m_refusals[window];
    else
        granted = m_desktop.activate(window, steps);
    m_activationRequests.append({window, steps, granted});
    return granted;
}

bool SimWindowSystem::raise(WindowId window) {
    if (!isWindow(window))
        return false;
    m_desktop.raise(window);
    return true;
}

bool SimWindowSystem::placeBelow(WindowId window, WindowId sibling) {
    if (!isWindow(window) || !isWindow(sibling) || window == sibling)
        return false;
    m_desktop.placeBelow(window, sibling);
    return true;
}

bool SimWindowSystem::setGeometry(WindowId window, const QRect& rect) {
    SimWindow* w = m_desktop.window(window);
    if (!w)
        return false;
    w->rect = rect;
    return true;
}

bool SimWindowSystem::show(WindowId window, ShowCommand command) {
    if (!isWindow(window))
        return false;
    m_desktop.show(window, command);
    return true;
}

bool SimWindowSystem::setFrameStyle(WindowId window, FrameStyle style) {
    SimWindow* w = m_desktop.window(window);
    if (!w)
        return false;
    // The window manager keeps the client area where it was and grows or shrinks the
    // frame around it.
    const QRect client = w->rect.marginsRemoved(w->frameExtents);
    w->frameStyle = style;
    w->frameExtents = simFrameExtents(style);
    w->rect = client.marginsAdded(w->frameExtents);
    return true;
}

bool SimWindowSystem::close(WindowId window) {
    if (!isWindow(window))
        return false;
    m_desktop.removeWindow(window);
    return true;
}

std::optional<QRect> SimWindowSystem::workArea(const QRect& area) const {
    const SimMonitor* monitor = m_desktop.monitorNearest(area);
    if (!monitor)
        return std::nullopt;
    return monitor->workArea;
}

int SimWindowSystem::dpi(WindowId window) const {
    const SimWindow* w = m_desktop.window(window);
    const SimMonitor* monitor = w ? m_desktop.monitorNearest(w->rect) : nullptr;
    return monitor ? monitor->dpi : 0;
}

std::optional<qint64> SimWindowSystem::windowProperty(WindowId window, const QString& name) const {
    const SimWindow* w = m_desktop.window(window);
    if (!w || !w->properties.contains(name))
        return std::nullopt;
    return w->properties.value(name);
}

bool SimWindowSystem::setWindowProperty(WindowId window, const QString& name, qint64 value) {
    SimWindow* w = m_desktop.window(window);
    if (!w)
        return false;
    w->properties.insert(name, value);
    return true;
}

bool SimWindowSystem::removeWindowProperty(WindowId window, const QString& name) {
    SimWindow* w = m_desktop.window(window);
    if (!w)
        return false;
    w->properties.remove(name);
    return true;
}

bool SimWindowSystem::postInstanceMessage(WindowId target, InstanceMessage message) {
    return m_desktop.postInstanceMessage(target, message);
}

QString SimWindowSystem::processImagePath(ProcessId process) const {
    return m_desktop.processes().value(process).imagePath;
}

ProcessId SimWindowSystem::currentProcessId() const { return m_desktop.ownProcess(); }

QString SimWindowSystem::currentImagePath() const { return processImagePath(m_desktop.ownProcess()); }

std::optional<ProcessSession> SimWindowSystem::processSession(ProcessId process) const {
    return m_desktop.processes().value(process).session;
}

ProcessSession SimWindowSystem::currentSession() const {
    return processSession(m_desktop.ownProcess()).value_or(ProcessSession{});
}

void SimWindowSystem::addObserver(WindowObserver* observer) { m_desktop.addObserver(observer); }

void SimWindowSystem::removeObserver(WindowObserver* observer) { m_desktop.removeObserver(observer); }

}  // namespace vexa::platform::sim
