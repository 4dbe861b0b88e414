// The Chat Center's own time per send: many sends in a row from a shown Chat Center (state and
// view, offscreen) to Gemini, ChatGPT and Claude, over an in-process runner whose every browser
// and window call answers at once with success. The Bridge workbook, the weekly traffic
// workbook, the provider memory and the learned phrases are really written in a throw-away
// project. The waits the screen makes on purpose (ChatGPT's title refresh) end at once; the
// time spent inside the runner's handlers is taken off the wall time, so what is left is the
// screen's own work. Prints "name value" lines for bench/run.
//   bench_chat_send [--sends 40] [--warmup 2] [--bridge-turns 10000] [--traffic-rows 50000]
//
// The project has a history: a Bridge workbook of --bridge-turns turns and a weekly traffic
// workbook of --traffic-rows rows in "Dispatch Traffic", as months of use leave them. Every turn of
// the GUI thread's event loop during the measured sends is timed (the send's first part up to its
// first wait, then each pass over what is pending while the send goes on): longest_turn_ms.
// How often the screen's values changed during a send, and how often its view was refreshed:
// changes_per_send, refreshes_per_send (the view refreshes at most once per turn).
//
// Per AI: the span from that AI's first channel call to the next AI's first call (the last AI:
// to the end of its last call), less the handlers' time, plus an equal share of what the send
// does for all AIs at once (the turn recorded before the first call; the traffic records, the
// learned phrases and the cleared input after the last).
//
// The first send of the process is timed apart, before the warm-up sends: first_send_ms is that
// whole send's own time (as send_median_ms: the runner's time taken off, the waits skipped), and
// first_longest_turn_ms the longest GUI turn during it. The workbooks are copied over once they
// are written, so that the page starts as a fresh process does, remembering nothing of them.

#include "app/chat/chat_center_page.h"
#include "app/kit/app_preferences.h"
#include "app/kit/periodic_timer.h"
#include "app/providers/ai_provider_store.h"
#include "app/providers/traffic/traffic_repository.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/vexa_home_service.h"
#include "app/writing/smart_text_editing_controller.h"
#include "bench/bench_args.h"
#include "bench/bench_home.h"
#include "bench/bench_idle_timer.h"
#include "engine/method_channel.h"
#include "office/xlsx_workbook.h"
#include "platform/clock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

using namespace vexa;
using namespace vexa::app;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodCall;
using engine::MethodResult;

