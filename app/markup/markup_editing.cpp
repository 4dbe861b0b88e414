// Turning the workspace's gestures into edits of the markup document: drawing with the active
// tool, hit tests, selecting, handle drags, the adjustment of one item, erasing and moving or
// resizing an image after a crop. Every point is in canvas pixels.

#include "app/markup/markup_grid.h"
#include "app/markup/markup_painter.h"
#include "app/markup/quick_markup_dialog_state.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexa::app {

namespace {

double lengthOf(QPointF d) { return std::hypot(d.x(), d.y()); }

std::optional<MarkupType> kindOfTool(QuickMarkupTool tool) {
    switch (tool) {
    case QuickMarkupTool::pen:
        return MarkupType::pen;
    case QuickMarkupTool::highlight:
        return MarkupType::highlight;
    case QuickMarkupTool::line:
        return MarkupType::line;
    case QuickMarkupTool::arrow:
        return MarkupType::arrow;
    case QuickMarkupTool::box:
        return MarkupType::box;
    case QuickMarkupTool::text:
        return MarkupType::text;
    case QuickMarkupTool::number:
        return MarkupType::number;
    case QuickMarkupTool::select:
    case QuickMarkupTool::eraser:
        break;
    }
    return std::nullopt;
}

// Corner handles of a rectangle, in the order they are tried.
std::optional<MarkupEditHandle> cornerHandleAt(const QRectF& b, QPointF p, double reach) {
    const std::pair<MarkupEditHandle, QPointF> corners[] = {{MarkupEditHandle::start, b.topLeft()},
                                                            {MarkupEditHandle::topRight, b.topRight()},
                                                            {MarkupEditHandle::end, b.bottomRight()},
                                                            {MarkupEditHandle::bottomLeft, b.bottomLeft()}};
    for (const auto& [handle, corner] : corners)
        if (lengthOf(p - corner) <= reach)
            return handle;
    if (b.adjusted(-reach, -reach, reach, reach).contains(p))
        return MarkupEditHandle::move;
    return std::nullopt;
}

}  // namespace

// ---- Hit testing.

bool QuickMarkupDialogState::markupEditingEnabled() const {
    return adjusting || currentTool == QuickMarkupTool::text || currentTool == QuickMarkupTool::line ||
           currentTool == QuickMarkupTool::arrow || currentTool == QuickMarkupTool::box;
}

bool QuickMarkupDialogState::matchesActiveMarkupTool(const MarkupItem& item) const {
    switch (currentTool) {
    case QuickMarkupTool::text:
    case QuickMarkupTool::number:
    case QuickMarkupTool::line:
    case QuickMarkupTool::arrow:
    case QuickMarkupTool::box:
        return kindOfTool(currentTool) == item.kind;
    default:
        return false;
    }
}

bool QuickMarkupDialogState::supportsAdjustment(const MarkupItem& item) {
    return item.kind == MarkupType::text || item.kind == MarkupType::number ||
           item.kind == MarkupType::line || item.kind == MarkupType::arrow || item.kind == MarkupType::box;
}

QRectF QuickMarkupDialogState::markupBounds(const MarkupItem& item) {
    return MarkupSelectionPainter::itemBounds(item);
}

double QuickMarkupDialogState::distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double lengthSquared = QPointF::dotProduct(d, d);
    if (lengthSquared > 0) {
        const double t = std::clamp(QPointF::dotProduct(p - a, d) / lengthSquared, 0.0, 1.0);
        a += d * t;
    }
    return lengthOf(p - a);
}

bool QuickMarkupDialogState::markupHit(const MarkupItem& item, QPointF p) const {
    const double s = kHitSlop / zoom;
    if (item.kind == MarkupType::text || item.kind == MarkupType::number || item.kind == MarkupType::box)
        return containsHalfOpen(markupBounds(item).adjusted(-s, -s, s, s), p);
    // A connector's marker hits as well as its shaft, so its far end stays within reach.
    if (item.markerNumber && !item.points.isEmpty() &&
        lengthOf(p - item.points.first()) <= MarkupPainter::markerRadius(item) + s)
        return true;
    if (item.points.size() >= 2)
        return distanceToSegment(p, item.points.at(0), item.points.at(1)) <= s;
    return false;
}

