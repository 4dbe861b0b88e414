#pragma once

#include "app/kit/window_presentation_service.h"
#include "app/kit/window_switches.h"
#include "app/shell/home_kinds.h"
#include "app/shell/window_cascade.h"
#include "app/shell/window_process_launcher.h"
#include "app/shell/window_process_table.h"
#include "platform/clock.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace vexa::app {

// What the window processes need of the home shell.
struct WindowProcessesHooks {
    // The window is still shown (the shell is mounted); notices and fallbacks only then.
    std::function<bool()> mounted;
    // Shows a transient notice for `duration`.
    std::function<void(const QString& text, std::chrono::milliseconds duration)> showNotice;
    // Shows a page in place: the fallback of a destination whose window could not start.
    std::function<void(int page)> navigateTo;
    // Opens Help at `section` in place, without a return page.
    std::function<void(const QString& section)> openHelp;
    // Cancels the DOS list's refresh timer.
    std::function<void()> cancelDosRefresh;
    // In one state change: leaves DOS mode and the DOS command guide, shows the start page
    // (`contentPage` clamped) and forgets the About return page.
    std::function<void()> showStartPage;
};

// Every window of the program is a process of the same executable, started with a switch
// that says what it shows. This part of the home shell turns a destination into its
// window, in front: it finds a process that already shows it (in the launcher's process
// list) or starts one and places the new window below the asking one. The ToolBox window does the same
// for its ToolBox apps, one process each, and ends them when it is disposed.
class WindowProcesses final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};

    // `launcher`, `presentation`, `clock` and `desktop` are borrowed and must outlive this
    // object. Without a desktop new windows stay where they appear.
    WindowProcesses(const WindowSwitches& switches, WindowProcessesHooks hooks,
                    WindowPresentationService& presentation, WindowProcessLauncher& launcher,
                    CascadeDesktop* desktop, platform::Clock& clock,
                    ProcessIdentity self = ProcessIdentity::current(), QObject* parent = nullptr);
    ~WindowProcesses() override;

    HomeWindowKind kind() const { return m_kind; }

    // Brings the window of `page` (or, with `toolBox`, the ToolBox window) to the front,
    // starting it when needed. False only when a needed start failed.
    QCoro::Task<bool> openFirstLevelWindow(int page, bool toolBox = false);
    // A page-bar destination of the horizontal layout: its window, or the page in place
    // when the window could not be started.
    QCoro::Task<> showHorizontalDestination(int page);
    // The ToolBox tile of the horizontal layout (also the ToolBox page and the Hot Keys).
    QCoro::Task<> showHorizontalToolBoxWindow();
    // Another running process of this executable whose command line holds `switchText`.
    std::optional<qint64> findExistingLevel2Pid(const QString& switchText) const;
    // Brings that process's main window to the front (0 or less: nothing); with
    // `showToolBoxMenu` the other window also returns to its ToolBox menu.
    QCoro::Task<> bringPidToFront(qint64 processId, bool showToolBoxMenu = false);
    // Places the main window of a newly started process below this window; returns at once.
    // `planned` is where the process was asked to show it (planCascade).
    void cascadeFirstLevelProcess(qint64 processId, int ordinal, std::optional<QRect> planned = std::nullopt);
    // Where the window of a process about to be started as the `ordinal`-th goes; when there is
    // a place, `arguments` gains the switch that has the window show there from its first frame.
    std::optional<QRect> planCascade(int ordinal, QStringList& arguments) const;
    // In the ToolBox window: brings the app's window ("vdraft", "vmarkup", "dos") to the
    // front or starts it.
    QCoro::Task<> openToolBoxChildWindow(QString appId);
    // Returns the ToolBox window to its ToolBox menu.
    void restoreToolBoxMenu();

    // Start of the shell (initState): the ToolBox window installs restoreToolBoxMenu as
    // the handler of the runner's ToolBox-menu request.
    void installToolBoxMenuHandler();
    // The user closed this window. The launcher asks every page window and the ToolBox window
    // of this program to close too, the ToolBox window its ToolBox apps: each closes along its
    // own close path, so an editor with unsaved work asks first, and an app asked here is no
    // longer ended unasked when this window goes. Other windows close alone.
    void closeDependentWindows();
    // End of the shell: removes that handler and ends every ToolBox app process still
    // running. Page windows and the ToolBox window keep running. Safe to call twice.
    void dispose();

    // Started window processes by page, -1 for the ToolBox window.
    const std::map<int, qint64>& firstLevelProcesses() const { return m_firstLevelProcesses; }
    // Started ToolBox app processes by app id.
    const std::map<QString, qint64>& toolBoxChildProcesses() const { return m_toolBoxChildProcesses; }
    // ToolBox app ids whose process is being started.
    const QSet<QString>& startingToolBoxChildren() const { return m_startingToolBoxChildren; }

private:
    bool isMounted() const { return !m_hooks.mounted || m_hooks.mounted(); }
    void notice(const QString& text);
    QCoro::Task<bool> startFirstLevel(int key, QString switchText);
    std::function<void(qint64)> firstLevelExitHandler(int key);
    std::function<void(qint64)> toolBoxChildExitHandler(const QString& appId);
    void forgetFirstLevel(int key, qint64 pid);
    void forgetToolBoxChild(const QString& appId, qint64 pid);

    const WindowSwitches m_switches;
    const HomeWindowKind m_kind;
    WindowProcessesHooks m_hooks;
    WindowPresentationService& m_presentation;
    WindowProcessLauncher& m_launcher;
    CascadeDesktop* m_desktop;
    platform::Clock& m_clock;
    const ProcessIdentity m_self;
    bool m_handlerInstalled = false;
    bool m_disposed = false;

    std::map<int, qint64> m_firstLevelProcesses;
    std::map<QString, qint64> m_toolBoxChildProcesses;
    QSet<QString> m_startingToolBoxChildren;
    // Destinations whose process is being started: a second quick request must not start another.
    std::set<int> m_startingFirstLevel;
    // Processes started here whose window has not appeared yet; asking to bring one forward
    // would only fail while it is on its way.
    std::set<qint64> m_awaitingWindow;
};

}  // namespace vexa::app
