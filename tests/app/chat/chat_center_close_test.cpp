#include "app/chat/chat_center_page_state.h"
#include "app/chat/chat_sessions_controller.h"
#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/workbook_text.h"
#include "app/providers/traffic/traffic_repository.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/recovery_store.h"
#include "app/workspace/share_profile_service.h"
#include "app/workspace/vexa_home_service.h"
#include "office/xlsx_workbook.h"
#include "tests/app/chat/dialog_driver.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/bridge_calls.h"
#include "tests/support/file_work.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPlainTextEdit>
#include <QThreadPool>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

using namespace vexa::app;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::MethodCall;
using vexa::engine::MethodResult;
using vexa::test::k;
using vexa::test::ScriptedRunner;

namespace {

// How the runner answers the call the window closed during.
enum class Reply { success, failure, error };

const char* nameOf(Reply reply) {
    return reply == Reply::success ? "success" : reply == Reply::failure ? "failure" : "error";
}

const QString kPrompt = QStringLiteral("Compare three bike routes");
const QString kLatestDraft = QStringLiteral("vwrite_latest");
const QString kEarlierPrompt = QStringLiteral("Which route avoids the hills?");

QCoro::Task<std::optional<ShareRequest>> answerShare(std::optional<ShareRequest> request) {
    co_return request;
}

// "method name" of a runner call, as the rows name the call the window closes during.
QString keyOf(const MethodCall& call) {
    const vexa::engine::EncodableValue* name =
        call.arguments.asMap() ? call.arguments.find(k("name")) : nullptr;
    return call.method + (name && name->asString() ? u' ' + *name->asString() : QString());
}

// A Chat Center page state over scripted channels, on the manual clock, with its file work on
// workers as in the program. Each case opens a window, starts one piece of work, closes the
// window (the page goes, and its state and controllers with it) at one wait of that work, and
// only then answers that wait. Under the sanitizers nothing may touch what the close freed, and
// what the close must keep is kept.
class ChatCenterCloseTest : public ::testing::Test {
protected:
    ChatCenterCloseTest() {
        AppPreferences::resetForTesting();
        VexaHomeService(clock).setHomePath(project, QStringLiteral("Alpha"));
        for (ScriptedRunner* runner : {&browser, &window})
            runner->answer = [](const MethodCall& call, MethodResult& result) {
                answer(call, result, Reply::success);
            };
    }
    ~ChatCenterCloseTest() override {
        host.reset();
        vexa::test::settleFileWork();
        AppPreferences::resetForTesting();
    }

    static void answer(const MethodCall& call, MethodResult& result, Reply reply) {
        if (reply == Reply::error) {
            result.error(QStringLiteral("runner_failed"), QStringLiteral("The runner stopped answering"));
            return;
        }
        const bool ok = reply == Reply::success;
        EncodableMap map{
            {k("success"), ok}, {k("message"), ok ? "PASS" : "FAIL"}, {k("logs"), EncodableList{}}};
        // A submission the page took, as the runner saw it.
        if (call.method == QStringLiteral("pasteAndSubmit"))
            map[k("verified")] = ok;
        if (call.method == QStringLiteral("activateProvider") && ok) {
            map[k("windowHandle")] = std::int64_t{102};
            map[k("selectedTitle")] = "Bike routes";
        }
        result.success(map);
    }

    void open() {
        host = std::make_unique<QWidget>();
        ChatCenterPageArgs args;
        args.userName = QStringLiteral("Ada");
        args.language = QStringLiteral("English");
        args.projectDirectory = project;
        ChatCenterEnvironment environment;
        environment.clock = &clock;
        environment.timerFactory = timers.factory();
        environment.browserChannel = &browser.app;
        environment.windowChannel = &window.app;
        environment.shell = nullptr;
        environment.fileWork = FileWork::OnWorkerThread;
        // The Share dialog answers at once with what the case set.
        environment.shareDialogs.share = [this](QWidget*, ShareProfile, QString, QString, QString) {
            return answerShare(shareAnswer);
        };
        state = new ChatCenterPageState(host.get(), args, environment);
        state->initState();
        // The start's own reads end before the case begins: until the stored draft is back, the
        // input's text is no draft.
        for (int i = 0; i < 5000 && !state->fields().drafts.draftRestored; ++i)
            turn();
        ASSERT_TRUE(state->fields().drafts.draftRestored);
        for (int i = 0; i < 20; ++i)
            turn();
    }
    void select(const QString& ai) {
        state->fields().recipients.selectedProviderNames = {ai};
        state->fields().recipients.foregroundAiName = ai;
    }

