#include "app/chat/chat_drafts_controller.h"
#include "app/draft/reading_view_dialog.h"
#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/ui/reading_view_route.h"
#include "app/workspace/recovery_store.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/support/file_work.h"
#include "tests/support/other_window_lock.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using namespace vexa::app;
using vexa::test::k;
using vexa::test::spin;

namespace {

// A stamped write as a window whose clock reads `now` makes it.
bool writeTextAt(const QString& key, const QString& text, std::optional<qint64> caret, qint64 stamp,
                 qint64 now) {
    vexa::platform::ManualClock clock(QDateTime::fromMSecsSinceEpoch(now));
    return RecoveryStore::writeTextIfNewer(key, text, caret, stamp, clock);
}

// The stored copies of one key: the recovery store's text and caret, the preference store's.
struct Stored {
    std::optional<QString> recoveryText;
    std::optional<qint64> recoveryCaret;
    std::optional<QString> preferenceText;
    std::optional<qint64> preferenceCaret;
};

Stored stored(const QString& recoveryKey, const QString& preferenceKey) {
    vexa::platform::PreferenceStore& preferences = AppPreferences::instance();
    return {RecoveryStore::readText(recoveryKey), RecoveryStore::readCursor(recoveryKey),
            preferences.getString(preferenceKey), preferences.getInt(preferenceKey + k("_cursor"))};
}

// The Find dialog on screen, or null.
QDialog* findDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == k("find-in-editor-dialog") && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    return nullptr;
}

class ChatDraftsControllerTest : public ::testing::Test {
protected:
    // The preference store follows the temporary home of each test.
    ChatDraftsControllerTest() { AppPreferences::resetForTesting(); }
    ~ChatDraftsControllerTest() override { AppPreferences::resetForTesting(); }