std::optional<MarkupEditHandle> QuickMarkupDialogState::markupHandleAt(const MarkupItem& item,
                                                                       QPointF p) const {
    const double h = kHandleReach / zoom;
    if (item.kind == MarkupType::text)
        return cornerHandleAt(markupBounds(item), p, h);
    if (item.kind == MarkupType::number)
        return markupHit(item, p) ? std::optional(MarkupEditHandle::move) : std::nullopt;
    if (item.points.size() < 2)
        return std::nullopt;
    if (item.kind == MarkupType::box)
        return cornerHandleAt(QRectF(item.points.at(0), item.points.at(1)).normalized(), p, h);
    if (item.kind == MarkupType::line || item.kind == MarkupType::arrow) {
        if (lengthOf(p - item.points.at(0)) <= h)
            return MarkupEditHandle::start;
        if (lengthOf(p - item.points.at(1)) <= h)
            return MarkupEditHandle::end;
        if (markupHit(item, p))
            return MarkupEditHandle::move;
    }
    return std::nullopt;
}

const MarkupItem* QuickMarkupDialogState::selectedItem() const {
    if (!selectedIndex || *selectedIndex < 0 || *selectedIndex >= markupItems.size())
        return nullptr;
    return &markupItems[*selectedIndex];
}

std::optional<int> QuickMarkupDialogState::editableMarkupAt(QPointF p) const {
    if (adjusting) {
        const MarkupItem* item = selectedItem();
        return item && markupHit(*item, p) ? selectedIndex : std::nullopt;
    }
    for (int i = int(markupItems.size()) - 1; i >= 0; --i)
        if (matchesActiveMarkupTool(markupItems[i]) && markupHit(markupItems[i], p))
            return i;
    return std::nullopt;
}

std::optional<int> QuickMarkupDialogState::textMarkupAt(QPointF p) const {
    for (int i = int(markupItems.size()) - 1; i >= 0; --i)
        if (markupItems[i].kind == MarkupType::text && markupHit(markupItems[i], p))
            return i;
    return std::nullopt;
}

std::optional<int> QuickMarkupDialogState::adjustableMarkupAt(QPointF p) const {
    for (int i = int(markupItems.size()) - 1; i >= 0; --i)
        if (supportsAdjustment(markupItems[i]) && markupHit(markupItems[i], p))
            return i;
    return std::nullopt;
}

std::optional<ImageLayer> QuickMarkupDialogState::imageAt(QPointF p) const {
    for (int i = int(imageLayers.size()) - 1; i >= 0; --i)
        if (containsHalfOpen(imageLayers[i].canvasRect, p))
            return imageLayers[i];
    return std::nullopt;
}

std::optional<ImageLayer> QuickMarkupDialogState::selectedLayer() const {
    if (!selectedLayerId)
        return std::nullopt;
    for (const ImageLayer& layer : imageLayers)
        if (layer.id == *selectedLayerId)
            return layer;
    return std::nullopt;
}

// ---- Gestures.

namespace {

bool insideCanvas(QSizeF canvasSize, QPointF p) { return containsHalfOpen(QRectF(QPointF(), canvasSize), p); }

bool nearResizeCorner(const std::optional<ImageLayer>& layer, QPointF p, double reach) {
    return layer && lengthOf(p - layer->canvasRect.bottomRight()) <= reach;
}

// The cell under a point becomes the active one and its image the selected layer.
bool activateCellAt(QuickMarkupDialogState& s, QPointF p) {
    const std::optional<int> cell = s.arrangementCellAt(p);
    if (cell)
        s.activateArrangementCell(*cell);
    return cell.has_value();
}

}  // namespace

void QuickMarkupDialogState::workspaceTapDown(QPointF p) {
    // In trim mode the press that would open the text dialog does nothing.
    if (busy || textEntryOpen || trimMode || imageAdjustMode || adjusting)
        return;
    if (currentTool != QuickMarkupTool::text || !insideCanvas(canvasSize, p) || textMarkupAt(p))
        return;
    [[maybe_unused]] QCoro::Task<> adding = addTextAt(p);
}

