// Drawing and editing driven through the real workspace widget, with mouse events placed in
// canvas pixels at two fitted zoom levels.

#include "app/markup/markup_painter.h"
#include "app/markup/markup_workspace_view.h"

#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <memory>

using namespace vexa::app;

namespace {

constexpr QRgb kRed = 0xFFFF0000;

// The widget sizes that fit the 1920 × 1080 canvas at zoom 0.5 and at zoom 1.
const QSize kViewSizes[] = {{1000, 600}, {1960, 1120}};

struct Workspace {
    vexa::test::ManualTimers timers;
    QStringList answers;  // what the Add Text dialog returns, in turn
    QStringList asked;    // the initial texts it was opened with
    QuickMarkupDialogState state;
    std::unique_ptr<MarkupWorkspaceView> view;

    explicit Workspace(QSize size) {
        QuickMarkupDialogHooks hooks;
        hooks.enterText = [this](QString initial) -> QCoro::Task<std::optional<QString>> {
            asked.append(initial);
            if (answers.isEmpty())
                co_return std::nullopt;
            co_return answers.takeFirst();
        };
        state.setHooks(hooks);
        state.currentColor = kRed;
        view = std::make_unique<MarkupWorkspaceView>(state, nullptr, timers.factory());
        view->resize(size);
        view->layoutCanvas();
    }

    double zoom() const { return state.zoom; }
    QPoint at(QPointF canvas) const { return (state.canvasOrigin + canvas * state.zoom).toPoint(); }
    // A canvas point `viewPixels` view pixels to the right of and below `canvas`.
    QPointF off(QPointF canvas, double viewPixels) const { return canvas + QPointF(1, 1) * (viewPixels / zoom()); }

    void click(QPointF canvas) {
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(canvas));
        timers.elapse();
    }
    void doubleClick(QPointF canvas) {
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(canvas));
        QTest::mouseDClick(view.get(), Qt::LeftButton, {}, at(canvas));
        timers.elapse();
    }
    void drag(QPointF from, const QList<QPointF>& through) {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, at(from));
        for (const QPointF& p : through) {
            QMouseEvent move(QEvent::MouseMove, QPointF(at(p)), view->mapToGlobal(QPointF(at(p))), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view.get(), &move);
        }
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at(through.isEmpty() ? from : through.last()));
    }
    QImage image() {
        QImage shot(view->size(), QImage::Format_ARGB32);
        shot.fill(Qt::transparent);
        view->render(&shot);
        return shot;
    }
    QRgb pixel(const QImage& shot, QPointF canvas) const { return shot.pixel(at(canvas)); }
};

void expectNear(QPointF actual, QPointF expected, const char* what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6) << what;
}

