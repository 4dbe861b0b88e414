#include "app/shell/window_processes.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

namespace vexa::app {

namespace {

const QString kParentPidSwitch = QStringLiteral("--vexa-parent-pid=");

// The client size a window process starts with, logical pixels (the runner's own).
constexpr QSize kNewWindowSize{1280, 720};

bool isToolBoxApp(const QString& appId) {
    return appId == ToolBoxApps::draft || appId == ToolBoxApps::markup || appId == ToolBoxApps::dos;
}

}  // namespace

WindowProcesses::WindowProcesses(const WindowSwitches& switches, WindowProcessesHooks hooks,
                                 WindowPresentationService& presentation, WindowProcessLauncher& launcher,
                                 CascadeDesktop* desktop, platform::Clock& clock, ProcessIdentity self,
                                 QObject* parent)
    : QObject(parent), m_switches(switches),
      m_kind(homeWindowKindFor(switches.isChildWindow, switches.openToolbox, switches.toolboxChild)),
      m_hooks(std::move(hooks)), m_presentation(presentation), m_launcher(launcher), m_desktop(desktop),
      m_clock(clock), m_self(std::move(self)) {}

WindowProcesses::~WindowProcesses() { dispose(); }

void WindowProcesses::notice(const QString& text) {
    if (isMounted() && m_hooks.showNotice)
        m_hooks.showNotice(text, kNoticeDuration);
}

QCoro::Task<bool> WindowProcesses::openFirstLevelWindow(int page, bool toolBox) {
    // A ToolBox app window is nobody's destination: it never answers for a page itself.
    const bool ownWindow =
        toolBox ? m_kind == HomeWindowKind::toolBoxWindow
                : m_kind == HomeWindowKind::pageWindow && page == clampedStartPage(m_switches.contentPage);
    if (ownWindow) {
        if (toolBox)
            restoreToolBoxMenu();
        co_await bringPidToFront(m_self.pid);
        co_return true;
    }

    const QString switchText = toolBox ? kOpenToolboxSwitch : kContentPageSwitch + QString::number(page);
    const int key = toolBox ? HomePages::toolBoxWindow : page;
    std::optional<qint64> pid = findExistingLevel2Pid(switchText);
    if (!pid) {
        if (const auto it = m_firstLevelProcesses.find(key); it != m_firstLevelProcesses.end())
            pid = it->second;
    }
    if (!pid) {
        if (m_startingFirstLevel.count(key))
            co_return true;  // the first request's window is on its way
        const bool started = co_await startFirstLevel(key, switchText);
        co_return started;
    }
    // Its window is still appearing (and will come up in front): nothing to bring forward yet.
    if (m_awaitingWindow.count(*pid))
        co_return true;
    co_await bringPidToFront(*pid, toolBox);
    co_return true;
}

QCoro::Task<bool> WindowProcesses::startFirstLevel(int key, QString switchText) {
    QPointer<WindowProcesses> self(this);
    m_startingFirstLevel.insert(key);
    const QString program = m_self.executablePath;
    QStringList arguments{switchText};
    const int ordinal = int(m_firstLevelProcesses.size());
    const std::optional<QRect> planned = planCascade(ordinal, arguments);
    QCoro::Task<LaunchResult> starting =
        m_launcher.start(program, arguments, QFileInfo(program).absolutePath(), firstLevelExitHandler(key));
    const LaunchResult result = co_await std::move(starting);
    if (!self)
        co_return result.started();
    m_startingFirstLevel.erase(key);
    if (!result.started()) {
        notice(QStringLiteral("Could not open VexaAI window: ") + result.error);
        co_return false;
    }
    m_firstLevelProcesses[key] = result.pid;
    cascadeFirstLevelProcess(result.pid, ordinal, planned);
    co_return true;
}

std::function<void(qint64)> WindowProcesses::firstLevelExitHandler(int key) {
    QPointer<WindowProcesses> self(this);
    return [self, key](qint64 pid) {
        if (self)
            self->forgetFirstLevel(key, pid);
    };
}

std::function<void(qint64)> WindowProcesses::toolBoxChildExitHandler(const QString& appId) {
    QPointer<WindowProcesses> self(this);
    return [self, appId](qint64 pid) {
        if (self)
            self->forgetToolBoxChild(appId, pid);
    };
}

void WindowProcesses::forgetFirstLevel(int key, qint64 pid) {
    const auto it = m_firstLevelProcesses.find(key);
    if (it != m_firstLevelProcesses.end() && it->second == pid)
        m_firstLevelProcesses.erase(it);
    m_awaitingWindow.erase(pid);
}

QCoro::Task<> WindowProcesses::showHorizontalDestination(int page) {
    QPointer<WindowProcesses> self(this);
    const bool handled = co_await openFirstLevelWindow(page);
    if (handled || !self || !isMounted())
        co_return;
    if (page == HomePages::help) {
        if (m_hooks.openHelp)
            m_hooks.openHelp(QStringLiteral("top"));
    } else if (m_hooks.navigateTo) {
        m_hooks.navigateTo(page);
    }
}

QCoro::Task<> WindowProcesses::showHorizontalToolBoxWindow() {
    co_await openFirstLevelWindow(HomePages::chatCenter, true);
}

std::optional<qint64> WindowProcesses::findExistingLevel2Pid(const QString& switchText) const {
    return findWindowProcess(m_launcher.processes(), m_self, switchText);
}

QCoro::Task<> WindowProcesses::bringPidToFront(qint64 processId, bool showToolBoxMenu) {
    if (processId <= 0)
        co_return;
    QPointer<WindowProcesses> self(this);
    const bool ok = co_await m_presentation.activateContentProcess(processId, showToolBoxMenu);
    if (!ok && self)
        notice(QStringLiteral("Could not bring the requested window forward."));
}

std::optional<QRect> WindowProcesses::planCascade(int ordinal, QStringList& arguments) const {
    if (!m_desktop)
        return std::nullopt;
    const auto* gui = qobject_cast<const QGuiApplication*>(QCoreApplication::instance());
    const qreal scale = gui ? gui->devicePixelRatio() : 1.0;
    const QSize clientSize = (QSizeF(kNewWindowSize) * scale).toSize();
    const std::optional<QRect> planned = plannedCascade(*m_desktop, m_self.pid, clientSize, ordinal);
    if (!planned)
        return std::nullopt;
    const QRect client = planned->marginsRemoved(m_desktop->mainWindowFrame(m_self.pid));
    arguments << kWindowGeometrySwitch + QStringLiteral("%1,%2,%3,%4")
                                             .arg(planned->x())
                                             .arg(planned->y())
                                             .arg(client.width())
                                             .arg(client.height());
    return planned;
}

void WindowProcesses::cascadeFirstLevelProcess(qint64 processId, int ordinal, std::optional<QRect> planned) {
    if (!m_desktop || processId <= 0)
        return;
    QPointer<WindowProcesses> self(this);
    m_awaitingWindow.insert(processId);
    // Not awaited: the caller's answer does not wait for the window to appear.
    [[maybe_unused]] QCoro::Task<bool> placing = placeBelowStarter(
        *m_desktop, m_clock, processId, m_self.pid, ordinal, [self] { return !self.isNull(); },
        [self, processId] {
            if (self)
                self->m_awaitingWindow.erase(processId);
        },
        planned);
}

QCoro::Task<> WindowProcesses::openToolBoxChildWindow(QString appId) {
    if (m_kind != HomeWindowKind::toolBoxWindow || !isToolBoxApp(appId))
        co_return;
    QPointer<WindowProcesses> self(this);
    if (const auto it = m_toolBoxChildProcesses.find(appId); it != m_toolBoxChildProcesses.end()) {
        co_await bringPidToFront(it->second);
        if (self)
            notice(QStringLiteral("This app is already open. Its existing window has been brought to the "
                                  "foreground."));
        co_return;
    }
    if (m_startingToolBoxChildren.contains(appId)) {
        notice(QStringLiteral("This app is already opening."));
        co_return;
    }
    m_startingToolBoxChildren.insert(appId);
    const QString program = m_self.executablePath;
    WindowProcessLauncher* launcher = &m_launcher;
    QStringList arguments{kToolboxChildSwitch + appId, kParentPidSwitch + QString::number(m_self.pid)};
    const int others = int(m_toolBoxChildProcesses.size());
    const std::optional<QRect> planned = planCascade(others, arguments);
    QCoro::Task<LaunchResult> starting = m_launcher.start(
        program, arguments, QFileInfo(program).absolutePath(), toolBoxChildExitHandler(appId));
    const LaunchResult result = co_await std::move(starting);
    if (!self || m_disposed) {
        // The ToolBox window went away while the app was starting: it must not outlive it.
        if (result.started())
            launcher->terminate(result.pid);
        if (self)
            m_startingToolBoxChildren.remove(appId);
        co_return;
    }
    if (result.started()) {
        m_toolBoxChildProcesses[appId] = result.pid;
        cascadeFirstLevelProcess(result.pid, others, planned);
    } else {
        notice(QStringLiteral("Could not open ToolBox child: ") + result.error);
    }
    m_startingToolBoxChildren.remove(appId);
}

void WindowProcesses::forgetToolBoxChild(const QString& appId, qint64 pid) {
    const auto it = m_toolBoxChildProcesses.find(appId);
    if (it != m_toolBoxChildProcesses.end() && it->second == pid)
        m_toolBoxChildProcesses.erase(it);
    m_awaitingWindow.erase(pid);
}

void WindowProcesses::restoreToolBoxMenu() {
    if (!isMounted())
        return;
    if (m_hooks.cancelDosRefresh)
        m_hooks.cancelDosRefresh();
    if (m_hooks.showStartPage)
        m_hooks.showStartPage();
}

void WindowProcesses::installToolBoxMenuHandler() {
    if (m_kind != HomeWindowKind::toolBoxWindow)
        return;
    QPointer<WindowProcesses> self(this);
    m_presentation.setToolBoxMenuHandler([self] {
        if (self)
            self->restoreToolBoxMenu();
    });
    m_handlerInstalled = true;
}

void WindowProcesses::closeDependentWindows() {
    std::set<qint64> asked;
    if (m_kind == HomeWindowKind::launcher) {
        for (const auto& [key, pid] : m_firstLevelProcesses)
            asked.insert(pid);
        // Page windows opened from other page windows are the launcher's to end as well.
        const QList<platform::ProcessEntry> running = m_launcher.processes();
        for (const QString& switchText : {kContentPageSwitch, kOpenToolboxSwitch})
            for (const qint64 pid : findWindowProcesses(running, m_self, switchText))
                asked.insert(pid);
    } else if (m_kind == HomeWindowKind::toolBoxWindow) {
        for (const auto& [appId, pid] : m_toolBoxChildProcesses)
            asked.insert(pid);
        m_toolBoxChildProcesses.clear();
    }
    for (const qint64 pid : asked)
        if (pid != m_self.pid)
            m_launcher.askToClose(pid);
}

void WindowProcesses::dispose() {
    m_disposed = true;
    // Ended, not asked (no dialog): a ToolBox app lives only as long as its ToolBox window. It is
    // told to end, keeps what it was saving and exits, or is killed after a short grace. First of
    // all, so that nothing later in a window's teardown can keep them alive.
    const std::map<QString, qint64> children = std::move(m_toolBoxChildProcesses);
    m_toolBoxChildProcesses.clear();
    m_startingToolBoxChildren.clear();
    for (const auto& [appId, pid] : children)
        m_launcher.terminate(pid);
    if (m_handlerInstalled) {
        m_presentation.setToolBoxMenuHandler({});
        m_handlerInstalled = false;
    }
}

}  // namespace vexa::app
