#include "app/draft/vdraft_formatting.h"

#include "app/ui/font_names.h"
#include "tests/app/draft/vdraft_command_fixture.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

using namespace vexa::app;
using vexa::test::k;

namespace {

using Runs = QList<VviewFormatRun>;

class VDraftFormattingTest : public vexa::test::VDraftCommandTest {
public:
    QStringList notices(const std::function<void()>& action) {
        QSignalSpy spy(&state(), &ReadingViewDialogState::noticeRequested);
        action();
        QStringList texts;
        for (const QList<QVariant>& signal : spy)
            texts << signal.at(0).toString();
        return texts;
    }

    // The colour of every character, as the runs say (absent: the default).
    QList<QRgb> colours() {
        QList<QRgb> result;
        for (int i = 0; i < controller().text().size(); ++i)
            result << controller().formatAt(i).textColor.value_or(state().defaultTextColor());
        return result;
    }
};

TEST_F(VDraftFormattingTest, TypedTextNextToABoldRunIsNotBold) {
    open(k("Hello world"));
    select(0, 5);
    choose("vdraft-style", {k("bold")});
    ASSERT_EQ(controller().formatAt(0).fontWeight, QFont::Bold);

    // Back to Regular at the caret right after the bold word: what is typed there is regular.
    caret(5);
    choose("vdraft-style", {k("regular")});
    type(k("X"));
    EXPECT_EQ(controller().text(), k("HelloX world"));
    EXPECT_EQ(controller().formatAt(4).fontWeight, QFont::Bold);
    EXPECT_EQ(controller().formatAt(5).fontWeight, QFont::Normal);
    EXPECT_EQ(paintedWeight(4), QFont::Bold);
    EXPECT_EQ(paintedWeight(5), QFont::Normal);

    // Bold at a collapsed caret formats only what is typed afterwards.
    caret(12);
    choose("vdraft-style", {k("bold")});
    EXPECT_EQ(qobject_cast<QToolButton*>(dialog->toolbarControl(k("vdraft-style")))->text(), k("Bold ▾"));
    ASSERT_TRUE(controller().typingFormat());
    EXPECT_EQ(*controller().typingFormat(), VDraftFormatting::defaultsFormat(state()));
    EXPECT_EQ(controller().formatAt(11).fontWeight, QFont::Normal);
    type(k("YZ"));
    EXPECT_EQ(controller().formatAt(12).fontWeight, QFont::Bold);
    EXPECT_EQ(controller().formatAt(13).fontWeight, QFont::Bold);
    EXPECT_EQ(controller().formatAt(11).fontWeight, QFont::Normal);
    EXPECT_EQ(paintedWeight(13), QFont::Bold);
    EXPECT_EQ(paintedWeight(11), QFont::Normal);
}

// Edits made with keys (and the toolbar's paste) in the real editor, and the runs they leave.
// "Hello brave world": "Hello" 0..5, "brave" 6..11, "world" 12..17.
TEST_F(VDraftFormattingTest, RunsFollowEditsMadeInTheField) {
    struct Case {
        const char* name;
        Runs before;
        std::optional<VviewTextFormat> typing;
        std::function<void(VDraftFormattingTest&)> edit;
        Runs after;
    };
    auto typeAt = [](int offset, const char* text) {
        return [offset, text](VDraftFormattingTest& t) {
            t.caret(offset);
            t.type(k(text));
        };
    };
    auto replace = [](int start, int end, const char* text) {
        return [start, end, text](VDraftFormattingTest& t) {
            t.select(start, end);
            t.type(k(text));
        };
    };
    auto erase = [](int start, int end, Qt::Key key) {
        return [start, end, key](VDraftFormattingTest& t) {
            t.select(start, end);
            QTest::keyClick(t.field(), key);
        };
    };
    const QList<Case> cases = {
        {"typing inside a bold run splits it; the typed text is unformatted",
         {{6, 11, kBold}},
         {},
         typeAt(8, "XY"),
         {{6, 8, kBold}, {10, 13, kBold}}},
        {"typing right after a run does not extend it",
         {{6, 11, kBold}},
         {},
         typeAt(11, "XY"),
         {{6, 11, kBold}}},
        {"typing right before a run moves it", {{6, 11, kBold}}, {}, typeAt(6, "XY"), {{8, 13, kBold}}},
        {"a typing format gives typed text a run of its own beside an equal run",
         {{6, 11, kBold}},
         kBold,
         typeAt(11, "X"),
         {{6, 11, kBold}, {11, 12, kBold}}},
        {"typing over a selection inside a run",
         {{6, 11, kBold}},
         {},
         replace(7, 9, "ZZZ"),
         {{6, 7, kBold}, {10, 12, kBold}}},
        {"deleting the plain text between equal runs joins them",
         {{0, 5, kBold}, {6, 11, kBold}},
         {},
         erase(5, 6, Qt::Key_Backspace),
         {{0, 10, kBold}}},
        {"deleting a range holding a whole run removes it",
         {{6, 11, kBold}},
         {},
         erase(5, 12, Qt::Key_Delete),
         {}},
        {"replacing the whole text keeps the runs of the common start and end",
         {{0, 5, kBold}, {6, 11, kItalic}, {12, 17, kRed}},
         {},
         [](VDraftFormattingTest& t) {
             t.clipboardContent = {QString(), k("Hello cruel world")};
             QTest::mouseClick(t.dialog->toolbarControl(k("vdraft-select-all")), Qt::LeftButton);
             QTest::mouseClick(t.dialog->toolbarControl(k("vdraft-paste-text")), Qt::LeftButton);
         },
         {{0, 5, kBold}, {12, 17, kRed}}},
        {"a selection change leaves the runs alone",
         {{6, 11, kBold}},
         {},
         [](VDraftFormattingTest& t) { t.select(2, 15); },
         {{6, 11, kBold}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(k("Hello brave world"));
        for (const VviewFormatRun& run : c.before)
            format(run.start, run.end, run.format);
        controller().setTypingFormat(c.typing);
        c.edit(*this);
        EXPECT_EQ(controller().runs(), c.after);
        EXPECT_EQ(controller().text(), field()->toPlainText());
    }
}

TEST_F(VDraftFormattingTest, TextColourFormatsTheSelectionAndLaterTypingButNotTheRest) {
    open(k("one two"));
    select(0, 3);
    choose("vdraft-text-color", {k("Vivid Red")});
    EXPECT_EQ(state().defaultTextColor(), 0xFFFF3030u);
    EXPECT_EQ(colours(), (QList<QRgb>{0xFFFF3030, 0xFFFF3030, 0xFFFF3030, 0xFF000000, 0xFF000000, 0xFF000000,
                                      0xFF000000}));
    ASSERT_TRUE(controller().typingFormat());
    EXPECT_EQ(controller().typingFormat()->textColor, 0xFFFF3030u);
    // A text colour never touches a background.
    EXPECT_FALSE(controller().formatAt(0).backgroundColor);
    EXPECT_EQ(state().canvasColor(), VDraftFormatting::kResetCanvasColor);
}

TEST_F(VDraftFormattingTest, SizeBoxAppliesWhatEnterConfirms) {
    const struct {
        const char* typed;
        bool tableMode;
        double applied;
        const char* shown;
    } cases[] = {
        {"7", false, 8, "8"},      {"200", false, 96, "96"}, {"12.5", false, 12.5, "12.5"},
        {" 14 ", false, 14, "14"}, {"abc", false, 20, "20"}, {"", false, 20, "20"},
        {"nan", false, 20, "20"},  {"14", true, 14, "14.0"}, {"12.5", true, 12.5, "12.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        open(k("text"));
        if (c.tableMode)
            mountTableEditor();
        auto* box = qobject_cast<QLineEdit*>(dialog->toolbarControl(k("vdraft-size-input")));
        box->selectAll();
        QTest::keyClicks(box, k(c.typed));
        if (QString(k(c.typed)).isEmpty())
            box->clear();
        QTest::keyClick(box, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(state().defaultFontSize(), c.applied);
        EXPECT_EQ(box->text(), k(c.shown));
        if (c.tableMode) {
            ASSERT_EQ(commands.size(), 1);
            EXPECT_EQ(commands[0].second, (QVariantList{k("size"), c.applied}));
        }
        commands.clear();
    }

    // The size menu puts the number into the box and applies it.
    open(k("text"));
    choose("vdraft-size-menu", {k("28")});
    EXPECT_EQ(state().defaultFontSize(), 28);
    EXPECT_EQ(state().fontSizeText(), k("28"));
}

TEST_F(VDraftFormattingTest, BackgroundsNeedTheirSelectionAndPickTheTextColour) {
    open();
    EXPECT_EQ(notices([&] {
                  choose("vdraft-bg", {k("block"), k("Deep Blue")});
              }),
              QStringList{VDraftFormatting::kBlockNeedsSelection});

    open(k("first line\nsecond line"));
    caret(3);
    EXPECT_EQ(notices([&] {
                  choose("vdraft-bg", {k("block"), k("Mint")});
              }),
              QStringList{VDraftFormatting::kBlockNeedsSelection});
    EXPECT_EQ(notices([&] {
                  choose("vdraft-bg", {k("text"), k("Mint")});
              }),
              QStringList{VDraftFormatting::kTextNeedsSelection});
    EXPECT_TRUE(controller().runs().isEmpty());

    // Block BG in a dark colour: a bar behind the selected lines and white text.
    select(2, 14);
    EXPECT_TRUE(notices([&] { choose("vdraft-bg", {k("block"), k("Deep Blue")}); }).isEmpty());
    EXPECT_EQ(controller().runs(),
              (Runs{{2, 14, {.textColor = 0xFFFFFFFF, .blockBackgroundColor = 0xFF082A4A}}}));
    EXPECT_EQ(controller().blockBackgroundRuns().size(), 1);
    EXPECT_EQ(state().backgroundMode(), k("block"));
    EXPECT_EQ(state().backgroundMenuColor(), 0xFF082A4Au);

    // Text BG over it takes the block background away first; a light colour gives black text.
    EXPECT_TRUE(notices([&] { choose("vdraft-bg", {k("text"), k("Yellow")}); }).isEmpty());
    EXPECT_EQ(controller().runs(), (Runs{{2, 14, {.textColor = 0xFF000000, .backgroundColor = 0xFFFFDE59}}}));
    EXPECT_TRUE(controller().blockBackgroundRuns().isEmpty());
    EXPECT_EQ(dialog->toolbarControl(k("vdraft-bg"))->toolTip(), k("Text BG"));

    // Dismissing the colour step changes nothing.
    choose("vdraft-bg", {k("canvas"), std::nullopt});
    EXPECT_EQ(state().backgroundMode(), k("text"));
    EXPECT_EQ(state().backgroundMenuColor(), 0xFFFFDE59u);
    EXPECT_EQ(state().canvasColor(), VDraftFormatting::kResetCanvasColor);
}

TEST_F(VDraftFormattingTest, CanvasBackgroundAndRemoveBackground) {
    open(k("mixed colours"));
    format(0, 5, kRed);
    format(6, 13, {.backgroundColor = 0xFFA8E6CF});
    select(2, 4);

    choose("vdraft-bg", {k("canvas"), k("Black")});
    EXPECT_EQ(state().canvasColor(), 0xFF101214u);
    EXPECT_EQ(state().defaultTextColor(), 0xFFFFFFFFu);
    EXPECT_EQ(colours(), QList<QRgb>(13, 0xFFFFFFFF));
    EXPECT_EQ(controller().formatAt(7).backgroundColor, 0xFFA8E6CFu) << "text backgrounds stay";
    EXPECT_EQ(controller().selection(), (VviewTextSelection{2, 4})) << "the selection is put back";
    EXPECT_EQ(controller().typingFormat()->textColor, 0xFFFFFFFFu);

    // With a selection on the dark canvas: that text loses its background and turns white.
    select(6, 9);
    choose("vdraft-bg", {k("remove")});
    EXPECT_EQ(state().backgroundMode(), k("remove"));
    EXPECT_EQ(state().canvasColor(), 0xFF101214u);
    EXPECT_FALSE(controller().formatAt(7).backgroundColor);
    EXPECT_EQ(controller().formatAt(10).backgroundColor, 0xFFA8E6CFu);

    // Without one: everything back to the grey canvas and black text.
    caret(0);
    choose("vdraft-bg", {k("remove")});
    EXPECT_EQ(state().canvasColor(), VDraftFormatting::kResetCanvasColor);
    EXPECT_EQ(state().backgroundMenuColor(), VDraftFormatting::kResetCanvasColor);
    EXPECT_EQ(colours(), QList<QRgb>(13, 0xFF000000));
    EXPECT_FALSE(controller().formatAt(10).backgroundColor);
    EXPECT_EQ(controller().typingFormat()->textColor, 0xFF000000u);
}

TEST_F(VDraftFormattingTest, AutomaticTextIsWhiteOnlyOnTheDarkBackgrounds) {
    for (const VDraftNamedColor& colour : VDraftFormatting::backgroundColors()) {
        const bool dark =
            colour.name == k("Black") || colour.name == k("Deep Green") || colour.name == k("Deep Blue");
        EXPECT_EQ(VDraftFormatting::automaticTextForBackground(colour.color),
                  dark ? 0xFFFFFFFFu : 0xFF000000u)
            << colour.name.toStdString();
    }
}

TEST_F(VDraftFormattingTest, TableModeSendsTheCommandsAndTheDefaultsFollow) {
    open(k("text"));
    mountTableEditor();
    choose("vdraft-font", {k("Georgia")});
    choose("vdraft-style", {k("boldItalic")});
    choose("vdraft-text-color", {k("Navy")});
    choose("vdraft-bg", {k("block"), k("Deep Green")});
    choose("vdraft-bg", {k("text"), k("Cream")});
    choose("vdraft-bg", {k("canvas"), k("Black")});
    choose("vdraft-bg", {k("remove")});
    QCoreApplication::processEvents();
    const QList<std::pair<QString, QVariantList>> expected = {
        {k("format"), {k("fontName"), k("Georgia")}},
        {k("format"), {k("style"), k("boldItalic")}},
        {k("format"), {k("foreColor"), k("#18307a")}},
        {k("blockBackground"), {k("#063a2b"), k("#ffffff")}},
        {k("textBackground"), {k("#f1d39a"), k("#000000")}},
        {k("canvasBackground"), {k("#101214"), k("#ffffff")}},
        {k("removeBackground"), {k("#ffffff"), k("#d0d4d8"), k("#000000")}},
    };
    EXPECT_EQ(commands, expected);
    EXPECT_EQ(state().defaultFontFamily(), k("Georgia"));
    EXPECT_EQ(state().defaultFontWeight(), QFont::Bold);
    EXPECT_EQ(state().defaultFontStyle(), VviewFontStyle::Italic);
    EXPECT_EQ(state().canvasColor(), 0xFF101214u) << "the table page resets its own canvas";
}

// What a user sees of the draft: its text, the selection, the canvas and every character's look
// (its runs over the defaults).
struct SeenDraft {
    QString text;
    VviewTextSelection selection;
    QRgb canvas = 0;
    QList<VviewTextFormat> characters;

    bool operator==(const SeenDraft&) const = default;
};

void PrintTo(const SeenDraft& seen, std::ostream* os) {
    *os << '"' << seen.text.toStdString() << "\" (" << seen.selection.baseOffset << ","
        << seen.selection.extentOffset << ") canvas #" << std::hex << seen.canvas << std::dec;
    for (qsizetype i = 0; i < seen.characters.size(); ++i)
        PrintTo(VviewFormatRun{int(i), int(i) + 1, seen.characters[i]}, os);
}

class VDraftUndoLookTest : public VDraftFormattingTest {
public:
    SeenDraft seen() {
        SeenDraft draft{controller().text(), controller().selection(), state().canvasColor(), {}};
        const VviewTextFormat defaults = VDraftFormatting::defaultsFormat(state());
        for (int i = 0; i < controller().text().size(); ++i)
            draft.characters << defaults.copyWith(controller().formatAt(i));
        return draft;
    }
    void undo() { QTest::mouseClick(dialog->toolbarControl(k("vdraft-undo")), Qt::LeftButton); }
    void redo() { QTest::mouseClick(dialog->toolbarControl(k("vdraft-redo")), Qt::LeftButton); }
};

// Undo gives back the draft exactly as it looked before the step, whatever the formatting
// commands around it changed, and Redo the draft as it looked after it.
TEST_F(VDraftUndoLookTest, UndoBringsBackTheDraftAsItLookedBeforeTheStep) {
    const struct {
        const char* name;
        const char* opening;
        std::function<void(VDraftUndoLookTest&)> before;
        std::function<void(VDraftUndoLookTest&)> step;
    } cases[] = {
        {"typing after Bold at a collapsed caret", "Hello",
         [](auto& t) {
             t.caret(5);
             t.choose("vdraft-style", {k("bold")});
         },
         [](auto& t) { t.type(k("X")); }},
        {"Complete Canvas BG after Bold", "Hello World",
         [](auto& t) {
             t.select(0, 5);
             t.choose("vdraft-style", {k("bold")});
             t.caret(3);
         },
         [](auto& t) {
             t.choose("vdraft-bg", {k("canvas"), k("Black")});
         }},
        {"Remove BG without a selection on a dark canvas", "Hello World",
         [](auto& t) {
             t.caret(3);
             t.choose("vdraft-bg", {k("canvas"), k("Deep Green")});
         },
         [](auto& t) { t.choose("vdraft-bg", {k("remove")}); }},
        {"Remove BG with a selection", "Hello World",
         [](auto& t) {
             t.select(2, 7);
             t.choose("vdraft-bg", {k("canvas"), k("Deep Blue")});
             t.choose("vdraft-bg", {k("text"), k("Yellow")});
         },
         [](auto& t) { t.choose("vdraft-bg", {k("remove")}); }},
        {"Block BG after Select All", "Hello World",
         [](auto& t) {
             t.choose("vdraft-text-color", {k("Vivid Red")});
             QTest::mouseClick(t.dialog->toolbarControl(k("vdraft-select-all")), Qt::LeftButton);
         },
         [](auto& t) {
             t.choose("vdraft-bg", {k("block"), k("Black")});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(k(c.opening));
        c.before(*this);
        const SeenDraft before = seen();
        const qsizetype steps = state().undoStack().size();
        c.step(*this);
        const SeenDraft after = seen();
        ASSERT_NE(after, before);
        ASSERT_EQ(state().undoStack().size(), steps + 1) << "one step";
        undo();
        EXPECT_EQ(seen(), before);
        redo();
        EXPECT_EQ(seen(), after);
        undo();
        EXPECT_EQ(seen(), before);
    }
}

// An older step comes back in the look it had then, although the defaults changed since.
TEST_F(VDraftUndoLookTest, EarlierStepsKeepTheirLookAcrossChangesOfTheDefaults) {
    open();
    // A word and its space are one step; the next word another.
    type(k("Hell "));
    const SeenDraft regular = seen();
    type(k("o"));
    choose("vdraft-style", {k("bold")});
    type(k("X"));
    undo();
    EXPECT_EQ(controller().text(), k("Hell o")) << "the X typed in Bold is a step of its own";
    EXPECT_EQ(paintedWeight(0), QFont::Normal);
    EXPECT_EQ(state().textStyleLabel(), k("Bold")) << "Bold was chosen before the X was typed";
    undo();
    EXPECT_EQ(seen(), regular);
    EXPECT_EQ(paintedWeight(0), QFont::Normal);
}

// A background command's own way over the whole text is no step and no change of the selection:
// after Undo the caret is where it was, and typing inserts there instead of replacing everything.
TEST_F(VDraftUndoLookTest, BackgroundCommandsLeaveTheCaretWhereItWas) {
    open(k("Hello World"));
    caret(3);
    choose("vdraft-bg", {k("canvas"), k("Black")});
    EXPECT_EQ(controller().selection(), VviewTextSelection::collapsed(3));
    EXPECT_EQ(state().undoStack().size(), 1);
    undo();
    EXPECT_EQ(controller().selection(), VviewTextSelection::collapsed(3));
    EXPECT_EQ(state().canvasColor(), VDraftFormatting::kResetCanvasColor);
    type(k("Z"));
    EXPECT_EQ(controller().text(), k("HelZlo World"));
}

// The Font button names the family the text is really drawn in, before and after a choice.
TEST_F(VDraftFormattingTest, TheFontButtonShowsTheFamilyThatIsDrawn) {
    open();
    const auto shown = [this] {
        return qobject_cast<QToolButton*>(dialog->toolbarControl(k("vdraft-font")))->text();
    };
    EXPECT_EQ(state().defaultFontFamily(), k("Segoe UI")) << "the draft keeps the name it was given";
    EXPECT_EQ(shown(), drawnFontFamily(k("Segoe UI")) + k(" ▾"));
    choose("vdraft-font", {k("Georgia")});
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), drawnFontFamily(k("Georgia")) + k(" ▾"));
}

TEST_F(VDraftFormattingTest, MenusListTheirEntriesInOrderWithTheirLooks) {
    open();
    choose("vdraft-font", {std::nullopt});
    choose("vdraft-style", {std::nullopt});
    choose("vdraft-bg", {std::nullopt});
    ASSERT_EQ(menus.size(), 3);
    QStringList families;
    for (const VDraftMenuEntry& entry : menus[0]) {
        families << entry.value;
        ASSERT_TRUE(entry.font);
        EXPECT_EQ(entry.font->families().value(0), entry.value);
        // A family the desktop lacks says which one is drawn in its place.
        EXPECT_EQ(entry.label, fontChoiceLabel(entry.value));
    }
    EXPECT_EQ(families, VDraftFormatting::fontFamilies());
    EXPECT_EQ(menus[1].value(3).label, k("Bold Italic"));
    EXPECT_TRUE(menus[1].value(3).font->italic());
    QStringList commandsShown;
    for (const VDraftMenuEntry& entry : menus[2])
        commandsShown << entry.label;
    EXPECT_EQ(commandsShown,
              (QStringList{k("Block BG"), k("Text BG"), k("Complete Canvas BG"), QString(), k("Remove BG")}));
    // Dismissed menus change nothing.
    EXPECT_EQ(state().defaultFontFamily(), k("Segoe UI"));
    EXPECT_FALSE(controller().typingFormat());
}

}  // namespace
