#include "app/markup/markup_model.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vexa::app {

QString textStyleChoiceLabel(TextStyleChoice choice) {
    switch (choice) {
    case TextStyleChoice::regular:
        return QStringLiteral("Regular");
    case TextStyleChoice::regularItalic:
        return QStringLiteral("Regular Italic");
    case TextStyleChoice::bold:
        return QStringLiteral("Bold");
    case TextStyleChoice::boldItalic:
        return QStringLiteral("Bold Italic");
    }
    return {};
}

int textStyleFontWeight(TextStyleChoice choice) {
    return choice == TextStyleChoice::bold || choice == TextStyleChoice::boldItalic ? 700 : 400;
}

MarkupFontStyle textStyleFontStyle(TextStyleChoice choice) {
    return choice == TextStyleChoice::regularItalic || choice == TextStyleChoice::boldItalic
               ? MarkupFontStyle::italic
               : MarkupFontStyle::normal;
}

QString cropPresetLabel(CropPreset preset) {
    switch (preset) {
    case CropPreset::free:
        return QStringLiteral("Free");
    case CropPreset::square:
        return QStringLiteral("Square");
    case CropPreset::wide2x1:
        return QStringLiteral("2 × 1 Wide");
    case CropPreset::tall1x2:
        return QStringLiteral("1 × 2 Tall");
    case CropPreset::wide3x1:
        return QStringLiteral("3 × 1 Extra Wide");
    case CropPreset::tall1x3:
        return QStringLiteral("1 × 3 Extra Tall");
    }
    return {};
}

QString arrangementChoiceLabel(ArrangementChoice choice) {
    switch (choice) {
    case ArrangementChoice::oneByOne:
        return QStringLiteral("1 × 1");
    case ArrangementChoice::twoByOne:
        return QStringLiteral("2 × 1");
    case ArrangementChoice::oneByTwo:
        return QStringLiteral("1 × 2");
    case ArrangementChoice::threeByOne:
        return QStringLiteral("3 × 1");
    case ArrangementChoice::oneByThree:
        return QStringLiteral("1 × 3");
    case ArrangementChoice::twoByTwo:
        return QStringLiteral("2 × 2");
    }
    return {};
}

QSize arrangementAspectSize(ArrangementAspect aspect) {
    switch (aspect) {
    case ArrangementAspect::landscape16x9:
        return {1920, 1080};
    case ArrangementAspect::portrait9x16:
        return {1080, 1920};
    case ArrangementAspect::portrait4x5:
        return {1080, 1350};
    case ArrangementAspect::square1x1:
        return {1080, 1080};
    }
    return {1920, 1080};
}

MarkupItem MarkupItem::drawn(MarkupType kind, QPointF pressPoint, QRgb color, double strokeWidth,
                             double fontSize, double sizeScale, std::optional<int> markerNumber,
                             std::optional<MarkerStyle> markerStyle, std::optional<ShapeKind> shapeKind) {
    MarkupItem item;
    item.kind = kind;
    item.points = {pressPoint};
    item.color = color;
    item.strokeWidth = strokeWidth;
    item.fontSize = fontSize;
    item.sizeScale = sizeScale;
    item.markerNumber = markerNumber;
    item.markerStyle = markerStyle;
    item.shapeKind = shapeKind;
    return item;
}

MarkupItem MarkupItem::textItem(QPointF anchor, QRgb color, QString text, double fontSize, int fontWeight,
                                MarkupFontStyle fontStyle, std::optional<QString> fontFamily) {
    MarkupItem item;
    item.text = std::move(text);
    item.kind = MarkupType::text;
    item.points = {anchor};
    item.color = color;
    item.strokeWidth = 1;
    item.fontSize = fontSize;
    item.fontFamily = std::move(fontFamily);
    item.fontWeight = fontWeight;
    item.fontStyle = fontStyle;
    item.sizeScale = 1;
    return item;
}

MarkupItem MarkupItem::number(QRgb color, MarkerStyle markerStyle, QPointF centre, int number,
                              double fontSize, double strokeWidth, double sizeScale) {
    MarkupItem item;
    item.kind = MarkupType::number;
    item.points = {centre};
    item.color = color;
    item.strokeWidth = strokeWidth;
    item.fontSize = fontSize;
    item.sizeScale = sizeScale;
    item.markerNumber = number;
    item.markerStyle = markerStyle;
    return item;
}

