#include "tests/app/draft/vdraft_editor_fixture.h"

#include <QAction>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <functional>

using namespace vexa::app;

namespace {

class VDraftHistoryTest : public vexa::test::VDraftEditorTest {
protected:
    QToolButton* button(const char* name) {
        return qobject_cast<QToolButton*>(dialog->toolbarControl(QString::fromLatin1(name)));
    }
    static VviewRichTextController::Transform colour(QRgb rgb) {
        return [rgb](const VviewTextFormat& f) { return f.copyWith({.textColor = rgb}); };
    }
};

// Typing and formatting make 110 steps; the history keeps the latest 100 with their text,
// selection and runs, and Undo and Redo walk them through the toolbar in both directions.
// Typing and formatting make 110 steps; the history keeps the latest 100, each with the text,
// selection and runs from just before it, and Undo and Redo walk them through the toolbar.
TEST_F(VDraftHistoryTest, UndoAndRedoWalkOneHundredStepsOfTextSelectionAndFormatting) {
    open();
    EXPECT_FALSE(button("vdraft-undo")->isEnabled());
    QList<VviewHistoryEntry> before;
    QList<VviewHistoryEntry> after;
    for (int i = 0; i < 60; ++i) {
        before.append(state().currentHistoryEntry());
        // A word and its space: one step.
        type(QString(QChar(u'a' + i % 26)) + QLatin1Char(' '));
        after.append(state().currentHistoryEntry());
    }
    for (int i = 0; i < 50; ++i) {
        // Alternating ranges and a colour of its own each time, so every command changes the runs.
        controller().setSelection({i % 7, 20 + i % 11});
        before.append(state().currentHistoryEntry());
        const QRgb rgb = 0xFF000000u + QRgb(i + 1);
        ASSERT_TRUE(controller().applyToSelection(i % 2 ? colour(rgb) : [rgb](const VviewTextFormat& f) {
            return f.copyWith({.textColor = rgb, .fontWeight = QFont::Bold});
        }));
        after.append(state().currentHistoryEntry());
    }
    EXPECT_EQ(state().undoStack().size(), 100);
    EXPECT_TRUE(button("vdraft-undo")->isEnabled());
    EXPECT_FALSE(button("vdraft-redo")->isEnabled());

    for (int k = 1; k <= 100; ++k) {
        button("vdraft-undo")->click();
        ASSERT_EQ(state().currentHistoryEntry(), before.at(110 - k)) << "undo " << k;
        ASSERT_EQ(dialog->textField()->toPlainText(), before.at(110 - k).value.text);
    }
    // The ten oldest steps went with the 101st to the 110th.
    EXPECT_EQ(controller().text(), QStringLiteral("a b c d e f g h i j "));
    EXPECT_FALSE(button("vdraft-undo")->isEnabled());
    button("vdraft-undo")->click();
    EXPECT_EQ(controller().text(), QStringLiteral("a b c d e f g h i j "));

    // Redo brings back what Undo left: each step's result with the selection that followed it.
    for (int k = 1; k <= 100; ++k) {
        button("vdraft-redo")->click();
        const int step = 9 + k;
        ASSERT_EQ(state().currentHistoryEntry(), step == 109 ? after.at(step) : before.at(step + 1))
            << "redo " << k;
        ASSERT_EQ(controller().runs(), after.at(step).runs);
    }
    EXPECT_FALSE(button("vdraft-redo")->isEnabled());
    EXPECT_FALSE(controller().runs().isEmpty());
}

// The keys users undo and redo with walk the same history as the toolbar, with no
// shortcut of the window around the editor taking them first.
TEST_F(VDraftHistoryTest, CtrlZUndoesAndCtrlYOrCtrlShiftZRedoes) {
    open();
    QAction elsewhere(dialog.get());
    elsewhere.setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    dialog->addAction(&elsewhere);
    QSignalSpy taken(&elsewhere, &QAction::triggered);
    // Typing is undone a word at a time, as text editors do.
    type(QStringLiteral("one two three"));
    QWidget* field = dialog->textField();

    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(controller().text(), QStringLiteral("one two "));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(controller().text(), QStringLiteral("one "));
    EXPECT_EQ(field->property("plainText").toString(), QStringLiteral("one "));
    QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(controller().text(), QStringLiteral("one two "));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(controller().text(), QStringLiteral("one two three"));
    EXPECT_FALSE(button("vdraft-redo")->isEnabled());
    EXPECT_EQ(taken.count(), 0);
    for (int k = 0; k < 3; ++k)
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(controller().text(), QString()) << "three steps for three words";
    EXPECT_FALSE(button("vdraft-undo")->isEnabled());
    // A word typed after a paste is a step of its own.
    type(QStringLiteral("ab"));
    dialog->textField()->insertPlainText(QStringLiteral("PASTED"));
    type(QStringLiteral("cd"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(controller().text(), QStringLiteral("abPASTED"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(controller().text(), QStringLiteral("ab"));
    // Plain letters with Shift stay letters.
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_Z, QStringLiteral("Z"), Qt::ShiftModifier);
    EXPECT_EQ(controller().text(), QStringLiteral("abZ"));
}

// Letters typed just before the same letter they end with ("a|b", then "xb") are one step like
// any other typing: where the caret put them counts, not where a text comparison would.
TEST_F(VDraftHistoryTest, TypingBeforeTheSameLetterIsOneStepWithTheLettersBeforeIt) {
    struct Case {
        const char* text;
        int caret;
        const char* typed;
        const char* result;
    };
    open();
    QTextEdit* field = dialog->textField();
    for (const Case& c :
         {Case{"ab", 1, "xb", "axbb"}, Case{"abab", 2, "ab", "ababab"}, Case{"b b", 2, "bb", "b bbb"}}) {
        controller().setText(QString::fromLatin1(c.text));
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(c.caret);
        field->setTextCursor(cursor);
        type(QString::fromLatin1(c.typed));
        ASSERT_EQ(controller().text(), QString::fromLatin1(c.result));
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(controller().text(), QString::fromLatin1(c.text)) << c.text << " + " << c.typed;
        EXPECT_EQ(field->toPlainText(), QString::fromLatin1(c.text));
    }
}

TEST_F(VDraftHistoryTest, CaretMovesMakeNoStepAndANewEditClearsRedo) {
    open();
    type(QStringLiteral("a b c"));
    ASSERT_EQ(state().undoStack().size(), 3);
    QTest::keyClick(dialog->textField(), Qt::Key_Left);
    QTest::keyClick(dialog->textField(), Qt::Key_Home);
    EXPECT_EQ(state().undoStack().size(), 3);
    // Formatting with a collapsed selection only sets what typing gets: no step either.
    EXPECT_FALSE(controller().applyToSelection(
        [](const VviewTextFormat& f) { return f.copyWith({.fontWeight = QFont::Bold}); }));
    EXPECT_EQ(state().undoStack().size(), 3);

    undoVview(state());
    undoVview(state());
    EXPECT_EQ(controller().text(), QStringLiteral("a "));
    EXPECT_EQ(state().redoStack().size(), 2);
    type(QStringLiteral("x"));
    EXPECT_TRUE(state().redoStack().isEmpty());
    EXPECT_EQ(state().undoStack().size(), 2);
}

TEST_F(VDraftHistoryTest, ClearAllIsOneStepThatBringsTheBoldTextBack) {
    open();
    type(QStringLiteral("bold text"));
    controller().setSelection({0, 4});
    controller().applyToSelection(
        [](const VviewTextFormat& f) { return f.copyWith({.fontWeight = QFont::Bold}); });
    const VviewHistoryEntry formatted = state().currentHistoryEntry();
    qobject_cast<QToolButton*>(dialog->toolbarControl(QStringLiteral("vdraft-clear-all")))->click();
    EXPECT_TRUE(controller().text().isEmpty());
    EXPECT_TRUE(controller().runs().isEmpty());
    undoVview(state());
    EXPECT_EQ(state().currentHistoryEntry(), formatted);
    EXPECT_EQ(controller().formatAt(1).fontWeight, QFont::Bold);
}

TEST_F(VDraftHistoryTest, TableModeSendsUndoAndRedoToTheTableEditor) {
    open();
    type(QStringLiteral("ab"));
    QStringList sent;
    state().setTableEditorCommand([&sent](const QString& name, const QVariantList&) -> QCoro::Task<> {
        sent << name;
        co_return;
    });
    state().setTableHtml(QStringLiteral("<table><tr><td>ab</td></tr></table>"));
    undoVview(state());
    redoVview(state());
    EXPECT_EQ(sent, (QStringList{QStringLiteral("undo"), QStringLiteral("redo")}));
    EXPECT_EQ(state().undoStack().size(), 1) << "\"ab\" is one typed step, left alone";
    EXPECT_EQ(controller().text(), QStringLiteral("ab"));
}

}  // namespace

namespace {

// Edits of every kind reach the controller as the field shows them, and Undo and Redo, which
// put back only the stretch that differs, leave the field showing exactly the controller's text.
TEST_F(VDraftHistoryTest, FieldAndControllerAgreeThroughEditsUndoAndRedo) {
    const QString opening = QStringLiteral("first line\nsecond\u00A0line\nthird");
    open(opening);
    VDraftTextField* field = dialog->textField();
    const auto shown = [field] {
        return field->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    };
    const auto select = [field](int anchor, int position) {
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        field->setTextCursor(cursor);
    };
    const struct {
        const char* name;
        int anchor;
        int position;
        std::function<void()> keys;
    } edits[] = {
        {"Enter splits a line", 5, 5, [field] { QTest::keyClick(field, Qt::Key_Return); }},
        {"Backspace at a line's start joins two lines", 6, 6,
         [field] { QTest::keyClick(field, Qt::Key_Backspace); }},
        {"typing over a selection across lines", 3, 20,
         [field] { QTest::keyClicks(field, QStringLiteral("xyz")); }},
        {"Delete at a line's end", 6, 6, [field] { QTest::keyClick(field, Qt::Key_Delete); }},
        {"several lines with a no-break space at the end", -1, -1,
         [field] {
             field->moveCursor(QTextCursor::End);
             field->insertPlainText(QStringLiteral("\nnew\u00A0one\nlast"));
         }},
    };
    QStringList texts{opening};
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        if (e.anchor >= 0)
            select(e.anchor, e.position);
        e.keys();
        EXPECT_EQ(controller().text(), shown());
        const QTextCursor cursor = field->textCursor();
        EXPECT_EQ(controller().selection(), (VviewTextSelection{cursor.anchor(), cursor.position()}));
        if (controller().text() != texts.back())
            texts << controller().text();
    }
    ASSERT_EQ(texts.size(), 6);
    EXPECT_TRUE(controller().text().endsWith(QStringLiteral("new\u00A0one\nlast")));

    // Typing "xyz" made three steps; each step of the history shows in the field.
    while (state().canUndo()) {
        undoVview(state());
        ASSERT_EQ(shown(), controller().text());
    }
    EXPECT_EQ(controller().text(), opening);
    while (state().canRedo()) {
        redoVview(state());
        ASSERT_EQ(shown(), controller().text());
    }
    EXPECT_EQ(controller().text(), texts.back());
}

}  // namespace
