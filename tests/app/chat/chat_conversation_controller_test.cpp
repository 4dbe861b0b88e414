#include "app/chat/chat_answers_controller.h"
#include "app/chat/chat_center_page.h"
#include "app/chat/chat_center_page_state.h"
#include "app/chat/chat_conversation_controller.h"
#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/selected_files_store.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/support/bridge_calls.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace vexa::app;
using namespace std::chrono_literals;
using vexa::test::spin;

namespace {

const QString kUseVexaAi = QStringLiteral("Use VexaAI");

class ChatConversationControllerTest : public ::testing::Test {
protected:
    ChatConversationControllerTest() {
        AppPreferences::resetForTesting();
        VexaHomeService().setHomePath(project(), QStringLiteral("Alpha"));
        conversation.listenToTagField();
    }
    ~ChatConversationControllerTest() override {
        SelectedFilesStore::paths.clear();
        AppPreferences::resetForTesting();
    }

    QString project() const { return screen.home.path() + QStringLiteral("/Projects/Alpha"); }
    QString bridge() const { return project() + QStringLiteral("/VexaAI/Bridge.xlsx"); }
    ExcelRepository& workbook() { return screen.services().excelRepository; }

    // One saved AI chat per number, tagged and worded after it.
    void record(std::initializer_list<qint64> numbers) {
        for (qint64 n : numbers)
            bridge_calls::saveSession(
                workbook(), {}, QStringLiteral("seed"), ExcelRepository::kSendToAiSource,
                {ConversationTurn(QStringLiteral("prompt %1").arg(n), QStringLiteral("Claude"),
                                  QStringLiteral("answer %1").arg(n),
                                  {.threadNumber = n, .chatTag = QStringLiteral("tag-%1").arg(n)})});
    }
    // As another window leaves the workbook: this one holds nothing of it and reads it on a worker.
    void writtenElsewhere() {
        const QString copy = bridge() + QStringLiteral(".copy");
        ASSERT_TRUE(QFile::copy(bridge(), copy));
        ASSERT_TRUE(QFile::remove(bridge()) && QFile::rename(copy, bridge()));
    }
    // The file-work pool down to one worker, held until `release` (or the end of the scope):
    // what is queued meanwhile waits.
    struct HeldWorker {
        HeldWorker() : threads(fileWorkPool().maxThreadCount()) {
            fileWorkPool().setMaxThreadCount(1);
            fileWorkPool().start([held = held] { held->acquire(); });
        }
        ~HeldWorker() {
            if (!released)
                release();
            fileWorkPool().setMaxThreadCount(threads);
        }
        void release() {
            released = true;
            held->release();
        }
        const int threads;
        const std::shared_ptr<QSemaphore> held = std::make_shared<QSemaphore>();
        bool released = false;
    };
    static void forgetProject() { AppPreferences::instance().remove(QStringLiteral("vexaHomePath")); }
    void breakWorkbook() {
        QDir().mkpath(QFileInfo(bridge()).path());
        QFile file(bridge());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a workbook");
    }
    // Shows `text` in the chat input and `number` in the Chat/Note# field, as a user leaves them.
    void show(const QString& text, const QString& number = QStringLiteral("1")) {
        screen.input->setPlainText(text);
        screen.number->setText(number);
    }
    void run(QCoro::Task<> task) {
        startWithoutWaiting(std::move(task));
        spin();
    }
    QStringList notices() const {
        QStringList texts;
        for (const auto& [text, duration] : screen.notices) {
            EXPECT_EQ(duration, 4000ms) << text.toStdString();
            texts << text;
        }
        return texts;
    }
    ConversationTurn& current() {
        return screen.values.conversation.turns[screen.values.conversation.currentTurnIndex];
    }
    QString shown() const { return screen.input->text(); }

