#include "runner/runner_window.h"

#include "engine/calls_awaited.h"
#include "platform/linux/termination_signal.h"
#include "runner/browser/browser_channel.h"
#include "runner/clean_background.h"
#include "runner/instances.h"
#include "runner/runner_utils.h"
#include "runner/spell_checking.h"
#include "runner/window_channel.h"
#include "runner/window_placement.h"

#include <QApplication>
#include <QScreen>
#include <QSet>
#include <QTextStream>
#include <QTimer>

#include <utility>

namespace vexa::runner {

using engine::MethodCall;
using engine::MethodResult;

RunnerWindow::RunnerWindow(engine::EngineProject project, platform::Platform desktop)
    : m_project(std::move(project)), m_desktop(desktop) {}

RunnerWindow::~RunnerWindow() {
    Destroy();
    ReleaseChannels();
}

void RunnerWindow::setCompactMode(bool compact) {
    m_compactMode = compact;
    setMinimumSize(compact ? kCompactMinimumSize : QSize(0, 0));
}

void RunnerWindow::RequestToolBoxMenu() {
    if (m_windowChannel)
        m_windowChannel->invokeMethodNoReply(QStringLiteral("showToolBoxMenu"));
}

bool RunnerWindow::OnCreate() {
    InstallWindowMethods();
    m_messenger = std::make_unique<engine::BinaryMessenger>();

    m_browserChannel =
        std::make_unique<engine::MethodChannel>(*m_messenger, engine::kBrowserChannel, engine::Side::Runner);
    m_browserChannel->setMethodCallHandler(
        [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            HandleBrowserMethodCall(*this, call, std::move(result));
        },
        BrowserMethodPlacement);
    m_windowChannel =
        std::make_unique<engine::MethodChannel>(*m_messenger, engine::kWindowChannel, engine::Side::Runner);
    m_windowChannel->setMethodCallHandler(
        [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            HandleWindowMethodCall(*this, call, std::move(result));
        },
        WindowMethodPlacement);
    m_instanceEvents = std::make_unique<InstanceEvents>(*this);

    m_view = new QWidget();
    m_view->setObjectName(QStringLiteral("vexa-view"));
    EmbedContent(m_view);

    m_host = std::make_unique<engine::ModuleHost>(m_project, *m_messenger);
    if (!m_host->start(m_view, &m_lastError))
        return false;

    // Shown once the module's first layout has been processed, so the user never sees
    // an empty frame.
    QTimer::singleShot(0, this, [this] {
        if (m_view)
            Show();
    });
    return true;
}

void RunnerWindow::OnDestroy() {
    // The Clean Background window lives only as long as the main window that owns it.
    DestroyOwnedCleanBackground(*this);
    // The module's widgets may still talk to the runner while they are torn down (ending
    // the processes they started, a last window call): they go before the channels.
    delete m_view;
    m_view = nullptr;
    ReleaseChannels();
}

void RunnerWindow::WhenWorkInFlightEnded(std::function<void()> then) {
    engine::CallsAwaited& calls = engine::CallsAwaited::instance();
    const QList<quint64> awaited = calls.calls(m_messenger.get(), engine::Side::Runner);
    if (awaited.isEmpty()) {
        then();
        return;
    }
    // The module hears each answer while its screens still live, and records it (a send's traffic
    // row, its trace lines, its end); only then do they go. Calls the module makes meanwhile are
    // not waited for: the window is closing.
    struct Waiting {
        QSet<quint64> calls;
        std::function<void()> then;
        QMetaObject::Connection heard;
    };
    auto waiting = std::make_shared<Waiting>();
    waiting->calls = QSet<quint64>(awaited.begin(), awaited.end());
    waiting->then = std::move(then);
    const auto finish = [waiting] {
        if (!waiting->then)
            return;
        QObject::disconnect(waiting->heard);
        std::exchange(waiting->then, {})();
    };
    waiting->heard = connect(&calls, &engine::CallsAwaited::heard, this, [waiting, finish](quint64 call) {
        waiting->calls.remove(call);
        if (waiting->calls.isEmpty())
            finish();
    });
    QTimer::singleShot(m_closeWait, this, [waiting, finish] {
        if (waiting->then)
            qWarning("VexaAI: the window closed before the browser answered; what it was doing is "
                     "recorded as cut by the close.");
        finish();
    });
}

void RunnerWindow::ReleaseChannels() {
    m_instanceEvents.reset();
    m_windowChannel.reset();
    m_browserChannel.reset();
    // Spelling calls run on a thread of their own with the desktop's checker, which may go
    // with this window.
    WaitForSpellingCalls();
}

int RunnerMain(const QStringList& arguments, const QString& dataFolder, platform::Platform desktop) {
    engine::EngineProject project = engine::EngineProject::fromDataFolder(dataFolder);
    project.entrypointArguments = arguments;
    QPoint origin = StartsOffScreen(arguments) ? kOffScreenOrigin : kOnScreenOrigin;
    QSize size = kRunnerSize;
    // The window that started this one chose its place: show there from the first frame
    // rather than off the screen until it is moved.
    if (const std::optional<QRect> requested = RequestedWindowGeometry(arguments)) {
        const qreal scale = qApp->devicePixelRatio();
        origin = (QPointF(requested->topLeft()) / scale).toPoint();
        size = (QSizeF(requested->size()) / scale).toSize();
    } else if (origin == kOnScreenOrigin) {
        // A first window on a screen no larger than itself keeps its close button on the screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect fitted = FirstWindowRect(screen->availableGeometry(), origin, size);
            origin = fitted.topLeft();
            size = fitted.size();
        }
    }

    int exitCode = 0;
    {
        RunnerWindow window(project, desktop);
        if (!window.Create(kRunnerTitle, origin, size)) {
            QTextStream(stderr) << "VexaAI could not start: " << window.LastError() << Qt::endl;
            return 1;
        }
        window.SetQuitWhenClosed(true);
        // Told to end (its ToolBox window closes, the session ends): the window goes as its close
        // button would take it, without asking anything, and what it queued is finished on exit.
        platform::linux_backend::onTerminationSignal(
            [&window] { window.CloseAfterWorkInFlight([] { QCoreApplication::quit(); }); });
        exitCode = QApplication::exec();
    }
    return exitCode;
}

}  // namespace vexa::runner
