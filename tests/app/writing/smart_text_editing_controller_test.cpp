#include "app/writing/smart_text_editing_controller.h"

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

using namespace vexa::app;

namespace vexa::app {
static void PrintTo(const MarkedTextRun& r, std::ostream* os) {
    *os << '{' << r.start << ".." << r.end << (r.misspelled ? " wavy}" : "}");
}
}  // namespace vexa::app

namespace {

struct Underline {
    int start;
    int end;
    bool operator==(const Underline&) const = default;
};
void PrintTo(const Underline& u, std::ostream* os) { *os << '[' << u.start << ".." << u.end << ')'; }

// What the control draws wavy, read from its extra selections.
QList<Underline> underlines(const SmartTextEditingController& control) {
    QList<Underline> result;
    for (const QTextEdit::ExtraSelection& selection : control.extraSelections()) {
        EXPECT_EQ(selection.format.underlineStyle(), QTextCharFormat::WaveUnderline);
        EXPECT_EQ(selection.format.underlineColor().rgba(), SmartTextEditingController::kUnderlineColour);
        result.append({selection.cursor.selectionStart(), selection.cursor.selectionEnd()});
    }
    return result;
}

TEST(SmartTextEditingControllerTest, RunsOfMarkedText) {
    const QString text = QStringLiteral("hello world");
    const std::optional<TextRange> none;
    const struct {
        const char* what;
        QString text;
        QList<TextRange> ranges;
        std::optional<TextRange> current;
        QList<MarkedTextRun> runs;
    } cases[] = {
        {"empty text", QString(), {{0, 3}}, none, {{0, 0, false}}},
        {"no marks", text, {}, none, {{0, 11, false}}},
        {"one range", text, {{6, 11}}, none, {{0, 6, false}, {6, 11, true}}},
        {"current only", text, {}, TextRange{0, 5}, {{0, 5, true}, {5, 11, false}}},
        {"overlapping", text, {{0, 4}, {2, 7}}, none, {{0, 7, true}, {7, 11, false}}},
        {"list and current meet", text, {{0, 2}}, TextRange{2, 5}, {{0, 5, true}, {5, 11, false}}},
        {"duplicates",
         text,
         {{1, 3}, {1, 3}},
         TextRange{1, 3},
         {{0, 1, false}, {1, 3, true}, {3, 11, false}}},
        {"beyond the text", text, {{6, 12}}, TextRange{8, 20}, {{0, 11, false}}},
        {"empty, reversed, negative", text, {{3, 3}, {5, 2}, {-1, 2}}, TextRange{-2, -1}, {{0, 11, false}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmartTextEditingController::textRuns(c.text, c.ranges, c.current), c.runs) << c.what;
}

TEST(SmartTextEditingControllerTest, UnderlinesStayAtTheirOffsetsWhileTheTextChanges) {
    SmartTextEditingController control;
    EXPECT_TRUE(control.toPlainText().isEmpty());
    EXPECT_TRUE(control.misspelledRanges().isEmpty());
    EXPECT_EQ(control.currentMisspelledRange(), std::nullopt);

    control.setPlainText(QStringLiteral("helo wrld\nnext lne"));
    control.markMisspelledRanges({{0, 4}, {5, 9}});
    EXPECT_EQ(underlines(control), (QList<Underline>{{0, 4}, {5, 9}}));
    control.markMisspelled(TextRange{15, 18});  // across the line break is fine too
    EXPECT_EQ(underlines(control), (QList<Underline>{{0, 4}, {5, 9}, {15, 18}}));
    EXPECT_EQ(control.extraSelections().last().cursor.selectedText(), QStringLiteral("lne"));
    control.markMisspelled(TextRange{3, 6});
    EXPECT_EQ(underlines(control), (QList<Underline>{{0, 9}}));
    control.markMisspelled(std::nullopt);
    EXPECT_EQ(underlines(control), (QList<Underline>{{0, 4}, {5, 9}}));

    // Typing does not move the marks; the screen marks again after each change.
    QTextCursor cursor(control.document());
    cursor.insertText(QStringLiteral("X"));
    EXPECT_EQ(underlines(control), (QList<Underline>{{0, 4}, {5, 9}}));
    EXPECT_EQ(control.misspelledRanges(), (QList<TextRange>{{0, 4}, {5, 9}}));

    // Marks that no longer fit are kept but not drawn.
    control.setPlainText(QStringLiteral("helo"));
    EXPECT_EQ(underlines(control), (QList<Underline>{{0, 4}}));
    control.clear();
    EXPECT_TRUE(underlines(control).isEmpty());
    EXPECT_EQ(control.misspelledRanges().size(), 2);

    control.markMisspelledRanges({});
    control.setPlainText(QStringLiteral("fine text"));
    EXPECT_TRUE(underlines(control).isEmpty());
}

TEST(SmartTextEditingControllerTest, TypedTextIsMarkedWhereTheScreenSays) {
    SmartTextEditingController control;
    control.resize(300, 100);
    control.show();
    control.setFocus();
    QTest::keyClicks(&control, QStringLiteral("teh cat"));
    control.markMisspelled(TextRange{0, 3});
    EXPECT_EQ(underlines(control), (QList<Underline>{{0, 3}}));
    QTest::keyClick(&control, Qt::Key_Backspace);
    EXPECT_EQ(control.toPlainText(), QStringLiteral("teh ca"));
    EXPECT_EQ(underlines(control), (QList<Underline>{{0, 3}}));
}

TEST(SmartTextEditingControllerTest, CompositionGetsNoUnderlineOfItsOwn) {
    SmartTextEditingController control;
    control.setPlainText(QStringLiteral("ni "));
    control.moveCursor(QTextCursor::End);
    QTextCharFormat underlined;
    underlined.setFontUnderline(true);
    QInputMethodEvent composing(QStringLiteral("hao"), {{QInputMethodEvent::TextFormat, 0, 3, underlined},
                                                        {QInputMethodEvent::Cursor, 3, 1, QVariant()}});
    QCoreApplication::sendEvent(&control, &composing);
    const QTextLayout* layout = control.document()->firstBlock().layout();
    EXPECT_EQ(layout->preeditAreaText(), QStringLiteral("hao"));
    for (const QTextLayout::FormatRange& range : layout->formats())
        EXPECT_EQ(range.format.underlineStyle(), QTextCharFormat::NoUnderline);

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("好"));
    QCoreApplication::sendEvent(&control, &commit);
    EXPECT_EQ(control.toPlainText(), QStringLiteral("ni 好"));
}

}  // namespace

TEST(SmartTextEditingControllerTest, TextKeepsNoBreakSpacesAndLineBreaksAsTyped) {
    SmartTextEditingController input;
    const QString typed = QStringLiteral("a\u00A0b\nsecond line\n\nlast\u00A0");
    input.setPlainText(typed);
    EXPECT_EQ(input.text(), typed);
    EXPECT_NE(input.toPlainText(), typed) << "the plain-text view loses the no-break spaces";

    // Typed keys: Enter and Shift+Enter both end up as LF.
    input.clear();
    QTest::keyClicks(&input, QStringLiteral("x"));
    QTest::keyClick(&input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&input, QStringLiteral("y"));
    QTest::keyClick(&input, Qt::Key_Return);
    QTest::keyClicks(&input, QStringLiteral("z"));
    EXPECT_EQ(input.text(), QStringLiteral("x\ny\nz"));
    input.clear();
    EXPECT_EQ(input.text(), QString());
}
