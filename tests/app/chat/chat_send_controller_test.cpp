#include "app/chat/chat_send_controller.h"

#include "app/chat/answer_compare.h"
#include "app/chat/chat_answers_controller.h"
#include "app/chat/chat_answers_view.h"
#include "app/kit/app_preferences.h"
#include "app/kit/channel_reply.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/workbook_text.h"
#include "app/providers/ai_provider_store.h"
#include "app/providers/traffic/traffic_repository.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/selected_files_store.h"
#include "app/workspace/symbolic_variable_store.h"
#include "app/workspace/vexa_home_service.h"
#include "app/writing/vsmart_input_service.h"
#include "office/xlsx_workbook.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "runner/browser/paste_submit.h"
#include "runner/browser/provider_activation.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/bridge_calls.h"
#include "tests/support/file_work.h"
#include "tests/support/gui_turn.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <optional>

using namespace vexa::app;
using namespace std::chrono_literals;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::engine::MethodCall;
using vexa::engine::MethodResult;
using vexa::test::k;
using vexa::test::ScriptedRunner;
using vexa::test::spin;

namespace {

const QString kGemini = QStringLiteral("Gemini");
const QString kClaude = QStringLiteral("Claude");
const QString kChatGpt = QStringLiteral("ChatGPT");
const QString kSpecial = QStringLiteral("Special AI");

AiProvider provider(const QString& name) {
    for (const AiProvider& p : AiProvider::builtInProviders())
        if (p.name == name)
            return p;
    AiProvider p;
    p.name = name;
    return p;
}

QStringList names(const QList<AiProvider>& providers) {
    QStringList out;
    for (const AiProvider& p : providers)
        out << p.name;
    return out;
}

EncodableMap entry(const char* step, const char* result) {
    return EncodableMap{{k("step"), step}, {k("result"), result}};
}

EncodableMap activation(bool success, std::int64_t handle = 0, const char* title = "") {
    EncodableMap reply{{k("success"), success},
                       {k("logs"), EncodableList{success ? entry("Tab Selection", "PASS: tab selected")
                                                         : entry("Discovery", "FAIL: no matching tab"),
                                                 entry("Tab items", "INFO: 3 tabs")}}};
    if (handle) {
        reply[k("windowHandle")] = handle;
        reply[k("selectedTitle")] = title;
    }
    return reply;
}

// A trace or compact line without its leading time, batch ids as "<id>".
QString untimed(const QString& line) {
    static const QRegularExpression uuid(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
    return line.mid(line.indexOf(QStringLiteral(" | ")) + 3).replace(uuid, QStringLiteral("<id>"));
}

QStringList untimed(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines)
        out << untimed(line);
    return out;
}

TEST(ChatSendControllerRulesTest, NormalisesThePromptText) {
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("  Hello\r\nworld\rnext\n "), QStringLiteral("Hello\nworld\nnext")},
        {QStringLiteral("a\u00A0b\u00A0\u00A0c"), QStringLiteral("a b  c")},
        {QStringLiteral("zero\u200Bwidth\u200C\u200D\uFEFFgone"), QStringLiteral("zerowidthgone")},
        {QStringLiteral("tab\tstays\u0001\u0008\u000B\u000C\u000E\u001Fx"), QStringLiteral("tab\tstaysx")},
        {QString(QChar(0)) + QStringLiteral("nul"), QStringLiteral("nul")},
        {QStringLiteral(" \u200B\t\r\n\u0002\u00A0 "), QString()},
        {QStringLiteral("\u00A0 keep inner\n\nblank lines \u00A0"),
         QStringLiteral("keep inner\n\nblank lines")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatSendController::normalizePromptText(c.text), c.expected) << c.text.toStdString();
}