    vexa::test::FakeChatCenterContext screen;
    ChatConversationController& conversation = screen.conversationController();
};

TEST_F(ChatConversationControllerTest, BaseTagJoinsTheFirstTwoWordsThatAreNotStopWords) {
    const struct {
        const char* text;
        const char* tag;
    } cases[] = {
        {"What is the capital of France?", "capital-France"},
        {"PLEASE tell me, how DOES it work", "tell-me"},
        {"Don't stop: the show's on", "Don't-stop"},
        {"a an the is to of", "New-Chat"},
        {"?! — …", "New-Chat"},
        {"", "New-Chat"},
        {"été 2024 résumé", "t-2024"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatConversationController::baseTag(QString::fromUtf8(c.text)), QString::fromUtf8(c.tag))
            << c.text;
}

TEST_F(ChatConversationControllerTest, NoteTextLeavesOutTheNoteCommand) {
    const struct {
        const char* input;
        const char* note;
    } cases[] = {
        {"\\note\nfirst line\n  second line  \n", "first line\n  second line"},
        {"\n  \\NOTE \r\nbody", "body"},
        {"before\n\\Note\nafter", "before\nafter"},
        // As the \Note button leaves the input: the command and the note on one line.
        {"\\Note buy milk\nand eggs", "buy milk\nand eggs"},
        {"  plain words  ", "plain words"},
        {"\\notebook stays", "\\notebook stays"},
        {"\\Note", ""},
    };
    for (const auto& c : cases) {
        screen.input->setPlainText(QString::fromUtf8(c.input));
        EXPECT_EQ(conversation.noteText(), QString::fromUtf8(c.note)) << c.input;
    }
}

TEST_F(ChatConversationControllerTest, StoringCopiesTheControlsIntoTheCurrentTurn) {
    screen.values.recipients.currentProviderName = QStringLiteral("Gemini");
    screen.response->setPlainText(QStringLiteral("the answer"));
    show(QStringLiteral("  a prompt \n"));
    screen.tag->setText(QStringLiteral("  my tag "));
    conversation.storeCurrentChat();
    EXPECT_EQ(current(), ConversationTurn(QStringLiteral("  a prompt \n"), QStringLiteral("Gemini"),
                                          QStringLiteral("the answer"),
                                          {.threadNumber = 1, .chatTag = QStringLiteral("my tag")}));

    show(QStringLiteral("\\Note remember this"));
    conversation.storeCurrentChat();
    EXPECT_EQ(current(), ConversationTurn(QStringLiteral("\\Note remember this"), QString(), QString(),
                                          {.threadNumber = 1,
                                           .chatTag = QStringLiteral("my tag"),
                                           .recordType = ConversationTurn::kNote}));
}

TEST_F(ChatConversationControllerTest, AssignIdentityNumbersAboveTheWorkbookAndTheOpenTurns) {
    record({1, 2, 3});
    auto& turns = screen.values.conversation.turns;
    turns = {ConversationTurn(QStringLiteral("What is the capital of France?"), QString(), QString(),
                              {.chatTag = kUseVexaAi})};
    conversation.assignIdentity(turns[0]);
    EXPECT_EQ(turns[0].threadNumber, 4);
    EXPECT_EQ(turns[0].chatTag, QStringLiteral("capital-France"));

    // An open turn numbered past the workbook wins; a numbered turn keeps its number.
    turns << ConversationTurn(QStringLiteral("the"), QString(), QString(), {.threadNumber = 9});
    turns << ConversationTurn(QStringLiteral("of"), QString(), QString());
    conversation.assignIdentity(turns[2]);
    EXPECT_EQ(turns[2].threadNumber, 10);
    EXPECT_EQ(turns[2].chatTag, QStringLiteral("New-Chat"));
    conversation.assignIdentity(turns[1]);
    EXPECT_EQ(turns[1].threadNumber, 9);
    EXPECT_EQ(turns[1].chatTag, QStringLiteral("New-Chat-2")) << "another open turn holds New-Chat";

    // A note takes its tag from the note text, not from the \Note command.
    show(QStringLiteral("\\Note\nGroceries for Sunday"));
    ConversationTurn note(QStringLiteral("ignored"), QString(), QString(),
                          {.recordType = ConversationTurn::kNote});
    conversation.assignIdentity(note);
    EXPECT_EQ(note.chatTag, QStringLiteral("Groceries-Sunday"));
}

TEST_F(ChatConversationControllerTest, UniqueTagsCountOtherThreadsInAnyCaseButNotTheTurnsOwnRows) {
    bridge_calls::saveSession(workbook(), {}, QStringLiteral("seed"), ExcelRepository::kSendToAiSource,
                              {ConversationTurn(QStringLiteral("p"), QString(), QString(),
                                                {.threadNumber = 2, .chatTag = QStringLiteral("Budget")}),
                               ConversationTurn(QStringLiteral("p"), QString(), QString(),
                                                {.threadNumber = 3, .chatTag = QStringLiteral("budget-2")}),
                               ConversationTurn(QStringLiteral("p"), QString(), QString(),
                                                {.threadNumber = 5, .chatTag = QStringLiteral("Plan")})});
    screen.values.conversation.turns.clear();
    const struct {
        std::optional<qint64> number;
        const char* tag;
        const char* unique;
    } cases[] = {
        {std::nullopt, " BUDGET ", "BUDGET-3"},
        {7, "budget", "budget-3"},
        {3, "budget", "budget-2"},  // thread 3's own row does not count
        {5, "plan", "plan"},        // re-saving thread 5 keeps its tag
        {std::nullopt, "Plan", "Plan-2"},
        {8, "fresh", "fresh"},
    };
    for (const auto& c : cases) {
        ConversationTurn turn(QStringLiteral("p"), QString(), QString(),
                              {.threadNumber = c.number, .chatTag = QString::fromUtf8(c.tag)});
        conversation.ensureUniqueTag(turn);
        EXPECT_EQ(turn.chatTag, QString::fromUtf8(c.unique)) << c.tag;
    }

    // Damaged by another window: the look-ups say so once the window has read it again.
    breakWorkbook();
    run(conversation.readWorkbook());
    ConversationTurn turn(QStringLiteral("p"), QString(), QString(), {.chatTag = QStringLiteral("x")});
    EXPECT_THROW(conversation.ensureUniqueTag(turn), std::exception);
    EXPECT_THROW(conversation.assignIdentity(turn), std::exception);
}

TEST_F(ChatConversationControllerTest, TheOpenTurnStartsOnTheNextFreeThreadNumber) {
    record({1, 2, 4});
    conversation.takeNextThreadNumber();
    EXPECT_EQ(current().threadNumber, 5);
    EXPECT_EQ(screen.number->text(), QStringLiteral("5"));

    // A workbook that cannot be read leaves the number to the first send.
    breakWorkbook();
    run(conversation.takeNextThreadNumberWhenRead());
    EXPECT_FALSE(current().threadNumber);
    EXPECT_EQ(screen.number->text(), QString());
}

TEST_F(ChatConversationControllerTest, OnAWorkerTheOpenTurnIsNumberedOnceTheWorkbookIsRead) {
    screen.services().fileWork = FileWork::OnWorkerThread;
    record({1, 2, 4});
    const auto finish = [](HeldWorker& worker, QCoro::Task<>& task) {
        worker.release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 10000));
    };
    {
        writtenElsewhere();
        HeldWorker worker;
        QCoro::Task<> taking = conversation.takeNextThreadNumberWhenRead();
        EXPECT_FALSE(current().threadNumber) << "no number is guessed while the workbook is read";
        EXPECT_EQ(screen.number->text(), QString());
        finish(worker, taking);
        EXPECT_EQ(current().threadNumber, 5);
        EXPECT_EQ(screen.number->text(), QStringLiteral("5"));
    }
    {
        // A send numbers the turn while the read runs: the read changes nothing afterwards.
        writtenElsewhere();
        HeldWorker worker;
        QCoro::Task<> late = conversation.takeNextThreadNumberWhenRead();
        current().threadNumber = 9;
        screen.number->setText(QStringLiteral("9"));
        finish(worker, late);
        EXPECT_EQ(current().threadNumber, 9);
        EXPECT_EQ(screen.number->text(), QStringLiteral("9"));
    }

