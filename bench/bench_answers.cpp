// Reading an AI's answer off a real browser's page: per browser (Chromium, Firefox ESR) and AI,
// a page that answered a delivered prompt with 2,000 and with 20,000 words, read by the
// runner's readProviderResponse on the Linux desktop backends in this process. Prints
// "key value" lines for bench/run: the median of three reads beside its target (< 300 ms for
// 2,000 words, < 1 s for 20,000), the words read, and the longest turn of this process's GUI
// thread while it awaits the same read through AiWindowService (target 16 ms), the runner's
// end served on a worker as the runner serves it. A browser that is not installed is skipped
// with a line that says so.
// Before the browsers, and alone with --diff-only (no display needed): the word differences of two
// 20,000-word answers, close (one word changed throughout) and unrelated, as the compare view
// finds them (median of five, target < 1 s each, as for reading such an answer).
#include "app/chat/answer_diff.h"
#include "app/providers/ai_page_signs.h"
#include "app/providers/ai_window_service.h"
#include "bench/bench_display.h"
#include "engine/method_channel.h"
#include "platform/linux/linux_desktop.h"
#include "runner/browser/answer_reading.h"
#include "runner/browser/paste_submit.h"
#include "tests/support/a11y_session.h"
#include "tests/support/chat_page_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QUrl>

#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

using namespace vexa;
using namespace vexa::platform;
using engine::EncodableMap;
using engine::EncodableValue;
using vexa::test::TestBrowser;