TEST(ChatSendControllerRulesTest, OrdersGeminiFirstAndTheAiLeftInFrontLast) {
    QList<AiProvider> candidates = AiProvider::builtInProviders();
    candidates << provider(kSpecial);
    const QSet<QString> all{kChatGpt, kGemini, kClaude};
    const struct {
        QSet<QString> selected;
        std::optional<QString> front;
        QStringList expected;
    } cases[] = {
        {all, kClaude, {kGemini, kChatGpt, kClaude}},
        {all, kGemini, {kChatGpt, kClaude, kGemini}},
        {all, std::nullopt, {kGemini, kChatGpt, kClaude}},
        {all, kChatGpt, {kGemini, kClaude, kChatGpt}},
        // A marked AI that is not selected is not sent to.
        {{kChatGpt, kGemini}, kClaude, {kGemini, kChatGpt}},
        {{kClaude, kSpecial, kGemini}, kSpecial, {kGemini, kClaude, kSpecial}},
        {{kClaude, kSpecial}, kClaude, {kSpecial, kClaude}},
        // Names that no candidate carries are no recipients.
        {{QStringLiteral("Perplexity")}, std::nullopt, {}},
        {{}, kChatGpt, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(ChatSendController::recipientOrder(candidates, c.selected, c.front)), c.expected)
            << c.expected.join(QStringLiteral(",")).toStdString();

    // A custom provider under a selected name does not make a second recipient.
    QList<AiProvider> twice = candidates;
    AiProvider custom = provider(kClaude);
    custom.isBuiltIn = false;
    custom.url = QStringLiteral("https://claude.example/");
    twice << custom;
    const QList<AiProvider> order = ChatSendController::recipientOrder(twice, {kClaude, kGemini}, kClaude);
    EXPECT_EQ(names(order), (QStringList{kGemini, kClaude}));
    EXPECT_TRUE(order.last().isBuiltIn) << "the first candidate of a name is the one sent to";
}

// Claude's chat page as the simulated browser shows it in a tab.
vexa::platform::sim::SimTabSpec claudeTab(vexa::platform::sim::SimPromptBehaviour behaviour = {}) {
    return {.title = QStringLiteral("Claude"),
            .address = QStringLiteral("claude.ai/new"),
            .promptName = QStringLiteral("Write your prompt to Claude"),
            .behaviour = behaviour,
            .stopName = QStringLiteral("Stop response")};
}

// A Chat Center over scripted browser and window channels, with a project and the manual
// clock. Every activation takes 300 ms and every paste 700 ms of that clock unless a test
// scripts otherwise; windows are found by default.
class ChatSendControllerTest : public ::testing::Test {
protected:
    static constexpr qint64 kActivationCost = 300;
    static constexpr qint64 kPasteCost = 700;

    ChatSendControllerTest() {
        AppPreferences::resetForTesting();
        VexaHomeService(screen.manualClock).setHomePath(project, QStringLiteral("Alpha"));
        screen.pageArgs.projectDirectory = project;
        screen.pageArgs.language = QStringLiteral("English");
        screen.values.writing.smartInputMode = VSmartInputMode::off;
        select({kGemini, kClaude}, kClaude);
        browser.answer = [this](const MethodCall& call, MethodResult& result) { answer(call, result); };
        window.replyWith(EncodableMap{{k("success"), true}});
    }
    ~ChatSendControllerTest() override {
        SelectedFilesStore::paths.clear();
        AppPreferences::resetForTesting();
    }

    void select(const QSet<QString>& names, std::optional<QString> front) {
        screen.values.recipients.selectedProviderNames = names;
        screen.values.recipients.foregroundAiName = std::move(front);
    }
    void type(const QString& text) { screen.input->setPlainText(text); }

    void answer(const MethodCall& call, MethodResult& result) {
        const EncodableMap* arguments = call.arguments.asMap();
        const EncodableValue* name = arguments ? call.arguments.find(k("name")) : nullptr;
        const QString key = call.method + (name && name->asString() ? u' ' + *name->asString() : QString());
        calls << key;
        callTimes << screen.manualClock.elapsedMs();
        if (whileCalled)
            whileCalled(key);
        if (calls.size() == 1)
            rowsAtFirstCall = bridgeRows().size();
        if (call.method == QStringLiteral("activateProvider"))
            screen.manualClock.advance(std::chrono::milliseconds(kActivationCost));
        if (call.method == QStringLiteral("pasteAndSubmit"))
            screen.manualClock.advance(std::chrono::milliseconds(kPasteCost));
        QList<EncodableValue>& queue = scripted[key];
        if (!queue.isEmpty()) {
            result.success(queue.takeFirst());
            return;
        }
        if (call.method == QStringLiteral("activateProvider")) {
            const QString ai = *name->asString();
            result.success(activation(true, handles.value(ai), "Conversation"));
        } else if (call.method == QStringLiteral("pasteAndSubmit")) {
            result.success(EncodableMap{{k("success"), true},
                                        {k("verified"), true},
                                        {k("message"), "PASS"},
                                        {k("logs"), EncodableList{entry("Paste", "PASS: pasted"),
                                                                  entry("Tab items", "INFO: kept")}}});
        } else {
            result.success(EncodableMap{{k("success"), true},
                                        {k("message"), "PASS: VexaAI restored after quiet multi-AI send"}});
        }
    }

    // Runs a send to its end: answers each retry question in turn (after `questionTime` has
    // passed on the clock) and lets the clock reach every wait.
    void run(QCoro::Task<> task, QList<bool> retryAnswers = {},
             std::chrono::milliseconds questionTime = 0ms) {
        for (int i = 0; i < 5000 && !task.isReady(); ++i) {
            // File work handed to workers is done before its result is looked for.
            fileWorkPool().waitForDone();
            QCoreApplication::processEvents();
            if (QDialog* dialog = openQuestion()) {
                ASSERT_FALSE(retryAnswers.isEmpty()) << "an unexpected retry question";
                QStringList texts;
                for (const QLabel* label : dialog->findChildren<QLabel*>())
                    texts << label->text();
                questions << texts;
                questionDirections << dialog->layoutDirection();
                screen.manualClock.advance(questionTime);
                dialog
                    ->findChild<QPushButton*>(retryAnswers.takeFirst() ? ChatSendController::kLocateRetryRetry
                                                                       : ChatSendController::kLocateRetrySkip)
                    ->click();
            } else if (screen.manualClock.pendingDelays() > 0) {
                screen.manualClock.advanceToNextDeadline();
            }
        }
        ASSERT_TRUE(task.isReady());
        EXPECT_TRUE(retryAnswers.isEmpty()) << "questions left unasked";
        // What the send queued without waiting for it (its traffic rows) is written too.
        vexa::test::settleFileWork();
        spin();
    }
    QDialog* openQuestion() {
        auto* dialog = screen.host.findChild<QDialog*>(ChatSendController::kLocateRetryDialog);
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    QList<SavedTurn> bridgeRows() { return ExcelRepository(screen.manualClock).readAll(); }
    QString bridgePath() const { return QDir(project).filePath(QStringLiteral("VexaAI/Bridge.xlsx")); }

    // Dispatch Traffic rows of the current project's workbook, or of the one at `path`: provider,
    // primary, characters, activation, submission, total, result, failure stage, source.
    QStringList trafficRows(const QString& path = {}) {
        const QString file = path.isEmpty() ? TrafficRepository(screen.manualClock, nullptr).file() : path;
        if (!QFile::exists(file))
            return {};
        const vexa::office::Workbook workbook = vexa::office::Workbook::openFile(file);
        const vexa::office::Sheet* sheet = workbook.sheet(QStringLiteral("Dispatch Traffic"));
        QStringList rows;
        const QList<QList<vexa::office::CellValue>> cells = sheet->rows();
        const auto headings =
            HeadingMap::fromRow(cells.value(0), HeadingMap::Match::Exact, HeadingMap::Duplicates::LastWins);
        for (qsizetype r = 1; r < cells.size(); ++r) {
            QStringList values;
            for (const char* heading :
                 {"Provider", "Primary AI", "Prompt Characters", "Activation MS", "Submission MS",
                  "Total Dispatch MS", "Result", "Failure Stage", "Source"})
                values << headings.text(cells[r], QString::fromLatin1(heading));
            rows << values.join(u'|');
        }
        return rows;
    }
    QStringList trace() const { return untimed(screen.values.trace.statusLines); }
    QStringList compact() const { return untimed(screen.values.trace.compactSendResults); }
    // The trace from the first line that starts with `from` up to and including the first
    // later one that starts with `to`.
    QStringList traceBetween(const QString& from, const QString& to) const {
        QStringList lines = trace();
        qsizetype start = 0;
        while (start < lines.size() && !lines[start].startsWith(from))
            ++start;
        qsizetype end = start;
        while (end < lines.size() && !lines[end].startsWith(to))
            ++end;
        return lines.mid(start, end - start + 1);
    }

    ScriptedRunner browser{vexa::engine::kBrowserChannel};
    ScriptedRunner window{vexa::engine::kWindowChannel};
    vexa::test::FakeChatCenterContext screen{&browser.app, &window.app};
    ChatSendController& send = screen.sendController();
    QString project = QDir(screen.home.path()).filePath(QStringLiteral("Projects/Alpha"));
    QHash<QString, std::int64_t> handles{{kGemini, 101}, {kClaude, 102}, {kChatGpt, 103}};
    QHash<QString, QList<EncodableValue>> scripted;
    QStringList calls;
    QList<qint64> callTimes;
    qsizetype rowsAtFirstCall = -1;
    // What the user does while the runner works on a call (the call's method and AI name).
    std::function<void(const QString&)> whileCalled;
    QList<QStringList> questions;  // the texts each retry question showed
    QList<Qt::LayoutDirection> questionDirections;
};

TEST_F(ChatSendControllerTest, DeliversToEveryAiInOrderAfterRecordingTheTurn) {
    SymbolicVariableStore().writeAll(
        {SymbolicVariable{QStringLiteral("report"), QStringLiteral("/data/report.pdf")}});
    SelectedFilesStore::paths = {QStringLiteral("/data/a.txt"), QStringLiteral("/data/b.txt")};
    screen.values.writing.smartInputMode = VSmartInputMode::generalPersonal;
    const QString prompt = QStringLiteral("Summarise the quarterly numbers in &report please");
    const QString expanded = QStringLiteral("Summarise the quarterly numbers in /data/report.pdf please");
    const QString n = QString::number(expanded.size());
    type(QStringLiteral("  ") + prompt + QStringLiteral("\r\n"));
    const QString trafficFile = TrafficRepository(screen.manualClock, nullptr).file();
    qRegisterMetaType<QList<AnswerTarget>>();
    QSignalSpy awaited(&send, &ChatSendController::answersAwaited);

    run(send.sendChatToAi());

    EXPECT_EQ(calls, (QStringList{"activateProvider Gemini", "pasteAndSubmit Gemini",
                                  "activateProvider Claude", "pasteAndSubmit Claude"}));
    EXPECT_EQ(browser.argumentsOf(1).at(k("expectedWindowHandle")), EncodableValue(std::int64_t{101}));
    EXPECT_EQ(browser.argumentsOf(3).at(k("expectedWindowHandle")), EncodableValue(std::int64_t{102}));
    EXPECT_EQ(rowsAtFirstCall, 1) << "the turn is in the workbook before anything is sent";
    EXPECT_EQ(QApplication::clipboard()->text(), expanded);

    const QList<SavedTurn> rows = bridgeRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].prompt, prompt) << "recorded normalised, not expanded";
    EXPECT_EQ(rows[0].threadNumber, 1);
    EXPECT_EQ(rows[0].provider, QStringLiteral("Gemini, Claude"));
    EXPECT_EQ(rows[0].source, ExcelRepository::kSendToAiSource);
    EXPECT_EQ(rows[0].attachment, QStringLiteral("/data/a.txt\n/data/b.txt"));
    const QString sentTag = rows[0].chatTag;
    // Each delivered AI's answer is followed in its own window, under the turn's number and tag.
    ASSERT_EQ(awaited.size(), 1);
    const auto targets = awaited.at(0).at(0).value<QList<AnswerTarget>>();
    ASSERT_EQ(targets.size(), 2);
    EXPECT_EQ(targets[0].provider.name, QStringLiteral("Gemini"));
    EXPECT_EQ(targets[0].windowHandle, 101);
    EXPECT_EQ(targets[1].windowHandle, 102);
    EXPECT_EQ(targets[1].prompt, expanded);
    EXPECT_EQ(targets[1].threadNumber, 1);
    EXPECT_EQ(targets[1].tag, sentTag);
    EXPECT_FALSE(sentTag.isEmpty());
    // Their answers go to the Bridge the turn went to, whatever project is shown by then.
    EXPECT_EQ(targets[1].bridge.path, bridgePath());
    EXPECT_EQ(targets[1].bridge.projectName, QStringLiteral("Alpha"));

    EXPECT_EQ(traceBetween(QStringLiteral("Special AI"), QStringLiteral("Claude | Final Focus")),
              (QStringList{
                  "Special AI | Send Routing | SKIPPED: Special AI unchecked in Select AI",
                  "VexaAI | Clipboard | Prompt copied (" + n + " characters)",
                  "VexaAI | Dispatch Plan | Batch=<id>; fixed order=Gemini -> Claude; automatic provider "
                  "testing/selection=OFF",
                  "Gemini | Dispatch | START 1/2; Batch=<id>; Primary=false",
                  "Gemini | Locate/Activate | Begin",
                  "Gemini | Tab Selection | PASS: tab selected",
                  "Gemini | Locate/Activate | PASS; window id=0x65",
                  "Gemini | Clipboard | Refreshed before paste (" + n + " characters)",
                  "Gemini | Paste/Submit | Begin; expected window id=0x65",
                  "Gemini | Paste | PASS: pasted",
                  "Gemini | Tab items | INFO: kept",
                  "Gemini | Paste/Submit | PASS",
                  // Learned, and the row queued, as soon as the prompt has reached an AI.
                  "Smart Input | Personal phrase learned locally",
                  "Gemini | Elapsed | 1000 ms",
                  "Gemini | Traffic | Delivered; 1000 ms; saved to " + trafficFile,
                  "Claude | Dispatch | START 2/2; Batch=<id>; Primary=true",
                  "Claude | Locate/Activate | Begin",
                  "Claude | Tab Selection | PASS: tab selected",
                  "Claude | Locate/Activate | PASS; window id=0x66",
                  "Claude | Clipboard | Refreshed before paste (" + n + " characters)",
                  "Claude | Paste/Submit | Begin; expected window id=0x66",
                  "Claude | Paste | PASS: pasted",
                  "Claude | Tab items | INFO: kept",
                  "Claude | Paste/Submit | PASS",
                  "Claude | Elapsed | 1000 ms",
                  // The workbook is named in full once a send.
                  "Claude | Traffic | Delivered; 1000 ms; saved to the same workbook (" +
                      QFileInfo(trafficFile).fileName() + ")",
                  "Claude | Final Focus | Browser left in place; VexaAI restore skipped",
              }));
    EXPECT_EQ(compact(), (QStringList{"Gemini | DELIVERED | " + n + " characters",
                                      "Claude | DELIVERED | " + n + " characters"}));
    EXPECT_EQ(trafficRows(), (QStringList{"Gemini|No|" + n + "|300|700|1000|Delivered||Normal chat",
                                          "Claude|Yes|" + n + "|300|700|1000|Delivered||Normal chat"}));
    for (const QString& line : screen.values.trace.statusLines + screen.values.trace.compactSendResults)
        EXPECT_FALSE(line.contains(QStringLiteral("quarterly")))
            << "no prompt text in " << line.toStdString();

    // The next turn is open: next number, same tag, the delivered AIs as provider.
    ASSERT_EQ(screen.values.conversation.turns.size(), 1);
    EXPECT_EQ(screen.values.conversation.turns[0],
              ConversationTurn(QString(), QStringLiteral("Gemini, Claude"), QString(),
                               {.threadNumber = 2, .chatTag = sentTag}));
    EXPECT_TRUE(screen.input->text().isEmpty());
    EXPECT_EQ(screen.number->text(), QStringLiteral("2"));
    EXPECT_EQ(screen.values.recipients.lastWindowHandles,
              (QHash<QString, qint64>{{kGemini, 101}, {kClaude, 102}}));
    ASSERT_FALSE(screen.notices.empty());
    EXPECT_EQ(screen.notices.back(),
              std::make_pair("Sent to Gemini, Claude. Bridge updated: " + bridgePath() + ".",
                             std::chrono::milliseconds(4s)));
    EXPECT_FALSE(screen.values.flags.isSending);
}

// The AI left in front is sent to last, but its answer stands where the row shows it: the
// answers read in the row's order.
TEST_F(ChatSendControllerTest, TheAnswersStandInTheRowsOrderNotTheSends) {
    select({kChatGpt, kGemini, kClaude}, kChatGpt);
    type(QStringLiteral("Plan the release"));
    qRegisterMetaType<QList<AnswerTarget>>();
    QSignalSpy awaited(&send, &ChatSendController::answersAwaited);

    run(send.sendChatToAi());

    QStringList sent;
    for (const QString& call : std::as_const(calls))
        if (call.startsWith(QStringLiteral("pasteAndSubmit ")))
            sent << call.mid(15);
    EXPECT_EQ(sent, (QStringList{kGemini, kClaude, kChatGpt}));
    ASSERT_EQ(awaited.size(), 1);
    QStringList columns;
    for (const AnswerTarget& target : awaited.at(0).at(0).value<QList<AnswerTarget>>())
        columns << target.provider.name;
    EXPECT_EQ(columns, (QStringList{kChatGpt, kGemini, kClaude}));
}

TEST_F(ChatSendControllerTest, WithTheWorkbooksWrittenOnWorkersTheTurnIsStillRecordedFirst) {
    screen.services().fileWork = FileWork::OnWorkerThread;
    type(QStringLiteral("Summarise the notes\r\n"));
    run(send.sendChatToAi());
    EXPECT_EQ(rowsAtFirstCall, 1) << "the turn is in the workbook before anything is sent";
    EXPECT_EQ(calls.size(), 4);
    EXPECT_EQ(bridgeRows().size(), 1);
    EXPECT_EQ(trafficRows().size(), 2);
    EXPECT_TRUE(screen.input->text().isEmpty());
}