    void select(int from, int to) {
        QTextCursor cursor = screen.input->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        screen.input->setTextCursor(cursor);
    }
    void type(const QString& text, int caret) {
        screen.input->setPlainText(text);
        select(caret, caret);
    }
    // The screen's start: nothing is stored, so the input stays as it is.
    void restoreAtStart() { startWithoutWaiting(drafts.restoreWorkingDraft()); }
    // What the thread navigation does: save, show the other turn, restore.
    void switchThread(const QString& number, const QString& prompt) {
        startWithoutWaiting(drafts.saveWorkingDraft());
        screen.number->setText(number);
        drafts.replaceEditorText(prompt);
        startWithoutWaiting(drafts.restoreWorkingDraft());
    }
    int caret() const { return screen.input->textCursor().position(); }
    // A file where the recovery folder should be: every recovery write fails.
    void blockRecoveryFolder() {
        const QString folder = screen.home.dataHome() + k("/VexaAI");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile blocker(folder + k("/Recovery"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // Runs a save of the draft; true when it failed.
    bool saveFails() {
        bool failed = false;
        [](QCoro::Task<> save, bool& failure) -> QCoro::Task<> {
            try {
                co_await std::move(save);
            } catch (const std::exception&) {
                failure = true;
            }
        }(drafts.saveWorkingDraft(), failed);
        // On workers the failure comes back once the writes are done.
        vexa::test::settleFileWork();
        spin();
        return failed;
    }
    // Starts Find over `text` with the caret at `at`; its dialog, or null.
    QDialog* openFind(const QString& text, int at) {
        type(text, at);
        startWithoutWaiting(drafts.findFromHotKeys());
        return findDialog();
    }

    vexa::test::FakeChatCenterContext screen;
    ChatDraftsController drafts{screen};
};

TEST_F(ChatDraftsControllerTest, WelcomeHintGoesAtItsTimeOrAtTheFirstChange) {
    for (bool typed : {false, true}) {
        vexa::test::FakeChatCenterContext s;
        ChatDraftsController d(s);
        d.startWelcomeHint();
        d.listenToInput();
        if (typed)
            s.input->setPlainText(QStringLiteral("hi"));
        else
            s.timers.elapse();
        EXPECT_FALSE(s.values.flags.showWelcomeHint) << typed;
        EXPECT_FALSE(d.welcomeTimer().active()) << typed;
        EXPECT_EQ(s.rebuilds, 1) << typed;
    }
}

TEST_F(ChatDraftsControllerTest, DisposingDropsTheListenersAndTimers) {
    drafts.startWelcomeHint();
    drafts.listenToInput();
    drafts.draftTimer().startOnce(std::chrono::milliseconds(180), [] {});
    drafts.dispose();
    EXPECT_FALSE(drafts.welcomeTimer().active());
    EXPECT_FALSE(drafts.draftTimer().active());
    screen.input->setPlainText(QStringLiteral("late"));
    EXPECT_TRUE(screen.values.flags.showWelcomeHint);
    EXPECT_EQ(screen.rebuilds, 0);
}

TEST_F(ChatDraftsControllerTest, DraftKeyReadsTheNumberFieldElseTheTurnPosition) {
    screen.values.conversation.currentTurnIndex = 4;
    const struct {
        const char* field;
        const char* key;
    } cases[] = {
        {"7", "vexaAiDraftThread_7"},   {" 12 ", "vexaAiDraftThread_12"},
        {"007", "vexaAiDraftThread_7"}, {"abc", "vexaAiDraftThread_5"},
        {"", "vexaAiDraftThread_5"},    {"3.5", "vexaAiDraftThread_5"},
        {"2 3", "vexaAiDraftThread_5"}, {"99999999999999999999", "vexaAiDraftThread_5"},
    };
    for (const auto& c : cases) {
        screen.number->setText(k(c.field));
        EXPECT_EQ(drafts.draftKey(), k(c.key)) << c.field;
    }
}

// Drafts live in the recovery store alone: a copy in the preference file made every window's
// settings as large as the longest draft. An old copy there goes with the next save.
TEST_F(ChatDraftsControllerTest, SaveWritesTheThreadAndTheLatestDraftAndAnEmptyInputRemovesThem) {
    screen.number->setText(k("3"));
    const QString text = QStringLiteral("one\u00A0two\nthree");
    screen.input->setPlainText(text);
    startWithoutWaiting(drafts.saveWorkingDraft());
    EXPECT_FALSE(RecoveryStore::readText(k("vwrite_latest"))) << "nothing is saved before the restore";
    EXPECT_FALSE(AppPreferences::instance().getString(k("vexaAiLastWorkingChatInput")));

    restoreAtStart();
    AppPreferences::instance().setString(k("vexaAiDraftThread_3"), k("an old copy"));
    AppPreferences::instance().setInt(k("vexaAiDraftThread_3_cursor"), 1);
    screen.input->setPlainText(text);
    select(9, 2);  // a backward selection: its extent is the caret
    startWithoutWaiting(drafts.saveWorkingDraft());
    for (const auto& [recoveryKey, preferenceKey] :
         {std::pair{k("vwrite_latest"), k("vexaAiLastWorkingChatInput")},
          std::pair{k("vwrite_thread_3"), k("vexaAiDraftThread_3")}}) {
        const Stored s = stored(recoveryKey, preferenceKey);
        EXPECT_EQ(s.recoveryText, text) << recoveryKey.toStdString();
        EXPECT_EQ(s.recoveryCaret, 2) << recoveryKey.toStdString();
        EXPECT_FALSE(s.preferenceText || s.preferenceCaret) << preferenceKey.toStdString();
    }

    screen.input->clear();
    startWithoutWaiting(drafts.saveWorkingDraft());
    for (const auto& [recoveryKey, preferenceKey] :
         {std::pair{k("vwrite_latest"), k("vexaAiLastWorkingChatInput")},
          std::pair{k("vwrite_thread_3"), k("vexaAiDraftThread_3")}}) {
        const Stored s = stored(recoveryKey, preferenceKey);
        EXPECT_FALSE(s.recoveryText || s.recoveryCaret || s.preferenceText || s.preferenceCaret)
            << recoveryKey.toStdString();
    }
}

TEST_F(ChatDraftsControllerTest, UnwritableRecoveryFolderStillLeavesThePreferenceCopyAndFails) {
    restoreAtStart();
    blockRecoveryFolder();
    for (const FileWork where : {FileWork::OnCallerThread, FileWork::OnWorkerThread}) {
        SCOPED_TRACE(where == FileWork::OnWorkerThread ? "on workers" : "on the caller's thread");
        AppPreferences::resetForTesting();
        screen.services().fileWork = where;
        type(k("keep me"), 2);

        EXPECT_TRUE(saveFails());
        EXPECT_EQ(AppPreferences::instance().getString(k("vexaAiLastWorkingChatInput")), k("keep me"));
        EXPECT_EQ(AppPreferences::instance().getInt(k("vexaAiDraftThread_1_cursor")), 2);

        // Never a draft of any length: the preference file stays small.
        type(QString(ChatDraftsController::kMaxPreferenceDraftLength + 1, u'x'), 2);
        EXPECT_TRUE(saveFails());
        EXPECT_EQ(AppPreferences::instance().getString(k("vexaAiLastWorkingChatInput")), k("keep me"));
    }
}

// A save that waited in the queue (behind another window's lock) compares with the time it runs:
// a draft changed later in another window meanwhile stays.
TEST_F(ChatDraftsControllerTest, ASaveThatRunsLateKeepsADraftChangedLaterElsewhere) {
    drafts.listenToInput();
    screen.number->setText(k("1"));
    restoreAtStart();
    screen.services().fileWork = FileWork::OnWorkerThread;
    QSemaphore held;
    queueFileJob(RecoveryStore::textFile(k("vwrite_latest")), FileWork::OnWorkerThread,
                 [&held] { held.acquire(); });
    type(k("changed first here"), 3);
    startWithoutWaiting(drafts.saveWorkingDraft());

    screen.manualClock.advance(std::chrono::minutes(1));
    const qint64 later = screen.manualClock.now().toMSecsSinceEpoch();
    for (const char* key : {"vwrite_latest", "vwrite_thread_1"})
        writeTextAt(k(key), k("changed later elsewhere"), 0, later, later);
    screen.manualClock.advance(std::chrono::minutes(1));
    held.release();
    vexa::test::settleFileWork();
    spin();
    for (const char* key : {"vwrite_latest", "vwrite_thread_1"})
        EXPECT_EQ(RecoveryStore::readText(k(key)), k("changed later elsewhere")) << key;
}

// The closing screen waits for its last save within the queue's bound: a save stuck behind
// another window's lock is left to end on its own.
TEST_F(ChatDraftsControllerTest, AClosingScreenWaitsForAStuckSaveOnlyWithinTheBound) {
    restoreAtStart();
    screen.services().fileWork = FileWork::OnWorkerThread;
    QSemaphore held;
    queueFileJob(RecoveryStore::textFile(k("vwrite_latest")), FileWork::OnWorkerThread,
                 [&held] { held.acquire(); });
    // Only a screen that never stops waiting needs this: it lets the stuck save go at last.
    QSemaphore closed;
    std::thread rescue([&] {
        if (!closed.tryAcquire(1, 3000))
            held.release();
    });
    drafts.setCloseWait(std::chrono::milliseconds(50));
    type(k("typed as the window closed"), 5);
    screen.isDisposed = true;
    QElapsedTimer closing;
    closing.start();
    startWithoutWaiting(drafts.saveWorkingDraft());
    const qint64 took = closing.elapsed();
    closed.release();
    rescue.join();
    EXPECT_LT(took, 2000);
    if (held.available() == 0)
        held.release();
    vexa::test::settleFileWork();
    EXPECT_EQ(RecoveryStore::readText(k("vwrite_latest")), k("typed as the window closed"));
}

// A save still waiting in the draft's queue when the preference store it was queued with is let go
// (the tests' reset; a window's store replaced) uses the store it holds, never a freed one.
TEST_F(ChatDraftsControllerTest, ASaveQueuedBeforeThePreferencesAreLetGoStillHasItsStore) {
    restoreAtStart();
    screen.services().fileWork = FileWork::OnWorkerThread;
    QSemaphore held;
    queueFileJob(RecoveryStore::textFile(k("vwrite_latest")), FileWork::OnWorkerThread,
                 [&held] { held.acquire(); });
    type(k("typed before the reset"), 5);
    startWithoutWaiting(drafts.saveWorkingDraft());
    AppPreferences::resetForTesting();
    held.release();
    vexa::test::settleFileWork();
    spin();
    EXPECT_EQ(RecoveryStore::readText(k("vwrite_latest")), k("typed before the reset"));
}

// With the draft's lock in the way at the last save, the preference copy holds the newer draft
// than the recovery store: the restart shows the newer.
TEST_F(ChatDraftsControllerTest, TheRestartShowsTheNewerOfTheRecoveryAndThePreferenceCopy) {
    writeTextAt(k("vwrite_latest"), k("older, in the recovery store"), 2, 100, 100);
    AppPreferences::instance().setString(k("vexaAiLastWorkingChatInput"), k("newer, in the preferences"));
    AppPreferences::instance().setInt(k("vexaAiLastWorkingChatInput_stamp"), 200);
    // The lock is in the way still: nothing moves to the recovery store.
    QDir().mkpath(RecoveryStore::textFile(k("vwrite_latest")) + k(".lock"));
    restoreAtStart();
    EXPECT_EQ(screen.input->text(), k("newer, in the preferences"));
}

// A folder (or a hung holder) at the draft's lock fails every save: the user hears of it in the
// Chat Center once for each run of failures, with the reason and where the draft is meanwhile.
TEST_F(ChatDraftsControllerTest, AFailedSaveIsToldInTheChatCenterOncePerRunOfFailures) {
    for (const FileWork where : {FileWork::OnCallerThread, FileWork::OnWorkerThread}) {
        SCOPED_TRACE(where == FileWork::OnWorkerThread ? "on workers" : "on the caller's thread");
        vexa::test::FakeChatCenterContext s;
        AppPreferences::resetForTesting();
        ChatDraftsController d(s);
        const QString lock = RecoveryStore::textFile(k("vwrite_latest")) + k(".lock");
        s.services().fileWork = where;
        startWithoutWaiting(d.restoreWorkingDraft());
        vexa::test::settleFileWork();
        spin();
        const auto save = [&](const QString& text) {
            s.input->setPlainText(text);
            bool failed = false;
            [](QCoro::Task<> saving, bool& failure) -> QCoro::Task<> {
                try {
                    co_await std::move(saving);
                } catch (const std::exception&) {
                    failure = true;
                }
            }(d.saveWorkingDraft(), failed);
            vexa::test::settleFileWork();
            spin();
            return failed;
        };
        const auto told = [&] {
            QStringList texts;
            for (const auto& [text, duration] : s.notices)
                texts << text;
            return texts;
        };

        ASSERT_TRUE(QDir().mkpath(lock));
        EXPECT_TRUE(save(k("a")));
        EXPECT_TRUE(save(k("ab")));
        EXPECT_TRUE(save(k("abc")));
        ASSERT_EQ(told().size(), 1) << told().join(u'|').toStdString();
        const QString notice = told().at(0);
        EXPECT_TRUE(notice.startsWith(k("The draft could not be saved: "))) << notice.toStdString();
        EXPECT_TRUE(notice.contains(k(".lock"))) << "the reason names what is in the way";
        EXPECT_TRUE(notice.endsWith(k("It is kept in the preferences until a save gets through.")));
        EXPECT_EQ(AppPreferences::instance().getString(k("vexaAiLastWorkingChatInput")), k("abc"));

        ASSERT_TRUE(QDir(lock).removeRecursively());
        EXPECT_FALSE(save(k("abcd")));
        EXPECT_EQ(told().size(), 1) << "a save that gets through says nothing";

        // A new run is told again; a draft too long for the preference file is said to be only here.
        ASSERT_TRUE(QDir().mkpath(lock));
        EXPECT_TRUE(save(QString(ChatDraftsController::kMaxPreferenceDraftLength + 1, u'x')));
        EXPECT_TRUE(save(k("abcde")));
        ASSERT_EQ(told().size(), 2);
        EXPECT_TRUE(told().at(1).contains(k("too long for the preferences"))) << told().at(1).toStdString();
        ASSERT_TRUE(QDir(lock).removeRecursively());
    }
}

// A closing screen's event loop may never turn again: its save, and the preference copy that
// stands in for a recovery write that failed, end before the screen is gone.
TEST_F(ChatDraftsControllerTest, AClosingScreensFailedSaveStillLeavesThePreferenceCopy) {
    restoreAtStart();
    blockRecoveryFolder();
    screen.services().fileWork = FileWork::OnWorkerThread;
    type(k("typed as the window closed"), 5);
    screen.isDisposed = true;
    startWithoutWaiting(drafts.saveWorkingDraft());
    vexa::test::settleFileWork();
    EXPECT_EQ(AppPreferences::instance().getString(k("vexaAiLastWorkingChatInput")),
              k("typed as the window closed"));
    EXPECT_EQ(AppPreferences::instance().getInt(k("vexaAiDraftThread_1_cursor")), 5);
}

// Another window hangs on the draft's lock while the user types on and closes the Chat Center. The
// newest text is in the preference keys at once, not after a wait per save queued before it, and
// the close returns long before its bound; once the other window lets go, the saves that a newer
// one followed are skipped and the next start shows the newest text, never an older one.
TEST_F(ChatDraftsControllerTest, BehindAHungDraftLockTheNewestTextIsKeptAtOnceAndComesBack) {
    for (const QStringList& typed : {QStringList{k("first"), k("second"), k("third")}, QStringList{}}) {
        SCOPED_TRACE(typed.isEmpty() ? "closed at once" : "typed on, then closed");
        vexa::test::FakeChatCenterContext s;  // a home of its own
        AppPreferences::resetForTesting();
        s.services().fileWork = FileWork::OnWorkerThread;
        s.number->setText(k("2"));
        auto d = std::make_unique<ChatDraftsController>(s);
        d->listenToInput();
        startWithoutWaiting(d->restoreWorkingDraft());
        vexa::test::settleFileWork();
        spin();
        ASSERT_TRUE(s.values.drafts.draftRestored);

        const QString draftFile = RecoveryStore::textFile(k("vwrite_latest"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(draftFile).absolutePath()));
        auto otherWindow = std::make_unique<vexa::platform::SharedFileLock>(draftFile + k(".lock"));
        ASSERT_EQ(otherWindow->tryOnce(), vexa::platform::SharedFileLock::Try::Locked);
        for (const QString& text : typed) {
            s.manualClock.advance(std::chrono::seconds(1));
            s.input->setPlainText(text);
            startWithoutWaiting(d->saveWorkingDraft());
        }
        s.manualClock.advance(std::chrono::seconds(1));
        s.input->setPlainText(k("as the screen closes"));
        s.isDisposed = true;
        QElapsedTimer closing;
        closing.start();
        startWithoutWaiting(d->saveWorkingDraft());
        EXPECT_LT(closing.elapsed(), kFileWorkCloseWait.count()) << "the close waited out its bound";
        for (const char* key : {"vexaAiLastWorkingChatInput", "vexaAiDraftThread_2"})
            EXPECT_EQ(AppPreferences::instance().getString(k(key)), k("as the screen closes")) << key;
        d->dispose();
        d.reset();

        otherWindow.reset();  // it lets go at last
        vexa::test::settleFileWork();
        spin();
        for (const char* key : {"vwrite_latest", "vwrite_thread_2"})
            EXPECT_EQ(RecoveryStore::readText(k(key)), k("as the screen closes")) << key;

        AppPreferences::resetForTesting();
        s.isDisposed = false;
        s.values.drafts.draftRestored = false;
        s.input->clear();
        ChatDraftsController restarted(s);
        startWithoutWaiting(restarted.restoreWorkingDraft());
        vexa::test::settleFileWork();
        spin();
        EXPECT_EQ(s.input->text(), k("as the screen closes"));
    }
}

// Typing on behind another window's hung draft lock queues a save at every pause: a thread's saves
// waiting there are one, its newest text, not a copy each. Only the save at the lock and the newest
// wait; the others complete at once, and once the lock is free the newest text is written.
TEST_F(ChatDraftsControllerTest, SavesWaitingBehindAHungDraftLockAreMergedIntoTheNewest) {
    screen.services().fileWork = FileWork::OnWorkerThread;
    screen.number->setText(k("2"));
    restoreAtStart();
    vexa::test::settleFileWork();
    spin();
    ASSERT_TRUE(screen.values.drafts.draftRestored);

    const QString draftFile = RecoveryStore::textFile(k("vwrite_latest"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(draftFile).absolutePath()));
    auto otherWindow = std::make_unique<vexa::platform::SharedFileLock>(draftFile + k(".lock"));
    ASSERT_EQ(otherWindow->tryOnce(), vexa::platform::SharedFileLock::Try::Locked);
    std::vector<QCoro::Task<>> saves;
    for (int i = 1; i <= 20; ++i) {
        screen.manualClock.advance(std::chrono::seconds(1));
        screen.input->setPlainText(QStringLiteral("draft %1").arg(i));
        saves.push_back(drafts.saveWorkingDraft());
    }
    spin();
    const auto waiting =
        std::count_if(saves.begin(), saves.end(), [](const QCoro::Task<>& save) { return !save.isReady(); });
    EXPECT_LE(waiting, 2) << "saves waiting behind the lock, each with its own text";
    EXPECT_EQ(AppPreferences::instance().getString(k("vexaAiDraftThread_2")), k("draft 20"));

    otherWindow.reset();
    vexa::test::settleFileWork();
    spin();
    for (const char* key : {"vwrite_latest", "vwrite_thread_2"})
        EXPECT_EQ(RecoveryStore::readText(k(key)), k("draft 20")) << key;
    EXPECT_FALSE(AppPreferences::instance().getString(k("vexaAiDraftThread_2")))
        << "the preference copy goes once the newest text is written";
}

// The user empties the input while the recovery store cannot be written: the preference keys keep
// it empty with the time it was emptied, and at the next start that wins over the older draft still
// in the recovery store.
TEST_F(ChatDraftsControllerTest, AnInputEmptiedWhileTheRecoveryStoreFailsStaysEmptyAtTheNextStart) {
    writeTextAt(k("vwrite_latest"), k("old draft"), 3, 100, 100);
    restoreAtStart();
    ASSERT_EQ(screen.input->text(), k("old draft"));
    ASSERT_TRUE(QDir().mkpath(RecoveryStore::textFile(k("vwrite_latest")) + k(".lock")));
    screen.manualClock.advance(std::chrono::minutes(1));
    screen.input->clear();
    EXPECT_TRUE(saveFails());
    ASSERT_EQ(AppPreferences::instance().getString(k("vexaAiLastWorkingChatInput")), QString());

    AppPreferences::resetForTesting();
    screen.values.drafts.draftRestored = false;
    ChatDraftsController restarted(screen);
    startWithoutWaiting(restarted.restoreWorkingDraft());
    EXPECT_EQ(screen.input->text(), QString()) << "the emptied draft's older text came back";
}

// A draft lies in the preference file because its recovery write failed (earlier versions kept
// every draft there too). Where the two differ, the first restore moves the preference copy to the
// recovery store: it is the newer one, unless its stamp says otherwise. The file is then emptied
// of them.
TEST_F(ChatDraftsControllerTest, DraftsKeptInThePreferenceFileMoveToTheRecoveryStoreUnlessOlder) {
    vexa::platform::PreferenceStore& preferences = AppPreferences::instance();
    preferences.setString(k("vexaAiLastWorkingChatInput"), k("latest"));
    preferences.setInt(k("vexaAiLastWorkingChatInput_cursor"), 3);
    preferences.setString(k("vexaAiDraftThread_2"), k("two"));
    preferences.setInt(k("vexaAiDraftThread_2_cursor"), 1);
    // Written when the recovery store held "five": the newer text.
    preferences.setString(k("vexaAiDraftThread_5"), k("five, newer"));
    RecoveryStore::writeText(k("vwrite_thread_5"), k("five"), 4);
    // Older than what another window saved since.
    preferences.setString(k("vexaAiDraftThread_6"), k("six, older"));
    preferences.setInt(k("vexaAiDraftThread_6_stamp"), 100);
    writeTextAt(k("vwrite_thread_6"), k("six"), 2, 200, 300);
    // Cleared while the recovery store could not be written.
    preferences.setString(k("vexaAiDraftThread_7"), QString());
    preferences.setInt(k("vexaAiDraftThread_7_stamp"), 300);
    writeTextAt(k("vwrite_thread_7"), k("seven"), 2, 200, 300);
    preferences.setString(k("vexaAiDraftThread_x"), k("not a thread"));
    preferences.setString(k("unrelated"), k("stays"));

    screen.number->setText(k("2"));
    restoreAtStart();
    EXPECT_EQ(screen.input->text(), k("latest"));
    EXPECT_EQ(caret(), 3);
    const struct {
        const char* key;
        std::optional<QString> text;
        std::optional<qint64> caret;
    } moved[] = {{"vwrite_latest", k("latest"), 3},
                 {"vwrite_thread_2", k("two"), 1},
                 {"vwrite_thread_5", k("five, newer"), std::nullopt},
                 {"vwrite_thread_6", k("six"), 2},
                 {"vwrite_thread_7", std::nullopt, std::nullopt}};
    for (const auto& m : moved) {
        EXPECT_EQ(RecoveryStore::readText(k(m.key)), m.text) << m.key;
        EXPECT_EQ(RecoveryStore::readCursor(k(m.key)), m.caret) << m.key;
    }
    AppPreferences::resetForTesting();
    EXPECT_EQ(AppPreferences::instance().keys(), (QStringList{k("unrelated"), k("vexaAiDraftThread_x")}));
}

// Every window process has a Chat Center, mostly hidden, that took the draft over when the window
// started. Only what a Chat Center changed is written, and never over a draft changed later
// elsewhere.
TEST_F(ChatDraftsControllerTest, OnlyAChangeMadeHereIsSavedAndNeverOverANewerDraft) {
    const auto storedEverywhere = [] {
        const std::optional<QString> latest = RecoveryStore::readText(k("vwrite_latest"));
        return latest == RecoveryStore::readText(k("vwrite_thread_1")) ? latest.value_or(k("<none>"))
                                                                       : k("<keys differ>");
    };
    const auto writtenElsewhere = [&](const QString& text, std::chrono::milliseconds later) {
        const qint64 stamp = screen.manualClock.now().toMSecsSinceEpoch() + later.count();
        for (const char* key : {"vwrite_latest", "vwrite_thread_1"})
            writeTextAt(k(key), text, 0, stamp, stamp);
    };
    drafts.listenToInput();
    writtenElsewhere(k("Draft A"), std::chrono::milliseconds(0));
    screen.number->setText(k("1"));
    restoreAtStart();
    ASSERT_EQ(screen.input->text(), k("Draft A"));

    // The user changes the draft in another window; this one loses the focus, then closes.
    writtenElsewhere(k("Draft B"), std::chrono::minutes(1));
    startWithoutWaiting(drafts.saveWorkingDraft());
    screen.isDisposed = true;
    startWithoutWaiting(drafts.saveWorkingDraft());
    EXPECT_EQ(storedEverywhere(), k("Draft B")) << "a copy taken at the start was written back";
    screen.isDisposed = false;

    // A change made here before the other window's is older: it does not replace it.
    screen.input->setPlainText(k("Draft A, changed here"));
    screen.manualClock.advance(std::chrono::minutes(2));
    screen.timers.elapse();
    EXPECT_EQ(storedEverywhere(), k("Draft B"));
    // One made after it is newer, and so is the caret moved in it.
    screen.input->setPlainText(k("Draft C"));
    screen.timers.elapse();
    EXPECT_EQ(storedEverywhere(), k("Draft C"));
    select(2, 2);
    startWithoutWaiting(drafts.saveWorkingDraft());
    EXPECT_EQ(RecoveryStore::readCursor(k("vwrite_latest")), 2);
}

TEST_F(ChatDraftsControllerTest, ChangesSaveOnceAfterTheLastOfThemAndNotBeforeTheRestore) {
    drafts.listenToInput();
    screen.input->setPlainText(k("typed before the restore"));
    EXPECT_FALSE(drafts.draftTimer().active());

    restoreAtStart();
    screen.input->setPlainText(k("first"));
    select(2, 2);
    screen.input->setPlainText(k("second"));
    select(3, 3);
    EXPECT_TRUE(drafts.draftTimer().active());
    EXPECT_EQ(screen.timers.lastInterval(), std::chrono::milliseconds(180));
    EXPECT_FALSE(RecoveryStore::readText(k("vwrite_latest"))) << "the save waits for the timer";

    screen.timers.elapse();
    EXPECT_FALSE(drafts.draftTimer().active());
    EXPECT_EQ(RecoveryStore::readText(k("vwrite_latest")), k("second"));
    EXPECT_EQ(RecoveryStore::readCursor(k("vwrite_latest")), 3);
}

TEST_F(ChatDraftsControllerTest, StartRestorePrefersTheLatestDraftThenTheThreadsOwn) {
    const struct {
        const char* name;
        std::function<void()> seed;
        const char* text;
        int caret;
    } cases[] = {
        {"latest recovery, whatever the thread, before an older preference copy",
         [] {
             writeTextAt(k("vwrite_latest"), k("latest"), 2, 200, 300);
             RecoveryStore::writeText(k("vwrite_thread_2"), k("thread"), 1);
             AppPreferences::instance().setString(k("vexaAiLastWorkingChatInput"), k("pref latest"));
             AppPreferences::instance().setInt(k("vexaAiLastWorkingChatInput_stamp"), 100);
         },
         "latest", 2},
        {"thread recovery with a caret beyond the text",
         [] { RecoveryStore::writeText(k("vwrite_thread_2"), k("thread"), 99); }, "thread", 6},
        {"latest preference without a caret",
         [] {
             AppPreferences::instance().setString(k("vexaAiLastWorkingChatInput"), k("pref latest"));
             AppPreferences::instance().setString(k("vexaAiDraftThread_2"), k("pref thread"));
         },
         "pref latest", 11},
        {"thread preference",
         [] {
             AppPreferences::instance().setString(k("vexaAiLastWorkingChatInput"), QString());
             AppPreferences::instance().setString(k("vexaAiDraftThread_2"), k("pref thread"));
             AppPreferences::instance().setInt(k("vexaAiDraftThread_2_cursor"), -4);
         },
         "pref thread", 0},
        {"another thread's draft only",
         [] { AppPreferences::instance().setString(k("vexaAiDraftThread_5"), k("elsewhere")); }, "", 0},
        {"latest recovery before a preference copy emptied earlier",
         [] {
             writeTextAt(k("vwrite_latest"), k("latest"), 2, 200, 300);
             AppPreferences::instance().setString(k("vexaAiLastWorkingChatInput"), QString());
             AppPreferences::instance().setInt(k("vexaAiLastWorkingChatInput_stamp"), 150);
         },
         "latest", 2},
    };
    for (const auto& c : cases) {
        vexa::test::FakeChatCenterContext s;
        AppPreferences::resetForTesting();
        ChatDraftsController d(s);
        s.number->setText(k("2"));
        c.seed();
        startWithoutWaiting(d.restoreWorkingDraft());
        EXPECT_EQ(s.input->text(), k(c.text)) << c.name;
        EXPECT_EQ(s.input->textCursor().position(), c.caret) << c.name;
        EXPECT_FALSE(s.input->textCursor().hasSelection()) << c.name;
        EXPECT_TRUE(s.values.drafts.draftRestored) << c.name;
        const bool shown = *c.text != '\0';
        EXPECT_EQ(s.writingController().spellingTimer().active(), shown) << c.name;
        EXPECT_EQ(s.writingController().smartInputTimer().active(), shown) << c.name;
    }
}

// The program's Chat Center reads its draft as file work: the GUI thread reads no record, the
// draft shows when the read answers, and a text the user typed meanwhile stays (the draft found
// stays in its store).
TEST_F(ChatDraftsControllerTest, TheDraftIsReadAwayFromTheGuiThreadAndNeverOverWhatWasTypedMeanwhile) {
    for (const bool typing : {false, true}) {
        SCOPED_TRACE(typing ? "typed meanwhile" : "nothing typed");
        vexa::test::FakeChatCenterContext s;  // a home of its own
        AppPreferences::resetForTesting();
        AppPreferences::setFileWork(FileWork::OnWorkerThread);
        ASSERT_TRUE(writeTextAt(k("vwrite_latest"), k("stored draft"), 3, 200, 300));
        s.services().fileWork = FileWork::OnWorkerThread;
        ChatDraftsController d(s);
        // Typing: the draft's queue is held up (a save of another window's draft) until typed.
        QSemaphore held;
        if (typing)
            queueFileWork(RecoveryStore::textFile(k("vwrite_latest")), FileWork::OnWorkerThread,
                          [&held] { held.acquire(); });
        {
            const vexa::test::FileWorkOnThisThread gui;
            startWithoutWaiting(d.restoreWorkingDraft());
            if (typing) {
                s.input->setPlainText(k("mine"));
                held.release();
            }
            for (int turn = 0; turn < 3; ++turn) {
                vexa::test::settleFileWork();
                spin();
            }
            EXPECT_EQ(gui.done(), 0) << "the GUI thread read the draft: " << qPrintable(gui.files());
        }
        EXPECT_EQ(s.input->text(), typing ? k("mine") : k("stored draft"));
        EXPECT_TRUE(s.values.drafts.draftRestored);
        EXPECT_EQ(RecoveryStore::readText(k("vwrite_latest")), k("stored draft"));
    }
}

TEST_F(ChatDraftsControllerTest, RestoreOnAGoneScreenLeavesTheInputButEnablesSaving) {
    RecoveryStore::writeText(k("vwrite_latest"), k("latest"));
    screen.isMounted = false;
    restoreAtStart();
    EXPECT_TRUE(screen.input->text().isEmpty());
    EXPECT_TRUE(screen.values.drafts.draftRestored);
    EXPECT_EQ(screen.rebuilds, 0);
}

TEST_F(ChatDraftsControllerTest, AfterAThreadChangeOnlyThatThreadsOwnDraftComesBack) {
    screen.number->setText(k("1"));
    restoreAtStart();
    type(k("left in one"), 4);

    switchThread(k("2"), k("prompt of two"));
    EXPECT_EQ(screen.input->text(), k("prompt of two")) << "the draft of thread 1 stays with thread 1";

    type(k("draft of two"), 3);
    switchThread(k("1"), k("prompt of one"));
    EXPECT_EQ(screen.input->text(), k("left in one"));
    EXPECT_EQ(caret(), 4);

    switchThread(k("2"), k("prompt of two"));
    EXPECT_EQ(screen.input->text(), k("draft of two"));
    EXPECT_EQ(caret(), 3);
    EXPECT_TRUE(screen.values.drafts.draftRestored);
}

TEST_F(ChatDraftsControllerTest, ReplaceAndClearAreOneUndoableChangeWithTheCaretAtTheEnd) {
    QSignalSpy changes(screen.input, &QPlainTextEdit::textChanged);
    const QString text = QStringLiteral("a\u00A0b\nc");
    type(k("old text"), 2);
    changes.clear();
    drafts.replaceEditorText(text);
    EXPECT_EQ(screen.input->text(), text);
    EXPECT_EQ(caret(), text.size());
    EXPECT_EQ(changes.count(), 1);

    drafts.clearChatInput();
    EXPECT_TRUE(screen.input->text().isEmpty());
    EXPECT_EQ(screen.rebuilds, 1);
    screen.input->undo();
    EXPECT_EQ(screen.input->text(), text) << "Clear can be undone";

    screen.input->clear();
    changes.clear();
    drafts.clearChatInput();
    EXPECT_EQ(changes.count(), 0) << "an empty input is left alone";
    EXPECT_EQ(screen.rebuilds, 1);
}

TEST_F(ChatDraftsControllerTest, CopyPutsTheSelectionAsTyped) {
    QApplication::clipboard()->setText(QStringLiteral("before"));
    screen.input->setPlainText(QStringLiteral("one\u00A0\ntwo\nthree"));
    startWithoutWaiting(drafts.copyFromHotKeys());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before")) << "no selection: nothing copied";
    select(2, 10);
    startWithoutWaiting(drafts.copyFromHotKeys());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("e\u00A0\ntwo\nt"));
}

TEST_F(ChatDraftsControllerTest, PasteAndNewLineReplaceTheSelectionWithTheCaretAfterIt) {
    const struct {
        const char* clipboard;  // null: New Line
        int from;
        int to;
        const char* text;
        int caret;
    } cases[] = {
        {"X\nY", 4, 7, "one X\nY three", 7},      {"X", 4, 4, "one Xtwo three", 5},
        {"X", 13, 13, "one two threeX", 14},      {"a\r\nb\rc", 8, 8, "one two a\nb\ncthree", 13},
        {"", 4, 7, "one two three", 7},           {nullptr, 3, 8, "one\nthree", 4},
        {nullptr, 13, 13, "one two three\n", 14},
    };
    for (const auto& c : cases) {
        screen.input->setPlainText(QStringLiteral("one two three"));
        select(c.from, c.to);
        if (c.clipboard) {
            QApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
            startWithoutWaiting(drafts.pasteFromHotKeys());
        } else {
            drafts.insertNewLineFromHotKeys();
        }
        EXPECT_EQ(screen.input->text(), QString::fromUtf8(c.text)) << c.from << " " << c.to;
        EXPECT_EQ(caret(), c.caret) << c.from << " " << c.to;
        const bool nothingPasted = c.clipboard && !*c.clipboard;
        EXPECT_EQ(screen.input->textCursor().hasSelection(), nothingPasted) << c.from << " " << c.to;
    }
}

TEST_F(ChatDraftsControllerTest, FindSelectsTheNextMatchIgnoringCaseAndWraps) {
    const QString text = k("Alpha beta ALPHA gamma");
    const struct {
        const char* query;
        int caret;
        int from;
        int to;
    } cases[] = {
        {"alpha", 5, 11, 16},
        {"ALPHA", 22, 0, 5},
        {"Beta", 0, 6, 10},
    };
    for (const auto& c : cases) {
        QDialog* dialog = openFind(text, c.caret);
        ASSERT_NE(dialog, nullptr);
        const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
            return label->text() == k("Find in VexaAI Editor");
        }));
        auto* field = dialog->findChild<QLineEdit*>(k("find-in-editor-field"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->width(), 360);
        field->setText(k(c.query));
        QTest::keyClick(field, Qt::Key_Return);
        spin();
        EXPECT_EQ(findDialog(), nullptr);
        const QTextCursor cursor = screen.input->textCursor();
        EXPECT_EQ(cursor.selectionStart(), c.from) << c.query;
        EXPECT_EQ(cursor.selectionEnd(), c.to) << c.query;
    }
    EXPECT_TRUE(screen.notices.empty());
}

