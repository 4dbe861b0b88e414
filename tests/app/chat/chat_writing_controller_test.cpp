#include "app/chat/chat_spelling_controller.h"
#include "app/chat/chat_writing_controller.h"
#include "app/writing/prediction_overlay_controller.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTextCursor>

using namespace vexa::app;

namespace {

TEST(ChatWritingControllerTest, DisposingClosesTheFocusedWordMenu) {
    vexa::test::FakeChatCenterContext screen;
    ChatWritingController writing(screen);
    QPointer<QWidget> menu = new QWidget;
    menu->show();
    writing.setFocusedWordOverlay(menu);
    writing.dispose();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isHidden());
    EXPECT_EQ(writing.focusedWordOverlay(), nullptr);
    vexa::test::spin();
    EXPECT_FALSE(menu) << "released with the screen";
}

TEST(ChatWritingControllerTest, EnterAcceptsWhatIsWaitingElseSendsAndShiftEnterBreaksTheLine) {
    vexa::test::FakeChatCenterContext screen;
    ChatWritingController& writing = screen.writingController();
    writing.listenToInput();
    screen.input->setPlainText(QStringLiteral("ab"));
    const auto key = [&](QEvent::Type type, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                         bool repeat = false) {
        QKeyEvent event(type, Qt::Key_Return, modifiers, QStringLiteral("\r"), repeat);
        QApplication::sendEvent(screen.input, &event);
    };
    const auto sends = [&] { return screen.values.trace.statusLines.size(); };

    QStringList accepted;
    writing.predictionOverlay()->show(
        QPoint(), {QStringLiteral("abc"), QStringLiteral("abd")},
        [&](const QString& word) { accepted << word; }, &screen.host);
    key(QEvent::KeyPress);
    EXPECT_EQ(accepted, QStringList{QStringLiteral("abc")});
    // Holding that Enter neither breaks the line nor sends; its release ends it.
    key(QEvent::KeyPress, Qt::NoModifier, true);
    key(QEvent::KeyRelease, Qt::NoModifier, true);
    EXPECT_TRUE(screen.values.writing.enterHandled);
    key(QEvent::KeyRelease);
    EXPECT_FALSE(screen.values.writing.enterHandled);
    writing.predictionOverlay()->dismiss();

    // Spelling alternatives behind the chips wait to be accepted as well: the one chosen with Tab.
    for (int i = 0; i < 8; ++i)
        screen.values.writing.smartSuggestions << QStringLiteral("w%1").arg(i);
    screen.values.writing.suggestionRange = TextRange{0, 2};
    screen.values.writing.selectedSuggestionIndex = 6;
    key(QEvent::KeyPress);
    key(QEvent::KeyRelease);
    EXPECT_EQ(screen.input->text(), QStringLiteral("w6"));
    EXPECT_TRUE(screen.values.writing.smartSuggestions.isEmpty());
    EXPECT_EQ(sends(), 1) << "only the acceptance's own trace line";

    screen.input->setPlainText(QStringLiteral("ab"));
    screen.input->moveCursor(QTextCursor::End);
    key(QEvent::KeyPress, Qt::ShiftModifier);
    key(QEvent::KeyPress, Qt::ControlModifier);
    EXPECT_EQ(screen.input->text(), QStringLiteral("ab\n\n"));
    EXPECT_EQ(sends(), 1);
    key(QEvent::KeyPress);
    EXPECT_GT(sends(), 1) << "nothing waits: Enter sends";
    EXPECT_EQ(screen.input->text(), QStringLiteral("ab")) << "the send shows the prompt it took, trimmed";

    const qsizetype before = sends();
    writing.dispose();
    key(QEvent::KeyPress);
    EXPECT_EQ(sends(), before) << "a disposed screen's keys send nothing";
}