TEST_F(ChatSendControllerTest, OnWorkersTheFirstSendAfterAnotherWindowsRowsNumbersAndTagsAfterThem) {
    screen.services().fileWork = FileWork::OnWorkerThread;
    QList<ConversationTurn> theirs;
    for (const char* tag : {"tag-1", "Summarise-notes", "tag-3"})
        theirs << ConversationTurn(QStringLiteral("their prompt"), kGemini, QString(),
                                   {.threadNumber = theirs.size() + 1, .chatTag = QString::fromUtf8(tag)});
    bridge_calls::saveSession(ExcelRepository(screen.manualClock), QString(), QStringLiteral("s"),
                              QStringLiteral("test"), theirs);
    // Copied over by another window: this process holds nothing of the file.
    const QString copy = bridgePath() + QStringLiteral(".copy");
    ASSERT_TRUE(QFile::copy(bridgePath(), copy));
    ASSERT_TRUE(QFile::remove(bridgePath()) && QFile::rename(copy, bridgePath()));
    ASSERT_FALSE(screen.services().excelRepository.isKnown());
    // The open turn as the screen leaves it while its number is read.
    screen.values.conversation.turns[0].threadNumber.reset();
    type(QStringLiteral("Summarise the notes"));

    // The Send click, in a turn of the GUI thread: the guard fails a read of the workbook there.
    std::optional<QCoro::Task<>> sending;
    vexa::test::asGuiTurn([&] { sending.emplace(send.sendChatToAi()); });
    run(std::move(*sending));

    EXPECT_EQ(rowsAtFirstCall, 4) << "the turn is in the workbook before anything is sent";
    const QList<SavedTurn> rows = bridgeRows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1].prompt, QStringLiteral("their prompt")) << "another window's rows survive";
    EXPECT_EQ(rows[3].threadNumber, 4);
    EXPECT_EQ(rows[3].chatTag, QStringLiteral("Summarise-notes-2"));
    EXPECT_EQ(screen.number->text(), QStringLiteral("5"));
}

TEST_F(ChatSendControllerTest, OnWorkersTheSendDoesNotWaitForItsTrafficRowsWhichLandAfterwards) {
    screen.services().fileWork = FileWork::OnWorkerThread;
    // Another window is writing the week's traffic workbook.
    const QString traffic = TrafficRepository(screen.manualClock, nullptr).file();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(traffic).path()));
    QLockFile lock(traffic + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.tryLock(0));
    type(QStringLiteral("Summarise the notes"));
    QCoro::Task<> sending = send.sendChatToAi();
    const bool ended = QTest::qWaitFor(
        [&] {
            if (screen.manualClock.pendingDelays() > 0)
                screen.manualClock.advanceToNextDeadline();
            return sending.isReady();
        },
        10000);
    ASSERT_TRUE(ended) << "the send ends while its traffic rows wait for the workbook";
    EXPECT_EQ(rowsAtFirstCall, 1);
    EXPECT_TRUE(screen.input->text().isEmpty());
    EXPECT_TRUE(trafficRows().isEmpty());

    lock.unlock();
    vexa::test::settleFileWork();
    spin();
    EXPECT_EQ(trafficRows().size(), 2);
    const QStringList lines = trace();
    const auto saved = [&](const QString& ai, const QString& where) {
        return lines.contains(ai + QStringLiteral(" | Traffic | Delivered; 1000 ms; saved to ") + where);
    };
    EXPECT_TRUE(saved(kGemini, traffic) &&
                saved(kClaude, QStringLiteral("the same workbook (%1)").arg(QFileInfo(traffic).fileName())))
        << lines.join(u'\n').toStdString();
}

// The trace of a send as its reader needs it: a conversation that the page named after the prompt's
// first words is named without them, the runner's safety note stands once, and each AI's traffic
// line stands in that AI's block however late its workbook lets the row in.
TEST_F(ChatSendControllerTest, TheTraceWithholdsTheRetitledTabAndKeepsEachAisLinesInItsBlock) {
    screen.services().fileWork = FileWork::OnWorkerThread;
    select({kGemini, kChatGpt}, kChatGpt);
    const QString title = QStringLiteral("Summarise the quarterly");
    const auto withSafety = [](EncodableMap reply, const QString& shown) {
        EncodableList logs{
            entry("Safety", "Discovery never types, pastes, sends, or changes the clipboard"),
            EncodableMap{{k("step"), "Selected"}, {k("result"), "\"" + shown + "\" [score 200]"}},
            EncodableMap{{k("step"), "Fresh tab resolution"},
                         {k("result"), "attempt=1; result=ok; title=\"" + shown + "\""}}};
        reply[k("logs")] = logs;
        reply[k("selectedTitle")] = shown;
        return reply;
    };
    scripted[QStringLiteral("activateProvider Gemini")] = {
        withSafety(activation(true, 101), QStringLiteral("Gemini"))};
    scripted[QStringLiteral("activateProvider ChatGPT")] = {
        withSafety(activation(true, 103), QStringLiteral("ChatGPT")),
        withSafety(activation(true, 103), title),
    };
    const QString traffic = TrafficRepository(screen.manualClock, nullptr).file();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(traffic).path()));
    QLockFile lock(traffic + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.tryLock(0));
    type(QStringLiteral("Summarise the quarterly numbers, then list the three largest costs"));
    QCoro::Task<> sending = send.sendChatToAi();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (screen.manualClock.pendingDelays() > 0)
                screen.manualClock.advanceToNextDeadline();
            return sending.isReady();
        },
        10000));
    lock.unlock();
    vexa::test::settleFileWork();
    spin();

    const QStringList lines = trace();
    const QString all = lines.join(u'\n');
    EXPECT_FALSE(all.contains(QStringLiteral("quarterly"), Qt::CaseInsensitive)) << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("ChatGPT | Selected | \"[prompt text withheld]\" [score 200]")))
        << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("ChatGPT | Selected | \"ChatGPT\" [score 200]")))
        << "other titles stay";
    EXPECT_EQ(lines.filter(QStringLiteral(" | Safety | ")).size(), 1) << all.toStdString();
    const auto after = [&](const QString& line) { return lines.value(lines.indexOf(line) + 1); };
    EXPECT_EQ(after(QStringLiteral("Gemini | Elapsed | 1000 ms")),
              QStringLiteral("Gemini | Traffic | Delivered; 1000 ms; saved to ") + traffic)
        << all.toStdString();
    EXPECT_TRUE(after(lines.filter(QStringLiteral("ChatGPT | Elapsed | ")).value(0))
                    .startsWith(QStringLiteral("ChatGPT | Traffic | Delivered; ")))
        << all.toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("ChatGPT | Traffic | Delivered; ")) ||
                lines.last().startsWith(QStringLiteral("ChatGPT | Final Focus")))
        << all.toStdString();
}

// The question reads from the side the screen's language does.
TEST_F(ChatSendControllerTest, TheNotFoundQuestionIsLaidOutInTheScreensDirection) {
    const struct {
        const char* language;
        Qt::LayoutDirection direction;
    } cases[] = {{"English", Qt::LeftToRight}, {"العربية", Qt::RightToLeft}, {"اردو", Qt::RightToLeft}};
    select({kClaude}, kClaude);
    for (const auto& c : cases) {
        screen.pageArgs.language = QString::fromUtf8(c.language);
        scripted[QStringLiteral("activateProvider Claude")] = {activation(false)};
        type(QStringLiteral("Where is my window?"));
        questionDirections.clear();
        run(send.sendChatToAi(ChatSendController::kProbe), {false});
        EXPECT_EQ(questionDirections, QList<Qt::LayoutDirection>{c.direction}) << c.language;
    }
}

TEST_F(ChatSendControllerTest, AWindowNotFoundAndSkippedKeepsThePromptAndBringsVexaAiBack) {
    select({kClaude}, kClaude);
    scripted[QStringLiteral("activateProvider Claude")] = {activation(false)};
    type(QStringLiteral("Where is my window?"));

    run(send.sendChatToAi(ChatSendController::kProbe), {false}, 5000ms);

    EXPECT_EQ(calls, (QStringList{"activateProvider Claude", "activateVexaAiWindow"}));
    ASSERT_EQ(window.calls.size(), 1u);
    EXPECT_EQ(window.calls[0].method, QStringLiteral("activateContentProcess"));
    EXPECT_EQ(valueText(&window.argumentsOf(0).at(k("processId"))),
              QString::number(QCoreApplication::applicationPid()))
        << "the program's own window first";
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("Claude was not found")));
    EXPECT_TRUE(questions[0].contains(QStringLiteral(
        "Nothing has been pasted or sent to Claude.\n\nOpen or select the intended Claude "
        "conversation in your browser, then return here and click Retry. VexaAI will verify it "
        "before sending.\n\nRetry applies only to this AI. Earlier recipients will not be "
        "resent.")));
    EXPECT_EQ(traceBetween(QStringLiteral("Claude | Dispatch"), QStringLiteral("VexaAI | Quiet Mode")),
              (QStringList{"Claude | Dispatch | START 1/1; Batch=<id>; Primary=true",
                           "Claude | Locate/Activate | Begin", "Claude | Discovery | FAIL: no matching tab",
                           "Claude | Locate/Activate | FAIL; window id=none",
                           "Claude | Elapsed | 300 ms; activation failed",
                           QStringLiteral("Claude | Traffic | Failed; 300 ms; saved to ") +
                               TrafficRepository(screen.manualClock, nullptr).file(),
                           "Claude | Final Focus | Browser left in place; VexaAI restore skipped",
                           "VexaAI | Quiet Mode | PASS: VexaAI restored after quiet multi-AI send"}));
    EXPECT_EQ(compact(),
              QStringList{"Claude | NOT SENT | Locate/Activate failed; no paste or submit attempted"});
    EXPECT_EQ(trafficRows(), QStringList{"Claude|Yes|19|300|0|300|Failed|Locate / Activate|Probe"})
        << "the time the question stood open is not counted";
    ASSERT_FALSE(screen.notices.empty());
    EXPECT_EQ(screen.notices.back(),
              std::make_pair(QStringLiteral("No open AI session was found for: Claude. Your "
                                            "Chat Input has been kept. Open the AI, then "
                                            "press Send again."),
                             std::chrono::milliseconds(6s)));
    EXPECT_EQ(screen.input->text(), QStringLiteral("Where is my window?"));
    EXPECT_EQ(screen.values.conversation.turns[0].threadNumber, 1) << "the turn stays";
    EXPECT_EQ(bridgeRows().size(), 1);
    EXPECT_FALSE(screen.values.flags.isSending);
}

