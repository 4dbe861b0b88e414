#include "app/draft/reading_view_dialog.h"
#include "app/draft/vdraft_history.h"
#include "app/draft/vdraft_paste.h"
#include "app/chat/vdraft_writing_assist.h"
#include "app/kit/app_preferences.h"
#include "app/workspace/vexa_home_service.h"
#include "app/writing/general_vocabulary_service.h"
#include "app/writing/prediction_overlay_controller.h"
#include "platform/clock.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

#include <memory>
#include <optional>

using namespace vexa::app;
using namespace std::chrono_literals;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::engine::MethodCall;
using vexa::engine::MethodResult;
using vexa::test::k;
using vexa::test::spin;

namespace {

// Words the scripted spell checker reports as misspelled, with its suggestions.
const QHash<QString, QStringList> kMisspelled{
    {k("teh"), {k("the"), k("tea"), k("ten"), k("tech")}},
    {k("Teh"), {k("The")}},
    {k("wnat"), {k("want"), k("what")}},
    {k("helo"), {k("hello"), k("help")}},
    {k("zorp"), {}},
};

// A shown draft editor with the writing assistance on, over a scripted spell checker that
// records every word it is asked about, and hand-ticked timers.
class VDraftWritingAssistTest : public ::testing::Test {
protected:
    VDraftWritingAssistTest() {
        AppPreferences::resetForTesting();
        window.answer = [this](const MethodCall& call, MethodResult& result) {
            if (call.method == k("checkSpellingBatch")) {
                QStringList words;
                EncodableList flags;
                for (const EncodableValue& word : *call.arguments.asMap()->find(k("words"))->second.asList()) {
                    words << *word.asString();
                    flags.push_back(EncodableValue(kMisspelled.contains(words.last())));
                }
                batches << words;
                result.success(EncodableMap{{k("supported"), true}, {k("misspelled"), flags}});
                return;
            }
            const QString word = *call.arguments.asMap()->find(k("word"))->second.asString();
            EncodableList suggestions;
            for (const QString& s : kMisspelled.value(word))
                suggestions.push_back(EncodableValue(s));
            result.success(EncodableMap{{k("supported"), true},
                                        {k("misspelled"), kMisspelled.contains(word)},
                                        {k("suggestions"), suggestions}});
        };
    }
    ~VDraftWritingAssistTest() override {
        dialog.reset();
        AppPreferences::resetForTesting();
    }

    ReadingViewDialog& open(const QString& text, std::optional<QString> homePath = std::nullopt) {
        ReadingViewDialogEnvironment env;
        env.timers = timers.factory();
        addHistoryHooks(env.hooks);
        addPasteHooks(env.hooks);
        addWritingAssistHooks(env.hooks, {&window.app, &clock, &vocabulary});
        dialog = std::make_unique<ReadingViewDialog>(
            ReadingViewDialogArgs{text, k("English"), true, std::move(homePath)}, nullptr, env);
        dialog->resize(900, 700);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        field()->setFocus();
        spin();
        refreshDelayPasses();
        return *dialog;
    }

    VDraftTextField* field() const { return dialog->textField(); }
    VviewRichTextController& controller() { return dialog->state().controller(); }
    VDraftWritingAssist& assist() { return *VDraftWritingAssist::find(dialog->state()); }

    // The refresh's delay passes and the refresh runs to its end.
    void refreshDelayPasses() {
        for (const auto& slot : std::vector(timers.made))
            if (slot->interval == VDraftWritingAssist::kRefreshDelay)
                slot->fire();
        spin(40);
    }

