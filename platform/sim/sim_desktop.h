#pragma once

#include "platform/input.h"
#include "platform/platform.h"

#include <QList>
#include <QMap>
#include <QMargins>
#include <QRect>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace vexa::platform::sim {

class SimAutomation;
class SimBrowser;
struct SimBrowserLayout;
class SimClipboard;
class SimElement;
class SimInput;
class SimRegistry;
class SimShell;
class SimSpellChecker;
class SimWindowSystem;

struct SimMonitor {
    QRect geometry;
    QRect workArea;
    int dpi = 96;
};

// One window on the simulated desktop. Tests fill in what matters to them.
struct SimWindow {
    // Assigned by SimDesktop::addWindow; a test may preset one that is not taken (to
    // stand for a window the toolkit created, such as the runner's main window).
    WindowId id = 0;
    ProcessId processId = 0;
    QString title;
    QString className;
    QString resourceName;
    QRect rect{100, 100, 800, 600};  // the whole window, frame included
    QMargins frameExtents{8, 31, 8, 8};
    FrameStyle frameStyle = FrameStyle::Full;
    bool visible = true;
    bool minimized = false;
    bool topmost = false;
    bool acceptsActivation = true;  // false: the desktop refuses to bring it forward
    QMap<QString, qint64> properties;

    // Root of the window's accessibility tree; every window has one (a Window element).
    std::shared_ptr<SimElement> automationRoot;
    std::weak_ptr<SimElement> focusedElement;
    // A busy page takes a focus request only after a while: `requestedFocus` becomes the focused
    // element at `focusLandsAtMs` on the desktop's clock, unless the focus moved otherwise first.
    std::weak_ptr<SimElement> requestedFocus;
    std::weak_ptr<SimElement> focusAtRequest;
    qint64 focusLandsAtMs = 0;
    // The focused element now, a request that is due taken first.
    std::shared_ptr<SimElement> focused(qint64 nowMs);
};

// The frames the simulated window manager draws: a title bar 23 pixels tall above an
// 8-pixel border, or the border alone.
inline QMargins simFrameExtents(FrameStyle style) {
    return style == FrameStyle::Full ? QMargins(8, 31, 8, 8) : QMargins(8, 8, 8, 8);
}

struct SimInstanceMessage {
    WindowId target = 0;
    InstanceMessage message = InstanceMessage::ShowToolBoxMenu;
};

// A deterministic desktop for tests: windows of several processes with a z-order
// and a foreground window, monitors, browser windows with chat pages, a clipboard,
// recorded keys and shell requests, and a manual clock. Not thread-safe: tests
// drive it from one thread.
class SimDesktop {
public:
    explicit SimDesktop(ManualClock& clock);
    ~SimDesktop();
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    // The bundle the runner receives.
    Platform platform();

    ManualClock& clock() { return m_clock; }
    SimWindowSystem& windowSystem() { return *m_windowSystem; }
    SimAutomation& automation() { return *m_automation; }
    SimInput& input() { return *m_input; }
    SimClipboard& clipboard() { return *m_clipboard; }
    SimShell& shell() { return *m_shell; }
    SimSpellChecker& spelling() { return *m_spelling; }
    SimRegistry& registry() { return *m_registry; }

    // Processes. The desktop starts with one: our own (the VexaAI executable). Each runs in
    // kSession unless told otherwise.
    static inline const ProcessSession kSession{1000,
                                                QStringLiteral(":0"),
                                                {},
                                                QStringLiteral("/home/user"),
                                                QStringLiteral("/home/user/.config"),
                                                QStringLiteral("/home/user/.local/share")};
    ProcessId addProcess(const QString& imagePath, const QStringList& arguments = {});
    // Another login's, display's or home's process (a session), or one whose session cannot be
    // read (none).
    void setProcessSession(ProcessId pid, std::optional<ProcessSession> session) {
        if (const auto it = m_processes.find(pid); it != m_processes.end())
            it->session = std::move(session);
    }
    // The process has ended: it leaves the process list (its windows stay until removed).
    void removeProcess(ProcessId pid) { m_processes.remove(pid); }
    ProcessId ownProcess() const { return m_ownProcess; }
    const QMap<ProcessId, ProcessEntry>& processes() const { return m_processes; }

    // Windows. A new window goes to the top of the z-order (of its band) without
    // being activated.
    WindowId addWindow(SimWindow window);
    void removeWindow(WindowId id);
    SimWindow* window(WindowId id);
    const SimWindow* window(WindowId id) const;
    // Top first.
    const QList<WindowId>& zOrder() const { return m_zOrder; }
    WindowId foreground() const { return m_foreground; }

    // A browser window of its own process, with a tab strip and one chat page per tab.
    SimBrowser& addBrowser(const SimBrowserLayout& layout);

    QList<SimMonitor>& monitors() { return m_monitors; }

    // When set, the desktop brings a window forward only for a caller that forces
    // it (ActivationSteps::forceInput), as a desktop with focus-stealing prevention does.
    void setForegroundLocked(bool locked) { m_foregroundLocked = locked; }
    bool foregroundLocked() const { return m_foregroundLocked; }

    const QList<SimInstanceMessage>& instanceMessages() const { return m_instanceMessages; }

    // Used by the simulated services.
    bool activate(WindowId id, const ActivationSteps& steps);
    void raise(WindowId id);
    void placeBelow(WindowId id, WindowId sibling);
    void show(WindowId id, ShowCommand command);
    bool postInstanceMessage(WindowId target, InstanceMessage message);
    const SimMonitor* monitorNearest(const QRect& area) const;
    void addObserver(WindowObserver* observer);
    void removeObserver(WindowObserver* observer);
    // A key stroke (modifiers already held) or typed text reaches the focused
    // element of the foreground window.
    void deliverKey(Key key, Qt::KeyboardModifiers modifiers);
    void deliverText(const QString& text);

private:
    void setForeground(WindowId id);
    // The window that takes over when the foreground window is hidden or minimised.
    void handOffForeground(WindowId leaving);
    int topOfBand(bool topmost) const;

    ManualClock& m_clock;
    std::unique_ptr<SimWindowSystem> m_windowSystem;
    std::unique_ptr<SimAutomation> m_automation;
    std::unique_ptr<SimInput> m_input;
    std::unique_ptr<SimClipboard> m_clipboard;
    std::unique_ptr<SimShell> m_shell;
    std::unique_ptr<SimSpellChecker> m_spelling;
    std::unique_ptr<SimRegistry> m_registry;

    QMap<ProcessId, ProcessEntry> m_processes;
    ProcessId m_nextProcess = 4100;
    ProcessId m_ownProcess = 0;
    std::map<WindowId, SimWindow> m_windows;
    WindowId m_nextWindow = 0x40010;
    QList<WindowId> m_zOrder;
    WindowId m_foreground = 0;
    bool m_foregroundLocked = false;
    QList<SimMonitor> m_monitors;
    QList<WindowObserver*> m_observers;
    QList<SimInstanceMessage> m_instanceMessages;
    std::vector<std::unique_ptr<SimBrowser>> m_browsers;
};

}  // namespace vexa::platform::sim