// "Compare in..." readies a prompt for one AI: Send takes it to that AI alone, again after a try
// that found no window; the selection and the mark never change, the prompt after it goes to the
// selection, and Undo in that next prompt never brings the sent one back.
TEST_F(ChatSendControllerTest, ACompareGoesToItsOneAiAloneAndThePromptAfterItToTheSelection) {
    placeComparePrompt(screen, provider(kGemini), QStringLiteral("Compare these answers"));
    scripted[QStringLiteral("activateProvider Gemini")] = {activation(false)};
    run(send.sendChatToAi(), {false});
    EXPECT_EQ(calls, (QStringList{"activateProvider Gemini", "activateVexaAiWindow"}));
    EXPECT_EQ(screen.values.recipients.sendAloneTo, kGemini) << "it stays with the prompt kept";

    calls.clear();
    run(send.sendChatToAi());
    EXPECT_EQ(calls, (QStringList{"activateProvider Gemini", "pasteAndSubmit Gemini"}));
    ASSERT_FALSE(bridgeRows().isEmpty());
    EXPECT_EQ(bridgeRows().back().provider, kGemini);
    EXPECT_EQ(screen.values.recipients.selectedProviderNames, (QSet<QString>{kGemini, kClaude}));
    EXPECT_EQ(screen.values.recipients.foregroundAiName, kClaude);
    EXPECT_FALSE(screen.values.recipients.sendAloneTo.has_value());

    QTest::keyClicks(screen.input, QStringLiteral("next one"));
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(screen.input, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_FALSE(screen.input->text().contains(QStringLiteral("Compare")))
            << "the sent prompt is no undo step of the next";
    }
    EXPECT_EQ(screen.input->text(), QString());

    type(QStringLiteral("And now everyone"));
    calls.clear();
    run(send.sendChatToAi());
    EXPECT_EQ(calls, (QStringList{"activateProvider Gemini", "pasteAndSubmit Gemini",
                                  "activateProvider Claude", "pasteAndSubmit Claude"}));
}

TEST_F(ChatSendControllerTest, RetryLooksForTheWindowOnceMoreAndDelivers) {
    select({kGemini}, std::nullopt);
    scripted[QStringLiteral("activateProvider Gemini")] = {activation(false)};
    type(QStringLiteral("Try again"));

    run(send.sendChatToAi(), {true}, 2000ms);

    EXPECT_EQ(calls,
              (QStringList{"activateProvider Gemini", "activateProvider Gemini", "pasteAndSubmit Gemini"}));
    EXPECT_EQ(traceBetween(QStringLiteral("Gemini | Locate/Activate | Begin"),
                           QStringLiteral("Gemini | Clipboard")),
              (QStringList{"Gemini | Locate/Activate | Begin", "Gemini | Discovery | FAIL: no matching tab",
                           "Gemini | Locate retry | User requested; this recipient only",
                           "Gemini | Tab Selection | PASS: tab selected",
                           "Gemini | Locate/Activate | PASS; window id=0x65",
                           "Gemini | Clipboard | Refreshed before paste (9 characters)"}));
    EXPECT_EQ(compact(),
              (QStringList{"Gemini | NOT SENT | Locate/Activate failed; no paste or submit attempted",
                           "Gemini | DELIVERED | 9 characters"}));
    EXPECT_EQ(trafficRows(), QStringList{"Gemini|No|9|600|700|1300|Delivered||Normal chat"});
    EXPECT_EQ(screen.notices.back().first,
              QStringLiteral("Sent to Gemini. Bridge updated: ") + bridgePath() + QStringLiteral("."));
}

// The road a judge packet took to a "Delivered" row while it never reached Claude's page: the
// page ignored the paste and an empty box read as taken, or it dropped the submit while an earlier
// answer's Stop control looked like the page answering. Sent through the runner's own paste and
// submit on the simulated browser, the row says Delivered only when the page took the prompt.
TEST_F(ChatSendControllerTest, ATrafficRowSaysDeliveredOnlyWhenThePageTookThePrompt) {
    using vexa::platform::sim::SimBrowser;
    using vexa::platform::sim::SimBrowserLayout;
    using vexa::platform::sim::SimPromptBehaviour;
    using vexa::platform::sim::SimTabSpec;
    const struct {
        const char* label;
        SimPromptBehaviour behaviour;
        bool answeringBefore;  // an earlier turn is still being written when the packet is sent
        QString result;
        int submissions;
    } cases[] = {
        {"the page ignores the paste", {.ignorePaste = true}, false, QStringLiteral("Unverified"), 0},
        {"the page drops every submit while an earlier answer is written",
         {.ignoredSendClicks = 5},
         true,
         QStringLiteral("Unverified"),
         0},
        {"the page hides its box's value", {.valueHidden = true}, false, QStringLiteral("Unverified"), 1},
        {"the page takes the prompt", {}, false, QStringLiteral("Delivered"), 1},
        {"the page takes it while an earlier answer is written", {}, true, QStringLiteral("Delivered"), 1},
    };
    select({kClaude}, kClaude);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        vexa::runner::SettledProviders().clear();
        vexa::platform::ManualClock pageClock;
        vexa::platform::sim::SimDesktop desktop{pageClock};
        SimBrowserLayout layout;
        layout.tabs = {claudeTab(c.behaviour)};
        SimBrowser& page = desktop.addBrowser(layout);
        desktop.activate(page.window(), {.raise = true, .setActive = true, .setFocus = true});
        page.setAnswering(0, c.answeringBefore);
        handles.insert(kClaude, std::int64_t(page.window()));
        browser.answer = [this, &desktop](const MethodCall& call, MethodResult& result) {
            if (call.method != QStringLiteral("pasteAndSubmit"))
                return answer(call, result);
            calls << QStringLiteral("pasteAndSubmit");
            desktop.clipboard().writeText(QApplication::clipboard()->text());
            result.success(vexa::runner::PasteAndSubmitReply(desktop.platform(), *call.arguments.asMap()));
        };
        const qsizetype before = trafficRows().size();
        type(QStringLiteral("Judge these answers: %1").arg(QString::fromLatin1(c.label)));

        run(send.sendChatToAi());

        EXPECT_EQ(page.promptBox(0)->messages().size(), c.submissions);
        const QStringList rows = trafficRows();
        ASSERT_EQ(rows.size(), before + 1);
        EXPECT_EQ(rows.last().section(u'|', 6, 6), c.result) << rows.last().toStdString();
        EXPECT_EQ(compact().last().section(QStringLiteral(" | "), 1, 1), c.result.toUpper());
    }
    vexa::runner::SettledProviders().clear();
}

