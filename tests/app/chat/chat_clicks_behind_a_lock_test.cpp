#include "app/chat/chat_commands_controller.h"
#include "app/chat/chat_conversation_controller.h"
#include "app/chat/chat_recipients_controller.h"
#include "app/chat/chat_trace_controller.h"
#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/providers/ai_provider_store.h"
#include "app/providers/traffic/traffic_repository.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/shared_file.h"
#include "tests/app/chat/dialog_driver.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/support/bridge_calls.h"
#include "tests/support/file_work.h"
#include "tests/support/gui_turn.h"
#include "tests/support/other_window_lock.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace vexa::app;
using vexa::test::spin;

namespace {

class ChatClicksBehindALockTest;

// A click of the Chat Center whose file work another window's lock holds up: the click returns at
// once (the GUI-thread guard of every test fails a wait there), its work waits in the file's queue,
// and lands once the other window lets go.
struct Click {
    const char* name;
    // The shared file the click changes or reads (its lock is what the other window holds).
    std::function<QString(ChatClicksBehindALockTest&)> file;
    std::function<void(ChatClicksBehindALockTest&)> click;
    // What the user sees once the other window has let go and the work ran.
    std::function<void(ChatClicksBehindALockTest&)> landed;
    // The work waits for the lock (a read alone does not: it only must not run on the GUI thread).
    bool waitsForLock = true;
};

// The Chat/Note# field, the Tag field and the open turn as a user leaves them over saved chat 1.
void showChatOne(ChatClicksBehindALockTest& t);

class ChatClicksBehindALockTest : public ::testing::TestWithParam<Click> {
public:
    ChatClicksBehindALockTest() {
        // The queue's workers keep the program's clock: the traffic period is the same on both.
        screen.manualClock.setNow(QDateTime::currentDateTime());
        AppPreferences::resetForTesting();
        VexaHomeService().setHomePath(project(), QStringLiteral("Alpha"));
        bridge_calls::saveSession(workbook(), {}, QStringLiteral("seed"), ExcelRepository::kSendToAiSource,
                                  {ConversationTurn(QStringLiteral("prompt one"), QStringLiteral("Claude"),
                                                    QStringLiteral("answer one"),
                                                    {.threadNumber = 1, .chatTag = QStringLiteral("one")})});
    }
    ~ChatClicksBehindALockTest() override {
        vexa::test::settleFileWork();
        spin();
        AppPreferences::resetForTesting();
    }

    QString project() const { return screen.home.path() + QStringLiteral("/Projects/Alpha"); }
    QString bridge() const { return project() + QStringLiteral("/VexaAI/Bridge.xlsx"); }
    QString providers() { return *AiProviderStore(VexaHomeService(), screen.manualClock).file(); }
    QString traffic() { return TrafficRepository(screen.manualClock, nullptr).target().path; }
    ExcelRepository& workbook() { return screen.services().excelRepository; }
    // The file work from here on as the program runs it: on the queue's workers.
    void asTheProgramRuns() {
        screen.services().fileWork = FileWork::OnWorkerThread;
        AppPreferences::setFileWork(FileWork::OnWorkerThread);
    }
    bool noticed(const QString& start) const {
        for (const auto& [text, duration] : screen.notices)
            if (text.startsWith(start))
                return true;
        return false;
    }
    // The click's task, awaited until it ends; `until`, when given, ends the wait instead (a view
    // that stays open).
    template <typename T> void keep(QCoro::Task<T> task, std::function<bool()> until = {}) {
        auto held = std::make_shared<QCoro::Task<T>>(std::move(task));
        running.push_back([held, until] { return until ? until() : held->isReady(); });
    }
    bool clicksEnded() const {
        return std::all_of(running.begin(), running.end(), [](const auto& ended) { return ended(); });
    }
    void loadProviders() {
        startWithoutWaiting(screen.recipientsController().loadAiProviders());
        spin();
    }