    // Known already: numbered at once.
    current().threadNumber.reset();
    QCoro::Task<> known = conversation.takeNextThreadNumberWhenRead();
    EXPECT_TRUE(known.isReady());
    EXPECT_EQ(current().threadNumber, 5);
}

TEST_F(ChatConversationControllerTest, AMovePressedBeforeTheFirstReadReturnedStartsFromTheOpenTurnsNumber) {
    screen.services().fileWork = FileWork::OnWorkerThread;
    record({1, 2, 4});
    writtenElsewhere();
    HeldWorker worker;
    QCoro::Task<> numbering = conversation.takeNextThreadNumberWhenRead();
    QCoro::Task<> moving = conversation.previousChat();
    worker.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return numbering.isReady() && moving.isReady(); }, 10000));
    EXPECT_EQ(current().threadNumber, 4) << "the newest saved chat, not the end of the open turns";
    EXPECT_EQ(shown(), QStringLiteral("prompt 4"));
    EXPECT_EQ(notices(), QStringList());
}

TEST_F(ChatConversationControllerTest, WithoutAProjectTheOpenTurnKeepsNumberOne) {
    forgetProject();
    screen.number->setText(QStringLiteral("1"));
    conversation.takeNextThreadNumber();
    EXPECT_EQ(current().threadNumber, 1);
    EXPECT_EQ(screen.number->text(), QStringLiteral("1"));

    // As the screen starts: nothing to read, so nothing waits.
    screen.services().fileWork = FileWork::OnWorkerThread;
    EXPECT_TRUE(workbook().isKnown());
    QCoro::Task<> taking = conversation.takeNextThreadNumberWhenRead();
    EXPECT_TRUE(taking.isReady());
    EXPECT_EQ(current().threadNumber, 1);
    EXPECT_EQ(screen.number->text(), QStringLiteral("1"));
}