namespace {

int fail(const QString& why) {
    std::fprintf(stderr, "bench_answers: %s\n", qPrintable(why));
    return 1;
}

// Runs `work` on a thread of its own while this one answers its events (the clipboard's owner
// must answer the browser's request for the pasted text).
void OffTheGuiThread(const std::function<void()>& work) {
    QEventLoop loop;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

bool flag(const EncodableMap& map, const char* key) {
    const auto it = map.find(QString::fromLatin1(key));
    return it != map.end() && it->second.getIf<bool>() && *it->second.getIf<bool>();
}

QString text(const EncodableMap& map, const char* key) {
    const auto it = map.find(QString::fromLatin1(key));
    return it != map.end() && it->second.asString() ? *it->second.asString() : QString();
}

struct Ai {
    const char* key;
    QString page, name, host;
};

// The app's end and the runner's end of the browser channel in this process; the runner's
// end reads on a worker, as the runner does.
class InProcessRunner {
public:
    explicit InProcessRunner(const Platform& desktop)
        : browser(messenger, engine::kBrowserChannel, engine::Side::App),
          m_runner(messenger, engine::kBrowserChannel, engine::Side::Runner) {
        m_runner.setMethodCallHandler(
            [&desktop](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                const EncodableMap* args = call.arguments.asMap();
                result->success(args ? runner::ReadProviderResponse(desktop, *args) : EncodableMap{});
            },
            [](const QString&) { return engine::ServeOn::Worker; });
    }

    engine::BinaryMessenger messenger;
    engine::MethodChannel browser;

private:
    engine::MethodChannel m_runner;
};

// The longest GUI turn while AiWindowService awaits one read, and whether it read anything.
double LongestTurnAwaitingRead(InProcessRunner& runner, const Ai& ai, const QString& prompt, WindowId window,
                               bool& read) {
    app::AiWindowService service(&runner.browser);
    const app::AiProvider provider{
        .name = ai.name, .url = QStringLiteral("https://") + ai.host + u'/', .titlePatterns = {ai.name}};
    bool done = false;
    app::AiAnswerRead answer;
    const auto run = [](app::AiWindowService& s, app::AiProvider p, QString asked, qint64 handle,
                        app::AiAnswerRead& out, bool& finished) -> QCoro::Task<> {
        QCoro::Task<app::AiAnswerRead> pending =
            s.readProviderResponse(std::move(p), std::move(asked), handle);
        out = co_await pending;
        finished = true;
    };
    QElapsedTimer turn;
    turn.start();
    QCoro::Task<> reading = run(service, provider, prompt, qint64(window), answer, done);
    double longest = double(turn.nsecsElapsed()) / 1e6;
    while (!done) {
        turn.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    read = answer.observed && !answer.text.isEmpty();
    return longest;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// `count` words of `stem` in lines of 40, as a long answer's paragraphs.
QString AnswerWords(int count, const QString& stem) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << stem + QString::number(i % 997) + (i % 40 == 39 ? QStringLiteral(".\n") : QString());
    return list.join(u' ');
}

// The compare view's diff of a 20,000-word answer with a close and with an unrelated one.
void MeasureDiff() {
    const QString base = AnswerWords(20000, QStringLiteral("w"));
    QString close = base;
    close.replace(QStringLiteral("w5 "), QStringLiteral("changed "));
    const QString unrelated = AnswerWords(20000, QStringLiteral("z"));
    const std::pair<const char*, const QString*> cases[] = {{"close", &close}, {"unrelated", &unrelated}};
    for (const auto& [label, other] : cases) {
        std::vector<double> runs;
        qsizetype pieces = 0;
        for (int n = 0; n < 5; ++n) {
            QElapsedTimer timer;
            timer.start();
            pieces = app::diffAnswers(base, *other).size();
            runs.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("diff_20000_words_%s_ms %.1f (target < 1 s; %lld pieces)\n", label, Median(runs),
                    qlonglong(pieces));
    }
    std::fflush(stdout);
}

// The desktop, the page server and the browsers this run starts.
struct Bench {
    vexa::test::XvfbSession& xvfb;
    vexa::test::ChatPageServer& server;
    vexa::test::A11ySession& a11y;
    linux_backend::LinuxDesktop& desktop;
    Platform platform;
    QTemporaryDir profiles{};
    int profile = 0;

    // A window of `browser` showing the AI's page, which answers a prompt with `words` words,
    // once its prompt box shows; 0 when none did. `pid`: the browser's process.
    WindowId openPage(TestBrowser browser, const Ai& ai, int words, qint64& pid) {
        QUrl url(server.chatUrl(ai.page, {{QStringLiteral("words"), QString::number(words)},
                                          {QStringLiteral("answer"), QStringLiteral("300")}}));
        url.setHost(ai.host);
        const QString profileDir = profiles.filePath(QString::number(++profile));
        QDir().mkpath(profileDir);
        QStringList args =
            vexa::test::browserArguments(browser, profileDir, {url.toString(QUrl::FullyEncoded)});
        if (browser == TestBrowser::Chromium)
            args.prepend(
                QStringLiteral("--host-resolver-rules=MAP claude.ai 127.0.0.1, MAP perplexity.ai 127.0.0.1"));
        pid = a11y.startProgram(vexa::test::browserProgram(browser), args);
        WindowId window = 0;
        const QString title = ai.name + vexa::test::browserTitleSuffix(browser);
        vexa::test::waitUntil(
            [&] {
                for (WindowId id : desktop.windowSystem().topLevelWindows()) {
                    const auto info = desktop.windowSystem().windowInfo(id);
                    if (info && info->processId == pid && info->title == title)
                        window = id;
                }
                if (!window)
                    return false;
                const auto frame = platform.automation.elementFromWindow(window);
                if (!frame.ok() || !frame.value)
                    return false;
                const auto edit = frame.value->findFirst(AutomationCondition::ofType(ControlType::Edit));
                return edit.ok() && edit.value;
            },
            60000, 100);
        return window;
    }

    // Delivers `prompt` to the page in `window` and waits for its whole answer.
    bool deliver(WindowId window, EncodableMap& call, const QString& prompt, QString& problem) {
        desktop.windowSystem().activate(window, {true, true, true, true});
        vexa::test::waitUntil([&] { return desktop.windowSystem().foregroundWindow() == window; }, 10000);
        if (!platform.clipboard.writeText(prompt)) {
            problem = QStringLiteral("the clipboard refused the prompt");
            return false;
        }
        runner::PasteSubmitResult delivered;
        OffTheGuiThread([&] { delivered = runner::RunPasteAndSubmit(platform, call); });
        if (!delivered.success) {
            problem = QStringLiteral("the prompt was not delivered: ") + delivered.message;
            return false;
        }
        call[QStringLiteral("prompt")] = prompt;
        EncodableMap reply;
        const bool answered = vexa::test::waitUntil(
            [&] {
                reply = runner::ReadProviderResponse(platform, call);
                return flag(reply, "observed") && !flag(reply, "responding") &&
                       !text(reply, "text").isEmpty();
            },
            120000, 200);
        if (!answered)
            problem = QStringLiteral("the answer never ended: ") + text(reply, "detail");
        return answered;
    }

    // One browser, one AI, one answer size: the lines for bench/run.
    bool measure(TestBrowser browser, const QByteArray& label, const Ai& ai, int words,
                 InProcessRunner& runner) {
        qint64 pid = 0;
        const WindowId window = openPage(browser, ai, words, pid);
        QString problem = QStringLiteral("no window showed the page");
        const QString prompt = QStringLiteral("Write %1 words about reading pages").arg(words);
        EncodableMap call{{QStringLiteral("name"), ai.name},
                          {QStringLiteral("domain"), ai.host},
                          {QStringLiteral("patterns"), engine::EncodableList{EncodableValue(ai.name)}},
                          {QStringLiteral("expectedWindowHandle"), std::int64_t(window)}};
        const QString key = QStringLiteral("%1_%2_%3_words")
                                .arg(QString::fromLatin1(label), QString::fromLatin1(ai.key))
                                .arg(words);
        if (!window || !deliver(window, call, prompt, problem)) {
            std::fprintf(stderr, "bench_answers: %s: %s\n", qPrintable(key), qPrintable(problem));
            if (pid)
                ::kill(pid_t(pid), SIGTERM);
            return false;
        }
        std::vector<double> reads;
        EncodableMap reply;
        for (int n = 0; n < 3; ++n) {
            QElapsedTimer timer;
            timer.start();
            reply = runner::ReadProviderResponse(platform, call);
            reads.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        const qsizetype wordsRead =
            text(reply, "text").split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();
        std::printf("%s_read_ms %.1f (target < %s)\n", qPrintable(key), Median(reads),
                    words == 2000 ? "300 ms" : "1 s");
        // The same read naming the outcome from the catalogue's signs: what naming adds to it.
        const app::AiPageSigns& signs =
            app::pageSignsFor(app::AiProvider{.name = ai.name, .url = QStringLiteral("https://") + ai.host});
        EncodableMap named = call;
        const auto list = [](const QStringList& texts) {
            engine::EncodableList values;
            for (const QString& one : texts)
                values.emplace_back(one);
            return values;
        };
        named[QStringLiteral("signInNames")] = list(signs.signIn);
        named[QStringLiteral("verificationTexts")] = list(signs.verification);
        named[QStringLiteral("usageLimitTexts")] = list(signs.usageLimit);
        named[QStringLiteral("siteErrorTexts")] = list(signs.siteError);
        std::vector<double> namedReads;
        for (int n = 0; n < 3; ++n) {
            QElapsedTimer timer;
            timer.start();
            runner::ReadProviderResponse(platform, named);
            namedReads.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("%s_outcome_naming_ms %.1f (target < 50 ms; read with naming %.1f ms)\n", qPrintable(key),
                    std::max(0.0, Median(namedReads) - Median(reads)), Median(namedReads));
        std::printf("%s_words_read %lld\n", qPrintable(key), qlonglong(wordsRead));
        bool read = false;
        const double longest = LongestTurnAwaitingRead(runner, ai, prompt, window, read);
        std::printf("%s_longest_gui_turn_ms %.2f (target 16 ms)%s\n", qPrintable(key), longest,
                    read ? "" : " (nothing read)");
        std::fflush(stdout);
        ::kill(pid_t(pid), SIGTERM);
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    MeasureDiff();
    if (argc > 1 && std::strcmp(argv[1], "--diff-only") == 0)
        return 0;
    // The display comes first: the application object connects to it.
    vexa::test::XvfbSession xvfb;
    if (const QString failed = useBenchDisplay(xvfb); !failed.isEmpty())
        return fail(failed);
    QApplication app(argc, argv);
    vexa::test::ChatPageServer server;
    if (!server.start())
        return fail(server.error());
    vexa::test::A11ySession a11y(xvfb);
    if (!a11y.start())
        return fail(a11y.error());
    a11y.exportToThisProcess();
    linux_backend::LinuxDesktop desktop(xvfb.display());
    Bench bench{xvfb, server, a11y, desktop, desktop.platform()};
    InProcessRunner inProcess(bench.platform);

    const Ai ais[] = {
        {"claude", QStringLiteral("claude"), QStringLiteral("Claude"), QStringLiteral("claude.ai")},
        {"perplexity", QStringLiteral("perplexity"), QStringLiteral("Perplexity"),
         QStringLiteral("perplexity.ai")},
    };
    std::printf("targets read_2000_words_ms<300 read_20000_words_ms<1000 longest_gui_turn_ms<16\n");
    int failed = 0;
    for (const TestBrowser browser : {TestBrowser::Chromium, TestBrowser::FirefoxEsr}) {
        const QByteArray label = browser == TestBrowser::Chromium ? "chromium" : "firefox";
        if (const QByteArray only = qgetenv("BENCH_ONLY"); !only.isEmpty() && only != label)
            continue;
        if (vexa::test::browserProgram(browser).isEmpty()) {
            std::printf("%s skipped: %s is not installed\n", label.constData(),
                        qPrintable(vexa::test::browserLabel(browser)));
            continue;
        }
        for (const Ai& ai : ais)
            for (const int words : {2000, 20000})
                failed += bench.measure(browser, label, ai, words, inProcess) ? 0 : 1;
    }
    a11y.stop();
    server.stop();
    xvfb.stop();
    return failed ? 1 : 0;
}