TEST_F(ChatDraftsControllerTest, FindWithoutAMatchSaysSoAndCancelOrAnEmptyQueryChangeNothing) {
    const struct {
        const char* query;
        const char* button;
        bool notice;
    } cases[] = {
        {"delta", "find-in-editor-find", true},
        {"", "find-in-editor-find", false},
        {"alpha", "find-in-editor-cancel", false},
    };
    for (const auto& c : cases) {
        screen.notices.clear();
        QDialog* dialog = openFind(k("Alpha beta"), 3);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(k("find-in-editor-field"))->setText(k(c.query));
        dialog->findChild<QPushButton*>(k(c.button))->click();
        spin();
        EXPECT_EQ(caret(), 3) << c.query;
        EXPECT_FALSE(screen.input->textCursor().hasSelection()) << c.query;
        ASSERT_EQ(screen.notices.size(), c.notice ? 1u : 0u) << c.query;
        if (c.notice) {
            EXPECT_EQ(screen.notices[0].first,
                      QStringLiteral("\u201Cdelta\u201D was not found in the VexaAI Editor."));
            EXPECT_EQ(screen.notices[0].second, std::chrono::milliseconds(4000));
        }
    }
}

TEST_F(ChatDraftsControllerTest, FindAbandonedWhenTheScreenGoesWhileAsking) {
    QDialog* dialog = openFind(k("Alpha beta"), 3);
    ASSERT_NE(dialog, nullptr);
    screen.isMounted = false;
    dialog->findChild<QLineEdit*>(k("find-in-editor-field"))->setText(k("beta"));
    dialog->accept();
    spin();
    EXPECT_EQ(caret(), 3);
    EXPECT_FALSE(screen.input->textCursor().hasSelection());
}