TEST_F(ChatConversationControllerTest, MovingWalksTheWorkbookThenTheOpenTurns) {
    record({2, 4, 6});
    screen.values.recipients.currentProviderName = QStringLiteral("Gemini");
    current().threadNumber = 5;
    show(QStringLiteral("unsent text"), QStringLiteral("5"));
    screen.values.trace.userMessage = QStringLiteral("old message");

    run(conversation.previousChat());
    EXPECT_EQ(current().threadNumber, 4);
    EXPECT_EQ(shown(), QStringLiteral("prompt 4"));
    EXPECT_EQ(screen.response->toPlainText(), QStringLiteral("answer 4"));
    EXPECT_EQ(screen.number->text(), QStringLiteral("4"));
    EXPECT_EQ(screen.tag->text(), QStringLiteral("tag-4"));
    EXPECT_EQ(current().provider, QStringLiteral("Claude"));
    EXPECT_EQ(screen.values.recipients.currentProviderName, QStringLiteral("Gemini")) << "a row leaves it";
    EXPECT_FALSE(screen.values.trace.userMessage);

    run(conversation.nextChat());
    EXPECT_EQ(current().threadNumber, 6);
    run(conversation.nextChat());
    EXPECT_EQ(current().threadNumber, 6);
    run(conversation.previousChat());
    run(conversation.previousChat());
    run(conversation.previousChat());
    EXPECT_EQ(current().threadNumber, 2);
    EXPECT_EQ(notices(), (QStringList{QStringLiteral("This is the newest saved chat."),
                                      QStringLiteral("This is the oldest saved chat.")}));
    EXPECT_EQ(screen.values.conversation.turns.size(), 1);
}

TEST_F(ChatConversationControllerTest, AChangeOfThreadShowsTheOpenedThreadsOwnDraft) {
    record({3, 4});
    screen.values.drafts.draftRestored = true;
    run(conversation.findThread(QStringLiteral("4")));
    screen.input->setPlainText(QStringLiteral("prompt 4, being edited"));

    run(conversation.previousChat());
    EXPECT_EQ(shown(), QStringLiteral("prompt 3")) << "the draft left behind belongs to thread 4";
    run(conversation.nextChat());
    EXPECT_EQ(shown(), QStringLiteral("prompt 4, being edited"));
}

TEST_F(ChatConversationControllerTest, UnnumberedTurnsMoveAmongTheOpenTurns) {
    auto& conversationFields = screen.values.conversation;
    screen.values.recipients.currentProviderName = QStringLiteral("ChatGPT");
    conversationFields.turns = {
        ConversationTurn(QStringLiteral("first"), QStringLiteral("ChatGPT"), QStringLiteral("r1")),
        ConversationTurn(QStringLiteral("my note"), QString(), QString(),
                         {.chatTag = QStringLiteral("n"), .recordType = ConversationTurn::kNote})};
    show(QStringLiteral("first, edited"), QString());
    run(conversation.nextChat());
    EXPECT_EQ(conversationFields.currentTurnIndex, 1);
    EXPECT_EQ(shown(), QStringLiteral("\\Note\nmy note")) << "a note is shown behind its command";
    EXPECT_EQ(screen.number->text(), QString());
    EXPECT_EQ(screen.tag->text(), QStringLiteral("n"));
    EXPECT_EQ(screen.values.recipients.currentProviderName, QString()) << "an open turn brings its provider";
    EXPECT_EQ(conversationFields.turns[0].prompt, QStringLiteral("first, edited")) << "stored before leaving";

    run(conversation.previousChat());
    EXPECT_EQ(shown(), QStringLiteral("first, edited"));
    EXPECT_EQ(screen.values.recipients.currentProviderName, QStringLiteral("ChatGPT"));
    EXPECT_EQ(conversationFields.turns[1].recordType, ConversationTurn::kNote) << "a note stays a note";
}

