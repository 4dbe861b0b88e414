// How soon a page window opened from another window is on the screen at its place, and how soon an
// open one comes forward, beside a Chromium --app window, on a private display (Xvfb + openbox).
// Chat Center, Settings and Help (the page with the most widgets) are opened in turn.
// This process is the starting window: a launcher bar of the program's window class, with the
// window processes the launcher uses (real starts of vexa_ai, the real placement on the real
// window manager). Each open is timed from the request to the moment the new window is viewable
// at the place it keeps; the same start without a planned place (off the screen, placed once it
// has settled) runs beside it, as does Chromium started at its place. A raise is timed from the
// request (the process lookup included) to the window being the active one.
// Prints "name value" lines for bench/run.
//   bench_window_open [--runs 5]

#include "app/kit/window_switches.h"
#include "app/shell/home_kinds.h"
#include "app/shell/window_cascade.h"
#include "app/shell/window_process_launcher.h"
#include "app/shell/window_process_table.h"
#include "app/shell/window_processes.h"
#include "app/workspace/vexa_home_service.h"
#include "bench/bench_home.h"
#include "platform/linux/linux_desktop.h"
#include "tests/support/xvfb_session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using vexa::platform::WindowId;

constexpr qint64 kTimeoutMs = 60000;
// After the placement has ended, how long the window must keep its place to count as placed.
constexpr qint64 kQuietMs = 1500;

int fail(const QString& why) {
    std::fprintf(stderr, "bench_window_open: %s\n", qPrintable(why));
    return 1;
}

void pump(int ms) {
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(1000);
    } while (t.elapsed() < ms);
}

// The visible top-level window of `pid` (its main window for ours: the program's class).
std::optional<vexa::platform::WindowInfo> windowOf(vexa::platform::WindowSystem& windows, qint64 pid) {
    for (WindowId w : windows.topLevelWindows()) {
        const auto info = windows.windowInfo(w);
        if (info && info->processId == pid && info->visible && !info->minimized && info->rect.width() > 200)
            return info;
    }
    return std::nullopt;
}

// Watches `pid` from `timer`'s start: the rectangle it shows, sampled every millisecond, until
// `placingDone` and then kQuietMs without change. Answers the time the window first showed at
// its final place, in ms; none when it never appeared.
std::optional<double> timeToPlaced(vexa::platform::WindowSystem& windows, qint64 pid,
                                   const QElapsedTimer& timer, const std::function<bool()>& placingDone) {
    std::vector<std::pair<qint64, QRect>> samples;
    qint64 lastChange = 0;
    while (timer.elapsed() < kTimeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const qint64 at = timer.nsecsElapsed();
        const auto info = windowOf(windows, pid);
        const QRect rect = info ? info->rect : QRect();
        if (samples.empty() || samples.back().second != rect) {
            samples.emplace_back(at, rect);
            lastChange = timer.elapsed();
        }
        if (placingDone() && !samples.back().second.isNull() && timer.elapsed() - lastChange > kQuietMs)
            break;
        QThread::usleep(1000);
    }
    const QRect final = samples.empty() ? QRect() : samples.back().second;
    if (final.isNull())
        return std::nullopt;
    // The first sample of the last run of the final rectangle.
    qint64 placedAt = samples.back().first;
    for (auto it = samples.rbegin(); it != samples.rend() && it->second == final; ++it)
        placedAt = it->first;
    return placedAt / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Bench {
    vexa::platform::linux_backend::LinuxDesktop desktop;
    vexa::platform::Platform platform = desktop.platform();
    vexa::app::ShellProcessLauncher launcher{&platform.shell};
    vexa::app::WindowSystemCascadeDesktop cascade{platform.windows};
    vexa::app::WindowPresentationService presentation{nullptr, &platform.shell};
    vexa::app::ProcessIdentity self;
    vexa::app::WindowSwitches switches;

    // The launcher's way: the window processes of a launcher window.
    std::optional<double> openPlanned(int page, qint64* pid) {
        vexa::app::WindowProcesses processes(switches, {}, presentation, launcher, &cascade, platform.clock,
                                             self);
        QElapsedTimer timer;
        timer.start();
        QCoro::Task<bool> opening = processes.openFirstLevelWindow(page);
        while (!opening.isReady())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const auto it = processes.firstLevelProcesses().find(page);
        if (it == processes.firstLevelProcesses().end())
            return std::nullopt;
        *pid = it->second;
        // Its placement, when one is needed, ends within the quiet time after the window appears.
        return timeToPlaced(platform.windows, *pid, timer, [] { return true; });
    }

    // The start without a planned place: off the screen, placed once its rectangle has settled.
    std::optional<double> openUnplanned(int page, qint64* pid) {
        QElapsedTimer timer;
        timer.start();
        const QString program = self.executablePath;
        QCoro::Task<vexa::app::LaunchResult> starting =
            launcher.start(program, {vexa::app::kContentPageSwitch + QString::number(page)},
                           QFileInfo(program).absolutePath(), {});
        while (!starting.isReady())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const vexa::app::LaunchResult result = QCoro::waitFor(std::move(starting));
        if (!result.started())
            return std::nullopt;
        *pid = result.pid;
        QCoro::Task<bool> placing =
            vexa::app::placeBelowStarter(cascade, platform.clock, result.pid, self.pid, 0, {});
        return timeToPlaced(platform.windows, *pid, timer, [&placing] { return placing.isReady(); });
    }

    // The lookup a page-bar press makes, then the activation the runner makes, to the foreground.
    std::optional<double> raise(int page) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<qint64> pid = vexa::app::findWindowProcess(
            launcher.processes(), self, vexa::app::kContentPageSwitch + QString::number(page));
        const auto info = pid ? windowOf(platform.windows, *pid) : std::nullopt;
        if (!info)
            return std::nullopt;
        platform.windows.activate(info->id, {.forceInput = true, .raise = true, .setActive = true});
        while (timer.elapsed() < 5000) {
            if (platform.windows.rootWindow(platform.windows.foregroundWindow()) == info->id)
                return timer.nsecsElapsed() / 1e6;
            QThread::usleep(500);
        }
        return std::nullopt;
    }

    void end(qint64 pid) {
        if (pid <= 0)
            return;
        platform.shell.killProcess(pid);
        for (int i = 0; i < 500 && !platform.windows.processImagePath(pid).isEmpty(); ++i)
            pump(10);
    }
};

}  // namespace