TEST_F(ChatDraftsControllerTest, VdraftOpensTheEditorOverTheShellWithTheInputElseTheResponse) {
    screen.host.resize(900, 700);
    screen.host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.host));
    Level3AppsHooks hooks;
    hooks.closingTransition = [](QWidget*, std::function<void()> done) { done(); };
    Level3Apps shell(hooks);
    shell.attachTo(&screen.host);
    screen.pageArgs.language = k("Español");
    screen.pageArgs.projectDirectory = screen.home.path();
    screen.values.flags.readingViewWritingAssist = true;

    const struct {
        const char* input;
        const char* response;
        const char* shown;
    } cases[] = {
        {"  my draft \n", "answer", "  my draft \n"},
        {" \n ", "the answer", "the answer"},
        {"", " ", "Nothing to display yet."},
    };
    for (const auto& c : cases) {
        screen.input->setPlainText(k(c.input));
        screen.response->setPlainText(k(c.response));
        bool closed = false;
        [](QCoro::Task<> opened, bool& done) -> QCoro::Task<> {
            co_await std::move(opened);
            done = true;
        }(drafts.showReadingView(), closed);
        auto* editor = screen.host.findChild<ReadingViewDialog*>();
        ASSERT_NE(editor, nullptr) << c.input;
        EXPECT_EQ(editor->args().text, k(c.shown));
        EXPECT_EQ(editor->args().language, k("Español"));
        EXPECT_TRUE(editor->args().writingAssist);
        EXPECT_EQ(editor->args().homePath, screen.home.path());
        EXPECT_EQ(shell.openLevel3Apps(), (QMap<QString, QString>{{k("Chat Center"), k("Vdraft")}}));

        ReadingViewRoute::of(editor)->pop();
        spin();
        EXPECT_TRUE(closed) << c.input;
        EXPECT_EQ(screen.host.findChild<ReadingViewDialog*>(), nullptr);
    }
}

}  // namespace

// Each save syncs its files to disk, which can take long while other files are written: saves
// run on workers, and overlapping ones keep the text of the save started last.
TEST_F(ChatDraftsControllerTest, OnWorkersTheSaveStartedLastWinsAndAClosingScreensSaveLands) {
    screen.services().fileWork = FileWork::OnWorkerThread;
    screen.number->setText(k("3"));
    restoreAtStart();
    // The restore reads after the saves this process queued before: it ends in a later turn.
    vexa::test::settleFileWork();
    spin();
    ASSERT_TRUE(screen.values.drafts.draftRestored);
    for (const char* text : {"first", "second", "third"}) {
        screen.input->setPlainText(k(text));
        startWithoutWaiting(drafts.saveWorkingDraft());
    }
    screen.input->setPlainText(k("as the screen closes"));
    startWithoutWaiting(drafts.saveWorkingDraft());
    drafts.dispose();
    fileWorkPool().waitForDone();
    spin();
    EXPECT_EQ(RecoveryStore::readText(k("vwrite_latest")), k("as the screen closes"));
    EXPECT_EQ(RecoveryStore::readText(k("vwrite_thread_3")), k("as the screen closes"));
}