TEST_F(ChatConversationControllerTest, AnUnreadableWorkbookEndsAMoveSilently) {
    record({1, 2});
    current().threadNumber = 2;
    show(QStringLiteral("kept"), QStringLiteral("2"));
    breakWorkbook();
    run(conversation.previousChat());
    run(conversation.findThread(QStringLiteral("1")));
    run(conversation.findTag(QStringLiteral("tag-1")));
    EXPECT_EQ(shown(), QStringLiteral("kept"));
    EXPECT_EQ(current().threadNumber, 2);
    EXPECT_TRUE(screen.notices.empty());
}

TEST_F(ChatConversationControllerTest, LookUpsByNumberAndTag) {
    record({3, 7});
    run(conversation.findThread(QStringLiteral("seven")));
    run(conversation.findTag(QStringLiteral("   ")));
    EXPECT_EQ(current().threadNumber, 1) << "nothing to look up";

    run(conversation.findThread(QStringLiteral(" 7 ")));
    EXPECT_EQ(shown(), QStringLiteral("prompt 7"));
    run(conversation.findTag(QStringLiteral(" TAG-3 ")));
    EXPECT_EQ(current().threadNumber, 3);
    EXPECT_EQ(screen.values.conversation.turns.size(), 1) << "the row replaces the shown turn";

    run(conversation.findThread(QStringLiteral("12")));
    run(conversation.findTag(QStringLiteral(" lost tag ")));
    EXPECT_EQ(notices(), (QStringList{QStringLiteral("Chat# 12 was not found."),
                                      QStringLiteral("ChatTag \u201Clost tag\u201D was not found.")}));
    EXPECT_EQ(current().threadNumber, 3);
}

TEST_F(ChatConversationControllerTest, SaveTagsRenamesTheRowOfTheShownNumber) {
    record({3});
    current().threadNumber = 3;
    const struct {
        const char* number;
        const char* tag;
        const char* notice;
    } cases[] = {
        {"", "x", "Enter a Chat/Note# and Tag first."},
        {"3", "  ", "Enter a Chat/Note# and Tag first."},
        {"4", "x", "Chat/Note# 4 has not been saved yet."},
        {" 3 ", " Renamed tag ", "Tag saved for Chat/Note# 3."},
    };
    for (const auto& c : cases) {
        screen.notices.clear();
        screen.number->setText(QString::fromUtf8(c.number));
        screen.tag->setText(QString::fromUtf8(c.tag));
        run(conversation.saveDisplayedTag());
        EXPECT_EQ(notices(), QStringList{QString::fromUtf8(c.notice)}) << c.number;
    }
    EXPECT_EQ(workbook().view()->findByThreadNumber(3)->chatTag, QStringLiteral("Renamed tag"));
    EXPECT_EQ(current().chatTag, QStringLiteral("Renamed tag"));

    breakWorkbook();
    screen.notices.clear();
    run(conversation.saveDisplayedTag());
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].startsWith(QStringLiteral("Could not save the tag: ")))
        << notices()[0].toStdString();
}

TEST_F(ChatConversationControllerTest, SaveNoteWritesTheNoteAndStartsAFreshTurn) {
    record({1});
    current().threadNumber.reset();
    screen.values.recipients.currentProviderName = QStringLiteral("Gemini");
    SelectedFilesStore::paths = {QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.txt")};
    screen.response->setPlainText(QStringLiteral("old response"));
    show(QStringLiteral("\\Note\nTag-1 budget review"), QString());
    screen.tag->setText(kUseVexaAi);

    run(conversation.save());
    const std::optional<SavedTurn> row = workbook().view()->findByThreadNumber(2);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->prompt, QStringLiteral("Tag-1 budget review"));
    EXPECT_EQ(row->chatTag, QStringLiteral("Tag-1-2")) << "thread 1 holds tag-1";
    EXPECT_EQ(row->recordType, ConversationTurn::kNote);
    EXPECT_EQ(row->provider, QString());
    EXPECT_EQ(row->response, QString());
    EXPECT_EQ(row->source, ExcelRepository::kClipboardBridgeSource);
    EXPECT_EQ(row->attachment, QStringLiteral("/tmp/a.txt\n/tmp/b.txt"));
    EXPECT_EQ(notices(), QStringList{QStringLiteral("Note saved to ") + QDir::toNativeSeparators(bridge())});

    // The fresh turn takes the next free number, so that its draft is not filed under thread 1.
    ASSERT_EQ(screen.values.conversation.turns.size(), 1);
    EXPECT_EQ(current(),
              ConversationTurn(QString(), QStringLiteral("Gemini"), QString(), {.threadNumber = 3}));
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(screen.response->toPlainText(), QString());
    EXPECT_EQ(screen.number->text(), QStringLiteral("3"));
    EXPECT_EQ(screen.tag->text(), QString());
}