TEST(MarkupEditing, EachToolDrawsItsItemAtBothZoomLevels) {
    struct Case {
        QuickMarkupTool tool;
        MarkupType kind;
        std::optional<ShapeKind> shape;
        QList<QPointF> drag;       // press, then the moves
        QList<QPointF> points;     // expected stored points
        QList<QPointF> inked;      // painted in the item's colour
        QList<QPointF> untouched;  // still white
    };
    const QList<Case> cases = {
        {QuickMarkupTool::pen, MarkupType::pen, {}, {{300, 300}, {500, 300}, {500, 500}},
         {{300, 300}, {500, 300}, {500, 500}}, {{400, 300}, {500, 400}}, {{400, 400}}},
        {QuickMarkupTool::line, MarkupType::line, {}, {{300, 300}, {420, 420}, {700, 300}},
         {{300, 300}, {700, 300}}, {{600, 300}}, {{420, 420}}},
        {QuickMarkupTool::arrow, MarkupType::arrow, {}, {{300, 300}, {700, 300}}, {{300, 300}, {700, 300}},
         {{600, 300}}, {{500, 400}}},
        {QuickMarkupTool::box, MarkupType::box, ShapeKind::rectangle, {{300, 300}, {700, 600}},
         {{300, 300}, {700, 600}}, {{500, 300}, {700, 450}}, {{500, 450}}},
        {QuickMarkupTool::box, MarkupType::box, ShapeKind::oval, {{300, 300}, {700, 600}},
         {{300, 300}, {700, 600}}, {{500, 300}, {300, 450}}, {{302, 302}, {500, 450}}},
    };
    for (const QSize size : kViewSizes) {
        for (const Case& c : cases) {
            Workspace w(size);
            SCOPED_TRACE(testing::Message() << "zoom " << w.zoom() << " tool " << int(c.tool));
            w.state.currentTool = c.tool;
            w.state.currentStrokeWidth = 6;
            w.state.lineConnectorMode = w.state.arrowConnectorMode = w.state.shapeConnectorMode =
                ConnectorMode::plain;
            if (c.shape)
                w.state.currentShapeKind = *c.shape;
            w.drag(c.drag.first(), c.drag.mid(1));

            ASSERT_EQ(w.state.markupItems.size(), 1);
            EXPECT_FALSE(w.state.activeItem);
            const MarkupItem& item = w.state.markupItems.first();
            EXPECT_EQ(item.kind, c.kind);
            EXPECT_EQ(item.color, kRed);
            EXPECT_DOUBLE_EQ(item.strokeWidth, 6 / w.zoom());
            EXPECT_DOUBLE_EQ(item.sizeScale, 1 / w.zoom());
            EXPECT_EQ(item.shapeKind, c.shape);
            EXPECT_FALSE(item.markerNumber);
            ASSERT_EQ(item.points.size(), c.points.size());
            for (int i = 0; i < c.points.size(); ++i)
                expectNear(item.points[i], c.points[i], "stored point");

            const QImage shot = w.image();
            for (const QPointF& p : c.inked)
                EXPECT_EQ(w.pixel(shot, p), kRed) << p.x() << "," << p.y();
            for (const QPointF& p : c.untouched)
                EXPECT_EQ(w.pixel(shot, p), 0xFFFFFFFFu) << p.x() << "," << p.y();

            w.state.undo();
            EXPECT_TRUE(w.state.markupItems.isEmpty());
            w.state.redo();
            EXPECT_EQ(w.state.markupItems.size(), 1);
        }
    }
}

TEST(MarkupEditing, HighlighterIsTranslucentAndWideAndConnectorsCarryMarkers) {
    for (const QSize size : kViewSizes) {
        Workspace w(size);
        w.state.currentTool = QuickMarkupTool::highlight;
        w.state.currentStrokeWidth = 1;
        w.drag({300, 300}, {{700, 300}});
        const MarkupItem highlight = w.state.markupItems.last();
        EXPECT_EQ(qAlpha(highlight.color), 87);
        EXPECT_DOUBLE_EQ(highlight.strokeWidth, 8 / w.zoom()) << "at least 8 view pixels";
        const QRgb painted = w.pixel(w.image(), {500, 300});
        EXPECT_EQ(qRed(painted), 255);
        EXPECT_GT(qGreen(painted), 150) << "the white canvas shows through";
        EXPECT_LT(qGreen(painted), 255);

        // The transparent palette colour draws opaque; numbered connectors share one count.
        w.state.currentColor = 0x00000000;
        w.state.currentTool = QuickMarkupTool::line;
        w.drag({300, 500}, {{700, 500}});
        w.state.currentTool = QuickMarkupTool::arrow;
        w.drag({300, 700}, {{700, 700}});
        EXPECT_EQ(w.state.markupItems[1].color, 0xFF000000u);
        EXPECT_EQ(w.state.markupItems[1].markerNumber, 1);
        EXPECT_EQ(w.state.markupItems[2].markerNumber, 2);
        EXPECT_EQ(w.state.nextNumberValue(), 3);
    }
}

TEST(MarkupEditing, DragOutsideTheCanvasDrawsNothing) {
    Workspace w(kViewSizes[0]);
    w.state.currentTool = QuickMarkupTool::pen;
    w.drag({-30, 300}, {{300, 300}});
    EXPECT_TRUE(w.state.markupItems.isEmpty());
}

