// What following answers costs while pages write, through the AT-SPI backend on a real Chromium
// (or Firefox ESR with --browser firefox), on a private display and accessibility bus. Two ChatGPT-shaped
// pages in two windows write a long answer (words=, over both phases). For --seconds the pages write
// unlooked, then as long again while each page gets the state look the Answers view makes every second while
// a page shows it writes (its own tab, by its window and address; the answering control by the catalogue's
// names), and every five seconds the read of the text so far that the view shows meanwhile: where the last
// read found the answer, or with --whole the whole page each time. Each page holds --history earlier turns
// of a thousand words each (none by default), as a long conversation does. Prints "key value" lines: CPU time
// of this process and of the browser's processes, as a share of one core, in each phase, and the load average
// at the start; then the time and the accessibility calls of one state look and of one read on average, and
// what the last read of each page found (a page whose answer is not found reads "No answer yet").
#include "bench/bench_display.h"
#include "platform/linux/linux_desktop.h"
#include "runner/browser/answer_reading.h"
#include "runner/browser/provider_page.h"
#include "tests/support/a11y_session.h"
#include "tests/support/chat_page_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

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

// CPU seconds of `root` and every process below it (the browser and its renderers).
double treeCpuSeconds(const QList<qint64>& roots) {
    QHash<qint64, qint64> parents;
    QHash<qint64, double> cpu;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            continue;
        parents.insert(pid, fields.at(1).toLongLong());
        cpu.insert(pid, (fields.at(11).toDouble() + fields.at(12).toDouble()) / tick);
    }
    double total = 0;
    for (auto it = cpu.cbegin(); it != cpu.cend(); ++it) {
        for (qint64 at = it.key(); at > 1; at = parents.value(at, 0)) {
            if (roots.contains(at)) {
                total += it.value();
                break;
            }
        }
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    vexa::test::XvfbSession xvfb;
    if (const QString failed = useBenchDisplay(xvfb); !failed.isEmpty())
        return fail(failed);
    QApplication app(argc, argv);
    int seconds = 60;
    bool whole = false;
    int history = 0;
    QString pages;
    vexa::test::TestBrowser browser = vexa::test::TestBrowser::Chromium;
    const QStringList args = app.arguments();
    whole = args.contains(QStringLiteral("--whole"));
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = std::max(10, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--history"))
            history = std::max(0, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--pages"))
            pages = args[i + 1];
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

    QTemporaryDir profiles;
    QList<qint64> browsers;
    QList<WindowId> pageWindows;
    // Both pages write one long answer over both phases.
    const QString words = QString::number(seconds * 2);
    const QString answerMs = QString::number(seconds * 2 * 1000 + 20000);
    for (int k = 0; k < 2; ++k) {
        // Chromium reaches chatgpt.com over HTTPS only: our server under that name, its own
        // certificate. Firefox's test profile resolves it to our server over plain HTTP.
        const vexa::test::ChatPageServer::Query query{{QStringLiteral("page"), QStringLiteral("p%1").arg(k)},
                                                      {QStringLiteral("answer"), answerMs},
                                                      {QStringLiteral("words"), words},
                                                      {QStringLiteral("history"), QString::number(history)},
                                                      {QStringLiteral("asked"), QStringLiteral("Write")}};
        QUrl url(chromium ? server.secureChatUrl(QStringLiteral("chatgpt"), query)
                          : server.chatUrl(QStringLiteral("chatgpt"), query));
        url.setHost(QStringLiteral("chatgpt.com"));
        const QString profile = profiles.filePath(QString::number(k));
        QDir().mkpath(profile);
        QStringList browserArgs =
            vexa::test::browserArguments(browser, profile, {url.toString(QUrl::FullyEncoded)});
        if (chromium) {
            browserArgs.prepend(QStringLiteral("--ignore-certificate-errors"));
            // The second window covers the first whole: without this, Chromium stops updating the
            // covered page's accessibility tree, and an answer written meanwhile is not there to read.
            browserArgs.prepend(QStringLiteral("--disable-backgrounding-occluded-windows"));
            browserArgs.prepend(QStringLiteral("--host-resolver-rules=MAP chatgpt.com 127.0.0.1"));
        }
        const qint64 pid = a11y.startProgram(program, browserArgs);
        if (!pid)
            return fail(a11y.error());
        browsers.append(pid);
        WindowId found = 0;
        if (!vexa::test::waitUntil(
                [&] {
                    for (WindowId id : windows.topLevelWindows()) {
                        const auto info = windows.windowInfo(id);
                        if (info && info->processId == pid && !info->title.isEmpty())
                            found = id;
                    }
                    return found != 0;
                },
                60000))
            return fail(QStringLiteral("the page never opened"));
        pageWindows.append(found);
    }
    if (chromium && server.securePort() == 0)
        return fail(QStringLiteral("openssl is not installed: the page server has no HTTPS"));
    // The pages load and begin writing; a browser just started works harder for a while (Firefox
    // for some ten seconds), which is no look's cost.
    QThread::sleep(20);

    engine::EncodableList names{QStringLiteral("Stop streaming"), QStringLiteral("Stop generating")};
    runner::AnswerPlaces places;
    constexpr int kTextSoFarEvery = 5;  // seconds, as the Answers view reads it
    qint64 readChars = 0;
    // Where the time and the browser's calls go: each kind of look's own share, and what the last
    // read of each page found.
    const auto* atspi = dynamic_cast<const linux_backend::AtspiAutomation*>(&platform.automation);
    const auto calls = [atspi] { return atspi ? atspi->callCount() : quint64(0); };
    struct Spent {
        qint64 ns = 0;
        quint64 calls = 0;
        int count = 0;
    } stateSpent, readSpent;
    QHash<WindowId, QString> lastRead;
    const auto measure = [&](bool looking, int& looks, int& answering) {
        const double ownBefore = ownCpuSeconds();
        const double browserBefore = treeCpuSeconds(browsers);
        QElapsedTimer timer;
        timer.start();
        for (int second = 0; second < seconds; ++second) {
            if (looking) {
                for (WindowId window : pageWindows) {
                    QElapsedTimer spent;
                    spent.start();
                    quint64 callsBefore = calls();
                    const engine::EncodableMap state = runner::ReadResponseStateOfPage(
                        platform,
                        {{QStringLiteral("name"), QStringLiteral("ChatGPT")},
                         {QStringLiteral("domain"), QStringLiteral("chatgpt.com")},
                         {QStringLiteral("patterns"), engine::EncodableList{QStringLiteral("ChatGPT")}},
                         {QStringLiteral("expectedWindowHandle"), std::int64_t(window)},
                         {QStringLiteral("answeringNames"), names}},
                        whole ? nullptr : &places.answering());
                    stateSpent.ns += spent.nsecsElapsed();
                    stateSpent.calls += calls() - callsBefore;
                    ++stateSpent.count;
                    ++looks;
                    answering += state.at(QStringLiteral("responding")) == engine::EncodableValue(true);
                    if (second % kTextSoFarEvery != 0)
                        continue;
                    engine::EncodableMap call{
                        {QStringLiteral("name"), QStringLiteral("ChatGPT")},
                        {QStringLiteral("domain"), QStringLiteral("chatgpt.com")},
                        {QStringLiteral("patterns"), engine::EncodableList{QStringLiteral("ChatGPT")}},
                        {QStringLiteral("expectedWindowHandle"), std::int64_t(window)},
                        {QStringLiteral("answeringNames"), names},
                        {QStringLiteral("prompt"), QStringLiteral("Write")}};
                    spent.restart();
                    callsBefore = calls();
                    const engine::EncodableMap read =
                        runner::ReadProviderResponse(platform, call, whole ? nullptr : &places);
                    readSpent.ns += spent.nsecsElapsed();
                    readSpent.calls += calls() - callsBefore;
                    ++readSpent.count;
                    const QString* text = read.at(QStringLiteral("text")).asString();
                    if (text)
                        readChars += text->size();
                    const QString* detail = read.at(QStringLiteral("detail")).asString();
                    lastRead[window] = QStringLiteral("%1 characters, %2")
                                           .arg(text ? text->size() : 0)
                                           .arg(detail ? *detail : QString());
                }
            }
            const qint64 wait = qint64(second + 1) * 1000 - timer.elapsed();
            if (wait > 0)
                QThread::msleep(quint64(wait));
        }
        const double elapsed = double(timer.elapsed()) / 1000.0;
        return std::pair{(ownCpuSeconds() - ownBefore) / elapsed,
                         (treeCpuSeconds(browsers) - browserBefore) / elapsed};
    };
    int looks = 0;
    int answering = 0;
    const auto [ownIdle, browserIdle] = measure(false, looks, answering);
    const auto [ownLooking, browserLooking] = measure(true, looks, answering);
    std::printf("browser %s\n", qPrintable(vexa::test::browserLabel(browser)));
    std::printf("load_average %.2f\n", load[0]);
    std::printf("seconds %d\n", seconds);
    std::printf("earlier_turns %d\n", history);
    std::printf("unlooked_vexa_core_percent %.2f\n", ownIdle * 100);
    std::printf("unlooked_browser_core_percent %.2f\n", browserIdle * 100);
    std::printf("looked_vexa_core_percent %.2f\n", ownLooking * 100);
    std::printf("looked_browser_core_percent %.2f\n", browserLooking * 100);
    std::printf("looks_cost_core_percent %.2f\n",
                (ownLooking + browserLooking - ownIdle - browserIdle) * 100);
    std::printf("looks %d answering_seen %d\n", looks, answering);
    std::printf("text_so_far %s read_characters %lld\n", whole ? "whole_page" : "answer_place",
                static_cast<long long>(readChars));
    const auto perLook = [](const char* key, const Spent& spent) {
        const int count = std::max(1, spent.count);
        std::printf("%s_ms %.2f %s_calls %.1f\n", key, double(spent.ns) / 1e6 / count, key,
                    double(spent.calls) / count);
    };
    perLook("state_look", stateSpent);
    perLook("text_read", readSpent);
    for (qsizetype k = 0; k < pageWindows.size(); ++k)
        std::printf("page_%lld_last_read %s\n", static_cast<long long>(k),
                    qPrintable(lastRead.value(pageWindows.at(k))));
    a11y.stop();
    return 0;
}
