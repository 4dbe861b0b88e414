// How soon a Chat Center page window and a Settings page window show their first frame, beside a
// Chromium --app window of a local page started on the same private display (Xvfb + openbox) in
// the same run. Each run
// starts the program anew, as the launcher does (`vexa_ai --vexa-content-page=0`, a project
// already chosen), and watches the display from outside: the time to the window being mapped,
// and the time to its first frame, the first moment the window's pixels show what it settles on
// (sampled rows of the window, compared with the same rows a moment later). One start of each
// comes first and is not counted: it makes the project's workbooks and Chromium's profile.
// Prints "name value" lines for bench/run.
//   bench_chat_start [--runs 5]

#include "app/kit/window_switches.h"
#include "app/shell/home_kinds.h"
#include "app/workspace/vexa_home_service.h"
#include "bench/bench_args.h"
#include "bench/bench_home.h"
#include "tests/support/process_table.h"
#include "tests/support/xvfb_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <xcb/xcb.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using vexa::test::parentsOfAll;

namespace {

// Only a window that never gets there runs into these.
constexpr qint64 kMapTimeoutMs = 60000;
// How long the window is watched after it is mapped; what it shows then is what it settles on.
constexpr qint64 kSettleMs = 3000;
constexpr int kSampledRows = 24;
// The share of sampled pixels that must already be as they settle: a caret or a hover may
// differ; a blank window, or a first frame still being drawn in parts (Chromium rasters its
// first frame tile by tile over a few tens of milliseconds), does not pass until it is whole.
constexpr double kSameShare = 0.97;

// The My Web mark of the Chat Center's AI row (unmarked): a colour only that screen draws.
constexpr quint32 kChatCenterMark = 0xB85A5A;
// The reference page's background.
constexpr quint32 kPageColour = 0x1D4F91;
// No single colour belongs to the Settings page alone: its settled window must show at least
// this many colours in the sampled rows, which a blank or half-built window does not.
constexpr quint32 kAnyDrawnPage = 0;
constexpr std::size_t kDrawnPageColours = 6;

int fail(const QString& why) {
    std::fprintf(stderr, "bench_chat_start: %s\n", qPrintable(why));
    return 1;
}

bool verbose() { return qEnvironmentVariableIsSet("BENCH_VERBOSE"); }

// ---- Processes: each start is ended with everything it caused, and nothing else.

// `root` and its descendants, and the orphans of a start that came to this process (it is
// their subreaper) other than the children it had before.
std::set<qint64> startedTree(qint64 root, const std::set<qint64>& ownChildren) {
    const std::map<qint64, qint64> parents = parentsOfAll();
    std::set<qint64> tree{root};
    const qint64 self = ::getpid();
    for (const auto& [pid, ppid] : parents)
        if (ppid == self && !ownChildren.count(pid))
            tree.insert(pid);
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, ppid] : parents)
            if (tree.count(ppid) && tree.insert(pid).second)
                grew = true;
    }
    std::set<qint64> alive;
    for (qint64 pid : tree)
        if (parents.count(pid))
            alive.insert(pid);
    return alive;
}

class Started {
public:
    Started(const QString& program, const QStringList& args, const QProcessEnvironment& env,
            std::set<qint64> ownChildren)
        : m_ownChildren(std::move(ownChildren)) {
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        if (!verbose())
            m_process.setStandardErrorFile(QProcess::nullDevice());
        startNs = nowNs();
        m_process.start(program, args);
        m_process.waitForStarted(10000);
        m_pid = m_process.processId();
    }
    ~Started() { end(); }

    qint64 pid() const { return m_pid; }
    // No event loop runs here: the process is asked directly whether it has ended.
    bool running() { return m_process.state() == QProcess::Running && !m_process.waitForFinished(0); }