TEST(MarkupEditing, ClickSelectsWithinTheSlopOnlyThenMovesAndUndoes) {
    for (const QSize size : kViewSizes) {
        Workspace w(size);
        SCOPED_TRACE(testing::Message() << "zoom " << w.zoom());
        w.state.currentTool = QuickMarkupTool::line;
        w.state.lineConnectorMode = ConnectorMode::plain;
        w.drag({400, 400}, {{800, 400}});
        ASSERT_EQ(w.state.markupItems.size(), 1);

        w.click(w.off({600, 400}, 18));  // 18 view pixels off, beyond the 14 of the slop
        EXPECT_FALSE(w.state.selectedIndex);
        w.click(w.off({600, 400}, 9));  // about 12.7 away
        EXPECT_EQ(w.state.selectedIndex, 0);

        // Grabbing the middle moves the whole line with the pointer, as one undo step.
        const int steps = int(w.state.undoStack.size());
        w.drag({600, 400}, {{640, 420}, {700, 460}});
        expectNear(w.state.markupItems[0].points[0], {500, 460}, "moved start");
        expectNear(w.state.markupItems[0].points[1], {900, 460}, "moved end");
        EXPECT_EQ(w.state.undoStack.size(), steps + 1);
        EXPECT_FALSE(w.state.editHandle) << "the handle drag has ended";
        EXPECT_EQ(w.state.selectedIndex, 0) << "and the line stays selected";

        w.state.undo();
        expectNear(w.state.markupItems[0].points[0], {400, 400}, "undone");
        w.state.redo();
        expectNear(w.state.markupItems[0].points[0], {500, 460}, "redone");

        // Another tool's items cannot be picked.
        w.state.currentTool = QuickMarkupTool::box;
        w.state.selectedIndex.reset();
        w.click({600, 460});
        EXPECT_FALSE(w.state.selectedIndex);
    }
}

TEST(MarkupEditing, EachHandleResizesItsItem) {
    struct Case {
        QuickMarkupTool tool;
        const char* handle;
        QPointF grab;
        QPointF to;
        QPointF first;
        QPointF second;
    };
    // A box from (400, 300) to (800, 600); a line from (400, 300) to (800, 600).
    const QList<Case> cases = {
        {QuickMarkupTool::box, "start", {400, 300}, {300, 200}, {300, 200}, {800, 600}},
        {QuickMarkupTool::box, "end", {800, 600}, {900, 700}, {400, 300}, {900, 700}},
        {QuickMarkupTool::box, "topRight", {800, 300}, {900, 200}, {400, 200}, {900, 600}},
        {QuickMarkupTool::box, "bottomLeft", {400, 600}, {300, 700}, {300, 300}, {800, 700}},
        {QuickMarkupTool::box, "past the opposite corner", {400, 300}, {1000, 800}, {1000, 800}, {800, 600}},
        {QuickMarkupTool::line, "start", {400, 300}, {200, 100}, {200, 100}, {800, 600}},
        {QuickMarkupTool::line, "end", {800, 600}, {1000, 500}, {400, 300}, {1000, 500}},
    };
    for (const QSize size : kViewSizes) {
        for (const Case& c : cases) {
            Workspace w(size);
            SCOPED_TRACE(testing::Message() << "zoom " << w.zoom() << " " << c.handle);
            w.state.currentTool = c.tool;
            w.drag({400, 300}, {{800, 600}});
            ASSERT_EQ(w.state.markupItems.size(), 1);
            // The press grabs a corner from a few view pixels away.
            w.drag(w.off(c.grab, 6), {c.to});
            expectNear(w.state.markupItems[0].points[0], c.first, "first point");
            expectNear(w.state.markupItems[0].points[1], c.second, "second point");
            w.state.undo();
            expectNear(w.state.markupItems[0].points[1], {800, 600}, "undone");
        }
    }
}