    void type(const QString& text) { QTest::keyClicks(field(), text); }
    void placeCaret(int offset) {
        controller().setSelection(VviewTextSelection::collapsed(offset));
        spin();
    }
    QList<TextRange> marks() { return controller().misspelledRanges(); }
    QPoint pointAt(int offset) {
        QTextCursor cursor(field()->document());
        cursor.setPosition(offset);
        return field()->cursorRect(cursor).center() + QPoint(2, 0);
    }
    // A press of the right button on the text at `offset`, then the context menu it opens.
    void rightClick(int offset) {
        const QPoint at = pointAt(offset);
        QTest::mousePress(field()->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(field()->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, field()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(field()->viewport(), &event);
        spin();
    }
    QMenu* shownMenu(const QString& name) {
        for (QMenu* menu : dialog->findChildren<QMenu*>(name))
            if (menu->isVisible())
                return menu;
        return nullptr;
    }
    static QStringList labels(const QMenu* menu) {
        QStringList result;
        for (const QAction* action : menu->actions())
            result << action->text();
        return result;
    }
    static void trigger(QMenu* menu, const QString& label) {
        for (QAction* action : menu->actions())
            if (action->text() == label)
                action->trigger();
        spin();
    }
    QPushButton* rowButton(const QString& name) { return dialog->findChild<QPushButton*>(name); }

    vexa::test::TestHome home;
    vexa::test::ManualTimers timers;
    vexa::test::ScriptedRunner window{vexa::engine::kWindowChannel};
    vexa::platform::ManualClock clock;
    GeneralVocabularyService vocabulary{vexa::test::sourceDir() + k("/assets/dict/en_general_30k.tsv")};
    QList<QStringList> batches;
    std::unique_ptr<ReadingViewDialog> dialog;
};

TEST_F(VDraftWritingAssistTest, TheWordBeingTypedAtTheEndIsMarkedOnlyOnceTheCaretLeavesIt) {
    open(QString());
    type(k("I saw teh"));
    EXPECT_EQ(timers.lastInterval(), VDraftWritingAssist::kRefreshDelay);
    refreshDelayPasses();
    EXPECT_TRUE(marks().isEmpty());

    type(k(" "));
    // Nothing before the delay has passed.
    spin();
    EXPECT_TRUE(marks().isEmpty());
    EXPECT_TRUE(assist().refreshPending());
    refreshDelayPasses();
    EXPECT_EQ(marks(), (QList<TextRange>{{6, 9}}));
    EXPECT_EQ(assist().markedSuggestions().value(k("6:9")), QStringList());
}

TEST_F(VDraftWritingAssistTest, ARefreshAsksTheCheckerOnlyAboutTheWordsThatChanged) {
    QStringList words;
    for (int i = 0; i < 300; ++i)
        words << k("alpha") + QString(QChar(u'a' + i % 26)) + QString(QChar(u'a' + i / 26));
    open(words.join(u' ') + k(" end."));
    ASSERT_FALSE(batches.isEmpty());
    qsizetype first = 0;
    for (const QStringList& batch : batches)
        first += batch.size();
    EXPECT_EQ(first, 301);

    // One word typed at the end, then one in the middle of the draft.
    batches.clear();
    placeCaret(int(controller().text().size()));
    type(k(" wnat more."));
    refreshDelayPasses();
    EXPECT_EQ(batches, (QList<QStringList>{{k("wnat"), k("more")}}));
    batches.clear();
    placeCaret(7);
    type(k(" helo"));
    refreshDelayPasses();
    EXPECT_EQ(batches, (QList<QStringList>{{k("helo")}}));
    const QString text = controller().text();
    EXPECT_EQ(marks(), (QList<TextRange>{{8, 12}, {int(text.indexOf(k("wnat"))), int(text.indexOf(k("wnat"))) + 4}}));
}

TEST_F(VDraftWritingAssistTest, MarksFollowMixedCaseExceptionsAndGrammar) {
    open(k("HeLLo from ChatGPT, I like this statements and MoRe teh words."));
    QStringList asked;
    for (const QStringList& batch : batches)
        asked += batch;
    EXPECT_TRUE(asked.contains(k("hello")));
    EXPECT_TRUE(asked.contains(k("ChatGPT")));
    EXPECT_FALSE(asked.contains(k("HeLLo")));
    EXPECT_EQ(marks(), (QList<TextRange>{{0, 5}, {47, 51}, {52, 55}, {27, 42}}));
    const auto& suggestions = assist().markedSuggestions();
    EXPECT_EQ(suggestions.value(k("0:5")), QStringList{k("Hello")});
    EXPECT_EQ(suggestions.value(k("47:51")), QStringList{k("more")});
    EXPECT_EQ(suggestions.value(k("27:42")), QStringList{k("these statements")});
}

TEST_F(VDraftWritingAssistTest, ChipsOfTheWordBeforeTheCaretCorrectIt) {
    open(k("a teh cat"));
    placeCaret(5);
    refreshDelayPasses();
    EXPECT_EQ(assist().currentWordRange(), (TextRange{2, 5}));
    EXPECT_EQ(assist().spellingChips(), (QStringList{k("the"), k("tea"), k("ten"), k("tech")}));
    for (const auto& [name, text] : {std::pair{"vdraft-spelling-chip-0", "the"}, {"vdraft-spelling-chip-1", "tea"},
                                     {"vdraft-spelling-chip-2", "ten"}})
        EXPECT_EQ(rowButton(k(name))->text(), k(text));
    ASSERT_TRUE(rowButton(k("vdraft-ignore-all")));
    ASSERT_TRUE(rowButton(k("vdraft-add-to-dictionary")));
    // A missing phrase shows a dash and cannot be pressed.
    EXPECT_EQ(rowButton(k("vdraft-phrase-chip-1"))->text(), VDraftWritingAssist::kMissingChip);
    EXPECT_FALSE(rowButton(k("vdraft-phrase-chip-1"))->isEnabled());

    rowButton(k("vdraft-spelling-chip-1"))->click();
    EXPECT_EQ(controller().text(), k("a tea cat"));
    EXPECT_EQ(controller().selection(), VviewTextSelection::collapsed(5));
    refreshDelayPasses();
    EXPECT_TRUE(marks().isEmpty());
    EXPECT_FALSE(rowButton(k("vdraft-ignore-all")));
}

TEST_F(VDraftWritingAssistTest, IgnoreAllAndTheDictionaryChangeWhatIsMarked) {
    const QString project = QDir(home.path()).filePath(k("Projects/Alpha"));
    VexaHomeService(clock).setHomePath(project, k("Alpha"));
    open(k("teh and Teh, then zorp and wnat."), project);
    EXPECT_EQ(marks().size(), 4);
    batches.clear();

    // Ignore All from the row unmarks every case of the word, with no new question.
    placeCaret(3);
    refreshDelayPasses();
    rowButton(k("vdraft-ignore-all"))->click();
    refreshDelayPasses();
    EXPECT_TRUE(batches.isEmpty());
    EXPECT_EQ(marks(), (QList<TextRange>{{18, 22}, {27, 31}}));

    // Added to the dictionary, the word is a Special word: unmarked, and its menu offers Remove.
    rightClick(19);
    QMenu* menu = shownMenu(VDraftWritingAssist::kMenuName);
    ASSERT_TRUE(menu);
    EXPECT_EQ(labels(menu), (QStringList{k("Ignore All"), k("Add to Dictionary"), k("Check \"zorp\"")}));
    trigger(menu, k("Add to Dictionary"));
    refreshDelayPasses();
    EXPECT_EQ(marks(), (QList<TextRange>{{27, 31}}));
    rightClick(19);
    menu = shownMenu(VDraftWritingAssist::kMenuName);
    ASSERT_TRUE(menu);
    EXPECT_EQ(labels(menu), QStringList{k("Remove")});
    trigger(menu, k("Remove"));
    refreshDelayPasses();
    EXPECT_EQ(marks(), (QList<TextRange>{{18, 22}, {27, 31}}));
}

TEST_F(VDraftWritingAssistTest, WithoutAProjectAddToDictionaryOnlyRefreshes) {
    open(k("one teh two"));
    placeCaret(7);
    refreshDelayPasses();
    rowButton(k("vdraft-add-to-dictionary"))->click();
    refreshDelayPasses();
    EXPECT_EQ(marks(), (QList<TextRange>{{4, 7}}));
}

TEST_F(VDraftWritingAssistTest, TheContextMenuOfAMarkedWordListsItsSuggestionsAndCorrects) {
    open(k("please fix teh text now"));
    placeCaret(0);
    rightClick(12);
    EXPECT_EQ(controller().selection(), VviewTextSelection::collapsed(12));
    QMenu* menu = shownMenu(VDraftWritingAssist::kMenuName);
    ASSERT_TRUE(menu);
    EXPECT_EQ(labels(menu), (QStringList{k("the"), k("tea"), k("ten"), k("tech"), k("Ignore All"),
                                         k("Add to Dictionary")}));
    trigger(menu, k("tea"));
    EXPECT_FALSE(shownMenu(VDraftWritingAssist::kMenuName));
    EXPECT_EQ(controller().text(), k("please fix tea text now"));
    EXPECT_EQ(controller().selection(), VviewTextSelection::collapsed(14));
    EXPECT_FALSE(assist().contextMenuWordRange());

    // Inside a selection: the selection stays and the plain clipboard menu opens.
    controller().setSelection({0, 6});
    spin();
    rightClick(3);
    EXPECT_EQ(controller().selection(), (VviewTextSelection{0, 6}));
    EXPECT_FALSE(shownMenu(VDraftWritingAssist::kMenuName));
    EXPECT_TRUE(shownMenu(k("vdraft-context-menu")));
}

TEST_F(VDraftWritingAssistTest, PredictionIsAcceptedWithTabAndEnterAndClosedWithEscape) {
    open(QString());
    QSignalSpy closing(dialog.get(), &ReadingViewDialog::closeRequested);
    PredictionOverlayController* popup = assist().predictionPopup();
    type(k("expla"));
    ASSERT_TRUE(popup->isShown());
    const QString first = popup->state()->items.first();
    EXPECT_TRUE(first.startsWith(k("expla")));
    QTest::keyClick(field(), Qt::Key_Tab);
    EXPECT_EQ(controller().text(), first);
    EXPECT_FALSE(popup->isShown());
    EXPECT_TRUE(field()->hasFocus());

    type(k(" quest"));
    ASSERT_TRUE(popup->isShown());
    const QString candidate = popup->state()->items.first();
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(controller().text(), first + k(" ") + candidate);

    type(k(" wor"));
    ASSERT_TRUE(popup->isShown());
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_FALSE(popup->isShown());
    EXPECT_EQ(closing.count(), 0);
    EXPECT_TRUE(controller().text().endsWith(k(" wor")));

    // A candidate for a word that has changed since does nothing.
    type(k("l"));
    ASSERT_TRUE(popup->isShown());
    controller().setValue({k("xyz"), VviewTextSelection::collapsed(3), {-1, -1}});
    assist().acceptVviewPrediction(k("world"));
    EXPECT_EQ(controller().text(), k("xyz"));

    // Without a popup, Tab leaves the text field and types nothing.
    controller().setValue({k("done "), VviewTextSelection::collapsed(5), {-1, -1}});
    ASSERT_FALSE(popup->isShown());
    QTest::keyClick(field(), Qt::Key_Tab);
    EXPECT_FALSE(field()->hasFocus());
    EXPECT_EQ(controller().text(), k("done "));
}

// Table mode takes the editor area from the text field: a prediction open at that moment
// closes, and keys typed afterwards never reach the hidden field.
TEST_F(VDraftWritingAssistTest, TableModeClosesThePredictionAndTheHiddenFieldTakesNoKeys) {
    open(k("Intro "));
    placeCaret(6);
    type(k("expla"));
    ASSERT_TRUE(assist().predictionPopup()->isShown());
    ASSERT_TRUE(field()->hasFocus());
    const QString before = controller().text();

    dialog->state().setTableHtml(k("<table><tr><td>Intro expla</td></tr></table>"), k("<p>Intro expla</p>"));
    spin();
    EXPECT_FALSE(assist().predictionPopup()->isShown());
    EXPECT_FALSE(field()->isVisible());
    EXPECT_FALSE(field()->hasFocus());
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClicks(focused ? focused : dialog.get(), k("xyz"));
    QTest::keyClicks(field(), k("xyz"));
    spin();
    EXPECT_EQ(controller().text(), before);
    EXPECT_EQ(field()->toPlainText(), before);
    EXPECT_FALSE(assist().predictionPopup()->isShown());
}

TEST_F(VDraftWritingAssistTest, TableModeChecksNothingAndPredictsNothing) {
    open(k("teh"));
    dialog->state().setTableHtml(k("<table><tr><td>teh</td></tr></table>"), k("<p>teh</p>"));
    batches.clear();
    controller().setValue({k("teh cat exa"), VviewTextSelection::collapsed(11), {-1, -1}});
    EXPECT_FALSE(assist().refreshPending());
    EXPECT_FALSE(assist().predictionPopup()->isShown());
    refreshDelayPasses();
    EXPECT_TRUE(batches.isEmpty());
}

}  // namespace