double MarkupItem::distanceTo(QPointF point) const {
    if (points.isEmpty())
        return std::numeric_limits<double>::infinity();
    if (kind == MarkupType::text || kind == MarkupType::number)
        return QLineF(point, points.first()).length();
    double nearest = std::numeric_limits<double>::infinity();
    for (const QPointF& stored : points)
        nearest = std::min(nearest, QLineF(point, stored).length());
    return nearest;
}

TrimInsets TrimInsets::copyWith(const Sides& sides) const {
    return {sides.left.value_or(m_left), sides.top.value_or(m_top), sides.right.value_or(m_right),
            sides.bottom.value_or(m_bottom)};
}

QList<MarkupItem> MarkupDocumentState::snapshotItems() const {
    QList<MarkupItem> copies;
    copies.reserve(markupItems.size());
    for (const MarkupItem& item : markupItems)
        copies.append(item.copy());
    return copies;
}

MarkupSnapshot MarkupDocumentState::snapshot() const {
    MarkupSnapshot s;
    s.markupItems = snapshotItems();
    s.imageLayers.reserve(imageLayers.size());
    for (const ImageLayer& layer : imageLayers)
        s.imageLayers.append(layer.copy());
    s.canvasSize = canvasSize;
    s.documentName = documentName;
    s.selectedLayerId = selectedLayerId;
    s.canvasBackground = canvasBackground;
    s.customCanvasColor = customCanvasColor;
    s.arrangementCells = arrangementCells;
    s.activeCell = activeCell;
    s.cellBackgrounds = cellBackgrounds;
    s.cellColors = cellColors;
    return s;
}

void MarkupDocumentState::recordEdit() {
    undoStack.append(snapshot());
    while (undoStack.size() > kMarkupUndoLimit)
        undoStack.removeFirst();
    redoStack.clear();
}

void MarkupDocumentState::restore(const MarkupSnapshot& saved) {
    // Copies again on every restore: the snapshot must survive later in-place edits so that it
    // can be restored more than once.
    markupItems.clear();
    for (const MarkupItem& item : saved.markupItems)
        markupItems.append(item.copy());
    imageLayers.clear();
    for (const ImageLayer& layer : saved.imageLayers)
        imageLayers.append(layer.copy());

    canvasSize = saved.canvasSize;
    documentName = saved.documentName;
    selectedLayerId = saved.selectedLayerId;
    canvasBackground = saved.canvasBackground;
    customCanvasColor = saved.customCanvasColor;

    arrangementCells = saved.arrangementCells;
    if (arrangementCells.isEmpty())
        activeCell.reset();
    else
        activeCell = std::clamp(saved.activeCell.value_or(0), 0, int(arrangementCells.size()) - 1);

    cellBackgrounds = saved.cellBackgrounds;
    cellColors = saved.cellColors;
    syncCellBackgroundsToArrangement();

    activeItem.reset();
    selectedIndex.reset();
    editHandle.reset();
    editStart.reset();
    editOriginalPoints.reset();
    editOriginalBounds.reset();

    trimMode = false;
    trimInsets.clear();
    trimDragEdge.reset();
}

void MarkupDocumentState::undoLast() {
    if (busy)
        return;
    if (activeItem) {
        // The drag in progress is what the user means to take back; the history stays.
        activeItem.reset();
        return;
    }
    if (undoStack.isEmpty())
        return;
    redoStack.append(snapshot());
    const MarkupSnapshot previous = undoStack.takeLast();
    restore(previous);
}

void MarkupDocumentState::redoLast() {
    if (busy || redoStack.isEmpty())
        return;
    undoStack.append(snapshot());
    const MarkupSnapshot next = redoStack.takeLast();
    restore(next);
}

void MarkupDocumentState::syncCellBackgroundsToArrangement() {
    const qsizetype cells = arrangementCells.size();
    cellBackgrounds.resize(std::min(cellBackgrounds.size(), cells));
    while (cellBackgrounds.size() < cells)
        cellBackgrounds.append(canvasBackground);
    cellColors.resize(std::min(cellColors.size(), cells));
    while (cellColors.size() < cells)
        cellColors.append(customCanvasColor);
}

}  // namespace vexa::app