TEST(MarkupEditing, TextBoxCornerKeepsItsMinimumSize) {
    Workspace w(kViewSizes[1]);
    w.state.markupItems.append(
        MarkupItem::textItem({400, 300}, kRed, QStringLiteral("Note"), 20, 400, MarkupFontStyle::normal, {}));
    w.state.markupItems[0].textBoxSize = QSizeF(200, 100);
    w.state.currentTool = QuickMarkupTool::text;
    w.drag({400, 300}, {{700, 350}});  // top-left dragged past the right edge
    expectNear(w.state.markupItems[0].points[0], {588, 350}, "anchor");
    EXPECT_EQ(w.state.markupItems[0].textBoxSize, QSizeF(12, 50));
}

TEST(MarkupEditing, EraserTakesTheItemWithTheNearestStoredPoint) {
    for (const QSize size : kViewSizes) {
        Workspace w(size);
        SCOPED_TRACE(testing::Message() << "zoom " << w.zoom());
        w.state.currentTool = QuickMarkupTool::line;
        w.state.lineConnectorMode = ConnectorMode::plain;
        w.drag({100, 500}, {{1500, 500}});
        w.state.currentTool = QuickMarkupTool::pen;
        w.drag({100, 900}, {{300, 900}});
        w.drag({100, 940}, {{300, 940}});

        w.state.currentTool = QuickMarkupTool::eraser;
        w.click({800, 500 + 30 / w.zoom()});  // by the middle of the line, far from its points
        EXPECT_EQ(w.state.markupItems.size(), 3);
        w.click(w.off({1500, 500}, 28));  // about 40 view pixels from its end
        ASSERT_EQ(w.state.markupItems.size(), 2);
        EXPECT_EQ(w.state.markupItems[0].kind, MarkupType::pen);

        // Equally near two strokes: the earlier one goes.
        w.click({300, 920});
        ASSERT_EQ(w.state.markupItems.size(), 1);
        EXPECT_EQ(w.state.markupItems[0].points[0].y(), 940);

        w.state.undo();
        w.state.undo();
        EXPECT_EQ(w.state.markupItems.size(), 3);
        w.state.redo();
        EXPECT_EQ(w.state.markupItems.size(), 2);
    }
}

TEST(MarkupEditing, TextIsAddedReeditedAndRecoloured) {
    for (const QSize size : kViewSizes) {
        Workspace w(size);
        SCOPED_TRACE(testing::Message() << "zoom " << w.zoom());
        w.state.activateTextMode();
        w.state.currentFontSize = 24;
        w.state.currentTextStyle = TextStyleChoice::boldItalic;

        // A blank answer adds nothing and records nothing.
        w.answers = {QStringLiteral("   ")};
        w.click({400, 300});
        EXPECT_TRUE(w.state.markupItems.isEmpty());
        EXPECT_TRUE(w.state.undoStack.isEmpty());

        w.answers = {QStringLiteral("  Look here \n")};
        w.click({400, 300});
        ASSERT_EQ(w.state.markupItems.size(), 1);
        const MarkupItem added = w.state.markupItems[0];
        EXPECT_EQ(added.text, QStringLiteral("Look here"));
        EXPECT_EQ(added.points[0], QPointF(400, 300));
        EXPECT_DOUBLE_EQ(added.fontSize, 24 / w.zoom());
        EXPECT_EQ(added.fontWeight, 700);
        EXPECT_EQ(added.fontStyle, MarkupFontStyle::italic);
        EXPECT_TRUE(w.state.adjusting) << "the new text is in adjustment";
        EXPECT_EQ(w.state.currentTool, QuickMarkupTool::text);
        EXPECT_NE(w.image(), Workspace(size).image()) << "the text is painted";
        w.state.handleKeyPress(Qt::Key_Return, false);
        EXPECT_FALSE(w.state.adjusting);
        // Away from the corners, whose press would grab a resize handle.
        const QPointF inside = QuickMarkupDialogState::markupBounds(added).center();

        // A double click re-edits it; Escape afterwards puts the old text back.
        w.answers = {QStringLiteral("Look there")};
        w.doubleClick(inside);
        EXPECT_EQ(w.asked.last(), QStringLiteral("Look here"));
        EXPECT_EQ(w.state.markupItems[0].text, QStringLiteral("Look there"));
        w.state.handleKeyPress(Qt::Key_Escape, false);
        EXPECT_EQ(w.state.markupItems[0].text, QStringLiteral("Look here"));
        w.answers = {QStringLiteral("Look there")};
        w.doubleClick(inside);
        w.state.handleKeyPress(Qt::Key_Return, false);
        EXPECT_EQ(w.state.markupItems[0].text, QStringLiteral("Look there"));
        const int steps = int(w.state.undoStack.size());

        // Re-editing to the same text records nothing.
        w.answers = {QStringLiteral("Look there")};
        w.doubleClick(inside);
        w.state.handleKeyPress(Qt::Key_Return, false);
        EXPECT_EQ(w.state.undoStack.size(), steps);

        // A click with the text tool selects it; the colour then applies to it.
        w.state.activateTextMode();
        w.click(inside);
        EXPECT_EQ(w.state.selectedIndex, 0);
        w.state.setMarkupColor(0xFF0000FF);
        EXPECT_EQ(w.state.markupItems[0].color, 0xFF0000FFu);
        w.state.setFontSize(30);
        EXPECT_DOUBLE_EQ(w.state.markupItems[0].fontSize, 30 / w.zoom());
        w.state.undo();
        w.state.undo();
        EXPECT_EQ(w.state.markupItems[0].color, kRed);
        w.state.undo();
        EXPECT_EQ(w.state.markupItems[0].text, QStringLiteral("Look here"));
    }
}