    void end() {
        if (m_pid <= 0)
            return;
        const qint64 root = m_pid;
        m_pid = 0;
        for (int round = 0; round < 2; ++round) {
            for (qint64 p : startedTree(root, m_ownChildren))
                ::kill(pid_t(p), round == 0 ? SIGTERM : SIGKILL);
            for (int i = 0; i < 100 && !startedTree(root, m_ownChildren).empty(); ++i)
                QThread::msleep(50);
            if (startedTree(root, m_ownChildren).empty())
                break;
        }
        m_process.waitForFinished(3000);
        // Orphans that ended as our children wait to be reaped; the started process is its
        // QProcess's to reap.
        const qint64 self = ::getpid();
        for (const auto& [p, ppid] : parentsOfAll(true))
            if (ppid == self && p != root && !m_ownChildren.count(p))
                ::waitpid(pid_t(p), nullptr, WNOHANG);
    }

    qint64 startNs = 0;

private:
    QProcess m_process;
    qint64 m_pid = 0;
    std::set<qint64> m_ownChildren;
};

// ---- The display, watched from outside.

class Display {
public:
    ~Display() {
        if (m_c)
            xcb_disconnect(m_c);
    }

    bool open(const QString& name) {
        int screen = 0;
        m_c = xcb_connect(name.toLocal8Bit().constData(), &screen);
        if (xcb_connection_has_error(m_c))
            return false;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < screen; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;
        m_width = it.data->width_in_pixels;
        m_height = it.data->height_in_pixels;
        m_clientList = atom("_NET_CLIENT_LIST");
        m_pid = atom("_NET_WM_PID");
        return m_clientList && m_pid;
    }

    struct Window {
        xcb_window_t id = 0;
        int width = 0;
        int height = 0;
    };

    // The window manager's client window of process `pid` once it is viewable.
    std::optional<Window> viewableWindowOf(qint64 pid) {
        for (xcb_window_t w : windowList()) {
            if (cardinal(w, m_pid) != std::optional<quint32>(quint32(pid)))
                continue;
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr), &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr), &std::free);
            if (geometry)
                return Window{w, geometry->width, geometry->height};
        }
        return std::nullopt;
    }

    // Where the window is on the screen: the launcher places a page window, which starts off the
    // screen and is drawn only once it is on it; here it is moved the moment it is mapped.
    bool onScreen(const Window& window) {
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
            xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, window.id, m_root, 0, 0),
                                            nullptr),
            &std::free);
        return at && at->dst_x >= 0 && at->dst_y >= 0 && at->dst_x + window.width <= m_width &&
               at->dst_y + window.height <= m_height;
    }
    void place(const Window& window, int x, int y) {
        const quint32 position[] = {quint32(x), quint32(y)};
        xcb_configure_window(m_c, window.id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
        xcb_flush(m_c);
    }

    // Evenly spaced rows of the window's pixels (0xRRGGBB); empty when they cannot be read.
    std::vector<quint32> sampleRows(const Window& window) {
        std::vector<xcb_get_image_cookie_t> cookies;
        for (int i = 0; i < kSampledRows; ++i) {
            const int y = int((i + 0.5) * window.height / kSampledRows);
            cookies.push_back(xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, window.id, 0, std::int16_t(y),
                                            std::uint16_t(window.width), 1, ~0u));
        }
        std::vector<quint32> pixels;
        bool complete = true;
        for (xcb_get_image_cookie_t cookie : cookies) {
            std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
                xcb_get_image_reply(m_c, cookie, nullptr), &std::free);
            if (!image || image->depth < 24) {
                complete = false;
                continue;
            }
            const auto* data = reinterpret_cast<const quint32*>(xcb_get_image_data(image.get()));
            const int n = std::min(window.width, xcb_get_image_data_length(image.get()) / 4);
            for (int x = 0; x < n; ++x)
                pixels.push_back(data[x] & 0xFFFFFF);
        }
        return complete ? pixels : std::vector<quint32>{};
    }

    // Whether the window shows `colour` anywhere.
    bool shows(const Window& window, quint32 colour) {
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(m_c,
                                xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, window.id, 0, 0,
                                              std::uint16_t(window.width), std::uint16_t(window.height), ~0u),
                                nullptr),
            &std::free);
        if (!image)
            return false;
        const auto* data = reinterpret_cast<const quint32*>(xcb_get_image_data(image.get()));
        const int n = xcb_get_image_data_length(image.get()) / 4;
        return std::any_of(data, data + n, [colour](quint32 p) { return (p & 0xFFFFFF) == colour; });
    }