TEST_F(ChatConversationControllerTest, SaveNoteEdgeCases) {
    // An empty note is not saved and says nothing.
    show(QStringLiteral("\\Note   \n  "));
    run(conversation.save());
    EXPECT_TRUE(screen.notices.empty());
    EXPECT_TRUE(workbook().readAll().isEmpty());

    // Outside note mode with nothing savable.
    show(QString());
    run(conversation.save());
    EXPECT_EQ(notices(), QStringList{QStringLiteral("Use Load Chat before saving an AI chat.")});

    // Long text is saved with a warning.
    screen.notices.clear();
    show(QStringLiteral("\\Note ") + QString(ChatConversationController::kLongExcelText + 1, u'x'));
    run(conversation.save());
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].endsWith(
        QStringLiteral(" \u2014 Long Excel text is not recommended; consider a shorter summary.")));
    EXPECT_EQ(workbook().view()->findByThreadNumber(1)->prompt.size(),
              ChatConversationController::kLongExcelText + 1);

    // A failing workbook keeps the input and says why.
    breakWorkbook();
    screen.notices.clear();
    show(QStringLiteral("\\Note keep me"), QStringLiteral("2"));
    run(conversation.save());
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].startsWith(QStringLiteral("Could not save: "))) << notices()[0].toStdString();
    EXPECT_EQ(shown(), QStringLiteral("\\Note keep me"));
}

TEST_F(ChatConversationControllerTest, ANoteOverAnOpenedChatIsANewRecordAndAnOpenedNoteIsEdited) {
    record({1});
    bridge_calls::saveSession(
        workbook(), {}, QStringLiteral("seed"), ExcelRepository::kClipboardBridgeSource,
        {ConversationTurn(
            QStringLiteral("old note"), QString(), QString(),
            {.threadNumber = 2, .chatTag = QStringLiteral("mine"), .recordType = ConversationTurn::kNote})});
    run(conversation.findThread(QStringLiteral("1")));
    screen.input->setPlainText(QStringLiteral("\\Note call the bank"));
    run(conversation.save());
    EXPECT_EQ(workbook().view()->findByThreadNumber(1)->prompt, QStringLiteral("prompt 1"));
    const std::optional<SavedTurn> added = workbook().view()->findByThreadNumber(3);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->prompt, QStringLiteral("call the bank"));
    EXPECT_EQ(added->chatTag, QStringLiteral("call-bank"));

    run(conversation.findThread(QStringLiteral("2")));
    EXPECT_EQ(shown(), QStringLiteral("\\Note\nold note"));
    screen.input->setPlainText(shown() + QStringLiteral(", edited"));
    run(conversation.save());
    EXPECT_EQ(workbook().view()->findByThreadNumber(2)->prompt, QStringLiteral("old note, edited"));
    EXPECT_EQ(workbook().view()->findByThreadNumber(2)->chatTag, QStringLiteral("mine"));
    EXPECT_EQ(workbook().readAll().size(), 3);
}

TEST_F(ChatConversationControllerTest, NoteButtonPutsTheInputIntoNoteMode) {
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"", "\\Note "},
        {"  \n what I think \n", "\\Note what I think"},
        {"\\note already", "\\note already"},
    };
    for (const auto& c : cases) {
        screen.input->setPlainText(QString::fromUtf8(c.before));
        conversation.startNote();
        EXPECT_EQ(shown(), QString::fromUtf8(c.after)) << c.before;
    }
}

class NewBridgeFileTest : public ChatConversationControllerTest {
protected:
    // Starts a new Bridge file and answers its question with the button `answer`.
    void startAnswering(const char* answer) {
        startWithoutWaiting(conversation.startNewBridgeFile());
        QDialog* dialog = conversation.newBridgeFileDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->width(), ChatConversationController::kNewBridgeFileDialogWidth);
        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(answer));
        ASSERT_NE(button, nullptr);
        button->click();
        spin();
    }
};