    // Answers every call held so far, but the `occurrence`-th call named `key`, which is left
    // waiting: true once that one has come.
    bool answerAllBut(const QString& key, int occurrence) {
        for (ScriptedRunner* runner : {&browser, &window}) {
            std::size_t& next = runner == &browser ? nextBrowser : nextWindow;
            for (; next < runner->held.size(); ++next) {
                const MethodCall& call = runner->calls[next];
                if (!cut && keyOf(call) == key && ++seen[key] == occurrence) {
                    cut = std::pair(runner, next);
                    continue;
                }
                answer(call, *runner->held[next], Reply::success);
            }
        }
        return cut.has_value();
    }
    void turn() {
        fileWorkPool().waitForDone();
        QCoreApplication::processEvents();
    }

    // Starts the work, closes the window once `key`'s `occurrence`-th call waits (at once when no
    // call is named: the work then waits on a file worker), answers that call with `reply` and
    // lets the work run out. `reach`, when given, takes the work on to a later wait first (a
    // dialog answered, an earlier file work let through).
    void closeDuring(const std::function<QCoro::Task<>()>& start, const QString& key, int occurrence,
                     Reply reply, const std::function<void()>& reach) {
        for (ScriptedRunner* runner : {&browser, &window}) {
            runner->calls.clear();
            runner->held.clear();
            runner->holdReplies = true;
        }
        nextBrowser = nextWindow = 0;
        cut.reset();
        seen.clear();
        QCoro::Task<> work = start();
        if (!key.isEmpty()) {
            for (int i = 0; i < 5000 && !answerAllBut(key, occurrence); ++i) {
                turn();
                if (clock.pendingDelays() > 0)
                    clock.advanceToNextDeadline();
            }
            ASSERT_TRUE(cut) << "the work never called " << key.toStdString();
        }
        if (reach) {
            reach();
            if (HasFatalFailure())
                return;
        }

        host.reset();  // the window closes: its page, page state and controllers are freed

        if (cut)
            answer(cut->first->calls[cut->second], *cut->first->held[cut->second], reply);
        for (int i = 0; i < 5000 && !work.isReady(); ++i) {
            turn();
            answerAllBut(QString(), 0);
            if (clock.pendingDelays() > 0)
                clock.advanceToNextDeadline();
        }
        ASSERT_TRUE(work.isReady()) << "the work did not end once its window had gone";
        vexa::test::settleFileWork();
        vexa::test::spin();
    }

    QStringList bridgePrompts() {
        QStringList prompts;
        for (const SavedTurn& row : ExcelRepository(clock).readAll())
            prompts << row.prompt;
        return prompts;
    }
    // Provider|Result|Failure Stage of each Dispatch Traffic row.
    QStringList trafficRows() {
        const QString file = TrafficRepository(clock, nullptr).file();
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
            for (const char* heading : {"Provider", "Result", "Failure Stage"})
                values << headings.text(cells[r], QString::fromLatin1(heading));
            rows << values.join(u'|');
        }
        return rows;
    }
    QString draft() { return RecoveryStore::readText(kLatestDraft).value_or(QString()); }
    // A turn saved before, numbered after the open one.
    void saveEarlierTurn() {
        bridge_calls::saveSession(
            ExcelRepository(clock), QString(), QStringLiteral("earlier"), QStringLiteral("VexaAI Send to AI"),
            {ConversationTurn(kEarlierPrompt, QStringLiteral("Claude"), QStringLiteral("The river path."),
                              {.threadNumber = 2, .chatTag = QStringLiteral("river-path")})});
    }
    QString sessionDocument() const {
        return QDir(project).filePath(QStringLiteral("VexaAI/SessionQ&A/Claude_bike routes.docx"));
    }
    // Each case starts from an empty project.
    void forget() {
        QFile::remove(TrafficRepository(clock, nullptr).file());
        QFile::remove(QDir(project).filePath(QStringLiteral("VexaAI/Bridge.xlsx")));
        for (const QString& key :
             {kLatestDraft, QStringLiteral("vwrite_thread_1"), QStringLiteral("vwrite_thread_2")})
            RecoveryStore::clear(key);
        // A draft is written only over an older one: this case's comes after the clearing.
        clock.advance(std::chrono::minutes(1));
    }

