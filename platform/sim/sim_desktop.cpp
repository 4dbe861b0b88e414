#include "platform/sim/sim_desktop.h"

#include "platform/sim/sim_automation.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_clipboard.h"
#include "platform/sim/sim_input.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_shell.h"
#include "platform/sim/sim_spell_checker.h"
#include "platform/sim/sim_window_system.h"

#include <QLineF>

#include <limits>

namespace vexa::platform::sim {

SimDesktop::SimDesktop(ManualClock& clock)
    : m_clock(clock), m_windowSystem(std::make_unique<SimWindowSystem>(*this)),
      m_automation(std::make_unique<SimAutomation>(*this)), m_input(std::make_unique<SimInput>(*this)),
      m_clipboard(std::make_unique<SimClipboard>()), m_shell(std::make_unique<SimShell>(*this)),
      m_spelling(std::make_unique<SimSpellChecker>()), m_registry(std::make_unique<SimRegistry>()) {
    // One 1920 x 1080 monitor with a 40-pixel panel at the bottom.
    m_monitors.append({QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 96});
    m_ownProcess = addProcess(QStringLiteral("/opt/VexaAI/vexa_ai"));
}

SimDesktop::~SimDesktop() = default;

Platform SimDesktop::platform() {
    return {*m_windowSystem, *m_automation, *m_input,    *m_clipboard,
            *m_shell,        *m_spelling,   *m_registry, m_clock};
}

ProcessId SimDesktop::addProcess(const QString& imagePath, const QStringList& arguments) {
    const ProcessId pid = m_nextProcess++;
    m_processes.insert(pid, {pid, imagePath, arguments, kSession});
    return pid;
}

WindowId SimDesktop::addWindow(SimWindow window) {
    if (window.id <= 0 || m_windows.count(window.id)) {
        window.id = m_nextWindow;
        m_nextWindow += 0x10;
    }
    window.automationRoot =
        std::make_shared<SimElement>(*this, window.id,
                                     SimElementProps{.type = ControlType::Window,
                                                     .className = window.className,
                                                     .frameworkId = QStringLiteral("Win32"),
                                                     .focusable = true});
    const WindowId id = window.id;
    const bool topmost = window.topmost;
    m_windows.emplace(id, std::move(window));
    m_zOrder.insert(topOfBand(topmost), id);
    return id;
}

void SimDesktop::removeWindow(WindowId id) {
    if (!m_windows.count(id))
        return;
    handOffForeground(id);
    m_zOrder.removeAll(id);
    m_windows.erase(id);
}

std::shared_ptr<SimElement> SimWindow::focused(qint64 nowMs) {
    if (const std::shared_ptr<SimElement> requested = requestedFocus.lock();
        requested && nowMs >= focusLandsAtMs) {
        // A focus moved otherwise meanwhile (a click, a tab switch) wins over the late request.
        if (focusedElement.lock() == focusAtRequest.lock())
            focusedElement = requested;
        requestedFocus.reset();
    }
    return focusedElement.lock();
}

SimWindow* SimDesktop::window(WindowId id) {
    const auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : &it->second;
}

const SimWindow* SimDesktop::window(WindowId id) const {
    const auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : &it->second;
}

SimBrowser& SimDesktop::addBrowser(const SimBrowserLayout& layout) {
    m_browsers.push_back(std::make_unique<SimBrowser>(*this, layout));
    return *m_browsers.back();
}

int SimDesktop::topOfBand(bool topmost) const {
    if (topmost)
        return 0;
    int index = 0;
    while (index < m_zOrder.size() && window(m_zOrder.at(index))->topmost)
        ++index;
    return index;
}

void SimDesktop::setForeground(WindowId id) {
    if (m_foreground == id)
        return;
    m_foreground = id;
    const auto observers = m_observers;
    for (WindowObserver* observer : observers)
        observer->foregroundChanged(id);
}

void SimDesktop::handOffForeground(WindowId leaving) {
    if (m_foreground != leaving)
        return;
    for (WindowId id : std::as_const(m_zOrder)) {
        const SimWindow* candidate = window(id);
        if (id != leaving && candidate->visible && !candidate->minimized) {
            setForeground(id);
            return;
        }
    }
    setForeground(0);
}

bool SimDesktop::activate(WindowId id, const ActivationSteps& steps) {
    const SimWindow* target = window(id);
    if (!target || !target->visible || !target->acceptsActivation)
        return false;
    if (m_foregroundLocked && !steps.forceInput && m_foreground != id)
        return false;
    raise(id);
    setForeground(id);
    return true;
}

void SimDesktop::raise(WindowId id) {
    m_zOrder.removeAll(id);
    m_zOrder.insert(topOfBand(window(id)->topmost), id);
}

void SimDesktop::placeBelow(WindowId id, WindowId sibling) {
    m_zOrder.removeAll(id);
    m_zOrder.insert(m_zOrder.indexOf(sibling) + 1, id);
}

void SimDesktop::show(WindowId id, ShowCommand command) {
    SimWindow* w = window(id);
    switch (command) {
    case ShowCommand::Show: {
        const bool wasHidden = !w->visible;
        w->visible = true;
        if (wasHidden)
            activate(id, {});
        break;
    }
    case ShowCommand::ShowNoActivate:
        w->visible = true;
        break;
    case ShowCommand::Hide:
        w->visible = false;
        handOffForeground(id);
        break;
    case ShowCommand::Minimize:
        // A minimised window drops to the bottom and gives up the input.
        w->minimized = true;
        m_zOrder.removeAll(id);
        m_zOrder.append(id);
        handOffForeground(id);
        break;
    case ShowCommand::Restore:
        w->visible = true;
        if (w->minimized) {
            w->minimized = false;
            activate(id, {});
        }
        break;
    }
}

bool SimDesktop::postInstanceMessage(WindowId target, InstanceMessage message) {
    if (!window(target))
        return false;
    m_instanceMessages.append({target, message});
    const auto observers = m_observers;
    for (WindowObserver* observer : observers)
        observer->instanceMessageReceived(target, message);
    return true;
}

const SimMonitor* SimDesktop::monitorNearest(const QRect& area) const {
    const SimMonitor* nearest = nullptr;
    qint64 bestOverlap = 0;
    for (const SimMonitor& monitor : m_monitors) {
        const QRect overlap = monitor.geometry.intersected(area);
        const qint64 size = qint64(overlap.width()) * overlap.height();
        if (!overlap.isEmpty() && size > bestOverlap) {
            bestOverlap = size;
            nearest = &monitor;
        }
    }
    if (nearest)
        return nearest;
    // No overlap: the monitor whose edge is closest to the area's centre.
    double bestDistance = std::numeric_limits<double>::max();
    const QPoint centre = area.center();
    for (const SimMonitor& monitor : m_monitors) {
        const QRect& g = monitor.geometry;
        const QPoint closest(qBound(g.left(), centre.x(), g.right()),
                             qBound(g.top(), centre.y(), g.bottom()));
        const double distance = QLineF(closest, centre).length();
        if (distance < bestDistance) {
            bestDistance = distance;
            nearest = &monitor;
        }
    }
    return nearest;
}

void SimDesktop::addObserver(WindowObserver* observer) {
    if (!m_observers.contains(observer))
        m_observers.append(observer);
}

void SimDesktop::removeObserver(WindowObserver* observer) { m_observers.removeAll(observer); }

void SimDesktop::deliverKey(Key key, Qt::KeyboardModifiers modifiers) {
    SimWindow* target = window(m_foreground);
    if (!target)
        return;
    if (const auto focused = target->focused(m_clock.elapsedMs()); focused && focused->isAttached())
        focused->handleKey(key, modifiers);
}

void SimDesktop::deliverText(const QString& text) {
    SimWindow* target = window(m_foreground);
    if (!target)
        return;
    if (const auto focused = target->focused(m_clock.elapsedMs()); focused && focused->isAttached())
        focused->handleText(text);
}

}  // namespace vexa::platform::sim