TEST_F(NewBridgeFileTest, CancelKeepsEverything) {
    record({1});
    show(QStringLiteral("typing"), QStringLiteral("2"));
    startAnswering("new-bridge-file-cancel");
    EXPECT_EQ(workbook().readAll().size(), 1);
    EXPECT_EQ(shown(), QStringLiteral("typing"));
    EXPECT_TRUE(screen.notices.empty());
}

TEST_F(NewBridgeFileTest, StartArchivesTheWorkbookAndResetsTheTurns) {
    record({1, 2});
    screen.values.recipients.currentProviderName = QStringLiteral("Claude");
    screen.values.conversation.turns << ConversationTurn(QStringLiteral("x"), QString(), QString());
    screen.values.conversation.currentTurnIndex = 1;
    screen.response->setPlainText(QStringLiteral("answer"));
    show(QStringLiteral("typing"), QStringLiteral("3"));

    startAnswering("new-bridge-file-start");
    const QString backup = project() + QStringLiteral("/VexaAI/Bridge_Backup1.xlsx");
    EXPECT_TRUE(QFile::exists(backup));
    EXPECT_TRUE(workbook().readAll().isEmpty());
    EXPECT_EQ(notices(), QStringList{QStringLiteral("The previous Bridge file was archived as %1.")
                                         .arg(QDir::toNativeSeparators(backup))});
    ASSERT_EQ(screen.values.conversation.turns.size(), 1);
    EXPECT_EQ(current(),
              ConversationTurn(QString(), QString(), QString(), {.threadNumber = 1, .chatTag = kUseVexaAi}));
    EXPECT_EQ(screen.values.conversation.currentTurnIndex, 0);
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(screen.response->toPlainText(), QString());
    EXPECT_EQ(screen.number->text(), QStringLiteral("1"));
    EXPECT_EQ(screen.tag->text(), kUseVexaAi);
    EXPECT_EQ(screen.values.recipients.currentProviderName, QString());
    EXPECT_FALSE(screen.values.flags.showWelcomeHint);
}

TEST_F(NewBridgeFileTest, WithoutAWorkbookOrWithAFailureItSaysSo) {
    startAnswering("new-bridge-file-start");
    EXPECT_EQ(notices(), QStringList{QStringLiteral("A new Bridge.xlsx has been created.")});

    forgetProject();
    screen.notices.clear();
    startAnswering("new-bridge-file-start");
    EXPECT_EQ(notices(), QStringList{QStringLiteral("Could not start a new Bridge file: ") +
                                     VexaHomeService::kNoProjectMessage});
}

TEST_F(NewBridgeFileTest, AScreenGoneWhileAskingChangesNothing) {
    record({1});
    startWithoutWaiting(conversation.startNewBridgeFile());
    QPointer<QDialog> dialog = conversation.newBridgeFileDialog();
    ASSERT_TRUE(dialog);
    screen.isMounted = false;
    screen.isDisposed = true;
    dialog->findChild<QPushButton*>(QStringLiteral("new-bridge-file-start"))->click();
    spin();
    EXPECT_EQ(workbook().readAll().size(), 1);
    EXPECT_TRUE(screen.notices.empty());
}

// The record controls of the screen reach this concern's operations.
class ChatConversationPageTest : public ::testing::Test {
protected:
    ChatConversationPageTest() {
        AppPreferences::resetForTesting();
        VexaHomeService().setHomePath(home.path() + QStringLiteral("/Projects/Alpha"),
                                      QStringLiteral("Alpha"));
        bridge_calls::saveSession(
            ExcelRepository(), {}, QStringLiteral("seed"), ExcelRepository::kSendToAiSource,
            {ConversationTurn(QStringLiteral("first prompt"), QStringLiteral("Gemini"), QString(),
                              {.threadNumber = 1, .chatTag = QStringLiteral("one")}),
             ConversationTurn(QStringLiteral("second prompt"), QStringLiteral("Gemini"), QString(),
                              {.threadNumber = 2, .chatTag = QStringLiteral("two")})});
    }
    ~ChatConversationPageTest() override { AppPreferences::resetForTesting(); }