TEST(MarkupEditing, ColourDuringALineAdjustmentAcceptsItWithoutRecolouring) {
    Workspace w(kViewSizes[0]);
    w.state.currentTool = QuickMarkupTool::line;
    w.drag({400, 400}, {{800, 400}});
    w.click({600, 400});
    w.state.setMarkupColor(0xFF00FF00);
    EXPECT_EQ(w.state.markupItems[0].color, 0xFF00FF00u) << "selected by a click";
    EXPECT_EQ(w.state.currentTool, QuickMarkupTool::text);

    w.state.currentTool = QuickMarkupTool::select;
    w.doubleClick({600, 400});
    EXPECT_TRUE(w.state.adjusting);
    w.state.setMarkupColor(0xFF0000FF);
    EXPECT_FALSE(w.state.adjusting);
    EXPECT_EQ(w.state.markupItems[0].color, 0xFF00FF00u);
}

TEST(MarkupEditing, EscapeUndoesTheDragsOfAnAdjustment) {
    Workspace w(kViewSizes[0]);
    w.state.currentTool = QuickMarkupTool::line;
    w.drag({400, 400}, {{800, 400}});
    w.state.currentTool = QuickMarkupTool::select;
    w.doubleClick({600, 400});
    const int steps = int(w.state.undoStack.size());
    w.drag({600, 400}, {{600, 500}});
    w.drag({800, 500}, {{900, 600}});
    EXPECT_EQ(w.state.undoStack.size(), steps + 2);
    w.state.handleKeyPress(Qt::Key_Escape, false);
    expectNear(w.state.markupItems[0].points[0], {400, 400}, "start back");
    expectNear(w.state.markupItems[0].points[1], {800, 400}, "end back");
    EXPECT_EQ(w.state.undoStack.size(), steps);
    EXPECT_EQ(w.state.currentTool, QuickMarkupTool::select);
}

TEST(MarkupEditing, AClickOnTheAdjustedItemActivatesItsCellAndAClickOffOnlyAccepts) {
    Workspace w(kViewSizes[0]);
    w.state.arrangementCells = {QRectF(0, 0, 960, 1080), QRectF(960, 0, 960, 1080)};
    w.state.activeCell = 0;
    w.state.currentTool = QuickMarkupTool::box;
    w.drag({1200, 300}, {{1500, 600}});
    w.state.currentTool = QuickMarkupTool::select;
    w.doubleClick({1200, 450});
    ASSERT_TRUE(w.state.adjusting);
    w.state.activeCell = 0;

    w.click({1200, 450});  // on the box's edge, in the second cell
    EXPECT_TRUE(w.state.adjusting);
    EXPECT_EQ(w.state.selectedIndex, 0);
    EXPECT_EQ(w.state.activeCell, 1) << "the click went on to the cell under it";

    w.click({300, 300});  // off the box, in the first cell
    EXPECT_FALSE(w.state.adjusting);
    EXPECT_EQ(w.state.activeCell, 1) << "a click that accepts does nothing else";
}

