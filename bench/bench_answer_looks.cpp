// What following answers costs while pages write, through the AT-SPI backend on a real Chromium
// (or Firefox ESR with --browser firefox), on a private display and accessibility bus. Three AIs' pages
// (ChatGPT, Claude, Gemini) write a long answer a word a second (words=, stream=1, over both phases): with
// --tabs as the tabs of one browser window, as users keep them, else each in a window of its own. With
// --behind a window of ours (standing for VexaAI) covers the browser and is in front; else the browser is in
// front. For --seconds the pages write unlooked, then as long again while each AI is followed as the Answers
// view follows it: every second a state look (its own tab, by its window and address; the answering control
// by the catalogue's names), every five seconds while it writes the read of its text so far (where the last
// read found the answer, or with --whole the whole page each time), and a tab its window does not show looked
// at every four seconds (--hidden-every), through the read, which shows the tab while the window is not in
// front. Each page holds --history earlier turns of a thousand words each (none by default), as a long
// conversation does. Prints "key value" lines: CPU time of this process (VexaAI's share), of the browser's
// processes and of the accessibility bus, as a share of one core, in each phase, and the load average at the
// start; then the time and the accessibility calls of one state look and of one read on average, the reads
// that showed a hidden tab, and what the last read of each page found (a page whose answer is not found reads
// "No answer yet").
#include "bench/bench_display.h"
#include "platform/linux/linux_desktop.h"
#include "runner/browser/answer_reading.h"
#include "runner/browser/provider_page.h"
#include "tests/support/a11y_session.h"
#include "tests/support/chat_page_server.h"
#include "tests/support/process_table.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

using namespace vexa;
using namespace vexa::platform;

namespace {

int fail(const QString& why) {
    std::fprintf(stderr, "bench_answer_looks: %s\n", qPrintable(why));
    return 1;
}

double ownCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the processes listed, read from their own stat files only.
double listedCpuSeconds(const QList<qint64>& pids) {
    const double tick = double(sysconf(_SC_CLK_TCK));
    double total = 0;
    for (qint64 pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() >= 13)
            total += (fields.at(11).toDouble() + fields.at(12).toDouble()) / tick;
    }
    return total;
}

// `roots` and every process below them (the browser and its renderers).
QList<qint64> treeOf(const QList<qint64>& roots) {
    const std::map<qint64, qint64> parents = vexa::test::parentsOfAll();
    QList<qint64> tree;
    for (const auto& [pid, parent] : parents) {
        for (qint64 at = pid; at > 1;) {
            if (roots.contains(at)) {
                tree.append(pid);
                break;
            }
            const auto up = parents.find(at);
            at = up == parents.end() ? 0 : up->second;
        }
    }
    return tree;
}

double treeCpuSeconds(const QList<qint64>& roots) { return listedCpuSeconds(treeOf(roots)); }

struct Ai {
    QString page;  // the test server's provider page
    QString name;
    QString domain;
    engine::EncodableList answering;  // the catalogue's names of its answering control
};

// What the Answers view's follow of one AI has seen, as far as it decides what the next look asks.
struct Follow {
    bool readNext = false;
    bool hidden = false;
    qint64 nextHiddenLook = 0;
    qint64 lastReadAt = -1;
};

constexpr qint64 kTextSoFarEvery = 5000;  // ms, as the Answers view reads a writing page's text
// ms, as it looks at a tab its window does not show (--hidden-every <s> for another schedule)
qint64 hiddenLookEvery = 4000;
constexpr qint64 kSettle = 3000;  // ms between the reads of a quiet page

}  // namespace

