// Reading an AI's answer off a real browser's page: per browser (Chromium, Firefox ESR) and AI,
// a page that answered a delivered prompt with 2,000 and with 20,000 words, read by the
// runner's readProviderResponse on the Linux desktop backends in this process. Prints
// "key value" lines for bench/run: the median of three reads beside its target (< 300 ms for
// 2,000 words, < 1 s for 20,000), the words read, and the longest turn of this process's GUI
// thread while it awaits the same read through AiWindowService (target 16 ms), the runner's
// end served on a worker as the runner serves it. A browser that is not installed is skipped
// with a line that says so.
// Before the browsers, and alone with --diff-only (no display needed): the time to export a comparison
// of five AIs' 2,000-word answers (document and workbook, target < 1 s); the word differences of two
// 20,000-word answers, close (one word changed throughout) and unrelated, as the compare view
// finds them (median of five, target < 1 s each, as for reading such an answer), and the longest
// GUI turn while "Show differences" shows and marks them (target 16 ms; offscreen with --diff-only).
#include "app/chat/answer_comparison_export.h"
#include "app/chat/answer_diff.h"
#include "app/chat/answer_diff_dialog.h"
#include "app/providers/ai_page_signs.h"
#include "app/providers/ai_window_service.h"
#include "app/ui/draggable_dialog.h"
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
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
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

// "Export comparison..." of five AIs' 2,000-word answers with links, lists and code: the document
// and the workbook built and written (median of five).
void MeasureExport() {
    app::AnswerComparison comparison;
    for (const char* name : {"ChatGPT", "Gemini", "Claude", "Perplexity", "Copilot"}) {
        QString text = AnswerWords(2000, QString::fromLatin1(name).left(2).toLower());
        text.replace(QStringLiteral(".\n"), QStringLiteral(" [source](https://example.org/page).\n- item\n"));
        text += QStringLiteral("\n```\nint x = 1;\n```\n");
        comparison.answers << app::ComparedAnswer{QString::fromLatin1(name), QStringLiteral("Done"),
                                                  QStringLiteral("Start: 1.0 s   End: 9.0 s"), text};
    }
    comparison.judgeName = QStringLiteral("Claude");
    comparison.verdict = AnswerWords(300, QStringLiteral("v"));
    QTemporaryDir dir;
    std::vector<double> runs;
    for (int n = 0; n < 5; ++n) {
        QElapsedTimer timer;
        timer.start();
        // Both kinds, as a user who wants the document and the workbook exports them.
        app::exportComparison(comparison, dir.filePath(QStringLiteral("Comparison.docx")),
                              app::ComparisonFile::Document, {});
        app::exportComparison(comparison, dir.filePath(QStringLiteral("Comparison.xlsx")),
                              app::ComparisonFile::Workbook, {});
        runs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("export_comparison_5_ais_2000_words_ms %.1f (target < 1 s)\n", Median(runs));
    std::fflush(stdout);
}

// The first number of /proc/loadavg: GUI turns measured on a busy machine run long.
QString LoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 0)
                                          : QStringLiteral("?");
}

// The turns of the GUI thread from opening the compare view on two 20,000-word answers to their
// differences marked: the opening turn and the first paint (beside the same dialog's on two short
// answers, which is the dialog's own cost) and the longest turn after them, where the answers go
// in and are marked.
void MeasureDiffView() {
    const QString base = AnswerWords(20000, QStringLiteral("w"));
    QString close = base;
    close.replace(QStringLiteral("w5 "), QStringLiteral("changed "));
    const QString unrelated = AnswerWords(20000, QStringLiteral("z"));
    const QString brief = QStringLiteral("a short answer");
    const std::pair<const char*, const QString*> cases[] = {
        {"short", &brief}, {"20000_words_close", &close}, {"20000_words_unrelated", &unrelated}};
    for (const auto& [label, other] : cases) {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        QElapsedTimer turn;
        turn.start();
        app::DraggableDialog* dialog =
            app::openAnswerDiffDialog(&window, {QStringLiteral("ChatGPT"), other == &brief ? brief : base},
                                      {QStringLiteral("Gemini"), *other}, {});
        auto* view = dialog->findChild<app::AnswerDiffView*>();
        const double opening = double(turn.nsecsElapsed()) / 1e6;
        double firstShow = 0;
        double longest = 0;
        int turns = 0;
        QElapsedTimer whole;
        whole.start();
        while (!view->differencesMarked() && whole.elapsed() < 60000) {
            turn.restart();
            // One pass of the loop: every event ready now, as the window's own loop would run them.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const double ms = double(turn.nsecsElapsed()) / 1e6;
            // The first turn lays out and paints the new dialog, whatever its answers.
            (turns == 0 ? firstShow : longest) = std::max(turns == 0 ? firstShow : longest, ms);
            ++turns;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::printf("show_differences_%s_opening_ms %.1f (first paint %.1f ms)\n", label, opening, firstShow);
        std::printf(
            "show_differences_%s_longest_gui_turn_ms %.1f (target 16 ms; %d turns, all marked in %lld ms, "
            "load %s)%s\n",
            label, longest, turns, qlonglong(whole.elapsed()), qPrintable(LoadAverage()),
            view->differencesMarked() ? "" : " (never marked)");
        delete dialog;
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
                                          {QStringLiteral("answer"), QStringLiteral("300")},
                                          {QStringLiteral("links"), QStringLiteral("1")}}));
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

    // What keeping the answer's links adds to a read: one address look per link the answer shows
    // (the walk that reads the text already meets them). Timed on the page's link elements.
    void MeasureLinks(const QString& key, WindowId window, const EncodableMap& reply) {
        const auto at = reply.find(QStringLiteral("links"));
        const engine::EncodableList* kept = at == reply.end() ? nullptr : at->second.asList();
        const auto frame = platform.automation.elementFromWindow(window);
        if (!kept || !frame.ok() || !frame.value)
            return;
        const auto links = frame.value->findAll(AutomationCondition::ofType(ControlType::Hyperlink));
        const qsizetype answerLinks = std::min<qsizetype>(kept->size(), links.value.size());
        std::vector<double> looks;
        for (int n = 0; n < 3; ++n) {
            QElapsedTimer timer;
            timer.start();
            for (qsizetype i = links.value.size() - answerLinks; i < links.value.size(); ++i)
                links.value.at(i)->linkAddress();
            looks.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("%s_links_read %lld\n", qPrintable(key), qlonglong(kept->size()));
        std::printf("%s_link_read_ms %.1f (target < 50 ms for 2,000 words)\n", qPrintable(key),
                    Median(looks));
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
        MeasureLinks(key, window, reply);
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
    MeasureExport();
    if (argc > 1 && std::strcmp(argv[1], "--diff-only") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        MeasureDiffView();
        return 0;
    }
    // The display comes first: the application object connects to it.
    vexa::test::XvfbSession xvfb;
    if (const QString failed = useBenchDisplay(xvfb); !failed.isEmpty())
        return fail(failed);
    QApplication app(argc, argv);
    MeasureDiffView();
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