    vexa::test::FakeChatCenterContext screen;
    std::vector<std::function<bool()>> running;
};

void showChatOne(ChatClicksBehindALockTest& t) {
    t.screen.values.conversation.turns = {
        ConversationTurn(QStringLiteral("prompt one"), QStringLiteral("Claude"), QStringLiteral("answer one"),
                         {.threadNumber = 1})};
    t.screen.values.conversation.currentTurnIndex = 0;
    t.screen.number->setText(QStringLiteral("1"));
}

TEST_P(ChatClicksBehindALockTest, TheClickNeverWaitsAndItsWorkLandsOnceTheLockIsFree) {
    const Click& row = GetParam();
    const QString file = row.file(*this);
    asTheProgramRuns();
    vexa::test::OtherWindowHoldingLock otherWindow(file);
    ASSERT_TRUE(otherWindow.holding());

    vexa::test::asGuiTurn([&] { row.click(*this); });
    spin();  // what the click handed on (a dialog's end) runs in the turns that follow
    if (row.waitsForLock) {
        EXPECT_TRUE(vexa::app::filesWithQueuedWork().contains(vexa::platform::canonicalSharedPath(file)))
            << "the click's work is not waiting in the file's queue";
    }

    otherWindow.release();
    ASSERT_TRUE(vexa::test::settleUntil([&] { return clicksEnded(); }));
    row.landed(*this);
}

const Click kClicks[] = {
    {"SaveTag", [](auto& t) { return t.bridge(); },
     [](auto& t) {
         showChatOne(t);
         t.screen.tag->setText(QStringLiteral("renamed"));
         t.keep(t.screen.conversationController().saveDisplayedTag());
     },
     [](auto& t) {
         EXPECT_EQ(t.workbook().view()->findByThreadNumber(1)->chatTag, QStringLiteral("renamed"));
     }},
    {"Save", [](auto& t) { return t.bridge(); },
     [](auto& t) {
         showChatOne(t);
         t.screen.input->setPlainText(QStringLiteral("prompt one, edited"));
         t.keep(t.screen.conversationController().save());
         // The user goes on typing while the save waits: that text is not the saved turn's.
         t.screen.input->setPlainText(QStringLiteral("next question"));
     },
     [](auto& t) {
         EXPECT_TRUE(t.noticed(QStringLiteral("Session saved to "))) << "not saved";
         EXPECT_EQ(t.workbook().view()->findByThreadNumber(1)->prompt, QStringLiteral("prompt one, edited"));
         EXPECT_EQ(t.screen.input->toPlainText(), QStringLiteral("next question"));
     }},
    {"Note", [](auto& t) { return t.bridge(); },
     [](auto& t) {
         t.screen.input->setPlainText(QStringLiteral("\\Note remember the milk"));
         t.keep(t.screen.commandsController().handleVexaCommand());
     },
     [](auto& t) {
         EXPECT_EQ(t.workbook().view()->findByThreadNumber(2)->prompt, QStringLiteral("remember the milk"));
     }},
    {"StartNewBridgeFile", [](auto& t) { return t.bridge(); },
     [](auto& t) {
         t.keep(t.screen.conversationController().startNewBridgeFile());
         QDialog* asked = t.screen.conversationController().newBridgeFileDialog();
         ASSERT_NE(asked, nullptr);
         asked->findChild<QPushButton*>(QStringLiteral("new-bridge-file-start"))->click();
     },
     [](auto& t) {
         EXPECT_TRUE(
             QFileInfo::exists(QFileInfo(t.bridge()).dir().filePath(QStringLiteral("Bridge_Backup1.xlsx"))));
         EXPECT_FALSE(t.workbook().view()->findByThreadNumber(1));
     }},
    {"AiName",
     [](auto& t) {
         t.loadProviders();
         return t.providers();
     },
     [](auto& t) { t.keep(t.screen.recipientsController().selectProvider(QStringLiteral("Gemini"))); },
     [](auto& t) {
         EXPECT_EQ(AiProviderStore(VexaHomeService(), t.screen.manualClock).readLastProviderName(),
                   QStringLiteral("Gemini"));
     }},
    {"TrafficExport", [](auto& t) { return t.traffic(); },
     [](auto& t) { t.keep(t.screen.traceController().exportResponseCpuTimes()); },
     [](auto& t) { EXPECT_TRUE(QFileInfo::exists(TrafficRepository::exportPathFor(t.traffic()))); }},
    {"TrafficOpen", [](auto& t) { return t.traffic(); },
     [](auto& t) { t.keep(t.screen.traceController().openTrafficWorkbook()); },
     [](auto& t) { EXPECT_TRUE(QFileInfo::exists(t.traffic())); }},
    {"ViewSavedConversation",
     [](auto& t) {
         const QString document =
             QDir(t.project()).filePath(QStringLiteral("ChatGPT_2026-03-04_capital.docx"));
         t.screen.services().sessionDocumentService.save(
             {}, t.project(), QStringLiteral("capital"), 7, QStringLiteral("ChatGPT"), document,
             {ConversationTurn(QStringLiteral("Capital of France?"), QStringLiteral("ChatGPT"),
                               QStringLiteral("Paris."))});
         return document;
     },
     [](auto& t) {
         t.keep(t.screen.commandsController().viewSavedAiSession(),
                [] { return vexa::test::shownDialog(ChatCommandsController::kViewDialog) != nullptr; });
         vexa::test::answerFileDialog(
             {QDir(t.project()).filePath(QStringLiteral("ChatGPT_2026-03-04_capital.docx"))});
     },
     [](auto&) {
         QDialog* view = vexa::test::shownDialog(ChatCommandsController::kViewDialog);
         ASSERT_NE(view, nullptr);
         EXPECT_TRUE(
             vexa::test::dialogText(ChatCommandsController::kViewDialog).contains(QStringLiteral("Paris.")));
         view->reject();
         spin();
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Clicks, ChatClicksBehindALockTest, ::testing::ValuesIn(kClicks),
                         [](const ::testing::TestParamInfo<Click>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