// An AI the user added to the provider workbook and set Selected there becomes a recipient when
// the row loads, and a send reaches it as it reaches a built-in AI: on the simulated desktop the
// runner finds its tab by its title, brings it up and its page takes the prompt, and its answer is
// awaited. Its page has no checks of its own, so its traffic row says the delivery is unverified.
TEST_F(ChatSendControllerTest, AnAiTheUserAddedAndSetSelectedIsSentTo) {
    using vexa::platform::sim::SimBrowser;
    using vexa::platform::sim::SimBrowserLayout;
    using vexa::platform::sim::SimTabSpec;
    const QString added = QStringLiteral("Le Chat");
    AppPreferences::instance().setString(
        AiProviderStore::kLegacyCustomKey,
        QStringLiteral(
            R"([{"name":"Le Chat","url":"https://chat.mistral.ai/chat","titlePatterns":["Le Chat"]}])"));
    AiProviderStore providers(VexaHomeService(screen.manualClock), screen.manualClock);
    providers.ensureWorkbook();
    providers.setSelectedProviderNames({kClaude, added});
    providers.setLastProviderName(kClaude);
    QCoro::waitFor(screen.recipientsController().loadAiProviders());
    ASSERT_EQ(screen.values.recipients.selectedProviderNames, (QSet<QString>{kClaude, added}));

    vexa::runner::SettledProviders().clear();
    vexa::platform::ManualClock pageClock;
    vexa::platform::sim::SimDesktop desktop{pageClock};
    SimBrowserLayout layout;
    layout.tabs = {claudeTab(), SimTabSpec{.title = QStringLiteral("Le Chat - Mistral AI"),
                                           .address = QStringLiteral("chat.mistral.ai/chat"),
                                           .promptName = QStringLiteral("Ask Le Chat anything")}};
    SimBrowser& page = desktop.addBrowser(layout);
    browser.answer = [this, &desktop](const MethodCall& call, MethodResult& result) {
        const EncodableMap& arguments = *call.arguments.asMap();
        if (call.method == QStringLiteral("activateProvider")) {
            calls << call.method + u' ' + *call.arguments.find(k("name"))->asString();
            result.success(vexa::runner::ActivateProviderTab(desktop.platform(), arguments));
        } else if (call.method == QStringLiteral("pasteAndSubmit")) {
            desktop.clipboard().writeText(QApplication::clipboard()->text());
            result.success(vexa::runner::PasteAndSubmitReply(desktop.platform(), arguments));
        } else {
            answer(call, result);
        }
    };
    const QString prompt = QStringLiteral("Plan the release in three steps");
    type(prompt);
    qRegisterMetaType<QList<AnswerTarget>>();
    QSignalSpy awaited(&send, &ChatSendController::answersAwaited);

    run(send.sendChatToAi());

    EXPECT_EQ(calls.filter(QStringLiteral("activateProvider")),
              (QStringList{QStringLiteral("activateProvider ") + added,
                           QStringLiteral("activateProvider Claude")}));
    EXPECT_EQ(page.promptBox(1)->messages(), QStringList{prompt});
    EXPECT_EQ(page.promptBox(0)->messages(), QStringList{prompt});
    ASSERT_EQ(awaited.size(), 1);
    QStringList followed;
    for (const AnswerTarget& target : awaited.at(0).at(0).value<QList<AnswerTarget>>())
        followed << target.provider.name;
    // The columns follow the AI row, where the built-in AIs come first.
    EXPECT_EQ(followed, (QStringList{kClaude, added}));
    EXPECT_TRUE(screen.notices.back().first.startsWith(QStringLiteral("Sent to Le Chat, Claude.")))
        << screen.notices.back().first.toStdString();
    const QStringList rows = trafficRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.first().section(u'|', 0, 1), added + QStringLiteral("|No"));
    EXPECT_EQ(rows.first().section(u'|', 6, 6), QStringLiteral("Unverified"));
    EXPECT_EQ(rows.last().section(u'|', 6, 6), QStringLiteral("Delivered"));
    vexa::runner::SettledProviders().clear();
}

TEST_F(ChatSendControllerTest, AWrongWindowInFrontLeavesThatPasteUnverified) {
    scripted[QStringLiteral("pasteAndSubmit Gemini")] = {EncodableMap{
        {k("success"), false},
        {k("message"), "FAIL: the expected window is not in front"},
        {k("logs"), EncodableList{entry("Foreground Verification", "BLOCKED: another window is in front")}}}};
    type(QStringLiteral("Check this"));

    run(send.sendChatToAi(ChatSendController::kProbe));

    EXPECT_EQ(calls, (QStringList{"activateProvider Gemini", "pasteAndSubmit Gemini",
                                  "activateProvider Claude", "pasteAndSubmit Claude"}));
    EXPECT_EQ(traceBetween(QStringLiteral("Gemini | Paste/Submit | Begin"),
                           QStringLiteral("Gemini | Paste/Submit | F")),
              (QStringList{"Gemini | Paste/Submit | Begin; expected window id=0x65",
                           "Gemini | Foreground Verification | BLOCKED: another window is in front",
                           "Gemini | Paste/Submit | FAIL"}));
    EXPECT_EQ(compact(),
              (QStringList{"Gemini | UNVERIFIED | 10 characters", "Claude | DELIVERED | 10 characters"}));
    EXPECT_EQ(trafficRows(), (QStringList{"Gemini|No|10|300|700|1000|Unverified|Paste / Submit|Probe",
                                          "Claude|Yes|10|300|700|1000|Delivered||Probe"}));
    EXPECT_EQ(screen.notices.back(),
              std::make_pair("Sent to Claude. Bridge updated: " + bridgePath() + ". Failed: Gemini.",
                             std::chrono::milliseconds(4s)));
    EXPECT_EQ(screen.values.conversation.turns[0].provider, kClaude);
}

TEST_F(ChatSendControllerTest, ChatGptIsLookedAtAgainUntilItsConversationHasAName) {
    select({kChatGpt}, kChatGpt);
    const struct {
        const char* what;
        QList<EncodableValue> refreshes;
        QString detail;
        qint64 handle;  // remembered at the end
    } cases[] = {
        {"named on the third look",
         {activation(true, 501, "New chat"), activation(true, 502, "ChatGPT - Memory usage - 22.7 MB"),
          activation(true, 503, "Trip plan - Memory usage - 10 MB")},
         QStringLiteral("PASS: named conversation identity saved for manual return"),
         503},
        {"named at once",
         {activation(true, 501, " Trip plan ")},
         QStringLiteral("PASS: named conversation identity saved for manual return"),
         501},
        {"still a new chat",
         {activation(true, 501, "New chat"), activation(true, 502, "ChatGPT"),
          activation(true, 503, "new chat")},
         QStringLiteral("PASS/GENERIC: ChatGPT target saved; conversation title has not changed yet"),
         503},
        {"the last look fails",
         {activation(true, 501, "New chat"), activation(true, 502, "New chat"), activation(false)},
         QStringLiteral("UNVERIFIED: conversation identity could not be refreshed"),
         502},
    };
    for (const auto& c : cases) {
        calls.clear();
        callTimes.clear();
        scripted[QStringLiteral("activateProvider ChatGPT")] =
            QList<EncodableValue>{activation(true, 103, "ChatGPT")} + c.refreshes;
        type(QStringLiteral("Plan a trip"));
        run(send.sendChatToAi());

        const qsizetype looks = c.refreshes.size();
        ASSERT_EQ(calls.size(), 2 + looks) << c.what;
        EXPECT_EQ(calls.mid(2), QStringList(looks, QStringLiteral("activateProvider ChatGPT"))) << c.what;
        // Each look waits after the previous call ended: 1200 ms first, then 900 ms.
        qint64 previousEnd = callTimes[1] + kPasteCost;
        for (qsizetype i = 0; i < looks; ++i) {
            EXPECT_EQ(callTimes[2 + i] - previousEnd, i == 0 ? 1200 : 900) << c.what << " look " << i + 1;
            previousEnd = callTimes[2 + i] + kActivationCost;
        }
        EXPECT_EQ(trace().filter(QStringLiteral("Post-Send Target Refresh")),
                  QStringList{QStringLiteral("ChatGPT | Post-Send Target Refresh | ") + c.detail})
            << c.what;
        const qint64 total = previousEnd - callTimes[0];
        EXPECT_TRUE(trace().contains(QStringLiteral("ChatGPT | Elapsed | %1 ms").arg(total))) << c.what;
        EXPECT_EQ(trafficRows().last(),
                  QStringLiteral("ChatGPT|Yes|11|300|700|%1|Delivered||Normal chat").arg(total))
            << "the refresh counts in the dispatch: " << c.what;
        EXPECT_EQ(screen.values.recipients.lastWindowHandles.value(kChatGpt), c.handle) << c.what;
        screen.values.trace.statusLines.clear();
    }
}

// The user comes back to the Chat Center while the send still looks at ChatGPT's conversation
// and types their next words: the input empties of the sent prompt, never of those words.
TEST_F(ChatSendControllerTest, WordsTypedWhileTheSendEndsStayInTheInput) {
    select({kChatGpt}, kChatGpt);
    const QString sent = QStringLiteral("Plan a trip");
    const struct {
        const char* what;
        std::function<void(QPlainTextEdit&)> typing;
        QString left;
    } cases[] = {
        {"nothing typed", [](QPlainTextEdit&) {}, QString()},
        {"written on at the sent prompt's end",
         [](QPlainTextEdit& input) {
             input.moveCursor(QTextCursor::End);
             input.insertPlainText(QStringLiteral("next we"));
         },
         QStringLiteral("next we")},
        {"the sent prompt replaced",
         [](QPlainTextEdit& input) {
             input.selectAll();
             input.insertPlainText(QStringLiteral("Pack the bags"));
         },
         QStringLiteral("Pack the bags")},
    };
    for (const auto& c : cases) {
        int refreshes = 0;
        whileCalled = [&](const QString& call) {
            if (call == QStringLiteral("activateProvider ChatGPT") && ++refreshes == 2)
                c.typing(*screen.input);
        };
        type(sent);
        run(send.sendChatToAi());
        EXPECT_GE(refreshes, 2) << c.what;
        EXPECT_EQ(screen.input->toPlainText().toStdString(), c.left.toStdString()) << c.what;
        EXPECT_EQ(bridgeRows().last().prompt, sent) << c.what;
    }
    whileCalled = nullptr;
}

TEST_F(ChatSendControllerTest, ASecondPressWhileASendRunsIsRefused) {
    type(QStringLiteral("Only once"));
    browser.holdReplies = true;
    QCoro::Task<> first = send.sendChatToAi();
    browser.waitForCalls(1);
    ASSERT_EQ(browser.calls.size(), 1u);
    EXPECT_TRUE(screen.values.flags.isSending);

    QCoro::Task<> second = send.sendChatToAi();
    ASSERT_TRUE(second.isReady()) << "refused at once";
    EXPECT_EQ(
        screen.notices.back(),
        std::make_pair(QStringLiteral("Previous message is still sending. Please wait for it to finish."),
                       std::chrono::milliseconds(2s)));
    EXPECT_EQ(trace().last(),
              QStringLiteral("Special AI | Send Routing | BLOCKED: previous send in progress"));

    browser.holdReplies = false;
    answer(browser.calls[0], *browser.held[0]);
    browser.held.clear();
    run(std::move(first));
    EXPECT_EQ(calls.size(), 4) << "the first send went on to both AIs";
    EXPECT_EQ(bridgeRows().size(), 1);
    EXPECT_FALSE(screen.values.flags.isSending);
}

TEST_F(ChatSendControllerTest, RefusalsEndTheSendBeforeAnythingIsRecordedOrSent) {
    const struct {
        const char* what;
        std::function<void()> given;
        QString detail;  // the trace's last line, after the routing line
        QString notice;  // empty: none
        std::chrono::milliseconds duration;
        QString inputAfter;
    } cases[] = {
        {"My Web active",
         [&] {
             type(QStringLiteral("hello"));
             screen.values.recipients.myWebActive = true;
         },
         QStringLiteral("BLOCKED: My Web active"),
         QStringLiteral("My Web active \u2014 select an AI application to enable \u201CSend to AI\u201D."),
         4s, QStringLiteral("hello")},
        {"only white space, zero-width and control characters",
         [&] { type(QStringLiteral(" \u200B\t\n\u0003 \u00A0")); }, QStringLiteral("NOT SENT: empty prompt"),
         QString(), 0ms, QStringLiteral(" \u200B\t\n\u0003 \u00A0")},
        {"a backslash command", [&] { type(QStringLiteral("\n  \\instruction  \nplanning")); },
         QStringLiteral("NOT SENT: handled as a local Vexa command"),
         QStringLiteral("\\instruction is reserved for reusable project or AI instructions."), 4s,
         QStringLiteral("\\instruction  \nplanning")},
        {"nobody selected",
         [&] {
             type(QStringLiteral("hello"));
             select({}, kChatGpt);
         },
         QStringLiteral("SKIPPED: Special AI unchecked in Select AI"),
         QStringLiteral("No AI is selected. Open AI Selection and choose at least one AI."), 4s,
         QStringLiteral("hello")},
    };
    for (const auto& c : cases) {
        screen.values.trace.statusLines.clear();
        screen.notices.clear();
        screen.announced.clear();
        screen.values.recipients.myWebActive = false;
        select({kGemini}, std::nullopt);
        c.given();
        run(send.sendChatToAi());

        EXPECT_EQ(trace().last(), QStringLiteral("Special AI | Send Routing | ") + c.detail) << c.what;
        if (c.notice.isEmpty())
            EXPECT_TRUE(screen.notices.empty()) << c.what;
        else
            EXPECT_EQ(screen.notices, (std::vector{std::make_pair(c.notice, c.duration)})) << c.what;
        EXPECT_EQ(screen.input->text(), c.inputAfter) << c.what;
        EXPECT_FALSE(screen.values.flags.isSending) << c.what;
    }
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(bridgeRows().isEmpty());
    EXPECT_TRUE(screen.values.trace.compactSendResults.isEmpty());
}

TEST_F(ChatSendControllerTest, SpecialAiKeepsThePromptAndTheTurnWhateverItsOutcome) {
    select({kGemini, kSpecial}, kGemini);
    screen.values.recipients.specialAiUrl = QStringLiteral("https://studio.example/new");
    handles.insert(kSpecial, 301);
    for (const bool found : {true, false}) {
        calls.clear();
        screen.values.trace.statusLines.clear();
        screen.values.trace.compactSendResults.clear();
        screen.notices.clear();
        if (!found)
            scripted[QStringLiteral("activateProvider Special AI")] = {activation(false)};
        type(QStringLiteral("Draw a cat"));

        run(send.sendChatToAi());

        // Gemini was marked for the front: it goes last.
        EXPECT_EQ(calls,
                  (QStringList{
                      QStringLiteral("activateProvider Special AI"),
                      found ? QStringLiteral("pasteAndSubmit Special AI") : QStringLiteral("openExternalUrl"),
                      QStringLiteral("activateProvider Gemini"), QStringLiteral("pasteAndSubmit Gemini")}))
            << found;
        EXPECT_EQ(trace().first(),
                  QStringLiteral("Special AI | Send Routing | SELECTED: included in saved recipient list"));
        EXPECT_EQ(
            trace().last(),
            QStringLiteral("Special AI | Batch Result | General AI delivered: Gemini; Special AI %1; prompt "
                           "retained; retrying Send repeats delivery to all selected recipients")
                .arg(found ? QStringLiteral("attempted, check service") : QStringLiteral("not verified")));
        EXPECT_EQ(compact().first(), found ? QStringLiteral("Special AI | ATTEMPTED; delivery unverified")
                                           : QStringLiteral("Special AI | NOT SENT / UNVERIFIED; see trace"));
        for (const QString& row : trafficRows())
            EXPECT_TRUE(row.startsWith(kGemini + u'|')) << "no record for Special AI";
        ASSERT_EQ(screen.notices.size(), 2u) << found;
        EXPECT_EQ(screen.notices[0].second, 8s) << "Special AI's own outcome";
        EXPECT_EQ(
            screen.notices[1],
            std::make_pair(QStringLiteral("General AI delivered: Gemini. Special AI: %1. Prompt retained. Do "
                                          "not resend to successful recipients.")
                               .arg(found ? QStringLiteral("attempted\u2014check service")
                                          : QStringLiteral("not verified\u2014see Status")),
                           std::chrono::milliseconds(8s)));
        EXPECT_EQ(screen.input->text(), QStringLiteral("Draw a cat"));
        // Sent again, the prompt is a turn of its own: the first send's row stays as it was kept.
        EXPECT_EQ(screen.values.conversation.turns[0].threadNumber, found ? 1 : 2);
        EXPECT_EQ(bridgeRows().size(), found ? 1 : 2);
        EXPECT_FALSE(screen.values.flags.isSending);
    }
}

TEST_F(ChatSendControllerTest, AScreenRemovedMidSendStopsAtOnce) {
    type(QStringLiteral("Going away"));
    browser.holdReplies = true;
    QCoro::Task<> task = send.sendChatToAi();
    browser.waitForCalls(1);
    ASSERT_EQ(browser.calls.size(), 1u);
    const QStringList lines = screen.values.trace.statusLines;
    const std::size_t notices = screen.notices.size();

    screen.isMounted = false;
    screen.isDisposed = true;
    browser.holdReplies = false;
    answer(browser.calls[0], *browser.held[0]);
    browser.held.clear();
    run(std::move(task));

    EXPECT_EQ(browser.calls.size(), 1u) << "nothing further is sent";
    EXPECT_EQ(screen.values.trace.statusLines, lines);
    EXPECT_EQ(screen.notices.size(), notices);
    EXPECT_TRUE(screen.values.trace.compactSendResults.isEmpty());
    EXPECT_TRUE(trafficRows().isEmpty());
    EXPECT_FALSE(screen.values.flags.isSending);
}

// A screen that goes mid-send (its window closed, or replaced when another window switched the
// project) keeps every measurement already taken and the phrases of a delivered prompt, in the
// project the send was planned in; the AI still being dispatched is not sent to any further.
TEST_F(ChatSendControllerTest, AScreenGoneMidSendKeepsWhatWasMeasuredInTheProjectItWasPlannedIn) {
    screen.values.writing.smartInputMode = VSmartInputMode::generalPersonal;
    const QString beta = QDir(screen.home.path()).filePath(QStringLiteral("Projects/Beta"));
    const QString prompt = QStringLiteral("Plan a trip to Lisbon");
    const QString n = QString::number(prompt.size());
    const QString alphaTraffic = TrafficRepository(screen.manualClock, nullptr).file();
    const auto row = [&](const char* ai, const char* primary) {
        return QStringLiteral("%1|%2|%3|300|700|1000|Delivered||Normal chat")
            .arg(QString::fromLatin1(ai), QString::fromLatin1(primary), n);
    };
    const struct {
        const char* what;
        QSet<QString> selected;
        QString front;
        // Gone while the last paste runs (its reply comes afterwards), else while ChatGPT's
        // new title is waited for.
        bool duringPaste;
        QStringList rows;
    } cases[] = {
        {"gone while ChatGPT's title is waited for",
         {kGemini, kChatGpt},
         kChatGpt,
         false,
         {row("Gemini", "No"), row("ChatGPT", "Yes")}},
        {"gone while the only paste runs", {kClaude}, kClaude, true, {row("Claude", "Yes")}},
    };
    for (const auto& c : cases) {
        VexaHomeService(screen.manualClock).setHomePath(project, QStringLiteral("Alpha"));
        screen.isMounted = true;
        screen.isDisposed = false;
        calls.clear();
        browser.calls.clear();
        browser.held.clear();
        browser.holdReplies = true;
        select(c.selected, c.front);
        type(prompt);
        const auto goAway = [&] {
            // Another window switches the project; this screen is then disposed and replaced.
            VexaHomeService(screen.manualClock).setHomePath(beta, QStringLiteral("Beta"));
            screen.isMounted = false;
            screen.isDisposed = true;
            send.dispose();
        };

        QCoro::Task<> sending = send.sendChatToAi();
        bool gone = false;
        std::size_t answered = 0;
        for (int i = 0; i < 5000 && !sending.isReady(); ++i) {
            QCoreApplication::processEvents();
            for (; answered < browser.held.size(); ++answered) {
                const MethodCall& call = browser.calls[answered];
                if (c.duringPaste && !gone && call.method == QStringLiteral("pasteAndSubmit")) {
                    goAway();
                    gone = true;
                }
                answer(call, *browser.held[answered]);
            }
            if (!gone && !c.duringPaste && screen.manualClock.pendingDelays() > 0) {
                goAway();
                gone = true;
            } else if (screen.manualClock.pendingDelays() > 0) {
                screen.manualClock.advanceToNextDeadline();
            }
        }
        ASSERT_TRUE(sending.isReady()) << c.what;
        ASSERT_TRUE(gone) << c.what;
        vexa::test::settleFileWork();
        spin();

        EXPECT_EQ(calls.filter(QStringLiteral("pasteAndSubmit")).size(), c.rows.size()) << c.what;
        EXPECT_LE(calls.count(QStringLiteral("activateProvider ChatGPT")), 1)
            << "ChatGPT was looked at again after the screen went: " << c.what;
        EXPECT_EQ(trafficRows(alphaTraffic), c.rows) << c.what;
        EXPECT_FALSE(QDir(QDir(beta).filePath(QStringLiteral("VexaAI/Traffic"))).exists())
            << "rows went to the project switched to: " << c.what;
        QStringList learned;
        for (const PhraseFrequency& phrase : VSmartInputService(screen.manualClock).learnedPhrases())
            learned << phrase.phrase;
        EXPECT_TRUE(learned.contains(QStringLiteral("trip to Lisbon")))
            << c.what << ": " << learned.join(u',').toStdString();

        ASSERT_TRUE(QFile::remove(alphaTraffic));
        QFile::remove(*VSmartInputService(screen.manualClock).frequencyFile());
    }
}

// The window closes mid-send and the process ends before the step in flight answers: an AI whose
// paste was cut has a row that says so, never a success, and once the prompt has reached an AI (or
// may have) the input is the next turn's, so the next start does not offer it as unsent; the trace
// names the AIs that did not receive it. A late answer adds no second row.
TEST_F(ChatSendControllerTest,
       AProcessEndedMidSendRecordsTheCutStepAndLeavesNoUnsentDraftOfADeliveredPrompt) {
    const QString prompt = QStringLiteral("Compare three bike routes");
    const QString n = QString::number(prompt.size());
    const struct {
        const char* what;
        QSet<QString> selected;
        QString front;
        QString closeAt;  // the held call the close comes during
        QStringList rows;
        QString cutLine;  // "" when the input keeps the prompt
    } cases[] = {
        {"during the last paste",
         {kGemini, kClaude},
         kClaude,
         QStringLiteral("pasteAndSubmit Claude"),
         {QStringLiteral("Gemini|No|%1|Delivered|"),
          QStringLiteral("Claude|Yes|%1|Unverified|Paste / Submit (cut by close)")},
         QStringLiteral(
             "VexaAI | Send cut by close | Delivered: Gemini; unverified: Claude; not sent: none")},
        {"while the second AI is looked for",
         {kGemini, kClaude, kChatGpt},
         kChatGpt,
         QStringLiteral("activateProvider Claude"),
         {QStringLiteral("Gemini|No|%1|Delivered|")},
         QStringLiteral(
             "VexaAI | Send cut by close | Delivered: Gemini; unverified: none; not sent: Claude, ChatGPT")},
        {"before anything was pasted", {kGemini}, kGemini, QStringLiteral("activateProvider Gemini"), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen.isMounted = true;
        screen.isDisposed = false;
        calls.clear();
        browser.calls.clear();
        browser.held.clear();
        browser.holdReplies = true;
        screen.values.trace.statusLines.clear();
        select(c.selected, c.front);
        type(prompt);

        QCoro::Task<> sending = send.sendChatToAi();
        std::optional<std::size_t> cutCall;
        std::size_t answered = 0;
        for (int i = 0; i < 5000 && !cutCall; ++i) {
            fileWorkPool().waitForDone();
            QCoreApplication::processEvents();
            for (; answered < browser.held.size() && !cutCall; ++answered) {
                const MethodCall& call = browser.calls[answered];
                const EncodableValue* name =
                    call.arguments.asMap() ? call.arguments.find(k("name")) : nullptr;
                const QString key =
                    call.method + (name && name->asString() ? u' ' + *name->asString() : QString());
                if (key == c.closeAt)
                    cutCall = answered;
                else
                    answer(call, *browser.held[answered]);
            }
            if (!cutCall && screen.manualClock.pendingDelays() > 0)
                screen.manualClock.advanceToNextDeadline();
        }
        ASSERT_TRUE(cutCall);
        // The page closes as the window does, then the process ends.
        send.settleAtClose();
        screen.isDisposed = true;
        send.dispose();
        screen.isMounted = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
        vexa::test::settleFileWork();
        spin();

        QStringList rows;
        for (const QString& row : c.rows)
            rows << row.arg(n);
        QStringList written;
        for (const QString& row : trafficRows()) {
            QStringList cells = row.split(u'|');
            written << QStringList{cells[0], cells[1], cells[2], cells[6], cells[7]}.join(u'|');
        }
        EXPECT_EQ(written, rows);
        EXPECT_EQ(screen.input->toPlainText(), c.cutLine.isEmpty() ? prompt : QString());
        EXPECT_EQ(trace().filter(QStringLiteral("Send cut by close")),
                  c.cutLine.isEmpty() ? QStringList() : QStringList{c.cutLine});

        // The answer comes after all: no second row.
        answer(browser.calls[*cutCall], *browser.held[*cutCall]);
        browser.holdReplies = false;
        for (int i = 0; i < 5000 && !sending.isReady(); ++i) {
            fileWorkPool().waitForDone();
            QCoreApplication::processEvents();
        }
        vexa::test::settleFileWork();
        spin();
        EXPECT_EQ(trafficRows().size(), rows.size());
        QFile::remove(TrafficRepository(screen.manualClock, nullptr).file());
    }
}

TEST_F(ChatSendControllerTest, AWorkbookThatCannotBeWrittenEndsTheSendWithItsReason) {
    ASSERT_TRUE(QDir().mkpath(bridgePath()));
    type(QStringLiteral("Record me"));
    for (const FileWork where : {FileWork::OnCallerThread, FileWork::OnWorkerThread}) {
        screen.services().fileWork = where;
        screen.notices.clear();

        run(send.sendChatToAi());

        EXPECT_TRUE(calls.isEmpty());
        ASSERT_EQ(screen.notices.size(), 1u);
        EXPECT_TRUE(
            screen.notices[0].first.startsWith(QStringLiteral("Could not send or save the prompt: ")));
        EXPECT_GT(screen.notices[0].first.size(),
                  QStringLiteral("Could not send or save the prompt: ").size());
        EXPECT_EQ(screen.notices[0].second, 4s);
        EXPECT_EQ(screen.input->text(), QStringLiteral("Record me"));
        EXPECT_FALSE(screen.values.flags.isSending);
    }
}

}  // namespace

// A turn whose number the workbook holds already is sent as a turn of its own: no row is replaced.
TEST_F(ChatSendControllerTest, ReSendingAnEarlierTurnAddsATurnOfItsOwnAndReplacesNoRow) {
    QList<ConversationTurn> saved;
    for (qint64 number = 1; number <= 3; ++number)
        saved << ConversationTurn(QStringLiteral("prompt %1").arg(number), QStringLiteral("Gemini"),
                                  QString(),
                                  {.threadNumber = number, .chatTag = QStringLiteral("tag-%1").arg(number)});
    bridge_calls::saveSession(ExcelRepository(screen.manualClock), QString(), QStringLiteral("s"),
                              QStringLiteral("test"), saved);
    // Thread 2 shown again and sent with a new prompt.
    screen.values.conversation.turns = {saved[1]};
    screen.values.conversation.currentTurnIndex = 0;
    screen.tag->setText(QStringLiteral("tag-2"));
    type(QStringLiteral("prompt 2, asked again"));

    run(send.sendChatToAi());

    QStringList rows;
    for (const SavedTurn& row : bridgeRows())
        rows << QStringLiteral("%1 %2 %3").arg(row.threadNumber).arg(row.chatTag, row.prompt);
    EXPECT_EQ(rows, (QStringList{"1 tag-1 prompt 1", "2 tag-2 prompt 2", "3 tag-3 prompt 3",
                                 "4 tag-2-2 prompt 2, asked again"}));
    ASSERT_EQ(screen.values.conversation.turns.size(), 1);
    EXPECT_EQ(screen.values.conversation.turns[0].threadNumber, 5);
    EXPECT_EQ(screen.number->text(), QStringLiteral("5"));
}

// "Ask again" over the send's road: three AIs of one turn, the Answers view following them.
class ChatAskAgainTest : public ChatSendControllerTest {
protected:
    struct Shown {
        QString text;
        PageSign sign = PageSign::None;
        QString signText{};
    };
    ChatAskAgainTest() {
        select({kGemini, kClaude, kChatGpt}, std::nullopt);
        // The readers look at what each AI's page shows now; the answers go to the real Bridge.
        ChatAnswersEnvironment e;
        e.readState = [](AnswerTarget) { return stateNow({.observed = true}); };
        e.readAnswer = [this](AnswerTarget target) {
            const Shown page = shown.value(target.provider.name);
            return readNow({.observed = true,
                            .text = page.text,
                            .promptFound = true,
                            .sign = page.sign,
                            .signText = page.signText,
                            .address = conversationOf(target.provider)});
        };
        answers = std::make_unique<ChatAnswersController>(screen, e);
        QObject::connect(&send, &ChatSendController::answersAwaited, answers.get(),
                         &ChatAnswersController::follow);
        QObject::connect(&send, &ChatSendController::askedAgain, answers.get(),
                         &ChatAnswersController::replaceColumns);
        QObject::connect(
            answers.get(), &ChatAnswersController::askAgainRequested, answers.get(),
            [this](const QList<AnswerTarget>& targets) { resend.emplace(send.askAgain(targets)); });
        send.setKeptConversations([this](const QString& ai) { return answers->keptConversation(ai); });
        view = std::make_unique<ChatAnswersView>(*answers);
    }
    // The address each AI's page shows for the turn's conversation.
    static QString conversationOf(const AiProvider& provider) {
        return QStringLiteral("https://%1/c/41-%2?model=fast").arg(provider.host(), provider.name);
    }
    // The activateProvider calls' conversation arguments, in call order ("-" for none).
    QStringList conversationsAsked() const {
        QStringList asked;
        for (std::size_t i = 0; i < browser.calls.size(); ++i) {
            if (browser.calls.at(i).method != QStringLiteral("activateProvider"))
                continue;
            const EncodableMap arguments = browser.argumentsOf(i);
            const auto it = arguments.find(k("conversation"));
            asked << *arguments.at(k("name")).asString() + u' ' +
                         (it == arguments.end() ? QStringLiteral("-") : *it->second.asString());
        }
        return asked;
    }
    ~ChatAskAgainTest() override {
        view.reset();
        answers->dispose();
        screen.manualClock.advance(10min);
    }
    static QCoro::Task<AiResponseState> stateNow(AiResponseState state) { co_return state; }
    static QCoro::Task<AiAnswerRead> readNow(AiAnswerRead read) { co_return read; }

    // Until every column has ended, a second at a time.
    void followToTheEnd() {
        for (int k = 0; k < 600; ++k) {
            bool open = false;
            for (const AnswerColumn& column : answers->columns())
                open = open || column.outcome == AnswerOutcome::None;
            if (!open)
                break;
            screen.manualClock.advance(1s);
            vexa::test::settleFileWork();
            spin();
        }
        vexa::test::settleFileWork();
        spin();
    }
    // The turn sent to all three: Gemini and ChatGPT answer, Claude shows its usage limit.
    void givenTurnWithALimit() {
        shown = {{kGemini, {QStringLiteral("Gemini's answer")}},
                 {kChatGpt, {QStringLiteral("ChatGPT's answer")}},
                 {kClaude,
                  {QString(), PageSign::UsageLimit, QStringLiteral("You are out of messages until 5 PM")}}};
        type(QStringLiteral("Plan the release"));
        run(send.sendChatToAi());
        followToTheEnd();
        ASSERT_EQ(answers->columns().size(), 3);
        ASSERT_EQ(column(kClaude).outcome, AnswerOutcome::UsageLimit);
        calls.clear();
    }
    void press(QPushButton* button) {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isVisibleTo(view.get()));
        ASSERT_TRUE(button->isEnabled());
        button->click();
        ASSERT_TRUE(resend) << "the press asked for no re-send";
        run(std::move(*resend));
        resend.reset();
        followToTheEnd();
    }
    const AnswerColumn& column(const QString& ai) const {
        for (const AnswerColumn& one : answers->columns())
            if (one.target.provider.name == ai)
                return one;
        static const AnswerColumn none;
        ADD_FAILURE() << "no column for " << ai.toStdString();
        return none;
    }
    QStringList submissions() const { return calls.filter(QStringLiteral("pasteAndSubmit")); }
    QList<TurnAnswer> sheet() { return ExcelRepository::readAnswersFrom(bridgePath(), {1}); }

    QHash<QString, Shown> shown;
    std::unique_ptr<ChatAnswersController> answers;
    std::unique_ptr<ChatAnswersView> view;
    std::optional<QCoro::Task<>> resend;
};