    vexa::test::TestHome home;
    vexa::platform::ManualClock clock;
    vexa::test::ManualTimers timers;
    ScriptedRunner browser{vexa::engine::kBrowserChannel};
    ScriptedRunner window{vexa::engine::kWindowChannel};
    QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
    std::unique_ptr<QWidget> host;
    ChatCenterPageState* state = nullptr;

    std::size_t nextBrowser = 0;
    std::size_t nextWindow = 0;
    std::optional<std::pair<ScriptedRunner*, std::size_t>> cut;
    QHash<QString, int> seen;
    std::optional<ShareRequest> shareAnswer;
};

TEST_F(ChatCenterCloseTest, AWindowClosedAtAnyWaitOfItsWorkTouchesNothingItFreedAndKeepsItsRecords) {
    const QString delivered = QStringLiteral("Claude|Delivered|");
    const QString unverified = QStringLiteral("Claude|Unverified|Paste / Submit");
    const QString sessionKey = ChatSessionsController::saveTargetPreferenceKey(QStringLiteral("Claude"));
    const ShareProfile sender{.senderName = QStringLiteral("Ada"),
                              .senderEmail = QStringLiteral("ada@example.com"),
                              .recipients = {QStringLiteral("bo@example.com"), QString(), QString()}};
    const struct {
        std::function<void(ChatCenterPageState&)> session;
        std::function<void(ChatCenterPageState&)> share;
    } given{
        // A conversation with Claude, in front, and no document saved for it yet.
        [&](ChatCenterPageState& s) {
            select(QStringLiteral("Claude"));
            s.fields().recipients.currentProviderName = QStringLiteral("Claude");
            s.chatInput()->setPlainText(kPrompt);
            QFile::remove(sessionDocument());
            AppPreferences::instance().setString(sessionKey, QString());
        },
        // The input shared by e-mail from Gmail with a sender profile not stored yet.
        [&](ChatCenterPageState& s) {
            ShareProfileService().save(ShareProfile{});
            s.chatInput()->setPlainText(kPrompt);
            shareAnswer = ShareRequest{.service = ShareRequest::kEmail,
                                       .destination = ShareProfile::kGmailWeb,
                                       .profile = sender,
                                       .recipients = {QStringLiteral("bo@example.com")},
                                       .subject = ShareRequest::kDefaultSubject,
                                       .body = kPrompt};
        },
    };
    // The document is written and remembered for the next save, or neither.
    const auto expectSessionSaved = [&](bool saved) {
        EXPECT_EQ(QFile::exists(sessionDocument()), saved) << "the session document";
        EXPECT_EQ(AppPreferences::instance().getString(sessionKey).value_or(QString()),
                  saved ? sessionDocument() : QString())
            << "the document remembered for the next save";
    };
    // The prompt typed for one AI, the service's address given when it is Special AI.
    const auto promptFor = [&](const QString& ai) {
        return [&, ai](ChatCenterPageState& s) {
            select(ai);
            if (ai == QLatin1String("Special AI"))
                s.fields().recipients.specialAiUrl = QStringLiteral("https://studio.example/new");
            s.chatInput()->setPlainText(kPrompt);
        };
    };
    const auto send = [](ChatCenterPageState& s) { return s.sendChatToAi(); };
    // The session's AI confirmed: the file picker shows once a worker has looked at the Bridge for
    // the turn's number and tag.
    const auto toFilePicker = [&] {
        vexa::test::spin();
        vexa::test::press(ChatSessionsController::kConfirmDialog, 1);
        for (int i = 0; i < 100 && !vexa::test::shownFileDialog(); ++i)
            turn();
        ASSERT_NE(vexa::test::shownFileDialog(), nullptr);
    };
    const struct {
        const char* screen;
        const char* wait;
        // Before the work starts, on the open window.
        std::function<void(ChatCenterPageState&)> given;
        std::function<QCoro::Task<>(ChatCenterPageState&)> start;
        QString call;  // the call the window closes during; none: a file worker's
        int occurrence;
        // What is kept whatever the answer: Bridge prompts, traffic rows (by the answer), the draft.
        QStringList bridge;
        std::function<QStringList(Reply)> traffic;
        QString draft;
        // File work has no runner to answer: its row runs once.
        bool answered = true;
        std::function<void()> reach{};
        // Any further record the close must keep, checked after the work ended.
        std::function<void()> kept{};
    } rows[] = {
        {"send",
         "looking for the AI's window",
         promptFor(QStringLiteral("Claude")),
         send,
         QStringLiteral("activateProvider Claude"),
         1,
         {kPrompt},
         [](Reply) { return QStringList(); },
         kPrompt},
        {"send",
         "paste and submit in flight",
         promptFor(QStringLiteral("Claude")),
         send,
         QStringLiteral("pasteAndSubmit Claude"),
         1,
         {kPrompt},
         [&](Reply reply) { return QStringList{reply == Reply::success ? delivered : unverified}; },
         QString()},
        {"send",
         "the look at ChatGPT's new title",
         promptFor(QStringLiteral("ChatGPT")),
         send,
         QStringLiteral("activateProvider ChatGPT"),
         2,
         {kPrompt},
         [](Reply) { return QStringList{QStringLiteral("ChatGPT|Delivered|")}; },
         QString()},
        {"Special AI",
         "looking for the service's window",
         promptFor(QStringLiteral("Special AI")),
         send,
         QStringLiteral("activateProvider Special AI"),
         1,
         {kPrompt},
         [](Reply) { return QStringList(); },
         kPrompt},
        {"Special AI",
         "paste and submit in flight",
         promptFor(QStringLiteral("Special AI")),
         send,
         QStringLiteral("pasteAndSubmit Special AI"),
         1,
         {kPrompt},
         [](Reply) { return QStringList(); },
         kPrompt},
        {"answers",
         "the look at whether the AI answers",
         promptFor(QStringLiteral("Claude")),
         send,
         QStringLiteral("getProviderResponseState Claude"),
         1,
         {kPrompt},
         [&](Reply) { return QStringList{delivered}; },
         QString()},
        {"traffic dialog",
         "the period's workbook read on a worker",
         [](ChatCenterPageState&) {},
         [](ChatCenterPageState& s) { return s.showTraffic(); },
         QString(),
         0,
         {},
         [](Reply) { return QStringList(); },
         QString(),
         false},
        {"drafts",
         "the draft written on a worker",
         [](ChatCenterPageState& s) { s.chatInput()->setPlainText(kPrompt); },
         [](ChatCenterPageState& s) { return s.saveWorkingDraft(); },
         QString(),
         0,
         {},
         [](Reply) { return QStringList(); },
         kPrompt,
         false},
        {"Previous Chat",
         "the input's draft written on a worker before the move",
         [&](ChatCenterPageState& s) {
             saveEarlierTurn();
             s.chatInput()->setPlainText(kPrompt);
         },
         [](ChatCenterPageState& s) { return s.previousChat(); },
         QString(),
         0,
         {kEarlierPrompt},
         [](Reply) { return QStringList(); },
         kPrompt,
         false},
        {"Next Chat",
         "the Bridge turn's draft read on a worker",
         [&](ChatCenterPageState& s) {
             saveEarlierTurn();
             s.chatInput()->setPlainText(kPrompt);
         },
         [](ChatCenterPageState& s) { return s.nextChat(); },
         QString(),
         0,
         {kEarlierPrompt},
         [](Reply) { return QStringList(); },
         kPrompt,
         false,
         [&] {
             // The input's draft is written and the next turn read and shown: its own draft is next.
             for (int i = 0; i < 100 && state->chatInput()->toPlainText() != kEarlierPrompt; ++i)
                 turn();
             ASSERT_EQ(state->chatInput()->toPlainText(), kEarlierPrompt);
         }},
        {"Chat# look-up",
         "the found turn's draft read on a worker",
         [&](ChatCenterPageState&) { saveEarlierTurn(); },
         [](ChatCenterPageState& s) { return s.findThread(QStringLiteral("2")); },
         QString(),
         0,
         {kEarlierPrompt},
         [](Reply) { return QStringList(); },
         QString(),
         false},
        {"ChatTag look-up",
         "the found turn's draft read on a worker",
         [&](ChatCenterPageState&) { saveEarlierTurn(); },
         [](ChatCenterPageState& s) { return s.findTag(QStringLiteral("river-path")); },
         QString(),
         0,
         {kEarlierPrompt},
         [](Reply) { return QStringList(); },
         QString(),
         false},
        {"sessions",
         "the AI's confirmation asked",
         given.session,
         [](ChatCenterPageState& s) { return s.saveCompleteAiSession(); },
         QString(),
         0,
         {},
         [](Reply) { return QStringList(); },
         kPrompt,
         false,
         [] {
             vexa::test::spin();
             ASSERT_NE(vexa::test::shownDialog(ChatSessionsController::kConfirmDialog), nullptr);
         },
         [&] { expectSessionSaved(false); }},
        {"sessions",
         "the Bridge looked at on a worker before the turn's number and tag",
         given.session,
         [](ChatCenterPageState& s) { return s.saveCompleteAiSession(); },
         QString(),
         0,
         {},
         [](Reply) { return QStringList(); },
         kPrompt,
         false,
         [] {
             vexa::test::spin();
             vexa::test::press(ChatSessionsController::kConfirmDialog, 1);
         },
         [&] { expectSessionSaved(false); }},
        {"sessions",
         "the save-file picker shown",
         given.session,
         [](ChatCenterPageState& s) { return s.saveCompleteAiSession(); },
         QString(),
         0,
         {},
         [](Reply) { return QStringList(); },
         kPrompt,
         false,
         toFilePicker,
         [&] { expectSessionSaved(false); }},
        {"sessions",
         "the session document written on a worker",
         given.session,
         [](ChatCenterPageState& s) { return s.saveCompleteAiSession(); },
         QString(),
         0,
         {},
         [](Reply) { return QStringList(); },
         kPrompt,
         false,
         [&] {
             toFilePicker();
             if (HasFatalFailure())
                 return;
             vexa::test::answerFileDialog(
                 {QFileInfo(sessionDocument()).dir().filePath(QStringLiteral("bike routes"))});
         },
         [&] { expectSessionSaved(true); }},
        {"share",
         "the sender profile saved on a worker",
         given.share,
         [](ChatCenterPageState& s) { return s.showShare(); },
         QString(),
         0,
         {},
         [](Reply) { return QStringList(); },
         kPrompt,
         false,
         {},
         [&] { EXPECT_EQ(ShareProfileService().load(), sender) << "the sender profile"; }},
        {"share",
         "the compose page opening",
         given.share,
         [](ChatCenterPageState& s) { return s.showShare(); },
         QStringLiteral("openExternalUrl"),
         1,
         {},
         [](Reply) { return QStringList(); },
         kPrompt,
         true,
         {},
         [&] { EXPECT_EQ(ShareProfileService().load(), sender) << "the sender profile"; }},
    };
    for (const auto& row : rows) {
        for (const Reply reply : {Reply::success, Reply::failure, Reply::error}) {
            if (!row.answered && reply != Reply::success)
                continue;
            SCOPED_TRACE(std::string(row.screen) + ", " + row.wait + ", answered with " + nameOf(reply));
            forget();
            open();
            if (HasFatalFailure())
                return;
            row.given(*state);
            ChatCenterPageState& s = *state;
            closeDuring([&] { return row.start(s); }, row.call, row.occurrence, reply, row.reach);
            if (HasFatalFailure())
                return;

            EXPECT_EQ(bridgePrompts(), row.bridge) << "the Bridge row";
            EXPECT_EQ(trafficRows(), row.traffic(reply)) << "the traffic rows";
            EXPECT_EQ(draft(), row.draft) << "the draft";
            if (row.kept)
                row.kept();
        }
    }
}

}  // namespace