int main(int argc, char** argv) {
    vexa::test::XvfbSession xvfb;
    if (const QString failed = useBenchDisplay(xvfb); !failed.isEmpty())
        return fail(failed);
    QApplication app(argc, argv);
    int seconds = 60;
    int history = 0;
    QString pages;
    vexa::test::TestBrowser browser = vexa::test::TestBrowser::Chromium;
    const QStringList args = app.arguments();
    const bool whole = args.contains(QStringLiteral("--whole"));
    const bool tabs = args.contains(QStringLiteral("--tabs"));
    const bool behind = args.contains(QStringLiteral("--behind"));
    // Also prints, each second of the followed phase, what the tab strip says of each tab without
    // showing it: a sign of a hidden page's progress would be there.
    const bool tabNames = args.contains(QStringLiteral("--tab-names"));
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = std::max(10, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--history"))
            history = std::max(0, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--pages"))
            pages = args[i + 1];
        else if (args[i] == QLatin1String("--hidden-every"))
            hiddenLookEvery = std::max(1, args[i + 1].toInt()) * 1000;
        else if (args[i] == QLatin1String("--browser") && args[i + 1] == QLatin1String("firefox"))
            browser = vexa::test::TestBrowser::FirefoxEsr;
    }
    const bool chromium = browser == vexa::test::TestBrowser::Chromium;
    const QString program = vexa::test::browserProgram(browser);
    if (program.isEmpty())
        return fail(vexa::test::browserLabel(browser) + QStringLiteral(" is not installed"));
    double load[3] = {};
    getloadavg(load, 3);

    vexa::test::ChatPageServer server(pages);
    if (!server.start())
        return fail(server.error());
    vexa::test::A11ySession a11y(xvfb);
    if (!a11y.start())
        return fail(a11y.error());
    a11y.exportToThisProcess();
    linux_backend::LinuxDesktop desktop(xvfb.display());
    const Platform platform = desktop.platform();
    linux_backend::X11WindowSystem& windows = desktop.windowSystem();

    const QList<Ai> ais{
        {QStringLiteral("chatgpt"), QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com"),
         engine::EncodableList{QStringLiteral("Stop streaming"), QStringLiteral("Stop generating")}},
        {QStringLiteral("claude"), QStringLiteral("Claude"), QStringLiteral("claude.ai"),
         engine::EncodableList{QStringLiteral("Stop response")}},
        {QStringLiteral("gemini"), QStringLiteral("Gemini"), QStringLiteral("gemini.google.com"),
         engine::EncodableList{QStringLiteral("Stop response")}}};
    QTemporaryDir profiles;
    QList<qint64> browsers;
    QList<WindowId> pageWindows;
    // Each page writes one long answer, a word a second, until well after both phases.
    const QString words = QString::number(seconds * 2 + 60);
    const QString answerMs = QString::number((seconds * 2 + 60) * 1000);
    QStringList urls;
    for (const Ai& ai : ais) {
        // Chromium reaches chatgpt.com over HTTPS only: our server under the AIs' names, its own
        // certificate. Firefox's test profile resolves them to our server over plain HTTP.
        const vexa::test::ChatPageServer::Query query{{QStringLiteral("page"), ai.page},
                                                      {QStringLiteral("answer"), answerMs},
                                                      {QStringLiteral("words"), words},
                                                      {QStringLiteral("stream"), QStringLiteral("1")},
                                                      {QStringLiteral("history"), QString::number(history)},
                                                      {QStringLiteral("asked"), QStringLiteral("Write")}};
        QUrl url(chromium ? server.secureChatUrl(ai.page, query) : server.chatUrl(ai.page, query));
        url.setHost(ai.domain);
        urls.append(url.toString(QUrl::FullyEncoded));
    }
    const auto startBrowser = [&](const QStringList& opened) -> WindowId {
        const QString profile = profiles.filePath(QString::number(browsers.size()));
        QDir().mkpath(profile);
        QStringList browserArgs = vexa::test::browserArguments(browser, profile, opened);
        if (chromium) {
            browserArgs.prepend(QStringLiteral("--ignore-certificate-errors"));
            // A window covered whole would stop updating its page's accessibility tree, and an answer
            // written meanwhile would not be there to read; the README asks users for this flag too.
            browserArgs.prepend(QStringLiteral("--disable-backgrounding-occluded-windows"));
            browserArgs.prepend(
                QStringLiteral("--host-resolver-rules=MAP chatgpt.com 127.0.0.1, MAP claude.ai 127.0.0.1, "
                               "MAP gemini.google.com 127.0.0.1"));
        }
        const qint64 pid = a11y.startProgram(program, browserArgs);
        if (!pid)
            return 0;
        browsers.append(pid);
        WindowId found = 0;
        vexa::test::waitUntil(
            [&] {
                for (WindowId id : windows.topLevelWindows()) {
                    const auto info = windows.windowInfo(id);
                    if (info && info->processId == pid && !info->title.isEmpty())
                        found = id;
                }
                return found != 0;
            },
            60000);
        return found;
    };
    if (tabs) {
        const WindowId window = startBrowser(urls);
        if (!window)
            return fail(QStringLiteral("the pages never opened: ") + a11y.error());
        pageWindows = {window, window, window};
    } else {
        for (const QString& url : urls) {
            const WindowId window = startBrowser({url});
            if (!window)
                return fail(QStringLiteral("the page never opened: ") + a11y.error());
            pageWindows.append(window);
        }
    }
    if (chromium && server.securePort() == 0)
        return fail(QStringLiteral("openssl is not installed: the page server has no HTTPS"));
    // The pages load and begin writing; a browser just started works harder for a while (Firefox
    // for some ten seconds), which is no look's cost.
    QThread::sleep(20);
    QWidget vexa;  // stands for VexaAI's window, in front of the browser with --behind
    if (behind) {
        vexa.setWindowTitle(QStringLiteral("VexaAI"));
        vexa.setGeometry(0, 0, 1600, 1000);
        vexa.show();
        QApplication::processEvents();
        vexa::test::waitUntil(
            [&] {
                QApplication::processEvents();
                return vexa.windowHandle() && vexa.winId();
            },
            5000);
        windows.activate(WindowId(vexa.winId()));
    } else {
        windows.activate(pageWindows.last());
    }
    QThread::sleep(2);
    QApplication::processEvents();
    const WindowId front = windows.foregroundWindow();

    runner::AnswerPlaces places;
    qint64 readChars = 0;
    // Where the time and the browser's calls go: each kind of look's own share, and what the last
    // read of each page found.
    const auto* atspi = dynamic_cast<const linux_backend::AtspiAutomation*>(&platform.automation);
    const auto calls = [atspi] { return atspi ? atspi->callCount() : quint64(0); };
    // Each kind of look's time, calls and the browser's CPU time meanwhile (read in clock ticks, so
    // only the average over many looks says much).
    struct Spent {
        qint64 ns = 0;
        quint64 calls = 0;
        double browserSeconds = 0;
        int count = 0;
    } stateSpent, readSpent, shownSpent;
    // The browser's processes as of the phase's start, read alone around each look; the time this
    // process spends reading them is no look's and is taken off its own.
    QList<qint64> browserTree;
    double measuringSeconds = 0;
    const auto browserCpu = [&] {
        const double before = ownCpuSeconds();
        const double cpu = listedCpuSeconds(browserTree);
        measuringSeconds += ownCpuSeconds() - before;
        return cpu;
    };
    int tabShows = 0;
    int putOff = 0;
    QList<QString> lastRead(ais.size());
    const auto callArgs = [&](qsizetype k, bool read) {
        engine::EncodableMap call{{QStringLiteral("name"), ais[k].name},
                                  {QStringLiteral("domain"), ais[k].domain},
                                  {QStringLiteral("patterns"), engine::EncodableList{ais[k].name}},
                                  {QStringLiteral("expectedWindowHandle"), std::int64_t(pageWindows[k])},
                                  {QStringLiteral("answeringNames"), ais[k].answering}};
        if (tabs)
            call[QStringLiteral("tabIndex")] = std::int64_t(k);
        if (read)
            call[QStringLiteral("prompt")] = QStringLiteral("Write");
        return call;
    };
    const auto readText = [&](qsizetype k) {
        QElapsedTimer spent;
        spent.start();
        const quint64 callsBefore = calls();
        const double browserBefore = browserCpu();
        const engine::EncodableMap read =
            runner::ReadProviderResponse(platform, callArgs(k, true), whole ? nullptr : &places);
        const bool observed = read.at(QStringLiteral("observed")) == engine::EncodableValue(true);
        const bool hidden = read.at(QStringLiteral("hidden")) == engine::EncodableValue(true);
        // A hidden tab of a browser that exposes only the shown one was shown for the read.
        Spent& kind = observed && hidden && chromium ? shownSpent : readSpent;
        kind.ns += spent.nsecsElapsed();
        kind.calls += calls() - callsBefore;
        kind.browserSeconds += browserCpu() - browserBefore;
        ++kind.count;
        tabShows += observed && hidden && chromium;
        putOff += !observed;
        const QString* text = read.at(QStringLiteral("text")).asString();
        if (text)
            readChars += text->size();
        const QString* detail = read.at(QStringLiteral("detail")).asString();
        if (observed)
            lastRead[k] = QStringLiteral("%1 characters, %2")
                              .arg(text ? text->size() : 0)
                              .arg(detail ? *detail : QString());
        return hidden;
    };
    QList<Follow> follows(ais.size());
    // One AI's turn of the follow, as the Answers view takes it each second.
    const auto followOnce = [&](qsizetype k, qint64 now) {
        Follow& follow = follows[k];
        if (follow.hidden && !follow.readNext && now < follow.nextHiddenLook)
            return;
        if (!follow.readNext) {
            QElapsedTimer spent;
            spent.start();
            const quint64 callsBefore = calls();
            const double browserBefore = browserCpu();
            const engine::EncodableMap state =
                runner::ReadResponseStateOfPage(platform, callArgs(k, false), &places.answering());
            stateSpent.ns += spent.nsecsElapsed();
            stateSpent.calls += calls() - callsBefore;
            stateSpent.browserSeconds += browserCpu() - browserBefore;
            ++stateSpent.count;
            follow.hidden = state.contains(QStringLiteral("hidden"));
            if (follow.hidden)
                follow.nextHiddenLook = now + hiddenLookEvery;
            const bool responding = state.at(QStringLiteral("responding")) == engine::EncodableValue(true);
            if (state.contains(QStringLiteral("later"))) {
                follow.readNext = true;
            } else if (state.at(QStringLiteral("observed")) != engine::EncodableValue(true)) {
                return;
            } else if (follow.lastReadAt >= 0 &&
                       now - follow.lastReadAt < (responding ? kTextSoFarEvery : kSettle)) {
                return;
            }
        }
        follow.readNext = false;
        follow.lastReadAt = now;
        follow.hidden = readText(k);
        if (follow.hidden)
            follow.nextHiddenLook = now + hiddenLookEvery;
    };
    // The accessibility bus and registry: everything the session started but the browsers.
    const auto sessionCpu = [&] { return treeCpuSeconds(a11y.processes()) - treeCpuSeconds(browsers); };
    struct Phase {
        double own = 0;
        double browser = 0;
        double bus = 0;
    };
    const auto measure = [&](bool looking) {
        browserTree = treeOf(browsers);
        const double measuringBefore = measuringSeconds;
        const double browserBefore = treeCpuSeconds(browsers);
        const double busBefore = sessionCpu();
        const double ownBefore = ownCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        for (int second = 0; second < seconds; ++second) {
            if (looking)
                for (qsizetype k = 0; k < ais.size(); ++k)
                    followOnce(k, qint64(second) * 1000);
            if (looking && tabNames) {
                const double before = ownCpuSeconds();
                QStringList names;
                if (const auto frame = platform.automation.elementFromWindow(pageWindows.first());
                    frame.ok() && frame.value)
                    if (const auto found =
                            frame.value->findAll(AutomationCondition::ofType(ControlType::TabItem));
                        found.ok())
                        for (const ElementPtr& tab : found.value)
                            names << tab->name().value_or(QString());
                std::printf("tab_names %d %s\n", second, qPrintable(names.join(QStringLiteral(" | "))));
                measuringSeconds += ownCpuSeconds() - before;
            }
            const qint64 wait = qint64(second + 1) * 1000 - timer.elapsed();
            if (wait > 0)
                QThread::msleep(quint64(wait));
            QApplication::processEvents();
        }
        const double elapsed = double(timer.elapsed()) / 1000.0;
        return Phase{(ownCpuSeconds() - ownBefore - (measuringSeconds - measuringBefore)) / elapsed,
                     (treeCpuSeconds(browsers) - browserBefore) / elapsed,
                     (sessionCpu() - busBefore) / elapsed};
    };
    const Phase idle = measure(false);
    const Phase looked = measure(true);
    std::printf("browser %s\n", qPrintable(vexa::test::browserLabel(browser)));
    std::printf("layout %s\n", tabs ? "tabs_of_one_window" : "own_windows");
    std::printf("in_front %s\n", front == WindowId(vexa.winId()) && behind ? "vexa"
                                 : pageWindows.contains(front)             ? "browser"
                                                                           : "other");
    std::printf("load_average %.2f\n", load[0]);
    std::printf("seconds %d\n", seconds);
    std::printf("earlier_turns %d\n", history);
    std::printf("hidden_look_every_ms %lld\n", static_cast<long long>(hiddenLookEvery));
    std::printf("unlooked_vexa_core_percent %.2f\n", idle.own * 100);
    std::printf("unlooked_browser_core_percent %.2f\n", idle.browser * 100);
    std::printf("unlooked_bus_core_percent %.2f\n", idle.bus * 100);
    std::printf("looked_vexa_core_percent %.2f\n", looked.own * 100);
    std::printf("looked_browser_core_percent %.2f\n", looked.browser * 100);
    std::printf("looked_bus_core_percent %.2f\n", looked.bus * 100);
    std::printf("looks_cost_core_percent %.2f\n",
                (looked.own + looked.browser + looked.bus - idle.own - idle.browser - idle.bus) * 100);
    std::printf("state_looks %d reads %d hidden_tabs_shown %d reads_put_off %d\n", stateSpent.count,
                readSpent.count + shownSpent.count, tabShows, putOff);
    std::printf("text_so_far %s read_characters %lld\n", whole ? "whole_page" : "answer_place",
                static_cast<long long>(readChars));
    const auto perLook = [](const char* key, const Spent& spent) {
        const int count = std::max(1, spent.count);
        std::printf("%s_ms %.2f %s_calls %.1f %s_browser_cpu_ms %.1f\n", key, double(spent.ns) / 1e6 / count,
                    key, double(spent.calls) / count, key, spent.browserSeconds * 1000 / count);
    };
    perLook("state_look", stateSpent);
    perLook("text_read", readSpent);
    perLook("read_showing_tab", shownSpent);
    for (qsizetype k = 0; k < ais.size(); ++k)
        std::printf("%s_last_read %s\n", qPrintable(ais[k].page), qPrintable(lastRead.at(k)));
    a11y.stop();
    return 0;
}