TEST_F(ChatAskAgainTest, AsksAgainOnlyTheAiThatFailedAndKeepsBothAttempts) {
    givenTurnWithALimit();
    shown[kClaude] = {QStringLiteral("Claude's answer at last")};
    qsizetype claudeAt = 0;
    while (answers->columns().at(claudeAt).target.provider.name != kClaude)
        ++claudeAt;

    press(view->findChild<QPushButton*>(QStringLiteral("chat-answers-ask-again")));

    EXPECT_EQ(submissions(), QStringList{QStringLiteral("pasteAndSubmit Claude")})
        << "the AIs that answered get no second submission";
    EXPECT_EQ(conversationsAsked().last(), QStringLiteral("Claude https://claude.ai/c/41-Claude?model=fast"))
        << "into the conversation its page showed, not whatever chat its tab shows now";
    EXPECT_EQ(browser.argumentsOf(browser.calls.size() - 1).at(k("expectedWindowHandle")),
              EncodableValue(std::int64_t{102}))
        << "into the window the AI was found in";
    // The column is replaced in the same turn; the others stand as they were.
    ASSERT_EQ(answers->columns().size(), 3);
    EXPECT_EQ(answers->columns().at(claudeAt).target.provider.name, kClaude) << "in its own place";
    EXPECT_EQ(column(kClaude).outcome, AnswerOutcome::Answered);
    EXPECT_EQ(column(kClaude).text, QStringLiteral("Claude's answer at last"));
    EXPECT_EQ(column(kClaude).target.threadNumber, 1);
    EXPECT_EQ(column(kClaude).target.attempt, 2);
    EXPECT_EQ(column(kGemini).text, QStringLiteral("Gemini's answer"));
    EXPECT_EQ(column(kGemini).target.attempt, 1);
    // The sheet keeps both of Claude's attempts.
    QStringList rows;
    for (const TurnAnswer& answer : sheet())
        rows << QStringLiteral("%1|%2|%3")
                    .arg(answer.provider, answerOutcomeName(answer.outcome))
                    .arg(answer.attempt);
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"ChatGPT|Answered|1", "Claude|Answered|2", "Claude|Usage limit|1",
                                 "Gemini|Answered|1"}));
    // The re-send is a delivery of its own in the traffic workbook; the turn keeps one Bridge row.
    const QStringList traffic = trafficRows();
    ASSERT_EQ(traffic.size(), 4);
    EXPECT_TRUE(traffic.last().startsWith(QStringLiteral("Claude|")));
    EXPECT_TRUE(traffic.last().endsWith(QStringLiteral("|Delivered||Ask again")))
        << traffic.last().toStdString();
    EXPECT_EQ(bridgeRows().size(), 1);
    // Nothing is left to ask again.
    EXPECT_FALSE(
        view->findChild<QPushButton*>(QStringLiteral("chat-answers-ask-again"))->isVisibleTo(view.get()));
}

