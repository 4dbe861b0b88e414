#include "tests/app/draft/vdraft_editor_fixture.h"

#include "app/workspace/recovery_store.h"
#include "tests/app/tools/page_window_process.h"
#include "tests/support/file_work.h"
#include "tests/support/gui_turn.h"
#include "tests/support/other_window_lock.h"
#include "tests/support/qt_test_helpers.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace vexa::app;
using vexa::test::k;
namespace keys = vexa::app::vdraft_recovery_keys;

namespace {

// Long enough for any load; only a child that never gets there runs into it.
constexpr int kNeverMs = 120000;

class VDraftRecoveryTest : public vexa::test::VDraftEditorTest {
protected:
    vexa::platform::PreferenceStore& preferences() {
        AppPreferences::reload();
        return AppPreferences::instance();
    }
    // A draft as an earlier editor left it.
    void leaveDraft(const QString& text, qint64 cursor, const QString& images = {}) {
        RecoveryStore::writeText(keys::kLatest, text, cursor);
        if (!images.isEmpty())
            AppPreferences::instance().setString(keys::kImageState, images);
    }
    QString imageState(const QString& path) {
        return QStringLiteral("[{\"path\":\"%1\",\"x\":40.0,\"y\":50.0,\"w\":120.0,\"h\":90.0}]").arg(path);
    }
};

// Nothing is written before the delay after a change; then the text, the caret, the table
// document and the layers are, and an emptied draft removes its keys.
TEST_F(VDraftRecoveryTest, SavesShortlyAfterAChangeAndRemovesWhatIsEmpty) {
    open();
    ASSERT_TRUE(VDraftRecovery::of(state()).recoveryReady());
    layers().showVviewImageAtCaret(image(120, 90), QPointF(40, 44));
    type(QStringLiteral("hello"));
    QTest::keyClick(dialog->textField(), Qt::Key_Left);
    EXPECT_FALSE(RecoveryStore::readText(keys::kLatest));
    EXPECT_TRUE(VDraftRecovery::of(state()).savePending());
    EXPECT_EQ(timers.lastInterval(), std::chrono::milliseconds(180));

    saveDelayPasses();
    EXPECT_FALSE(VDraftRecovery::of(state()).savePending());
    EXPECT_EQ(RecoveryStore::readText(keys::kLatest), QStringLiteral("hello"));
    EXPECT_EQ(RecoveryStore::readCursor(keys::kLatest), 4);
    // The text goes to the recovery file alone: every window reads the preference file.
    EXPECT_FALSE(preferences().containsKey(keys::kText));
    EXPECT_FALSE(preferences().containsKey(keys::kCursor));
    EXPECT_EQ(preferences().getString(keys::kImageState), imageState(image(120, 90)));
    EXPECT_FALSE(RecoveryStore::readText(keys::kRichHtml));

    layers().closeImage(0);
    qobject_cast<QToolButton*>(dialog->toolbarControl(QStringLiteral("vdraft-clear-all")))->click();
    saveDelayPasses();
    EXPECT_FALSE(RecoveryStore::readText(keys::kLatest));
    EXPECT_FALSE(RecoveryStore::readCursor(keys::kLatest));
    for (const QString& key : {keys::kText, keys::kCursor, keys::kImageState})
        EXPECT_FALSE(preferences().containsKey(key)) << key.toStdString();

    state().setTableHtml(QStringLiteral("<table><tr><td>x</td></tr></table>"));
    state().richChanged(QStringLiteral("<table><tr><td>x</td></tr></table>"), QStringLiteral("x"), false,
                        false);
    saveDelayPasses();
    EXPECT_EQ(RecoveryStore::readText(keys::kRichHtml), QStringLiteral("<table><tr><td>x</td></tr></table>"));
}

TEST_F(VDraftRecoveryTest, TheClosingEditorSavesWhatItHolds) {
    open();
    type(QStringLiteral("last words"));
    dialog.reset();
    EXPECT_EQ(RecoveryStore::readText(keys::kLatest), QStringLiteral("last words"));
    EXPECT_EQ(RecoveryStore::readCursor(keys::kLatest), 10);
}

// Editor A shows a draft; editor B, in another window, saves a newer one. A losing the focus or
// closing without a change of its own writes nothing; a change made in A afterwards is the
// newest and is kept.
TEST_F(VDraftRecoveryTest, AnEditorThatChangedNothingNeverWritesBackAnOlderDraft) {
    leaveDraft(QStringLiteral("Text 1"), 6);
    open();
    ASSERT_EQ(controller().text(), QStringLiteral("Text 1"));
    const auto savedByB = [] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        ASSERT_TRUE(RecoveryStore::writeTextIfNewer(keys::kLatest, QStringLiteral("Text 2"), 6, now));
    };
    savedByB();
    QTest::keyClick(dialog->textField(), Qt::Key_Left);  // a caret move changes no text
    saveDelayPasses();
    VDraftRecovery::of(state()).saveVDraftRecovery();  // what a loss of focus does
    EXPECT_EQ(RecoveryStore::readText(keys::kLatest), QStringLiteral("Text 2"));
    dialog.reset();
    EXPECT_EQ(RecoveryStore::readText(keys::kLatest), QStringLiteral("Text 2"));