private:
    xcb_atom_t atom(const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(qstrlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    std::vector<xcb_window_t> windowList() {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, m_root, m_clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr),
            &std::free);
        if (!reply || reply->format != 32)
            return {};
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        return std::vector<xcb_window_t>(ids, ids + xcb_get_property_value_length(reply.get()) / 4);
    }

    std::optional<quint32> cardinal(xcb_window_t window, xcb_atom_t property) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1),
                                   nullptr),
            &std::free);
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        return *static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    int m_width = 0;
    int m_height = 0;
    xcb_atom_t m_clientList = XCB_ATOM_NONE;
    xcb_atom_t m_pid = XCB_ATOM_NONE;
};

struct StartTimes {
    double mappedMs = 0;
    double frameMs = 0;
};

// Watches one start: the window mapped, then its rows until it has settled; the first frame is
// the first sample that already shows (almost) every sampled pixel as it settles. `mark` is a
// colour the settled window must show, so that a wrong screen does not pass as a fast one.
std::optional<StartTimes> watch(Display& display, Started& started, quint32 mark, QString* error) {
    std::optional<Display::Window> window;
    while (!(window = display.viewableWindowOf(started.pid()))) {
        if (!started.running() || (nowNs() - started.startNs) / 1000000 > kMapTimeoutMs) {
            *error = QStringLiteral("its window never appeared");
            return std::nullopt;
        }
        QThread::usleep(1000);
    }
    const qint64 mappedNs = nowNs();
    if (!display.onScreen(*window))
        display.place(*window, 10, 10);
    std::vector<std::pair<qint64, std::vector<quint32>>> samples;
    while (nowNs() - mappedNs < kSettleMs * 1000000) {
        const qint64 at = nowNs();
        std::vector<quint32> rows = display.sampleRows(*window);
        if (!rows.empty())
            samples.emplace_back(at, std::move(rows));
        QThread::usleep(2000);
    }
    if (samples.empty()) {
        *error = QStringLiteral("its window could not be read (off the screen?)");
        return std::nullopt;
    }
    if (mark == kAnyDrawnPage) {
        const std::set<quint32> colours(samples.back().second.begin(), samples.back().second.end());
        if (colours.size() < kDrawnPageColours) {
            *error = QStringLiteral("its window shows only %1 colours").arg(colours.size());
            return std::nullopt;
        }
    } else if (!display.shows(*window, mark)) {
        *error = QStringLiteral("its window does not show what it should (colour %1 missing)")
                     .arg(mark, 6, 16, QLatin1Char('0'));
        return std::nullopt;
    }
    const std::vector<quint32>& settled = samples.back().second;
    for (const auto& [at, rows] : samples) {
        if (rows.size() != settled.size())
            continue;
        qsizetype same = 0;
        for (std::size_t i = 0; i < rows.size(); ++i)
            same += rows[i] == settled[i];
        if (double(same) >= kSameShare * double(rows.size())) {
            if (verbose())
                std::fprintf(stderr, "  mapped %.1f ms, first frame %.1f ms, %zu samples, %dx%d\n",
                             (mappedNs - started.startNs) / 1e6, (at - started.startNs) / 1e6, samples.size(),
                             window->width, window->height);
            return StartTimes{(mappedNs - started.startNs) / 1e6, (at - started.startNs) / 1e6};
        }
    }
    *error = QStringLiteral("its window never settled");
    return std::nullopt;
}