TEST_F(ChatAskAgainTest, AColumnsOwnButtonAsksItsAiAloneAndAPageNotVerifiedGetsNothingTyped) {
    // Two AIs fail: Claude at its limit, Gemini's paste not verified.
    scripted[QStringLiteral("pasteAndSubmit Gemini")] = {
        EncodableValue(EncodableMap{{k("success"), false}, {k("message"), "FAIL"}})};
    givenTurnWithALimit();
    ASSERT_EQ(column(kGemini).outcome, AnswerOutcome::NotDelivered);
    QList<QPushButton*> own;
    for (QPushButton* button :
         view->findChildren<QPushButton*>(QStringLiteral("chat-answers-column-ask-again")))
        if (button->isVisibleTo(view.get()))
            own << button;
    ASSERT_EQ(own.size(), 2) << "one for each AI that did not answer";

    // Claude's own button: Claude alone is asked.
    shown[kClaude] = {QStringLiteral("Claude's answer at last")};
    QPushButton* claudes = nullptr;
    for (QPushButton* button : own)
        if (button->accessibleName().startsWith(kClaude))
            claudes = button;
    press(claudes);
    EXPECT_EQ(submissions(), QStringList{QStringLiteral("pasteAndSubmit Claude")});
    EXPECT_EQ(column(kClaude).outcome, AnswerOutcome::Answered);
    EXPECT_EQ(column(kGemini).outcome, AnswerOutcome::NotDelivered);

    // Gemini's window is not verified this time: its page gets nothing, and its column says why.
    calls.clear();
    scripted[QStringLiteral("activateProvider Gemini")] = {EncodableValue(activation(false))};
    view->findChild<QPushButton*>(QStringLiteral("chat-answers-ask-again"))->click();
    ASSERT_TRUE(resend);
    run(std::move(*resend), {false});
    resend.reset();
    followToTheEnd();
    EXPECT_TRUE(submissions().isEmpty()) << calls.join(u',').toStdString();
    EXPECT_EQ(column(kGemini).outcome, AnswerOutcome::NotDelivered);
    EXPECT_EQ(column(kGemini).target.attempt, 2);
    EXPECT_EQ(column(kChatGpt).target.attempt, 1) << "ChatGPT answered: never asked again";
}