namespace {

const QString kGemini = QStringLiteral("Gemini");
const QString kChatGpt = QStringLiteral("ChatGPT");
const QString kClaude = QStringLiteral("Claude");
// The order a send takes: Gemini first, the AI left in front (Claude, the last used) last.
const QStringList kOrder{kGemini, kChatGpt, kClaude};

int intArg(const QStringList& args, const QString& name, int fallback) {
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

int fail(const QString& why) {
    std::fprintf(stderr, "bench_chat_send: %s\n", qPrintable(why));
    return 1;
}

// The real time, except that every wait ends at once; the waits asked for are added up.
class ImmediateClock final : public platform::Clock {
public:
    QDateTime now() const override { return platform::SystemClock::instance().now(); }
    qint64 elapsedMs() const override { return platform::SystemClock::instance().elapsedMs(); }
    QCoro::Task<> delay(std::chrono::milliseconds duration) override {
        skippedMs += duration.count();
        co_return;
    }
    void sleep(std::chrono::milliseconds duration) override { skippedMs += duration.count(); }

    qint64 skippedMs = 0;
};

EncodableMap step(const QString& name, const QString& result) {
    return EncodableMap{{QStringLiteral("step"), name}, {QStringLiteral("result"), result}};
}

struct ProviderWindow {
    std::int64_t handle;
    QString title;
    QString domain;
};

const std::map<QString, ProviderWindow>& windows() {
    static const std::map<QString, ProviderWindow> all{
        {kGemini, {0x3a00007, QStringLiteral("Gemini"), QStringLiteral("gemini.google.com")}},
        // A named conversation: one look at the tab after the send is enough.
        {kChatGpt, {0x3a0000b, QStringLiteral("Quarterly numbers review"), QStringLiteral("chatgpt.com")}},
        {kClaude, {0x3a0000f, QStringLiteral("Claude"), QStringLiteral("claude.ai")}},
    };
    return all;
}

// A warm activation's reply as the runner gives it: the remembered tab, verified, in front.
EncodableMap activationReply(const QString& ai, quint64 search) {
    const ProviderWindow& w = windows().at(ai);
    EncodableList logs{
        step(QStringLiteral("Search ID"), QString::number(search)),
        step(QStringLiteral("Safety"),
             QStringLiteral(
                 "Discovery never types, pastes, sends, or changes the clipboard; ambiguous ChatGPT "
                 "tabs may be selected briefly and are restored on failure")),
        step(QStringLiteral("Activation route"), QStringLiteral("WARM TARGETED: remembered browser first")),
        step(QStringLiteral("Warm target"),
             QStringLiteral("PASS: remembered window %1 is a chromium window").arg(w.handle)),
        step(QStringLiteral("Warm target choice"), QStringLiteral("REMEMBERED_INDEX_AND_TITLE")),
        step(QStringLiteral("Warm tab selection"), QStringLiteral("PASS: target was already selected")),
        step(QStringLiteral("Warm provider verification"),
             QStringLiteral("PASS: address host %1").arg(w.domain)),
        step(QStringLiteral("Warm foreground"), QStringLiteral("PASS")),
        step(QStringLiteral("Timing warm targeted"), QStringLiteral("212 ms")),
        step(QStringLiteral("Activation route"), QStringLiteral("WARM TARGETED: PASS")),
        step(QStringLiteral("Timing activation total"), QStringLiteral("231 ms")),
        step(QStringLiteral("Result"), QStringLiteral("Ready")),
    };
    return EncodableMap{{QStringLiteral("success"), true},
                        {QStringLiteral("logs"), logs},
                        {QStringLiteral("windowHandle"), w.handle},
                        {QStringLiteral("selectedTitle"), w.title},
                        {QStringLiteral("browser"), QStringLiteral("chromium")},
                        {QStringLiteral("selectedAutomationId"), QString()},
                        {QStringLiteral("selectedTabIndex"), std::int64_t{1}}};
}

// A delivered paste as the runner reports it, step by step.
EncodableMap pasteReply(const QString& ai, qint64 characters) {
    const ProviderWindow& w = windows().at(ai);
    const QString chars = QString::number(characters);
    EncodableList logs{
        step(QStringLiteral("Dispatch Context"),
             QStringLiteral("Provider=%1; expected HWND=%2; clipboard chars=%3")
                 .arg(ai)
                 .arg(w.handle)
                 .arg(chars)),
        step(QStringLiteral("Foreground Verification"), QStringLiteral("PASS: expected window is in front")),
        step(QStringLiteral("Provider Address"), QStringLiteral("PASS: %1").arg(w.domain)),
        step(QStringLiteral("Prompt Box Readiness"), QStringLiteral("PASS: editable prompt box found")),
        step(QStringLiteral("Timing Prompt Readiness"), QStringLiteral("144 ms")),
        step(QStringLiteral("Focus Input"), QStringLiteral("PASS: prompt box focused")),
        step(QStringLiteral("Keystroke Guard"), QStringLiteral("PASS: focus is inside the expected window")),
        step(QStringLiteral("Clear Existing Draft"), QStringLiteral("PASS: Ctrl+A sent before paste")),
        step(QStringLiteral("Paste"),
             QStringLiteral("PASS: Ctrl+V sent; %1 characters in the box").arg(chars)),
        step(QStringLiteral("Timing Send Action"), QStringLiteral("38 ms")),
        step(QStringLiteral("Submit Verification"), QStringLiteral("PASS: prompt box cleared after Enter")),
        step(QStringLiteral("Post-Submit Observation"),
             QStringLiteral("PASS: AI responding control is visible")),
        step(QStringLiteral("Timing Submit Total"), QStringLiteral("611 ms")),
        step(QStringLiteral("Result"), QStringLiteral("PASS: Prompt pasted and submitted")),
    };
    return EncodableMap{{QStringLiteral("success"), true},
                        {QStringLiteral("message"), QStringLiteral("Prompt pasted and submitted")},
                        {QStringLiteral("logs"), logs}};
}

// The runner's end of both channels, in this process: every call answers at once, and the
// time each answer takes is noted with the AI it was for.
class InstantRunner {
public:
    struct Call {
        QString ai;  // empty for calls that name no AI
        qint64 startNs;
        qint64 endNs;
    };

    InstantRunner()
        : browser(messenger, engine::kBrowserChannel, engine::Side::App),
          window(messenger, engine::kWindowChannel, engine::Side::App),
          m_browser(messenger, engine::kBrowserChannel, engine::Side::Runner),
          m_window(messenger, engine::kWindowChannel, engine::Side::Runner) {
        const auto serve = [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            const qint64 start = nowNs();
            const EncodableValue* name = call.arguments.find(QStringLiteral("name"));
            const QString ai = name && name->asString() ? *name->asString() : QString();
            if (call.method == QLatin1String("activateProvider") && windows().count(ai))
                result->success(activationReply(ai, ++m_searches));
            else if (call.method == QLatin1String("pasteAndSubmit") && windows().count(ai))
                result->success(pasteReply(ai, m_promptCharacters));
            else
                result->success(EncodableMap{{QStringLiteral("success"), true},
                                             {QStringLiteral("message"), QStringLiteral("PASS")}});
            result.reset();
            calls.push_back({ai, start, nowNs()});
        };
        m_browser.setMethodCallHandler(serve);
        m_window.setMethodCallHandler(serve);
    }

    void setPromptCharacters(qint64 characters) { m_promptCharacters = characters; }

    engine::BinaryMessenger messenger;
    // The screen's ends of the channels.
    engine::MethodChannel browser;
    engine::MethodChannel window;
    std::vector<Call> calls;

private:
    engine::MethodChannel m_browser;
    engine::MethodChannel m_window;
    quint64 m_searches = 0;
    qint64 m_promptCharacters = 0;
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

QString prompt(int n) {
    return QStringLiteral(
               "Summarise the quarterly numbers below for the board in five bullet points. Keep each point "
               "under twenty words, name the largest change first, and say which figures need a second "
               "look before Friday. Round %1:\n\nRevenue 4.2M (+8%), costs 3.1M (+3%), churn 2.4%, "
               "new accounts 312, support tickets 1,904.")
        .arg(n);
}

}  // namespace

int main(int argc, char** argv) {
    // The preference store and the project live in a throw-away home.
    QTemporaryDir home;
    useBenchHome(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int sends = std::max(1, intArg(args, QStringLiteral("--sends"), 40));
    const int warmup = std::max(0, intArg(args, QStringLiteral("--warmup"), 2));
    const int bridgeTurns = std::max(0, intArg(args, QStringLiteral("--bridge-turns"), 10000));
    const int trafficRows = std::max(0, intArg(args, QStringLiteral("--traffic-rows"), 50000));

    AppPreferences::resetForTesting();
    ImmediateClock clock;
    const QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Bench"));
    VexaHomeService(clock).setHomePath(project, QStringLiteral("Bench"));
    {
        // The three Primary AIs selected, Claude (the last used) to be left in front.
        AiProviderStore store{VexaHomeService(clock), clock};
        store.ensureWorkbook();
        store.setSelectedProviderNames(kOrder);
        store.setLastProviderName(kClaude);
    }

    {
        // The history: written whole, once, before the page opens.
        QList<ConversationTurn> turns;
        turns.reserve(bridgeTurns);
        for (int n = 1; n <= bridgeTurns; ++n)
            turns.append(ConversationTurn(prompt(n), kOrder.join(QStringLiteral(", ")), QString(),
                                          {.threadNumber = n, .chatTag = QStringLiteral("Board %1").arg(n)}));
        if (!turns.isEmpty())
            ExcelRepository::saveSessionTo(ExcelRepository(clock).target(), QString(),
                                           QStringLiteral("history"), ExcelRepository::kSendToAiSource, turns,
                                           clock);
        QList<TrafficRecord> records;
        records.reserve(trafficRows);
        const QDateTime start = clock.now().addDays(-1);
        for (int i = 0; i < trafficRows; ++i) {
            TrafficRecord record;
            record.dispatchedAt = start.addSecs(i);
            record.provider = kOrder[i % kOrder.size()];
            record.company = record.provider + QStringLiteral(" Inc.");
            record.promptCharacters = 300 + i % 700;
            record.activationMs = 200 + i % 97;
            record.submissionMs = 90 + i % 41;
            record.totalDispatchMs = 500 + i % 300;
            record.result = QStringLiteral("Delivered");
            records.append(record);
        }
        if (!records.isEmpty())
            TrafficRepository::appendRecordsTo(TrafficRepository(clock, nullptr).target(), records);
        // A new file of the same bytes: what this process wrote is no longer what it finds.
        for (const QString& file :
             {ExcelRepository(clock).target().path, TrafficRepository(clock, nullptr).file()}) {
            const QString copy = file + QStringLiteral(".copy");
            if (!QFile::exists(file))
                continue;
            if (!QFile::copy(file, copy) || std::rename(qPrintable(copy), qPrintable(file)) != 0)
                return fail(QStringLiteral("could not copy %1 over itself").arg(file));
        }
    }

    InstantRunner runner;
    ChatCenterEnvironment environment;
    environment.clock = &clock;
    environment.timerFactory = [] { return std::make_unique<IdleTimer>(); };
    environment.browserChannel = &runner.browser;
    environment.windowChannel = &runner.window;
    environment.shell = nullptr;
    ChatCenterPageArgs pageArgs;
    pageArgs.userName = QStringLiteral("Bench");
    pageArgs.language = QStringLiteral("English");
    pageArgs.projectDirectory = project;
    ChatCenterPage page(pageArgs, nullptr, environment);
    page.resize(1280, 720);
    page.show();
    ChatCenterPageState& state = *page.state();
    // Start-up loads (providers, drafts, prompt files, the next thread number) finish before the
    // first send.
    const QSet<QString> selected(kOrder.cbegin(), kOrder.cend());
    const QString nextNumber = QString::number(bridgeTurns + 1);
    const auto started = [&] {
        return state.fields().recipients.selectedProviderNames == selected &&
               state.chatNumberController()->text() == nextNumber;
    };
    for (int i = 0; i < 60000 && !started(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCoreApplication::processEvents();
    if (state.fields().recipients.selectedProviderNames != selected)
        return fail(QStringLiteral("the three Primary AIs are not selected"));
    if (state.chatNumberController()->text() != nextNumber)
        return fail(QStringLiteral("the open turn shows number %1, not %2")
                        .arg(state.chatNumberController()->text(), nextNumber));

    std::map<QString, std::vector<double>> perAi;
    std::vector<double> perSend;
    std::vector<double> shared;
    std::vector<double> runnerMs;
    std::vector<double> turnMs;
    std::size_t callsPerSend = 0;
    // How often the screen's values changed, and how often the view showed them, per send.
    int changes = 0;
    int refreshes = 0;
    QObject::connect(&state, &ChatCenterPageState::changed, [&changes] { ++changes; });
    QObject::connect(&page, &ChatCenterPage::refreshed, [&refreshes] { ++refreshes; });
    std::vector<double> changesPerSend;
    std::vector<double> refreshesPerSend;
    double firstSendMs = 0;
    double firstLongestTurnMs = 0;
    for (int n = 0; n < warmup + sends; ++n) {
        const QString text = prompt(n + 1);
        state.chatInputController()->setPlainText(text);
        QCoreApplication::processEvents();
        runner.setPromptCharacters(text.size());
        runner.calls.clear();
        if (n == warmup)
            clock.skippedMs = 0;
        changes = 0;
        refreshes = 0;

        const qint64 start = nowNs();
        bool done = false;
        const auto run = [](ChatCenterPageState& s, bool& finished) -> QCoro::Task<> {
            co_await s.sendChatToAi();
            finished = true;
        };
        // The send runs in turns of the event loop, as it does in the window: its first part, then
        // what its waits hand back (runner replies, the workers' file work).
        QCoro::Task<> sending = run(state, done);
        std::vector<double> sendTurns{double(nowNs() - start) / 1e6};
        while (!done) {
            const qint64 turn = nowNs();
            QCoreApplication::processEvents();
            if (const double ms = double(nowNs() - turn) / 1e6; ms >= 0.05)
                sendTurns.push_back(ms);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        // What the send changed on the screen is drawn before the send counts as done.
        const qint64 drawn = nowNs();
        QCoreApplication::processEvents();
        sendTurns.push_back(double(nowNs() - drawn) / 1e6);
        const qint64 end = nowNs();
        if (n >= warmup)
            turnMs.insert(turnMs.end(), sendTurns.begin(), sendTurns.end());

        if (!state.chatInputController()->text().isEmpty())
            return fail(
                QStringLiteral("send %1 did not deliver (the chat input was kept); last trace line: %2")
                    .arg(n + 1)
                    .arg(
                        state.fields().trace.statusLines.value(state.fields().trace.statusLines.size() - 1)));
        const auto handlersBetween = [&runner](qint64 from, qint64 to) {
            qint64 sum = 0;
            for (const InstantRunner::Call& c : runner.calls)
                if (c.startNs >= from && c.endNs <= to)
                    sum += c.endNs - c.startNs;
            return sum;
        };
        if (n == 0) {
            firstSendMs = double(end - start - handlersBetween(start, end)) / 1e6;
            firstLongestTurnMs = *std::max_element(sendTurns.begin(), sendTurns.end());
        }
        if (n < warmup)
            continue;

        // Where each AI's share begins: its first call.
        std::vector<qint64> firstCall;
        for (const QString& ai : kOrder) {
            const auto it = std::find_if(runner.calls.begin(), runner.calls.end(),
                                         [&ai](const InstantRunner::Call& c) { return c.ai == ai; });
            if (it == runner.calls.end())
                return fail(QStringLiteral("send %1 made no call for %2").arg(n + 1).arg(ai));
            firstCall.push_back(it->startNs);
        }
        qint64 lastEnd = 0;
        for (const InstantRunner::Call& c : runner.calls)
            if (c.ai == kOrder.last())
                lastEnd = std::max(lastEnd, c.endNs);
        const qint64 handlers = handlersBetween(start, end);
        const double common = double(firstCall.front() - start - handlersBetween(start, firstCall.front()) +
                                     end - lastEnd - handlersBetween(lastEnd, end)) /
                              1e6;
        for (qsizetype k = 0; k < kOrder.size(); ++k) {
            const qint64 from = firstCall[k];
            const qint64 to = k + 1 < kOrder.size() ? firstCall[k + 1] : lastEnd;
            perAi[kOrder[k]].push_back(double(to - from - handlersBetween(from, to)) / 1e6 +
                                       common / double(kOrder.size()));
        }
        perSend.push_back(double(end - start - handlers) / 1e6);
        changesPerSend.push_back(changes);
        refreshesPerSend.push_back(refreshes);
        shared.push_back(common);
        runnerMs.push_back(double(handlers) / 1e6);
        callsPerSend = runner.calls.size();
    }

    std::printf("sends %d\n", sends);
    std::printf("ais %s\n", qPrintable(kOrder.join(u' ')));
    for (const QString& ai : kOrder) {
        std::printf("%s_median_ms %.2f\n", qPrintable(ai), percentile(perAi[ai], 0.5));
        std::printf("%s_p95_ms %.2f\n", qPrintable(ai), percentile(perAi[ai], 0.95));
    }
    std::printf("bridge_turns %d\n", bridgeTurns);
    std::printf("traffic_rows %d\n", trafficRows);
    std::printf("longest_turn_ms %.2f\n", percentile(turnMs, 1.0));
    std::printf("turn_p99_ms %.2f\n", percentile(turnMs, 0.99));
    std::printf("send_median_ms %.2f\n", percentile(perSend, 0.5));
    std::printf("first_send_ms %.2f\n", firstSendMs);
    std::printf("first_longest_turn_ms %.2f\n", firstLongestTurnMs);
    std::printf("send_p95_ms %.2f\n", percentile(perSend, 0.95));
    std::printf("shared_median_ms %.2f\n", percentile(shared, 0.5));
    std::printf("runner_median_ms %.3f\n", percentile(runnerMs, 0.5));
    std::printf("calls_per_send %zu\n", callsPerSend);
    std::printf("changes_per_send %.0f\n", percentile(changesPerSend, 0.5));
    std::printf("refreshes_per_send %.0f\n", percentile(refreshesPerSend, 0.5));
    std::printf("turns_per_send %.0f\n", double(turnMs.size()) / sends);
    std::printf("skipped_wait_ms_per_send %lld\n", static_cast<long long>(clock.skippedMs / sends));
    std::printf("bridge_rows %lld\n", static_cast<long long>(ExcelRepository(clock).readAll().size()));
    const office::Workbook traffic = office::Workbook::openFile(TrafficRepository(clock, nullptr).file());
    const office::Sheet* dispatch = traffic.sheet(QStringLiteral("Dispatch Traffic"));
    std::printf("traffic_records %lld\n", static_cast<long long>(dispatch ? dispatch->rows().size() - 1 : 0));
    AppPreferences::resetForTesting();
    return 0;
}
