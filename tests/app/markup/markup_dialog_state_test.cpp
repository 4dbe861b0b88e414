#include "app/markup/quick_markup_dialog_state.h"

#include "app/ui/font_names.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <coroutine>
#include <stdexcept>

using namespace vexa::app;
using vexa::test::spin;

namespace {

// A dialog that stays open until the test answers it.
struct Gate {
    std::coroutine_handle<> waiting;
    bool open = true;
    void release() {
        open = false;
        if (std::coroutine_handle<> handle = std::exchange(waiting, {}))
            handle.resume();
    }
};

struct GateAwait {
    Gate* gate;
    bool await_ready() const noexcept { return !gate->open; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { gate->waiting = handle; }
    void await_resume() const noexcept {}
};

QCoro::Task<std::optional<QRgb>> gatedColor(Gate* gate, const std::optional<QRgb>* answer) {
    co_await GateAwait{gate};
    co_return *answer;
}

QCoro::Task<MarkupCloseChoice> gatedClose(Gate* gate, const MarkupCloseChoice* answer, int* asked) {
    ++*asked;
    co_await GateAwait{gate};
    co_return *answer;
}

MarkupItem line(QPointF a, QPointF b, std::optional<int> marker = std::nullopt) {
    MarkupItem item =
        MarkupItem::drawn(MarkupType::line, a, 0xFFFF334D, 2, 20, 1, marker,
                          marker ? std::optional(MarkerStyle::number) : std::nullopt, std::nullopt);
    item.points.append(b);
    return item;
}

MarkupItem text(QPointF at, const QString& value) {
    return MarkupItem::textItem(at, 0xFF000000, value, 18, 400, MarkupFontStyle::normal, std::nullopt);
}

QList<QString> labels(const QList<OneClickMenuEntry>& entries) {
    QList<QString> out;
    for (const OneClickMenuEntry& e : entries)
        out.append(e.divider ? QStringLiteral("—") : e.text());
    return out;
}

const OneClickMenuEntry* entry(const QList<OneClickMenuEntry>& entries, const QVariant& value) {
    for (const OneClickMenuEntry& e : entries)
        if (!e.divider && e.value == value)
            return &e;
    return nullptr;
}

bool enabled(const QuickMarkupDialogState& s, MarkupChip chip, const QVariant& value) {
    const QList<OneClickMenuEntry> entries = s.menuEntries(chip);
    const OneClickMenuEntry* e = entry(entries, value);
    return e && e->enabled;
}

TEST(QuickMarkupDialogState, ANewEditorStartsWithTheDocumentedToolsAndCanvas) {
    QuickMarkupDialogState s;
    EXPECT_EQ(s.currentTool, QuickMarkupTool::arrow);
    EXPECT_EQ(s.currentColor, 0xFFFFB000u);
    EXPECT_EQ(s.chipPreview(MarkupChip::thickness), QStringLiteral("2"));
    EXPECT_EQ(s.chipPreview(MarkupChip::size), QStringLiteral("18"));
    EXPECT_EQ(s.chipPreview(MarkupChip::marker), QStringLiteral("①"));
    EXPECT_EQ(s.canvasBackground, CanvasBackground::white);
    EXPECT_EQ(s.canvasSize, QSizeF(1920, 1080));
    EXPECT_EQ(s.dividerThickness, 0);
    EXPECT_FALSE(s.fillCells);
    EXPECT_EQ(s.zoom, 1);
    EXPECT_EQ(s.canvasOrigin, QPointF(48, 48));
    EXPECT_TRUE(s.viewTransform.isIdentity());
    EXPECT_EQ(s.lineConnectorMode, ConnectorMode::numbered);
    EXPECT_EQ(s.currentShapeKind, ShapeKind::roundedRectangle);
    EXPECT_FALSE(s.currentFontFamily.has_value());
    // The one highlighted chip is the active tool's.
    EXPECT_TRUE(s.chipHighlighted(MarkupChip::lineArrow));
    for (MarkupChip chip :
         {MarkupChip::clearErase, MarkupChip::undoRedo, MarkupChip::shape, MarkupChip::marker,
          MarkupChip::textFont, MarkupChip::style, MarkupChip::penBrush})
        EXPECT_FALSE(s.chipHighlighted(chip)) << int(chip);
}

TEST(QuickMarkupDialogState, MenusOfferOnlyWhatCanBeDone) {
    // "Clear Entire Image" needs something to clear: an item, an item being drawn, an image or a cell.
    const std::function<void(QuickMarkupDialogState&)> fillers[] = {
        [](QuickMarkupDialogState& s) {
            s.markupItems.append(line({0, 0}, {5, 5}));
        },
        [](QuickMarkupDialogState& s) {
            s.activeItem = line({0, 0}, {5, 5});
        },
        [](QuickMarkupDialogState& s) {
            s.imageLayers.append(ImageLayer{1, {}, "x", {4, 4}, {0, 0, 4, 4}});
        },
        [](QuickMarkupDialogState& s) { s.arrangementCells.append(QRectF(0, 0, 1920, 1080)); },
    };
    QuickMarkupDialogState empty;
    EXPECT_FALSE(enabled(empty, MarkupChip::clearErase, QStringLiteral("clear")));
    EXPECT_TRUE(enabled(empty, MarkupChip::clearErase, QStringLiteral("erase")));
    for (size_t i = 0; i < std::size(fillers); ++i) {
        QuickMarkupDialogState s;
        fillers[i](s);
        EXPECT_TRUE(enabled(s, MarkupChip::clearErase, QStringLiteral("clear"))) << i;
    }

    // Undo while an item is being drawn even with an empty history; Redo only after an undo.
    QuickMarkupDialogState s;
    EXPECT_FALSE(enabled(s, MarkupChip::undoRedo, QStringLiteral("undo")));
    s.activeItem = line({0, 0}, {1, 1});
    EXPECT_TRUE(enabled(s, MarkupChip::undoRedo, QStringLiteral("undo")));
    EXPECT_FALSE(enabled(s, MarkupChip::undoRedo, QStringLiteral("redo")));
    s.activeItem.reset();
    s.recordEdit();
    s.markupItems.append(line({0, 0}, {1, 1}));
    s.chipSelected(MarkupChip::undoRedo, QStringLiteral("undo"));
    EXPECT_TRUE(s.markupItems.isEmpty());
    EXPECT_TRUE(enabled(s, MarkupChip::undoRedo, QStringLiteral("redo")));
    s.chipSelected(MarkupChip::undoRedo, QStringLiteral("redo"));
    EXPECT_EQ(s.markupItems.size(), 1);

    // "Renumber" once some item carries a marker number.
    EXPECT_FALSE(enabled(s, MarkupChip::marker, QStringLiteral("renumber")));
    s.markupItems.append(line({0, 0}, {9, 9}, 3));
    EXPECT_TRUE(enabled(s, MarkupChip::marker, QStringLiteral("renumber")));

    // "Erase Locally" is not offered in trim mode.
    s.trimMode = true;
    EXPECT_FALSE(enabled(s, MarkupChip::clearErase, QStringLiteral("erase")));
}

TEST(QuickMarkupDialogState, MarkerEntriesFollowTheCurrentMarkerStyle) {
    QuickMarkupDialogState s;
    EXPECT_EQ(labels(s.menuEntries(MarkupChip::lineArrow)),
              (QList<QString>{"Line + ① Marker", "Line Only", "Arrow + ① Marker", "Arrow Only", "—",
                              "Single-click to Place onto Image", "Double-Click to Re-edit"}));
    s.chipSelected(MarkupChip::marker, int(MarkerStyle::alphaLower));
    EXPECT_EQ(s.currentTool, QuickMarkupTool::number);
    EXPECT_EQ(s.chipPreview(MarkupChip::marker), QStringLiteral("(a)"));
    EXPECT_EQ(labels(s.menuEntries(MarkupChip::shape)).first(),
              QStringLiteral("Rounded Rectangle + (a) Marker"));
    const QList<OneClickMenuEntry> markers = s.menuEntries(MarkupChip::marker);
    EXPECT_FALSE(entry(markers, int(MarkerStyle::number))->checked);
    EXPECT_TRUE(entry(markers, int(MarkerStyle::alphaLower))->checked);
    EXPECT_EQ(entry(markers, int(MarkerStyle::alphaUpper))->symbol, QStringLiteral("[A]"));

    const QList<OneClickMenuEntry> shape = s.menuEntries(MarkupChip::shape);
    EXPECT_EQ(entry(shape, QStringLiteral("place-markup"))->objectName,
              QStringLiteral("vmarkup-shape-place-reminder"));
    EXPECT_EQ(entry(shape, QStringLiteral("reedit-markup"))->objectName,
              QStringLiteral("vmarkup-shape-reedit-reminder"));
}

TEST(QuickMarkupDialogState, ToolChipsChooseToolModeAndShape) {
    const struct {
        MarkupChip chip;
        QString value;
        QuickMarkupTool tool;
        std::optional<ConnectorMode> line, arrow, shape;
        std::optional<ShapeKind> kind;
        std::optional<double> width;
    } cases[] = {
        {MarkupChip::lineArrow,
         "line-marker",
         QuickMarkupTool::line,
         ConnectorMode::numbered,
         {},
         {},
         {},
         {}},
        {MarkupChip::lineArrow, "line-only", QuickMarkupTool::line, ConnectorMode::plain, {}, {}, {}, {}},
        {MarkupChip::lineArrow,
         "arrow-marker",
         QuickMarkupTool::arrow,
         {},
         ConnectorMode::numbered,
         {},
         {},
         {}},
        {MarkupChip::lineArrow, "arrow-only", QuickMarkupTool::arrow, {}, ConnectorMode::plain, {}, {}, {}},
        {MarkupChip::shape,
         "rounded_numbered",
         QuickMarkupTool::box,
         {},
         {},
         ConnectorMode::numbered,
         ShapeKind::roundedRectangle,
         {}},
        {MarkupChip::shape,
         "rectangle",
         QuickMarkupTool::box,
         {},
         {},
         ConnectorMode::plain,
         ShapeKind::rectangle,
         {}},
        {MarkupChip::shape,
         "oval_numbered",
         QuickMarkupTool::box,
         {},
         {},
         ConnectorMode::numbered,
         ShapeKind::oval,
         {}},
        {MarkupChip::shape, "oval", QuickMarkupTool::box, {}, {}, ConnectorMode::plain, ShapeKind::oval, {}},
        {MarkupChip::penBrush, "pen1", QuickMarkupTool::pen, {}, {}, {}, {}, 1},
        {MarkupChip::penBrush, "pen2", QuickMarkupTool::pen, {}, {}, {}, {}, 3},
        {MarkupChip::penBrush, "brush1", QuickMarkupTool::highlight, {}, {}, {}, {}, 2},
        {MarkupChip::penBrush, "brush2", QuickMarkupTool::highlight, {}, {}, {}, {}, 4},
        {MarkupChip::clearErase, "erase", QuickMarkupTool::eraser, {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        QuickMarkupDialogState s;
        s.currentShapeKind = ShapeKind::rectangle;  // replaced by every shape choice
        s.lineConnectorMode = s.arrowConnectorMode = s.shapeConnectorMode = ConnectorMode::plain;
        if (c.line || c.arrow || c.shape)
            s.lineConnectorMode = s.arrowConnectorMode = s.shapeConnectorMode =
                *(c.line    ? c.line
                  : c.arrow ? c.arrow
                            : c.shape) == ConnectorMode::plain
                    ? ConnectorMode::numbered
                    : ConnectorMode::plain;
        s.imageAdjustMode = true;
        s.currentStrokeWidth = 7;
        s.chipSelected(c.chip, c.value);
        const std::string what = c.value.toStdString();
        EXPECT_EQ(s.currentTool, c.tool) << what;
        EXPECT_FALSE(s.imageAdjustMode) << what;
        if (c.line) {
            EXPECT_EQ(s.lineConnectorMode, *c.line) << what;
        }
        if (c.arrow) {
            EXPECT_EQ(s.arrowConnectorMode, *c.arrow) << what;
        }
        if (c.shape) {
            EXPECT_EQ(s.shapeConnectorMode, *c.shape) << what;
        }
        if (c.kind) {
            EXPECT_EQ(s.currentShapeKind, *c.kind) << what;
        }
        EXPECT_EQ(s.currentStrokeWidth, c.width.value_or(7)) << what;
        EXPECT_EQ(s.chipPreview(MarkupChip::thickness), QString::number(c.width.value_or(7))) << what;
    }
}

TEST(QuickMarkupDialogState, TrimModeBlocksTheDrawingToolChoices) {
    const std::pair<MarkupChip, QVariant> choices[] = {
        {MarkupChip::penBrush, QStringLiteral("pen2")},
        {MarkupChip::lineArrow, QStringLiteral("line-only")},
        {MarkupChip::shape, QStringLiteral("oval")},
        {MarkupChip::marker, int(MarkerStyle::alphaUpper)},
        {MarkupChip::clearErase, QStringLiteral("erase")},
    };
    for (const auto& [chip, value] : choices) {
        QuickMarkupDialogState s;
        s.trimMode = true;
        s.chipSelected(chip, value);
        EXPECT_EQ(s.currentTool, QuickMarkupTool::arrow) << value.toString().toStdString();
        EXPECT_EQ(s.currentStrokeWidth, 2);
        EXPECT_EQ(s.currentShapeKind, ShapeKind::roundedRectangle);
        EXPECT_EQ(s.currentMarkerStyle, MarkerStyle::number);
    }
    // Entering text mode keeps the tool in trim mode, but the setting is still stored.
    QuickMarkupDialogState s;
    s.trimMode = true;
    s.chipMenuOpened(MarkupChip::textFont);
    s.chipSelected(MarkupChip::textFont, QStringLiteral("font:Georgia"));
    EXPECT_EQ(s.currentTool, QuickMarkupTool::arrow);
    EXPECT_EQ(s.currentFontFamily, QStringLiteral("Georgia"));
}

TEST(QuickMarkupDialogState, TextChipsEnterTextModeAndThicknessLeavesIt) {
    QuickMarkupDialogState s;
    s.imageAdjustMode = true;
    s.chipMenuOpened(MarkupChip::style);
    EXPECT_EQ(s.currentTool, QuickMarkupTool::text);
    EXPECT_FALSE(s.imageAdjustMode);
    EXPECT_TRUE(s.chipHighlighted(MarkupChip::textFont));

    s.chipSelected(MarkupChip::thickness, 6.0);
    EXPECT_EQ(s.currentTool, QuickMarkupTool::select);
    EXPECT_EQ(s.chipPreview(MarkupChip::thickness), QStringLiteral("6"));

    s.chipSelected(MarkupChip::size, 24.0);
    EXPECT_EQ(s.currentTool, QuickMarkupTool::text);
    EXPECT_EQ(s.chipPreview(MarkupChip::size), QStringLiteral("24"));

    // The platform default carries the check mark whenever no family is stored.
    const auto defaultChecked = [&s] {
        return entry(s.menuEntries(MarkupChip::textFont), QStringLiteral("font:"))->checked;
    };
    EXPECT_TRUE(defaultChecked());
    // It names the desktop's default family that it draws in.
    EXPECT_EQ(entry(s.menuEntries(MarkupChip::textFont), QStringLiteral("font:"))->text(),
              QStringLiteral("Desktop Default (%1)").arg(drawnFontFamily(QString())));
    s.chipSelected(MarkupChip::textFont, QStringLiteral("font:Courier New"));
    EXPECT_EQ(s.currentFontFamily, QStringLiteral("Courier New"));
    EXPECT_FALSE(defaultChecked());
    EXPECT_TRUE(entry(s.menuEntries(MarkupChip::textFont), QStringLiteral("font:Courier New"))->checked);
    s.chipSelected(MarkupChip::textFont, QStringLiteral("font:"));
    EXPECT_FALSE(s.currentFontFamily.has_value());
    EXPECT_TRUE(defaultChecked());

    s.chipSelected(MarkupChip::color, QVariant::fromValue<quint32>(0x00000000));
    EXPECT_EQ(s.currentColor, 0x00000000u);
    s.chipSelected(MarkupChip::style, int(TextStyleChoice::boldItalic));
    EXPECT_EQ(s.currentTextStyle, TextStyleChoice::boldItalic);
}

TEST(QuickMarkupDialogState, ChoosingAToolAcceptsTheAdjustment) {
    QuickMarkupDialogState s;
    s.markupItems = {line({0, 0}, {10, 10})};
    s.selectedIndex = 0;
    s.adjusting = true;
    s.adjustReturnTool = QuickMarkupTool::box;
    s.currentTool = QuickMarkupTool::select;
    s.chipSelected(MarkupChip::penBrush, QStringLiteral("brush1"));
    EXPECT_FALSE(s.adjusting);
    EXPECT_FALSE(s.selectedIndex.has_value());
    EXPECT_FALSE(s.adjustReturnTool.has_value());
    EXPECT_EQ(s.currentTool, QuickMarkupTool::highlight);
}

TEST(QuickMarkupDialogState, CanvasBackgroundGoesToTheCanvasOrTheActiveCell) {
    const QRgb mint = 0xFFDDF4E8;
    // Fewer than two cells: the whole canvas.
    for (int cells : {0, 1}) {
        QuickMarkupDialogState s;
        for (int i = 0; i < cells; ++i)
            s.arrangementCells.append(QRectF(0, 0, 1920, 1080));
        s.chipSelected(MarkupChip::canvasBackground, QVariant::fromValue<quint32>(mint));
        spin();
        EXPECT_EQ(s.canvasBackground, CanvasBackground::custom) << cells;
        EXPECT_EQ(s.customCanvasColor, mint) << cells;
        s.chipSelected(MarkupChip::canvasBackground, QStringLiteral("black"));
        spin();
        EXPECT_EQ(s.canvasBackground, CanvasBackground::black);
        EXPECT_EQ(s.customCanvasColor, mint) << "the custom colour is kept";
        EXPECT_EQ(s.undoStack.size(), 2) << cells;
    }

    // Two or more: the active cell, cell 0 when none is active, clamped into the grid.
    const struct {
        std::optional<int> active;
        int target;
    } cases[] = {{std::nullopt, 0}, {1, 1}, {7, 2}};
    for (const auto& c : cases) {
        QuickMarkupDialogState s;
        s.arrangementCells = {QRectF(0, 0, 640, 1080), QRectF(640, 0, 640, 1080), QRectF(1280, 0, 640, 1080)};
        s.activeCell = c.active;
        s.chipSelected(MarkupChip::canvasBackground, QVariant::fromValue<quint32>(mint));
        spin();
        ASSERT_EQ(s.cellBackgrounds.size(), 3);
        ASSERT_EQ(s.cellColors.size(), 3);
        EXPECT_EQ(s.cellBackgrounds[c.target], CanvasBackground::custom) << c.target;
        EXPECT_EQ(s.cellColors[c.target], mint);
        EXPECT_EQ(s.canvasBackground, CanvasBackground::white) << "the canvas is untouched";
        s.chipSelected(MarkupChip::canvasBackground, QStringLiteral("transparent"));
        spin();
        EXPECT_EQ(s.cellBackgrounds[c.target], CanvasBackground::transparent);
        for (int other = 0; other < 3; ++other)
            if (other != c.target) {
                EXPECT_EQ(s.cellBackgrounds[other], CanvasBackground::white);
            }
        EXPECT_EQ(s.undoStack.size(), 2);
        s.undo();
        s.undo();
        ASSERT_EQ(s.cellBackgrounds.size(), 3);
        EXPECT_EQ(s.cellBackgrounds[c.target], CanvasBackground::white);
    }
}

TEST(QuickMarkupDialogState, CustomCanvasColorAppliesOnlyAnAnswerWhileTheEditorIsOpen) {
    Gate gate;
    std::optional<QRgb> answer = 0xFFE8DFFF;
    QuickMarkupDialogHooks hooks;
    hooks.chooseCustomCanvasColor = [&gate, &answer] { return gatedColor(&gate, &answer); };

    QuickMarkupDialogState s(hooks);
    s.chipSelected(MarkupChip::canvasBackground, QStringLiteral("custom"));
    EXPECT_EQ(s.canvasBackground, CanvasBackground::white) << "nothing before the answer";
    gate.release();
    EXPECT_EQ(s.canvasBackground, CanvasBackground::custom);
    EXPECT_EQ(s.customCanvasColor, 0xFFE8DFFFu);
    EXPECT_EQ(s.undoStack.size(), 1);

    // Cancel, and an answer after the editor closed, change nothing.
    for (bool closeFirst : {false, true}) {
        Gate later;
        std::optional<QRgb> laterAnswer = closeFirst ? std::optional<QRgb>(0xFFFFF2A8) : std::nullopt;
        QuickMarkupDialogHooks h;
        h.chooseCustomCanvasColor = [&later, &laterAnswer] { return gatedColor(&later, &laterAnswer); };
        QuickMarkupDialogState t(h);
        t.chipSelected(MarkupChip::canvasBackground, QStringLiteral("custom"));
        if (closeFirst)
            t.markClosed();
        later.release();
        EXPECT_EQ(t.canvasBackground, CanvasBackground::white) << closeFirst;
        EXPECT_TRUE(t.undoStack.isEmpty()) << closeFirst;
    }
}

TEST(QuickMarkupDialogState, KeysUndoAcceptOrCancelByMode) {
    // Escape with nothing to undo changes nothing; Enter outside an adjustment does nothing.
    QuickMarkupDialogState idle;
    QSignalSpy idleChanges(&idle, &QuickMarkupDialogState::changed);
    idle.handleKeyPress(Qt::Key_Return, false);
    idle.handleKeyPress(Qt::Key_Escape, false);
    EXPECT_TRUE(idle.markupItems.isEmpty());
    EXPECT_EQ(idle.currentTool, QuickMarkupTool::arrow);

    // Escape undoes the last edit; a repeat does not; the host's back request undoes too.
    QuickMarkupDialogState s;
    for (int i = 0; i < 3; ++i) {
        s.recordEdit();
        s.markupItems.append(line({double(i), 0}, {10, 10}));
    }
    s.handleKeyPress(Qt::Key_Escape, true);
    EXPECT_EQ(s.markupItems.size(), 3);
    s.handleKeyPress(Qt::Key_Escape, false);
    EXPECT_EQ(s.markupItems.size(), 2);
    s.handleBackRequest();
    EXPECT_EQ(s.markupItems.size(), 1);

    // In trim mode Escape leaves trim mode instead of undoing.
    s.trimMode = true;
    s.handleKeyPress(Qt::Key_Escape, false);
    EXPECT_EQ(s.markupItems.size(), 1);

    // During an adjustment Escape puts the item back and drops the steps made in it.
    QuickMarkupDialogState a;
    a.markupItems = {line({0, 0}, {10, 10})};
    a.recordEdit();
    a.selectedIndex = 0;
    a.adjusting = true;
    a.adjustOriginal = a.markupItems[0];
    a.adjustUndoDepth = a.undoStack.size();
    a.adjustReturnTool = QuickMarkupTool::line;
    a.currentTool = QuickMarkupTool::select;
    for (int drag = 0; drag < 2; ++drag) {
        a.recordEdit();
        a.markupItems[0].points[1] += QPointF(50, 0);
    }
    a.handleKeyPress(Qt::Key_Escape, false);
    EXPECT_FALSE(a.adjusting);
    EXPECT_EQ(a.markupItems[0].points[1], QPointF(10, 10));
    EXPECT_EQ(a.undoStack.size(), 1);
    EXPECT_EQ(a.currentTool, QuickMarkupTool::line);

    // Only the main Enter key accepts an adjustment.
    a.adjusting = true;
    a.selectedIndex = 0;
    a.handleKeyPress(Qt::Key_Enter, false);
    EXPECT_TRUE(a.adjusting);
    a.handleKeyPress(Qt::Key_Return, false);
    EXPECT_FALSE(a.adjusting);
    EXPECT_FALSE(a.selectedIndex.has_value());
}

TEST(QuickMarkupDialogState, GridButtonsNeedACellAndReportThroughTheImageNotice) {
    QuickMarkupDialogState s;
    QSignalSpy notices(&s, &QuickMarkupDialogState::noticeRequested);
    s.pressDivider();
    s.pressFitFill();
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0][0].toString(),
              QStringLiteral("VMarkup image operation failed: Choose Arrange Images first."));
    EXPECT_EQ(notices[0][1].value<std::chrono::milliseconds>(), std::chrono::milliseconds(4000));

    s.arrangementCells = {QRectF(0, 0, 1920, 1080)};
    s.pressDivider();
    EXPECT_EQ(notices.size(), 2);

    s.showImageError(std::logic_error("no image is selected"));
    s.showImageError(std::runtime_error("disk full"));
    EXPECT_EQ(notices[2][0].toString(),
              QStringLiteral("VMarkup image operation failed: Bad state: no image is selected"));
    EXPECT_EQ(notices[3][0].toString(), QStringLiteral("VMarkup image operation failed: disk full"));

    s.markClosed();
    s.showImageError(QStringLiteral("late"));
    EXPECT_EQ(notices.size(), 4) << "no notice once the editor has closed";
}

TEST(QuickMarkupDialogState, DraggedFilesTrackTheCanvasPointUnderThePointer) {
    QuickMarkupDialogState s;
    s.zoom = 0.5;
    s.canvasOrigin = {20, 30};
    s.dropEntered();
    s.dropMoved({120, 80});
    EXPECT_TRUE(s.dropHovering);
    EXPECT_EQ(s.dropPoint, QPointF(200, 100));
    s.dropLeft();
    EXPECT_FALSE(s.dropHovering);
    EXPECT_FALSE(s.dropPoint.has_value());
}

TEST(QuickMarkupDialogState, CloseAsksOnlyWhenWorkCouldBeLost) {
    const struct {
        bool work;
        MarkupCloseChoice answer;
        bool closeWhileAsking;
        int asked;
        int popped;
    } cases[] = {
        {false, MarkupCloseChoice::cancel, false, 0, 1}, {true, MarkupCloseChoice::dontSave, false, 1, 1},
        {true, MarkupCloseChoice::cancel, false, 1, 0},  {true, MarkupCloseChoice::save, false, 1, 0},
        {true, MarkupCloseChoice::dontSave, true, 1, 0},
    };
    for (const auto& c : cases) {
        Gate gate;
        MarkupCloseChoice answer = c.answer;
        int asked = 0;
        int popped = 0;
        QuickMarkupDialogHooks hooks;
        hooks.askClose = [&gate, &answer, &asked] { return gatedClose(&gate, &answer, &asked); };
        hooks.pop = [&popped] { ++popped; };
        QuickMarkupDialogState s(hooks);
        if (c.work)
            s.markupItems.append(text({4, 4}, QStringLiteral("Note")));
        [[maybe_unused]] QCoro::Task<> closing = s.requestClose();
        if (c.closeWhileAsking)
            s.markClosed();
        gate.release();
        EXPECT_EQ(asked, c.asked) << int(c.answer) << c.work;
        EXPECT_EQ(popped, c.popped) << int(c.answer) << c.work;
    }

    // Trim mode, an item being drawn or any recorded step counts as work.
    QuickMarkupDialogState s;
    EXPECT_FALSE(s.hasWorkToLose());
    s.trimMode = true;
    EXPECT_TRUE(s.hasWorkToLose());
    s.trimMode = false;
    s.recordEdit();
    EXPECT_TRUE(s.hasWorkToLose());
}

TEST(QuickMarkupDialogState, ChipHeightFollowsTheTextScaleWithinLimits) {
    const std::pair<double, double> cases[] = {
        {1.0, 29.0}, {0.5, 24.65}, {0.9, 26.1}, {1.1, 31.9}, {2.0, 34.8}};
    for (const auto& [scale, height] : cases)
        EXPECT_NEAR(QuickMarkupDialogState::compactToolHeight(scale), height, 1e-9) << scale;
}

}  // namespace