// A page that no longer shows a composer its profile describes: nothing was typed, and the column
// names the turn a changed page rather than a prompt not delivered.
TEST_F(ChatAskAgainTest, APasteOnAChangedPageNamesItsColumnPageChanged) {
    scripted[QStringLiteral("pasteAndSubmit Gemini")] = {EncodableValue(EncodableMap{
        {k("success"), false},
        {k("pageChanged"), true},
        {k("message"), "Page changed: two composer candidates scored close; seen: ...; nothing typed"}})};
    givenTurnWithALimit();
    EXPECT_EQ(column(kGemini).outcome, AnswerOutcome::PageChanged);
    EXPECT_EQ(column(kClaude).outcome, AnswerOutcome::UsageLimit);
}

// "Continue the same conversations": a kept turn shown turns it on, and the next send asks each AI's
// tab for the conversation that turn kept. An address of another host (a damaged workbook) is never
// handed on, and a conversation the site no longer shows is named: nothing is typed for either.
TEST_F(ChatAskAgainTest, AKeptTurnShownContinuesItsConversationsAndNamesWhatItCannot) {
    QToolButton* toggle = view->findChild<QToolButton*>(QStringLiteral("chat-answers-continue"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), QStringLiteral("Continue the same conversations"));
    EXPECT_FALSE(toggle->isChecked());
    const auto kept = [](const QString& ai, const QString& address) {
        return TurnAnswer{.threadNumber = 7,
                          .provider = ai,
                          .text = ai + QStringLiteral(" said"),
                          .outcome = AnswerOutcome::Answered,
                          .conversation = address};
    };
    shown = {{kGemini, {QStringLiteral("Gemini goes on")}}};
    answers->showTurn(7, {kept(kGemini, QStringLiteral("https://gemini.google.com/app/c-7?hl=de#end")),
                          kept(kClaude, QStringLiteral("https://evil.example/chat/c-7")),
                          kept(kChatGpt, QStringLiteral("https://chatgpt.com/c/c-7"))});
    spin();
    EXPECT_TRUE(answers->continuesConversations());
    EXPECT_TRUE(toggle->isChecked());

    // ChatGPT's site forgot the conversation: the runner opened it and saw a new chat.
    EncodableMap changed = activation(false);
    changed[k("conversationOutcome")] = "pageChanged";
    changed[k("conversationDetail")] =
        "The kept conversation https://chatgpt.com/c/c-7 opened as chatgpt.com/: the site no longer shows it";
    scripted[QStringLiteral("activateProvider ChatGPT")] = {EncodableValue(changed)};
    type(QStringLiteral("And the next step?"));
    run(send.sendChatToAi());
    followToTheEnd();

    EXPECT_EQ(conversationsAsked(), (QStringList{"Gemini https://gemini.google.com/app/c-7?hl=de#end",
                                                 "ChatGPT https://chatgpt.com/c/c-7"}))
        << "the foreign address never reaches the runner";
    EXPECT_EQ(submissions(), QStringList{QStringLiteral("pasteAndSubmit Gemini")});
    EXPECT_FALSE(calls.contains(QStringLiteral("activateProvider Claude")));
    EXPECT_EQ(column(kClaude).outcome, AnswerOutcome::NotDelivered);
    EXPECT_TRUE(column(kClaude).outcomeDetail.contains(QStringLiteral("not on Claude's own hosts")))
        << column(kClaude).outcomeDetail.toStdString();
    EXPECT_EQ(column(kChatGpt).outcome, AnswerOutcome::PageChanged);
    EXPECT_TRUE(column(kChatGpt).outcomeDetail.contains(QStringLiteral("no longer shows it")));
    EXPECT_EQ(column(kGemini).outcome, AnswerOutcome::Answered);
    EXPECT_TRUE(openQuestion() == nullptr) << "no \"was not found\" question for a conversation named";

    // Off: the next send goes to each AI's tab as found.
    toggle->click();
    EXPECT_FALSE(answers->continuesConversations());
    browser.calls.clear();
    calls.clear();
    type(QStringLiteral("A fresh question"));
    run(send.sendChatToAi());
    for (const QString& asked : conversationsAsked())
        EXPECT_TRUE(asked.endsWith(QStringLiteral(" -"))) << asked.toStdString();
}

// A follow-up: the turn kept in the workbook is opened again (Previous Chat) and a new prompt sent from
// it. It goes to each AI's kept conversation and is a turn of its own under the next number, naming the
// turn it continues; the first turn's prompt and every answer kept for it stay as they were.
class ChatFollowUpTest : public ChatAskAgainTest {
protected:
    ChatFollowUpTest() {
        QObject::connect(&screen.conversationController(), &ChatConversationController::turnShown,
                         answers.get(), &ChatAnswersController::showConversationTurn);
    }
    // The first turn, sent and answered; then shown again from the workbook.
    void givenTheFirstTurnOpenedAgain() {
        givenTurnWithALimit();
        firstAnswers = ExcelRepository::readAnswersFrom(bridgePath(), {1});
        ASSERT_EQ(firstAnswers.size(), 3);
        ASSERT_EQ(screen.number->text(), QStringLiteral("2"));
        run(screen.conversationController().previousChat());
        vexa::test::settleFileWork();
        spin();
        ASSERT_EQ(screen.number->text(), QStringLiteral("1"));
        // The user goes on in the conversations the turn kept.
        answers->setContinueConversations(true);
        shown = {{kGemini, {QStringLiteral("Gemini goes on")}},
                 {kChatGpt, {QStringLiteral("ChatGPT goes on")}},
                 {kClaude, {QStringLiteral("Claude goes on")}}};
        browser.calls.clear();
        type(QStringLiteral("And after the release?"));
    }
    // Chat#, the Chat# it continues ("-" for none) and the prompt of each row.
    QStringList rows() {
        QStringList out;
        for (const SavedTurn& row : bridgeRows())
            out << QStringLiteral("%1 %2 %3")
                       .arg(row.threadNumber)
                       .arg(row.continuesThread ? QString::number(*row.continuesThread) : QStringLiteral("-"),
                            row.prompt);
        return out;
    }
    QStringList answersOf(qint64 number) {
        QStringList out;
        for (const TurnAnswer& answer : ExcelRepository::readAnswersFrom(bridgePath(), {number}))
            out << answer.provider + QStringLiteral(": ") + answer.text;
        out.sort();
        return out;
    }

    QList<TurnAnswer> firstAnswers;
};

TEST_F(ChatFollowUpTest, AFollowUpIsATurnOfItsOwnThatNamesTheTurnItContinues) {
    givenTheFirstTurnOpenedAgain();

    run(send.sendChatToAi());
    followToTheEnd();

    EXPECT_EQ(rows(), (QStringList{"1 - Plan the release", "2 1 And after the release?"}));
    EXPECT_EQ(ExcelRepository::readAnswersFrom(bridgePath(), {1}), firstAnswers)
        << "the first turn's answers are kept as they were";
    EXPECT_EQ(answersOf(2),
              (QStringList{"ChatGPT: ChatGPT goes on", "Claude: Claude goes on", "Gemini: Gemini goes on"}));
    for (const QString& ai : {kGemini, kChatGpt, kClaude})
        EXPECT_EQ(conversationsAsked().filter(QRegularExpression(u'^' + ai + u' ')).value(0),
                  ai + u' ' + conversationOf(provider(ai)))
            << "the follow-up goes on in " << ai.toStdString() << "'s kept conversation";
    EXPECT_EQ(screen.number->text(), QStringLiteral("3"));
    // The row keeps the 28 headings as they are, and the link after them.
    const vexa::office::Workbook workbook = vexa::office::Workbook::openFile(bridgePath());
    const QList<vexa::office::CellValue> headings =
        workbook.sheet(ExcelRepository::kSheetName)->rows().value(1);
    ASSERT_EQ(headings.size(), ExcelRepository::headings().size() + 1);
    for (qsizetype c = 0; c < ExcelRepository::headings().size(); ++c)
        EXPECT_EQ(headings[c].toText(), ExcelRepository::headings()[c]);
    EXPECT_EQ(headings.last().toText(), QStringLiteral("Continues Chat#"));
}

// Another window holds the workbook past the bound while the follow-up is recorded, then records a
// turn of its own under the number it saw as free: both land, each under a number of its own, and no
// earlier row or answer is replaced.
TEST_F(ChatFollowUpTest, AFollowUpKeptBehindAnotherWindowsLockTakesNoRowWhenItLands) {
    givenTheFirstTurnOpenedAgain();
    QLockFile other(bridgePath() + QStringLiteral(".lock"));
    ASSERT_TRUE(other.tryLock(0));

    run(send.sendChatToAi());
    EXPECT_EQ(rows(), QStringList{"1 - Plan the release"}) << "the follow-up waits behind the lock";
    other.unlock();
    ExcelRepository::Target theirs = ExcelRepository(screen.manualClock).target();
    ConversationTurn their(QStringLiteral("Their own prompt"), kGemini, QString(),
                           {.threadNumber = 2, .chatTag = QStringLiteral("their-own")});
    ExcelRepository::addTurnTo(theirs, QString(), QStringLiteral("theirs"), ExcelRepository::kSendToAiSource,
                               their, screen.manualClock);
    followToTheEnd();

    EXPECT_EQ(rows(),
              (QStringList{"1 - Plan the release", "2 1 And after the release?", "3 - Their own prompt"}));
    EXPECT_EQ(ExcelRepository::readAnswersFrom(bridgePath(), {1}), firstAnswers);
    EXPECT_EQ(answersOf(2),
              (QStringList{"ChatGPT: ChatGPT goes on", "Claude: Claude goes on", "Gemini: Gemini goes on"}));
}

// The Bridge file is replaced after the turn was opened (a new Bridge file, with a turn 1 of its own
// and that turn's answer): the follow-up takes the next number of the file as it is, replaces
// nothing of it, names no turn it did not come from, and the user is told.
TEST_F(ChatFollowUpTest, AFollowUpFromAWorkbookReplacedMeanwhileKeepsTheNewFileWholeAndSaysSo) {
    givenTheFirstTurnOpenedAgain();
    ExcelRepository repository(screen.manualClock);
    ASSERT_TRUE(bridge_calls::startNewBridgeFile(repository));
    bridge_calls::saveSession(repository, QString(), QStringLiteral("new"), ExcelRepository::kSendToAiSource,
                              {ConversationTurn(QStringLiteral("A turn of the new file"), kGemini, QString(),
                                                {.threadNumber = 1, .chatTag = QStringLiteral("new-file")})});
    bridge_calls::saveAnswer(repository, TurnAnswer{.threadNumber = 1,
                                                    .tag = QStringLiteral("new-file"),
                                                    .provider = kGemini,
                                                    .text = QStringLiteral("The new file's answer"),
                                                    .outcome = AnswerOutcome::Answered});

    run(send.sendChatToAi());
    followToTheEnd();

    EXPECT_EQ(rows(), (QStringList{"1 - A turn of the new file", "2 - And after the release?"}));
    EXPECT_EQ(answersOf(1), QStringList{"Gemini: The new file's answer"});
    EXPECT_EQ(answersOf(2).size(), 3);
    bool told = false;
    for (const auto& [text, duration] : screen.notices)
        told =
            told || text.endsWith(QStringLiteral(
                        " Chat# 1, which this prompt follows up, is no longer in the Bridge workbook as it "
                        "was opened: the prompt was kept as Chat# 2 without a link to it."));
    EXPECT_TRUE(told);
}
