#include "app/markup/markup_model.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vexa::app;

namespace {

MarkupItem lineItem(QPointF a, QPointF b) {
    MarkupItem item = MarkupItem::drawn(MarkupType::line, a, 0xFFFF334D, 2, 20, 1, std::nullopt, std::nullopt,
                                        std::nullopt);
    item.points.append(b);
    return item;
}

// Appends one line as its own undo step, the way every editing operation records.
void addLine(MarkupDocumentState& doc, double x) {
    doc.recordEdit();
    doc.markupItems.append(lineItem({x, 0}, {x, 10}));
}

// A document with something in every field that a snapshot captures.
MarkupDocumentState populatedDocument() {
    MarkupDocumentState doc;
    doc.markupItems = {lineItem({0, 0}, {50, 50}), MarkupItem::textItem({5, 5}, 0xFF000000, "Note", 18, 700,
                                                                        MarkupFontStyle::italic, "Arial")};
    doc.imageLayers = {
        ImageLayer{doc.takeNextLayerId(), "a.png", QByteArray("png-a"), {200, 100}, {0, 0, 200, 100}},
        ImageLayer{doc.takeNextLayerId(), "b.png", QByteArray("png-b"), {40, 40}, {300, 0, 40, 40}}};
    doc.canvasSize = {1080, 1350};
    doc.documentName = "Shot.png";
    doc.selectedLayerId = 2;
    doc.canvasBackground = CanvasBackground::custom;
    doc.customCanvasColor = 0xFFFFF4D6;
    doc.arrangementCells = {{0, 0, 540, 1350}, {540, 0, 540, 1350}};
    doc.activeCell = 1;
    doc.cellBackgrounds = {CanvasBackground::black, CanvasBackground::transparent};
    doc.cellColors = {0xFFE8E8E8, 0xFFDDF4E8};
    return doc;
}

TEST(MarkupUndoHistory, KeepsTheNewestHundredStepsAndUndoesBackToTheFirstEdit) {
    MarkupDocumentState doc;
    for (int i = 0; i < 101; ++i)
        addLine(doc, i);
    ASSERT_EQ(doc.undoStack.size(), 100);
    // The snapshot from before the first edit (no items) is the one that was dropped.
    EXPECT_EQ(doc.undoStack.first().markupItems.size(), 1);

    for (int i = 0; i < 100; ++i)
        doc.undoLast();
    ASSERT_EQ(doc.markupItems.size(), 1);
    EXPECT_EQ(doc.markupItems.first().points.first(), QPointF(0, 0));
    EXPECT_EQ(doc.redoStack.size(), 100);

    doc.undoLast();  // nothing left to undo
    EXPECT_EQ(doc.markupItems.size(), 1);
    EXPECT_FALSE(doc.canUndo());
    EXPECT_TRUE(doc.canRedo());
}

TEST(MarkupUndoHistory, UndoDuringADragDiscardsOnlyTheItemBeingDrawn) {
    MarkupDocumentState doc;
    addLine(doc, 1);
    doc.activeItem = lineItem({5, 5}, {60, 60});
    EXPECT_TRUE(doc.canUndo());

    doc.undoLast();
    EXPECT_FALSE(doc.activeItem.has_value());
    EXPECT_EQ(doc.markupItems.size(), 1);
    EXPECT_EQ(doc.undoStack.size(), 1);
    EXPECT_TRUE(doc.redoStack.isEmpty());

    // With nothing recorded, Undo is still offered while an item is being drawn.
    MarkupDocumentState fresh;
    EXPECT_FALSE(fresh.canUndo());
    fresh.activeItem = lineItem({0, 0}, {1, 1});
    EXPECT_TRUE(fresh.canUndo());
}

TEST(MarkupUndoHistory, ANewEditAfterUndoDropsTheRedoSteps) {
    MarkupDocumentState doc;
    addLine(doc, 1);
    addLine(doc, 2);
    doc.undoLast();
    ASSERT_TRUE(doc.canRedo());

    addLine(doc, 3);
    EXPECT_FALSE(doc.canRedo());
    doc.redoLast();
    ASSERT_EQ(doc.markupItems.size(), 2);
    EXPECT_EQ(doc.markupItems.last().points.first().x(), 3);
}

TEST(MarkupUndoHistory, UndoThenRedoBringsBackExactlyTheSameDocument) {
    MarkupDocumentState doc = populatedDocument();
    const MarkupSnapshot empty = MarkupDocumentState{}.snapshot();
    doc.undoStack.append(empty);  // as if the whole document were one edit
    const MarkupSnapshot before = doc.snapshot();

    doc.undoLast();
    EXPECT_EQ(doc.snapshot(), empty);
    EXPECT_FALSE(doc.selectedLayerId.has_value());
    EXPECT_FALSE(doc.activeCell.has_value());

    doc.redoLast();
    EXPECT_EQ(doc.snapshot(), before);
    EXPECT_EQ(doc.selectedLayerId, 2);
    EXPECT_EQ(doc.activeCell, 1);
    EXPECT_EQ(doc.undoStack.size(), 1);
    EXPECT_TRUE(doc.redoStack.isEmpty());
}

TEST(MarkupUndoHistory, NothingMovesWhileAnImageOperationRuns) {
    MarkupDocumentState doc;
    addLine(doc, 1);
    addLine(doc, 2);
    doc.undoLast();
    doc.activeItem = lineItem({0, 0}, {9, 9});
    doc.busy = true;

    doc.undoLast();
    doc.redoLast();
    EXPECT_TRUE(doc.activeItem.has_value());
    EXPECT_EQ(doc.markupItems.size(), 1);
    EXPECT_EQ(doc.undoStack.size(), 1);
    EXPECT_EQ(doc.redoStack.size(), 1);
}

TEST(MarkupSnapshot, IsNotReachedByEditsMadeInPlaceAfterIt) {
    MarkupDocumentState doc = populatedDocument();
    const MarkupSnapshot taken = doc.snapshot();

    doc.markupItems[0].points[0] = QPointF(400, 400);  // an item moved in place
    doc.markupItems[1].text = "Changed";
    doc.imageLayers[0].canvasRect.moveTo(90, 90);
    doc.imageLayers[1].bytes = QByteArray("cropped");  // a pixel operation's new array
    doc.cellColors[0] = 0xFF000000;
    EXPECT_EQ(taken.markupItems[0].points[0], QPointF(0, 0));
    EXPECT_EQ(taken.markupItems[1].text, "Note");
    EXPECT_EQ(taken.imageLayers[0].canvasRect.topLeft(), QPointF(0, 0));
    EXPECT_EQ(taken.imageLayers[1].bytes, QByteArray("png-b"));
    EXPECT_EQ(taken.cellColors[0], 0xFFE8E8E8);

    // Restoring copies again, so the snapshot survives edits after a restore too.
    doc.restore(taken);
    doc.markupItems[0].points[0] = QPointF(7, 7);
    doc.restore(taken);
    EXPECT_EQ(doc.markupItems[0].points[0], QPointF(0, 0));
    EXPECT_EQ(doc.snapshot(), taken);
}

TEST(MarkupSnapshot, RestoreClampsTheActiveCellAndFitsTheCellLists) {
    struct Case {
        int cells;
        std::optional<int> active;
        std::optional<int> expected;
    };
    for (const Case& c :
         {Case{3, 5, 2}, Case{0, 1, std::nullopt}, Case{2, std::nullopt, 0}, Case{3, 1, 1}, Case{2, -4, 0}}) {
        MarkupSnapshot s;
        s.canvasSize = kDefaultMarkupCanvasSize;
        for (int i = 0; i < c.cells; ++i)
            s.arrangementCells.append(QRectF(i * 100, 0, 100, 100));
        s.activeCell = c.active;
        MarkupDocumentState doc;
        doc.restore(s);
        EXPECT_EQ(doc.activeCell, c.expected) << c.cells << " cells";
    }

    // Short lists are filled with the canvas background and colour; long ones are cut.
    MarkupSnapshot s;
    s.canvasBackground = CanvasBackground::black;
    s.customCanvasColor = 0xFFFFF2A8;
    s.arrangementCells = {{0, 0, 10, 10}, {10, 0, 10, 10}, {20, 0, 10, 10}};
    s.cellBackgrounds = {CanvasBackground::white};
    s.cellColors = {1, 2, 3, 4, 5};
    MarkupDocumentState doc;
    doc.restore(s);
    EXPECT_EQ(doc.cellBackgrounds, (QList<CanvasBackground>{CanvasBackground::white, CanvasBackground::black,
                                                            CanvasBackground::black}));
    EXPECT_EQ(doc.cellColors, (QList<QRgb>{1, 2, 3}));
}

TEST(MarkupSnapshot, RestoreEndsDrawingSelectionHandleDragsAndTrim) {
    MarkupDocumentState doc = populatedDocument();
    const MarkupSnapshot taken = doc.snapshot();
    doc.activeItem = lineItem({0, 0}, {3, 3});
    doc.selectedIndex = 0;
    doc.editHandle = MarkupEditHandle::end;
    doc.editStart = QPointF(1, 1);
    doc.editOriginalPoints = QList<QPointF>{{0, 0}};
    doc.editOriginalBounds = QRectF(0, 0, 5, 5);
    doc.trimMode = true;
    doc.trimInsets.insert(1, TrimInsets(0.1, 0, 0, 0));
    doc.trimDragEdge = TrimEdge::left;
    doc.nextLayerId = 9;

    doc.restore(taken);
    EXPECT_FALSE(doc.activeItem || doc.selectedIndex || doc.editHandle || doc.editStart ||
                 doc.editOriginalPoints || doc.editOriginalBounds || doc.trimDragEdge);
    EXPECT_FALSE(doc.trimMode);
    EXPECT_TRUE(doc.trimInsets.isEmpty());
    EXPECT_EQ(doc.nextLayerId, 9);  // ids stay unique across undo
}

TEST(MarkupItem, DistanceCountsStoredPointsOnlyAndAnchorsForTextAndMarkers) {
    const MarkupItem line = lineItem({0, 0}, {1000, 0});
    MarkupItem pen = MarkupItem::drawn(MarkupType::pen, {0, 0}, 0xFF000000, 2, 20, 1, {}, {}, {});
    pen.points << QPointF(10, 0) << QPointF(20, 0);
    MarkupItem text = MarkupItem::textItem({0, 0}, 0xFF000000, "Hi", 18, 400, MarkupFontStyle::normal, {});
    text.points.append(QPointF(100, 100));  // only the anchor counts
    MarkupItem empty = line;
    empty.points.clear();

    struct Case {
        const MarkupItem* item;
        QPointF point;
        double expected;
    };
    for (const Case& c : {Case{&line, {500, 0}, 500}, Case{&line, {1000, 30}, 30}, Case{&pen, {19, 0}, 1},
                          Case{&text, {99, 100}, std::hypot(99.0, 100.0)}, Case{&empty, {0, 0}, INFINITY}}) {
        EXPECT_DOUBLE_EQ(c.item->distanceTo(c.point), c.expected) << c.point.x() << "," << c.point.y();
    }
}

TEST(MarkupItem, NamedConstructorsFillTheFixedFields) {
    const MarkupItem text =
        MarkupItem::textItem({4, 6}, 0xFF368CFF, "Hello", 24, 700, MarkupFontStyle::italic, "Georgia");
    EXPECT_EQ(text.kind, MarkupType::text);
    EXPECT_EQ(text.points, QList<QPointF>{QPointF(4, 6)});
    EXPECT_EQ(text.strokeWidth, 1);
    EXPECT_EQ(text.sizeScale, 1);
    EXPECT_FALSE(text.markerNumber || text.markerStyle || text.shapeKind || text.textBoxSize);

    const MarkupItem marker =
        MarkupItem::number(0xFFFF334D, MarkerStyle::alphaUpper, {30, 40}, 3, 24, 2, 0.5);
    EXPECT_EQ(marker.kind, MarkupType::number);
    EXPECT_EQ(marker.markerNumber, 3);
    EXPECT_EQ(marker.markerStyle, MarkerStyle::alphaUpper);
    EXPECT_EQ(marker.fontWeight, 400);
    EXPECT_EQ(marker.fontStyle, MarkupFontStyle::normal);
    EXPECT_EQ(marker.sizeScale, 0.5);
    EXPECT_FALSE(marker.text || marker.fontFamily || marker.textBoxSize || marker.shapeKind);
}

TEST(TrimInsets, CopyWithReplacesOnlyTheNamedSides) {
    const TrimInsets base(0.1, 0.2, 0.3, 0.4);
    EXPECT_EQ(base.copyWith({.right = 0.5}), TrimInsets(0.1, 0.2, 0.5, 0.4));
    EXPECT_EQ(base.copyWith({.left = 0, .bottom = 0}), TrimInsets(0, 0.2, 0.3, 0));
    EXPECT_EQ(base.copyWith({}), base);
    EXPECT_TRUE(kNoTrim.isZero());
    EXPECT_FALSE(kNoTrim.copyWith({.top = 0.1}).isZero());
}

}  // namespace