    open();
    ASSERT_EQ(controller().text(), QStringLiteral("Text 2"));
    type(QStringLiteral(" and more"));
    saveDelayPasses();
    EXPECT_EQ(RecoveryStore::readText(keys::kLatest), QStringLiteral("Text 2 and more"));
}

// A recovery folder that cannot be written (a full disk; a file in its place here) costs no
// draft: the preference file keeps it, stamped, and the newer of the two copies comes back.
TEST_F(VDraftRecoveryTest, AFailedRecoveryWriteKeepsTheDraftInThePreferences) {
    open();
    const QString recovery = home.dataHome() + QStringLiteral("/VexaAI/Recovery");
    ASSERT_TRUE(QDir(recovery).removeRecursively());
    {
        QFile blocker(recovery);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    type(QStringLiteral("typed on a full disk"));
    saveDelayPasses();
    EXPECT_EQ(preferences().getString(keys::kText), QStringLiteral("typed on a full disk"));
    EXPECT_TRUE(preferences().getInt(keys::kStamp));
    dialog.reset();

    // The folder is back, holding an older draft: the preference copy is the newer one.
    ASSERT_TRUE(QFile::remove(recovery));
    ASSERT_TRUE(RecoveryStore::writeTextIfNewer(keys::kLatest, QStringLiteral("older"), 0, 1));
    open();
    EXPECT_EQ(controller().text(), QStringLiteral("typed on a full disk"));
    type(QStringLiteral("!"));
    saveDelayPasses();
    EXPECT_EQ(RecoveryStore::readText(keys::kLatest), QStringLiteral("typed on a full disk!"));
    EXPECT_FALSE(preferences().containsKey(keys::kText)) << "the copy goes once the file has the draft";
}

// The user hears of failed saves in the editor's own window, with the reason and where the draft
// is kept: once for each run of failures, again only after a save got through in between.
TEST_F(VDraftRecoveryTest, AFailedSaveIsToldInTheEditorOncePerRunOfFailures) {
    open();
    const QString recovery = home.dataHome() + QStringLiteral("/VexaAI/Recovery");
    const auto block = [&] {
        ASSERT_TRUE(QDir(recovery).removeRecursively());
        QFile blocker(recovery);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    };
    QSignalSpy notices(&state(), &ReadingViewDialogState::noticeRequested);
    const auto notice = [&] { return dialog->findChild<QLabel*>(QStringLiteral("vdraft-notice")); };

    block();
    for (const QString& text : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        type(text);
        saveDelayPasses();
    }
    ASSERT_EQ(notices.size(), 1);
    const QString told = notices.at(0).at(0).toString();
    EXPECT_TRUE(told.startsWith(QStringLiteral("The draft could not be saved: "))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("kept in the preferences"))) << told.toStdString();
    EXPECT_GT(told.size(), DraftSaveFailures::notice(QString()).size()) << "the reason is said";
    ASSERT_TRUE(notice());
    EXPECT_TRUE(notice()->isVisible());
    EXPECT_EQ(notice()->text(), told);
    EXPECT_ANY_THROW(VDraftRecovery::of(state()).saveVDraftRecovery());  // what a loss of focus does
    EXPECT_EQ(notices.size(), 1);

    ASSERT_TRUE(QFile::remove(recovery));
    type(QStringLiteral("d"));
    saveDelayPasses();
    EXPECT_EQ(RecoveryStore::readText(keys::kLatest), QStringLiteral("abcd"));
    EXPECT_EQ(notices.size(), 1);

    block();
    type(QStringLiteral("e"));
    saveDelayPasses();
    type(QStringLiteral("f"));
    saveDelayPasses();
    EXPECT_EQ(notices.size(), 2) << "a new run of failures is told again";
    EXPECT_EQ(preferences().getString(keys::kText), QStringLiteral("abcdef"));
}