QCoro::Task<> QuickMarkupDialogState::workspaceTap(QPointF p) {
    if (trimMode) {
        trimTap(p);
        co_return;
    }
    if (busy || textEntryOpen)
        co_return;
    if (imageAdjustMode) {
        if (nearResizeCorner(selectedLayer(), p, kResizeCornerReach / zoom))
            co_return;
        update([this, p] {
            if (!activateCellAt(*this, p)) {
                const std::optional<ImageLayer> layer = imageAt(p);
                selectedLayerId = layer ? std::optional(layer->id) : std::nullopt;
            }
        });
        co_return;
    }
    if (adjusting) {
        // A click off the adjusted item only ends the adjustment; one on it goes on, so the
        // grid cell under it becomes active as under any other click.
        const MarkupItem* item = selectedItem();
        if (!item || !markupHit(*item, p)) {
            acceptMarkupAdjustment();
            co_return;
        }
    }
    if (!arrangementCells.isEmpty())
        update([this, p] { activateCellAt(*this, p); });
    if (markupEditingEnabled()) {
        if (const std::optional<int> index = editableMarkupAt(p)) {
            update([this, index] { selectedIndex = index; });
            co_return;
        }
    }
    if (insideCanvas(canvasSize, p) &&
        (currentTool == QuickMarkupTool::text || currentTool == QuickMarkupTool::number ||
         currentTool == QuickMarkupTool::eraser))
        pointerDown(p);
}

void QuickMarkupDialogState::workspaceDoubleTap(QPointF p) {
    if (busy || trimMode)
        return;
    if (!adjusting) {
        const std::optional<int> index = adjustableMarkupAt(p);
        if (!index)
            return;
        update([this, index] {
            adjustReturnTool = currentTool;
            currentTool = QuickMarkupTool::select;
            beginMarkupAdjustment(*index);
        });
        if (markupItems[*index].kind == MarkupType::text) [[maybe_unused]]
            QCoro::Task<> editing = editTextAt(*index);
        return;
    }
    const MarkupItem* item = selectedItem();
    if (item && markupHit(*item, p)) {
        if (item->kind == MarkupType::text) [[maybe_unused]]
            QCoro::Task<> editing = editTextAt(*selectedIndex);
        return;
    }
    acceptMarkupAdjustment();
}

void QuickMarkupDialogState::workspacePanDown(QPointF p) {
    if (trimMode) {
        trimPanDown(p);
        return;
    }
    if (busy || !markupEditingEnabled())
        return;
    const std::optional<int> index = editableMarkupAt(p);
    if (!index)
        return;
    const std::optional<MarkupEditHandle> handle = markupHandleAt(markupItems[*index], p);
    if (handle && *handle != MarkupEditHandle::move)
        beginMarkupEdit(*index, p);
}

void QuickMarkupDialogState::workspacePanStart(QPointF p) {
    if (trimMode) {
        trimPanStart(p);
        return;
    }
    if (busy)
        return;
    if (imageAdjustMode) {
        const bool resizing = nearResizeCorner(selectedLayer(), p, kResizeCornerReach / zoom);
        const std::optional<ImageLayer> layer = resizing ? selectedLayer() : imageAt(p);
        update([this, resizing, &layer, p] {
            layerResizing = resizing;
            if (!layer)
                return;
            recordEdit();
            selectedLayerId = layer->id;
            layerDragId = layer->id;
            layerDragOriginalRect = layer->canvasRect;
            layerDragStart = p;
        });
        return;
    }
    if (editHandle)
        return;
    if (markupEditingEnabled() && tryBeginMarkupEdit(p))
        return;
    switch (currentTool) {
    case QuickMarkupTool::pen:
    case QuickMarkupTool::highlight:
    case QuickMarkupTool::line:
    case QuickMarkupTool::arrow:
    case QuickMarkupTool::box:
    case QuickMarkupTool::eraser:
        if (insideCanvas(canvasSize, p))
            pointerDown(p);
        break;
    default:
        break;
    }
}