TEST(MarkupEditing, MarkersCountOnAndRenumberInPaintingOrder) {
    for (const QSize size : kViewSizes) {
        Workspace w(size);
        SCOPED_TRACE(testing::Message() << "zoom " << w.zoom());
        w.state.currentTool = QuickMarkupTool::number;
        w.state.currentFontSize = 18;
        for (const QPointF p : {QPointF(200, 200), QPointF(600, 200), QPointF(1000, 200)})
            w.click(p);
        ASSERT_EQ(w.state.markupItems.size(), 3);
        EXPECT_EQ(w.state.markupItems[2].markerNumber, 3);
        EXPECT_DOUBLE_EQ(w.state.markupItems[0].fontSize, 24 / w.zoom());
        EXPECT_FALSE(w.state.selectedIndex);
        EXPECT_NE(w.pixel(w.image(), {600 + MarkupPainter::markerRadius(w.state.markupItems[1]), 200}),
                  0xFFFFFFFFu)
            << "its ring is painted";

        w.state.currentTool = QuickMarkupTool::eraser;
        w.click({600, 200});
        w.state.currentTool = QuickMarkupTool::number;
        EXPECT_EQ(w.state.nextNumberValue(), 4);
        w.click({1400, 200});

        // A numbered line takes part in the count too.
        w.state.currentTool = QuickMarkupTool::line;
        w.drag({200, 800}, {{600, 800}});
        EXPECT_EQ(w.state.markupItems.last().markerNumber, 5);

        w.state.renumber();
        QList<int> numbers;
        for (const MarkupItem& item : w.state.markupItems)
            numbers.append(item.markerNumber.value_or(0));
        EXPECT_EQ(numbers, (QList<int>{1, 2, 3, 4}));
        w.state.undo();
        EXPECT_EQ(w.state.markupItems[2].markerNumber, 4);

        w.state.setMarkerStyle(MarkerStyle::alphaUpper);
        for (const MarkupItem& item : w.state.markupItems)
            EXPECT_EQ(item.markerStyle, MarkerStyle::alphaUpper);
    }
}

TEST(MarkupEditing, ClearAllEmptiesTheDocumentAndUndoBringsItBack) {
    Workspace w(kViewSizes[0]);
    bool confirmed = false;
    QuickMarkupDialogHooks hooks;
    hooks.confirmClear = [&confirmed]() -> QCoro::Task<bool> { co_return confirmed; };
    w.state.setHooks(hooks);
    w.state.currentTool = QuickMarkupTool::number;
    w.click({200, 200});
    w.state.arrangementCells = {QRectF(0, 0, 960, 1080), QRectF(960, 0, 960, 1080)};
    w.state.canvasSize = QSizeF(1080, 1080);
    w.state.viewTransform.scale(2, 2);

    [[maybe_unused]] QCoro::Task<> declined = w.state.confirmClearAll();
    EXPECT_EQ(w.state.markupItems.size(), 1) << "dismissed: nothing changes";
    confirmed = true;
    [[maybe_unused]] QCoro::Task<> accepted = w.state.confirmClearAll();
    EXPECT_TRUE(w.state.markupItems.isEmpty());
    EXPECT_TRUE(w.state.arrangementCells.isEmpty());
    EXPECT_EQ(w.state.canvasSize, kDefaultMarkupCanvasSize);
    EXPECT_TRUE(w.state.viewTransform.isIdentity());
    EXPECT_EQ(w.state.currentTool, QuickMarkupTool::number) << "the tool is kept";

    w.state.undo();
    EXPECT_EQ(w.state.markupItems.size(), 1);
    EXPECT_EQ(w.state.arrangementCells.size(), 2);
    EXPECT_TRUE(w.state.viewTransform.isIdentity());
}

}  // namespace