TEST(ChatWritingControllerTest, SelectedPhrasesAndPhraseCompletions) {
    vexa::test::FakeChatCenterContext screen;
    screen.pageArgs.language = QStringLiteral("English");
    ChatWritingController& writing = screen.writingController();
    const auto k = [](const char* s) { return QString::fromUtf8(s); };

    EXPECT_EQ(writing.selectedPhraseAlternatives(k(" in ORDER to ")), (QStringList{k("to"), k("so that")}));
    EXPECT_EQ(writing.selectedPhraseAlternatives(k("It is important to note that")),
              (QStringList{k("Notably,"), k("Importantly,")}));
    EXPECT_TRUE(writing.selectedPhraseAlternatives(k("order")).isEmpty()) << "one word";
    EXPECT_TRUE(writing.selectedPhraseAlternatives(k("in order")).isEmpty()) << "not in the table";

    // The fallbacks follow the fragment after the last sentence end.
    const auto phrases = [&](const QString& text) {
        const auto found = writing.phraseCompletions(text, int(text.size()));
        return found ? found->second : QStringList();
    };
    EXPECT_EQ(phrases(k("Done. Yes we can ")), (QStringList{k("improve this further"), k("try this approach")}));
    EXPECT_EQ(phrases(k("Hi.\nplease expl")), (QStringList{k("ain this in plain language."),
                                                          k("ain why this happened and what I should do next.")}))
        << "built-in prompt phrases come first";
    EXPECT_TRUE(phrases(k("Fine. ok")).isEmpty()) << "a fragment of two characters";
    const auto range = writing.phraseCompletions(k("Please let"), 6);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, (TextRange{6, 6})) << "inserted at the caret";

    screen.pageArgs.language = QStringLiteral("Español");
    EXPECT_TRUE(writing.selectedPhraseAlternatives(k("in order to")).isEmpty());
}

TEST(ChatWritingControllerTest, WordRulesOfTheChecks) {
    const auto k = [](const char* s) { return QString::fromUtf8(s); };
    const auto at = [&](const char* text, const char* word) {
        const QString t = k(text);
        const int start = int(t.indexOf(k(word)));
        return ChatWritingController::contextSuggestion(t, {start, start + int(qstrlen(word))});
    };
    EXPECT_EQ(at("the principle said no", "principle"), k("principal"));
    EXPECT_EQ(at("Our  principle  is here", "principle"), k("principal"));
    EXPECT_EQ(at("a principle", "principle"), QString()) << "nothing follows";
    EXPECT_EQ(at("the principal of least action", "principal"), k("principle"));
    EXPECT_EQ(at("the principal office", "principal"), QString());
    EXPECT_EQ(at("a way of did things", "did"), k("doing"));
    EXPECT_EQ(at("subway of do", "do"), QString()) << "whole words only";

    EXPECT_EQ(ChatSpellingController::contextualizeSpellingSuggestions(k("It was snet"), TextRange{7, 11},
                                                                       {k("set"), k("Send"), k("SENT")}),
              (QStringList{k("sent"), k("set"), k("Send")}));
    EXPECT_EQ(ChatSpellingController::contextualizeSpellingSuggestions(k("I snet"), TextRange{2, 6},
                                                                       {k("set"), k("send")}),
              (QStringList{k("set"), k("send")}));
    EXPECT_EQ(ChatSpellingController::cleanSpellingSuggestions(
                  {k(" a "), k("A"), k(""), k("b"), k("c"), k("d"), k("e"), k("f"), k("g"), k("h"), k("i")}),
              (QStringList{k("a"), k("b"), k("c"), k("d"), k("e"), k("f"), k("g"), k("h")}));

    const struct {
        const char* text;
        int offset;
        std::optional<TextRange> expected;
    } words[] = {
        {"don't stop", 2, TextRange{0, 5}},  {"e-mail me", 9, TextRange{7, 9}},
        {"(abc)", 0, std::nullopt},          {"a, b", 2, std::nullopt},
        {"x2y@z", 3, TextRange{0, 3}},       {"", 0, std::nullopt},
        {"abc", 4, std::nullopt},
    };
    for (const auto& w : words)
        EXPECT_EQ(ChatSpellingController::wordRangeAtCursor(k(w.text), w.offset), w.expected) << w.text;
}

TEST(ChatWritingControllerTest, TabWalksTheChipsAndWrapsAround) {
    vexa::test::FakeChatCenterContext screen;
    ChatWritingController& writing = screen.writingController();
    screen.values.writing.smartSuggestions = QStringList(8, QStringLiteral("word"));
    QList<int> chosen;
    for (bool backwards : {false, true, false, false, false, false}) {
        writing.handleVwriteTabShortcut(backwards);
        chosen << screen.values.writing.selectedSuggestionIndex;
    }
    EXPECT_EQ(chosen, (QList<int>{5, 7, 5, 6, 7, 5}));
}

}  // namespace