std::set<qint64> directChildren() {
    std::set<qint64> children;
    const qint64 self = ::getpid();
    for (const auto& [pid, ppid] : parentsOfAll())
        if (ppid == self)
            children.insert(pid);
    return children;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // The project and both programs' settings live in a throw-away home.
    QTemporaryDir home;
    useBenchHome(home.path());
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--runs"));
    const int runs = std::max(1, at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : 5);

    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/vexa_ai");
    if (!QFile::exists(program))
        return fail(program + QStringLiteral(" is not built"));
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        return fail(QStringLiteral("chromium is not installed"));

    // A project is chosen: the page window shows its page, not the first-run set-up.
    const QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Bench"));
    QDir().mkpath(project);
    vexa::app::VexaHomeService().setHomePath(project, QStringLiteral("Bench"));

    // Orphans of a start (a browser's helpers) come to this process, to be ended with it.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    vexa::test::XvfbSession xvfb;
    if (!xvfb.start())
        return fail(xvfb.error());
    QProcessEnvironment env = xvfb.environment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    if (verbose())
        std::fprintf(stderr, "display %s\n", qPrintable(xvfb.display()));
    Display display;
    if (!display.open(xvfb.display()))
        return fail(QStringLiteral("cannot watch display %1").arg(xvfb.display()));
    const std::set<qint64> ownChildren = directChildren();

    const QString page = QDir(home.path()).filePath(QStringLiteral("start.html"));
    {
        QFile file(page);
        if (!file.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write ") + page);
        file.write("<!doctype html><html><head><meta charset=\"utf-8\"><title>Start reference</title>"
                   "<style>html,body{margin:0;height:100%;background:#1d4f91;color:#fff;"
                   "font:18px sans-serif}main{padding:24px}</style></head><body><main><h1>Chat</h1>"
                   "<p>A local page, drawn once.</p>"
                   "</main></body></html>");
    }
    const QString profile = QDir(home.path()).filePath(QStringLiteral("chromium-profile"));
    const QStringList chromiumArgs{
        // Without it, the warning about --no-sandbox (needed as root) slides in over the page late.
        QStringLiteral("--test-type"),
        QStringLiteral("--no-sandbox"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-breakpad"),
        QStringLiteral("--password-store=basic"),
        QStringLiteral("--user-data-dir=") + profile,
        QStringLiteral("--window-position=10,10"),
        QStringLiteral("--window-size=1280,720"),
        QStringLiteral("--app=") + QUrl::fromLocalFile(page).toString(),
    };
    const QStringList pageArgs{vexa::app::kContentPageSwitch +
                               QString::number(vexa::app::HomePages::chatCenter)};
    const QStringList settingsArgs{vexa::app::kContentPageSwitch +
                                   QString::number(vexa::app::HomePages::settings)};

    struct Subject {
        const char* key;
        QString program;
        QStringList args;
        quint32 mark;
        std::vector<StartTimes> times;
    };
    Subject subjects[] = {{"chat", program, pageArgs, kChatCenterMark, {}},
                          {"settings", program, settingsArgs, kAnyDrawnPage, {}},
                          {"chromium", chromium, chromiumArgs, kPageColour, {}}};
    // The first start of each is not counted; then they take turns, under the same load.
    for (int run = 0; run <= runs; ++run) {
        for (Subject& s : subjects) {
            if (verbose())
                std::fprintf(stderr, "%s run %d\n", s.key, run);
            Started started(s.program, s.args, env, ownChildren);
            QString error;
            const std::optional<StartTimes> times = watch(display, started, s.mark, &error);
            if (!times)
                return fail(
                    QStringLiteral("%1 (run %2): %3").arg(QString::fromLatin1(s.key)).arg(run).arg(error));
            if (run > 0)
                s.times.push_back(*times);
            started.end();
            if (!xvfb.running())
                return fail(QStringLiteral("the display went away"));
        }
    }

    std::printf("runs %d\n", runs);
    for (const Subject& s : subjects) {
        std::vector<double> mapped, frame;
        for (const StartTimes& t : s.times) {
            mapped.push_back(t.mappedMs);
            frame.push_back(t.frameMs);
        }
        std::printf("%s_mapped_ms %.1f\n", s.key, median(mapped));
        std::printf("%s_frame_ms %.1f\n", s.key, median(frame));
        std::printf("%s_frame_min_ms %.1f\n", s.key, *std::min_element(frame.begin(), frame.end()));
        std::printf("%s_frame_max_ms %.1f\n", s.key, *std::max_element(frame.begin(), frame.end()));
    }
    return 0;
}