// Another window hangs on the draft's lock while the user types with pauses, leaves the window, then
// closes the editor, as the program runs it (file work on workers): no pause, no focus loss and not
// the close waits for that lock on the GUI thread, and the newest text is in the preference file at
// once. Once the other window lets go, the save that a newer one followed is skipped, and the next
// editor shows the newest text.
TEST_F(VDraftRecoveryTest, BehindAHungDraftLockTypingNeverWaitsAndTheNewestTextIsKept) {
    fileWork = FileWork::OnWorkerThread;
    AppPreferences::setFileWork(FileWork::OnWorkerThread);
    const auto openAndRead = [this] {
        open();
        for (int turn = 0; turn < 20 && !VDraftRecovery::of(state()).recoveryReady(); ++turn) {
            vexa::test::settleFileWork();
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(VDraftRecovery::of(state()).recoveryReady());
    };
    const auto kept = [] { return AppPreferences::instance().getString(keys::kText); };
    openAndRead();
    auto otherWindow =
        std::make_unique<vexa::test::OtherWindowHoldingLock>(RecoveryStore::textFile(keys::kLatest));
    ASSERT_TRUE(otherWindow->holding());
    {
        // The pause, the focus loss and the close each come as an event, in a turn of the GUI thread.
        const vexa::test::FileWorkOnThisThread gui;
        type(k("one"));
        vexa::test::asGuiTurn([this] { saveDelayPasses(); });
        type(k(" two"));
        vexa::test::asGuiTurn([] { emit qApp->applicationStateChanged(Qt::ApplicationInactive); });
        EXPECT_EQ(kept(), k("one two"));
        type(k(" three"));
        vexa::test::asGuiTurn([this] { dialog.reset(); });
        EXPECT_EQ(kept(), k("one two three"));
        EXPECT_EQ(gui.done(), 0) << "the GUI thread waited for the draft: " << qPrintable(gui.files());
    }
    otherWindow.reset();  // it lets go at last
    vexa::test::settleFileWork();
    EXPECT_EQ(RecoveryStore::readText(keys::kLatest), k("one two three"));
    openAndRead();
    EXPECT_EQ(controller().text(), k("one two three"));
}

// How an opening editor meets the draft that an earlier one left.
TEST_F(VDraftRecoveryTest, RestoresAsksAppendsOrReplaces) {
    const QString picture = image(120, 90);
    const struct {
        const char* name;
        QString recovered;
        QString opening;
        std::optional<QString> answer;
        bool asks;
        QString text;
        int caret;
        int layers;
    } cases[] = {
        {"empty opening", QStringLiteral("saved draft"), QString(), std::nullopt, false,
         QStringLiteral("saved draft"), 5, 1},
        {"placeholder opening", QStringLiteral("saved draft"), ReadingViewDialogState::kNothingToDisplay,
         QStringLiteral("replace"), false, QStringLiteral("saved draft"), 5, 1},
        {"same text", QStringLiteral("same"), QStringLiteral("same"), std::nullopt, false,
         QStringLiteral("same"), 5, 1},
        {"append", QStringLiteral("Y"), QStringLiteral("X"), QStringLiteral("append"), true,
         QStringLiteral("Y\n\nX"), 4, 1},
        {"append after a line feed", QStringLiteral("Y\n"), QStringLiteral("X"), QStringLiteral("append"),
         true, QStringLiteral("Y\n\nX"), 4, 1},
        {"replace", QStringLiteral("Y"), QStringLiteral("X"), QStringLiteral("replace"), true,
         QStringLiteral("X"), 1, 0},
        {"closed unanswered", QStringLiteral("Y"), QStringLiteral("X"), std::nullopt, true,
         QStringLiteral("Y"), 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.reset();
        RecoveryStore::clear(keys::kLatest);
        AppPreferences::instance().remove(keys::kText);
        leaveDraft(c.recovered, 5, imageState(picture));
        answer = c.answer;
        questionsAsked = 0;
        open(c.opening);
        QCoreApplication::processEvents();
        EXPECT_EQ(questionsAsked, c.asks ? 1 : 0);
        EXPECT_EQ(controller().text(), c.text);
        EXPECT_EQ(controller().selection(),
                  VviewTextSelection::collapsed(std::min(c.caret, int(c.text.size()))));
        EXPECT_EQ(layers().layerCount(), c.layers);
        EXPECT_TRUE(state().undoStack().isEmpty());
        EXPECT_TRUE(VDraftRecovery::of(state()).recoveryReady());
        // A choice is saved at once.
        if (c.answer && c.asks) {
            EXPECT_EQ(RecoveryStore::readText(keys::kLatest), c.text);
            EXPECT_EQ(preferences().containsKey(keys::kImageState), c.layers > 0);
        }
    }
}

TEST_F(VDraftRecoveryTest, ThePreferenceCopyServesWhenTheFileIsGone) {
    AppPreferences::instance().setString(keys::kText, QStringLiteral("from preferences"));
    AppPreferences::instance().setInt(keys::kCursor, 4);
    open();
    EXPECT_EQ(controller().text(), QStringLiteral("from preferences"));
    EXPECT_EQ(controller().selection(), VviewTextSelection::collapsed(4));
}

TEST_F(VDraftRecoveryTest, ATableDocumentReopensInTableMode) {
    const QString table = QStringLiteral("<TABLE border=1><tr><td>a</td></tr></TABLE>");
    RecoveryStore::writeText(keys::kRichHtml, QStringLiteral("<p>tablet</p>"));
    leaveDraft(QStringLiteral("a"), 1);
    open();
    EXPECT_FALSE(state().tableMode()) << "no table tag, no table mode";

    dialog.reset();  // its last save clears the table document
    RecoveryStore::writeText(keys::kRichHtml, table);
    answer = QStringLiteral("replace");
    open(QStringLiteral("new <b> & line\nnext"));
    ASSERT_TRUE(state().tableMode());
    EXPECT_EQ(state().tableHtml(), QStringLiteral("<div>new &lt;b&gt; &amp; line<br>next</div>"));
    EXPECT_EQ(state().tableBaselineHtml(), table);

    dialog.reset();
    RecoveryStore::writeText(keys::kRichHtml, table);
    leaveDraft(QStringLiteral("a"), 1);
    answer = QStringLiteral("append");
    open(QStringLiteral("X"));
    EXPECT_EQ(state().tableHtml(), table + QStringLiteral("<div><br></div><div>X</div>"));
}

// The question is a real dialog over the editor; Replace answers it.
TEST_F(VDraftRecoveryTest, TheEditorsOwnQuestionOffersAppendAndReplace) {
    leaveDraft(QStringLiteral("older"), 2);
    ReadingViewDialogEnvironment env = environment();
    addRecoveryHooks(env.hooks);
    dialog = std::make_unique<ReadingViewDialog>(
        ReadingViewDialogArgs{QStringLiteral("newer"), QStringLiteral("English"), false, std::nullopt},
        nullptr, env);
    dialog->show();
    QDialog* question = nullptr;
    for (int i = 0; i < 20 && !question; ++i) {
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("vdraft-recovery-question") && w->isVisible())
                question = qobject_cast<QDialog*>(w);
    }
    ASSERT_TRUE(question);
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Vdraft already contains text"));
    EXPECT_FALSE(VDraftRecovery::of(state()).recoveryReady());
    ASSERT_TRUE(question->findChild<QPushButton*>(QStringLiteral("vdraft-recovery-append")));
    question->findChild<QPushButton*>(QStringLiteral("vdraft-recovery-replace"))->click();
    for (int i = 0; i < 20 && !VDraftRecovery::of(state()).recoveryReady(); ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(controller().text(), QStringLiteral("newer"));
    EXPECT_EQ(RecoveryStore::readText(keys::kLatest), QStringLiteral("newer"));
}

// An editor process killed a moment after typing leaves its draft: text, caret and image.
TEST_F(VDraftRecoveryTest, TheDraftSurvivesTheEditorProcessBeingKilled) {
    const QString picture = image(200, 100);
    vexa::test::PageWindowProcess child(QCoreApplication::applicationDirPath() +
                                            QStringLiteral("/vdraft_crash_window"),
                                        {picture, QStringLiteral("typed before the crash\nsecond line")});
    ASSERT_TRUE(child.waitFor("ready", kNeverMs)) << "the editor process did not save its draft";
    child.killHard();

    open();
    EXPECT_EQ(controller().text(), QStringLiteral("typed before the crash\nsecond line"));
    EXPECT_EQ(controller().selection(), VviewTextSelection::collapsed(int(controller().text().size()) - 2));
    EXPECT_EQ(dialog->textField()->textCursor().position(), int(controller().text().size()) - 2);
    ASSERT_EQ(layers().imagePaths(), QStringList{picture});
    EXPECT_EQ(layers().imageOffsets().at(0), QPointF(40, 56));
    EXPECT_EQ(layers().imageSizes().at(0), QSizeF(200, 100));
}

}  // namespace