void QuickMarkupDialogState::workspacePanUpdate(QPointF p) {
    if (trimMode) {
        trimPanUpdate(p);
        return;
    }
    if (busy)
        return;
    if (editHandle) {
        updateMarkupEdit(p);
        return;
    }
    if (imageAdjustMode) {
        const std::optional<ImageLayer> layer = selectedLayer();
        if (!layer || !layerDragOriginalRect || !layerDragStart || layer->id != layerDragId)
            return;
        const QPointF d = p - *layerDragStart;
        const QRectF r = *layerDragOriginalRect;
        update([this, d, r, id = layer->id] {
            for (ImageLayer& each : imageLayers) {
                if (each.id != id)
                    continue;
                if (layerResizing) {
                    const double k = each.pixelSize.height() > 0
                                         ? double(each.pixelSize.width()) / each.pixelSize.height()
                                         : r.width() / std::max(r.height(), 1.0);
                    const double most = 4 * std::max(canvasSize.width(), canvasSize.height());
                    const double w =
                        std::clamp(r.width() + (d.x() + d.y() * k) / 2, 1.0, std::max(most, 1.0));
                    each.canvasRect = QRectF(r.topLeft(), QSizeF(w, w / k));
                } else {
                    const double bw = std::min(r.width(), 32.0);
                    const double bh = std::min(r.height(), 32.0);
                    const double left = std::clamp(r.left() + d.x(), bw - r.width(), canvasSize.width() - bw);
                    const double top = std::clamp(r.top() + d.y(), bh - r.height(), canvasSize.height() - bh);
                    each.canvasRect = QRectF(QPointF(left, top), r.size());
                }
            }
        });
        return;
    }
    if (currentTool == QuickMarkupTool::eraser) {
        eraseNear(p);
        return;
    }
    pointerMove(p);
}

void QuickMarkupDialogState::workspacePanEnd() {
    if (trimMode) {
        trimPanEnd();
        return;
    }
    if (editHandle) {
        update([this] {
            editHandle.reset();
            editStart.reset();
            editOriginalPoints.reset();
            editOriginalBounds.reset();
        });
        return;
    }
    if (imageAdjustMode) {
        update([this] {
            layerDragOriginalRect.reset();
            layerDragStart.reset();
            layerDragId.reset();
        });
        return;
    }
    pointerUp();
}

// ---- Drawing.

void QuickMarkupDialogState::pointerDown(QPointF p) {
    switch (currentTool) {
    case QuickMarkupTool::text: {
        [[maybe_unused]] QCoro::Task<> adding = addTextAt(p);
        return;
    }
    case QuickMarkupTool::number:
        addNumberAt(p);
        return;
    case QuickMarkupTool::eraser:
        eraseNear(p);
        return;
    case QuickMarkupTool::select:
        return;
    default:
        break;
    }
    const MarkupType kind = *kindOfTool(currentTool);
    std::optional<ConnectorMode> connector;
    if (kind == MarkupType::line)
        connector = lineConnectorMode;
    else if (kind == MarkupType::arrow)
        connector = arrowConnectorMode;
    else if (kind == MarkupType::box)
        connector = shapeConnectorMode;
    const bool marked = connector == ConnectorMode::numbered;
    const bool highlight = kind == MarkupType::highlight;
    // Only the tool decides the opacity, so the transparent palette entry still draws.
    const QRgb color = currentColor & 0x00FFFFFFu;
    const QRgb drawnColor = color | (highlight ? QRgb(std::lround(0.34 * 255)) << 24 : 0xFF000000u);
    const double width =
        (highlight ? std::clamp(4 * currentStrokeWidth, 8.0, 28.0) : currentStrokeWidth) / zoom;
    update([&, p] {
        activeItem =
            MarkupItem::drawn(kind, p, drawnColor, width, 20 / zoom, 1 / zoom,
                              marked ? std::optional(nextNumberValue()) : std::nullopt,
                              marked ? std::optional(currentMarkerStyle) : std::nullopt,
                              kind == MarkupType::box ? std::optional(currentShapeKind) : std::nullopt);
    });
}

void QuickMarkupDialogState::pointerMove(QPointF p) {
    if (!activeItem)
        return;
    update([this, p] {
        QList<QPointF>& points = activeItem->points;
        if (activeItem->kind == MarkupType::pen || activeItem->kind == MarkupType::highlight ||
            points.size() == 1)
            points.append(p);
        else if (points.size() >= 2)
            points[1] = p;
    });
}

void QuickMarkupDialogState::pointerUp() {
    if (!activeItem)
        return;
    update([this] {
        recordEdit();
        markupItems.append(*activeItem);
        selectedIndex.reset();
        activeItem.reset();
    });
}

// ---- Handle edits.

bool QuickMarkupDialogState::tryBeginMarkupEdit(QPointF p) {
    const std::optional<int> index = editableMarkupAt(p);
    if (!index)
        return false;
    beginMarkupEdit(*index, p);
    return true;
}