// The display comes first: this process shows the starting window on it.
int main(int argc, char** argv) {
    QTemporaryDir home;
    useBenchHome(home.path());
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--runs") == 0)
            runs = std::max(1, atoi(argv[i + 1]));

    std::unique_ptr<vexa::test::XvfbSession> xvfb;
    {
        QCoreApplication bootstrap(argc, argv);
        xvfb = std::make_unique<vexa::test::XvfbSession>();
        if (!xvfb->start())
            return fail(xvfb->error());
    }
    qputenv("DISPLAY", xvfb->display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The starting window is one of the program's main windows, as the launcher's bar is.
    qputenv("RESOURCE_NAME", "vexa_ai");
    QApplication::setApplicationName(QStringLiteral("VexaAI"));
    vexa::platform::linux_backend::LinuxDesktop::prepareProcess();
    QApplication app(argc, argv);

    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/vexa_ai");
    if (!QFile::exists(program))
        return fail(program + QStringLiteral(" is not built"));
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    const QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Bench"));
    QDir().mkpath(project);
    vexa::app::VexaHomeService().setHomePath(project, QStringLiteral("Bench"));

    Bench bench;
    bench.self = vexa::app::ProcessIdentity::current();
    bench.self.executablePath = program;
    QWidget bar;
    bar.setWindowTitle(QStringLiteral("VexaAI"));
    bar.move(100, 10);
    bar.resize(1400, 60);
    bar.show();
    for (int i = 0; i < 500 && bench.cascade.mainWindowFrame(bench.self.pid).isNull(); ++i)
        pump(10);
    if (!bench.cascade.mainWindowRect(bench.self.pid))
        return fail(QStringLiteral("the starting window did not appear"));

    const int chat = vexa::app::HomePages::chatCenter;
    const int settings = vexa::app::HomePages::settings;
    const int help = vexa::app::HomePages::help;
    std::vector<double> open, settingsOpen, helpOpen, unplanned, raise, chromiumOpen;
    // The first round is not counted: it makes the project's files and Chromium's profile.
    for (int run = 0; run <= runs; ++run) {
        qint64 a = 0, b = 0, c = 0;
        const auto opened = bench.openPlanned(chat, &a);
        const auto other = bench.openPlanned(settings, &b);
        pump(500);
        const auto raised = bench.raise(chat);
        bench.end(a);
        bench.end(b);
        qint64 h = 0;
        const auto helped = bench.openPlanned(help, &h);
        bench.end(h);
        const auto old = bench.openUnplanned(chat, &c);
        bench.end(c);
        if (!opened || !other || !helped || !raised || !old)
            return fail(QStringLiteral("run %1: a window did not appear or come forward").arg(run));
        if (!chromium.isEmpty()) {
            QProcess browser;
            QElapsedTimer timer;
            timer.start();
            browser.start(
                chromium,
                {QStringLiteral("--test-type"), QStringLiteral("--no-sandbox"),
                 QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                 QStringLiteral("--no-default-browser-check"),
                 QStringLiteral("--disable-background-networking"),
                 QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                 QStringLiteral("--password-store=basic"),
                 QStringLiteral("--user-data-dir=") + QDir(home.path()).filePath(QStringLiteral("chromium")),
                 QStringLiteral("--window-position=100,82"), QStringLiteral("--window-size=1280,720"),
                 QStringLiteral("--app=data:text/html,<title>x</title>")});
            browser.waitForStarted(10000);
            const auto shown =
                timeToPlaced(bench.platform.windows, browser.processId(), timer, [] { return true; });
            browser.terminate();
            if (!browser.waitForFinished(5000)) {
                browser.kill();
                browser.waitForFinished(5000);
            }
            if (shown && run > 0)
                chromiumOpen.push_back(*shown);
        }
        if (run > 0) {
            open.push_back(*opened);
            settingsOpen.push_back(*other);
            helpOpen.push_back(*helped);
            raise.push_back(*raised);
            unplanned.push_back(*old);
        }
    }
    std::printf("runs %d\n", runs);
    std::printf("open_ms %.1f\n", median(open));
    std::printf("open_max_ms %.1f\n", *std::max_element(open.begin(), open.end()));
    std::printf("settings_open_ms %.1f\n", median(settingsOpen));
    std::printf("help_open_ms %.1f\n", median(helpOpen));
    std::printf("help_open_max_ms %.1f\n", *std::max_element(helpOpen.begin(), helpOpen.end()));
    std::printf("open_unplanned_ms %.1f\n", median(unplanned));
    std::printf("raise_ms %.1f\n", median(raise));
    if (!chromiumOpen.empty())
        std::printf("chromium_app_ms %.1f\n", median(chromiumOpen));
    return 0;
}