    std::unique_ptr<ChatCenterPage> make() {
        ChatCenterPageArgs args;
        args.language = QStringLiteral("English");
        auto page = std::make_unique<ChatCenterPage>(std::move(args), nullptr,
                                                     vexa::test::offlinePageEnvironment(clock, timers));
        spin();
        return page;
    }
    template <class T> static T* find(const ChatCenterPage& page, const char* name) {
        T* found = page.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    vexa::test::TestHome home;
    vexa::platform::ManualClock clock;
    vexa::test::ManualTimers timers;
};

TEST_F(ChatConversationPageTest, RecordControlsWork) {
    auto page = make();
    ChatCenterPageState* s = page->state();
    QLineEdit* number = s->chatNumberController();
    QLineEdit* tag = s->chatTagController();
    EXPECT_EQ(number->text(), QStringLiteral("3")) << "the open turn starts on the next free number";
    EXPECT_EQ(s->fields().conversation.turns[0].threadNumber, 3);

    find<QPushButton>(*page, "chat-center-previous-chat")->click();
    spin();
    EXPECT_EQ(s->chatInputController()->text(), QStringLiteral("second prompt"));
    find<QPushButton>(*page, "chat-center-previous-chat")->click();
    spin();
    EXPECT_EQ(number->text(), QStringLiteral("1"));
    find<QPushButton>(*page, "chat-center-next-chat")->click();
    spin();
    EXPECT_EQ(number->text(), QStringLiteral("2"));

    number->setText(QStringLiteral("1"));
    QTest::keyClick(number, Qt::Key_Return);
    spin();
    EXPECT_EQ(s->chatInputController()->text(), QStringLiteral("first prompt"));
    tag->setText(QStringLiteral("TWO"));
    QTest::keyClick(tag, Qt::Key_Return);
    spin();
    EXPECT_EQ(number->text(), QStringLiteral("2"));

    tag->setText(QStringLiteral("second renamed"));
    EXPECT_EQ(s->fields().conversation.turns[0].chatTag, QStringLiteral("second renamed"));
    find<QPushButton>(*page, "chat-center-save-tags")->click();
    spin();
    EXPECT_EQ(ExcelRepository().view()->findByThreadNumber(2)->chatTag, QStringLiteral("second renamed"));

    s->chatInputController()->setPlainText(QString());
    find<QPushButton>(*page, "chat-center-note-command")->click();
    EXPECT_EQ(s->chatInputController()->text(), QStringLiteral("\\Note "));
    s->chatInputController()->setPlainText(QStringLiteral("\\Note pick up parcel"));
    s->rebuild();
    spin();
    find<QPushButton>(*page, "save-note-to-excel")->click();
    spin();
    const std::optional<SavedTurn> note = ExcelRepository().view()->findByThreadNumber(3);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->prompt, QStringLiteral("pick up parcel"));
    EXPECT_EQ(note->chatTag, QStringLiteral("pick-up"));
    EXPECT_EQ(ExcelRepository().view()->findByThreadNumber(2)->prompt, QStringLiteral("second prompt"))
        << "the shown chat stays";

    find<QPushButton>(*page, "chat-center-new-bridge-file")->click();
    QDialog* dialog = s->conversationController().newBridgeFileDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton*>(QStringLiteral("new-bridge-file-cancel"))->click();
    spin();
}

// A saved turn opened again shows the answers the workbook keeps for it.
TEST_F(ChatConversationPageTest, AnOpenedTurnShowsItsKeptAnswers) {
    bridge_calls::saveAnswer(ExcelRepository(), {.threadNumber = 1,
                                                 .tag = QStringLiteral("one"),
                                                 .provider = QStringLiteral("Gemini"),
                                                 .text = QStringLiteral("The first prompt's answer"),
                                                 .readAt = QDateTime::currentDateTime()});
    auto page = make();
    ChatCenterPageState* s = page->state();
    const ChatAnswersController& answers = s->answersController();
    find<QPushButton>(*page, "chat-center-previous-chat")->click();
    spin();
    EXPECT_TRUE(answers.columns().isEmpty());
    find<QPushButton>(*page, "chat-center-previous-chat")->click();
    spin();
    ASSERT_EQ(answers.columns().size(), 1);
    EXPECT_EQ(answers.columns().at(0).target.provider.name, QStringLiteral("Gemini"));
    EXPECT_EQ(answers.columns().at(0).text, QStringLiteral("The first prompt's answer"));
}

}  // namespace