void QuickMarkupDialogState::beginMarkupEdit(int index, QPointF p) {
    if (index < 0 || index >= markupItems.size())
        return;
    const std::optional<MarkupEditHandle> handle = markupHandleAt(markupItems[index], p);
    if (!handle)
        return;
    update([&, index, p] {
        recordEdit();
        const MarkupItem& item = markupItems[index];
        selectedIndex = index;
        editHandle = handle;
        editStart = p;
        editOriginalPoints = item.points;
        editOriginalBounds = item.kind == MarkupType::text ? std::optional(markupBounds(item)) : std::nullopt;
    });
}

void QuickMarkupDialogState::updateMarkupEdit(QPointF p) {
    if (!selectedItem() || !editHandle || !editStart || !editOriginalPoints || editOriginalPoints->isEmpty())
        return;
    update([this, p] {
        MarkupItem& item = markupItems[*selectedIndex];
        const QList<QPointF>& original = *editOriginalPoints;
        const QPointF d = p - *editStart;
        const MarkupEditHandle handle = *editHandle;
        if (handle == MarkupEditHandle::move) {
            for (int k = 0; k < item.points.size() && k < original.size(); ++k)
                item.points[k] = original[k] + d;
            return;
        }
        if (item.kind == MarkupType::text && editOriginalBounds) {
            const QRectF b = *editOriginalBounds;
            const bool left = handle == MarkupEditHandle::start || handle == MarkupEditHandle::bottomLeft;
            const bool top = handle == MarkupEditHandle::start || handle == MarkupEditHandle::topRight;
            const double fx = left ? b.right() : b.left();
            const double fy = top ? b.bottom() : b.top();
            const double l = left ? std::min(p.x(), fx - 12) : fx;
            const double r = left ? fx : std::max(p.x(), fx + 12);
            const double t = top ? std::min(p.y(), fy - 12) : fy;
            const double bottom = top ? fy : std::max(p.y(), fy + 12);
            item.points[0] = QPointF(l, t);
            item.textBoxSize = QSizeF(r - l, bottom - t);
            return;
        }
        if (original.size() < 2 || item.points.size() < 2)
            return;
        if (item.kind == MarkupType::box) {
            const QRectF r = QRectF(original[0], original[1]).normalized();
            switch (handle) {
            case MarkupEditHandle::start:
                item.points[0] = p;
                item.points[1] = r.bottomRight();
                break;
            case MarkupEditHandle::end:
                item.points[0] = r.topLeft();
                item.points[1] = p;
                break;
            case MarkupEditHandle::topRight:
                item.points[0] = QPointF(r.left(), p.y());
                item.points[1] = QPointF(p.x(), r.bottom());
                break;
            case MarkupEditHandle::bottomLeft:
                item.points[0] = QPointF(p.x(), r.top());
                item.points[1] = QPointF(r.right(), p.y());
                break;
            case MarkupEditHandle::move:
                break;
            }
        } else if (item.kind == MarkupType::line || item.kind == MarkupType::arrow) {
            if (handle == MarkupEditHandle::start)
                item.points[0] = p;
            else if (handle == MarkupEditHandle::end)
                item.points[1] = p;
        }
    });
}

// ---- Adjustment.

void QuickMarkupDialogState::beginMarkupAdjustment(int index) {
    if (index < 0 || index >= markupItems.size())
        return;
    selectedIndex = index;
    adjusting = true;
    adjustOriginal = markupItems[index].copy();
    adjustUndoDepth = int(undoStack.size());
}

void QuickMarkupDialogState::reeditSelectedMarkup() {
    const MarkupItem* item = selectedItem();
    if (!item)
        return;
    if (item->kind == MarkupType::text) {
        [[maybe_unused]] QCoro::Task<> editing = editTextAt(*selectedIndex);
        return;
    }
    if (adjusting)
        return;
    update([this] {
        adjustReturnTool = currentTool;
        currentTool = QuickMarkupTool::select;
        beginMarkupAdjustment(*selectedIndex);
    });
}

// ---- Erasing.

void QuickMarkupDialogState::eraseNear(QPointF p) {
    if (markupItems.isEmpty())
        return;
    std::optional<int> candidate;
    double best = kEraserReach / zoom;
    for (int i = 0; i < markupItems.size(); ++i) {
        const double distance = markupItems[i].distanceTo(p);
        if (distance < best) {
            best = distance;
            candidate = i;
        }
    }
    if (!candidate)
        return;
    update([this, candidate] {
        recordEdit();
        markupItems.removeAt(*candidate);
        selectedIndex.reset();
    });
}

}  // namespace vexa::app
