// Trim: cutting strips from the sides of grid images, image by image or for all at once. The
// pending insets are fractions of each image's displayed size; nothing is cut until they are
// applied together as one undo step.

#include "app/markup/quick_markup_dialog_state.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vexa::app {

namespace {

// At least a tenth of each dimension stays.
constexpr double kMostTrim = 0.9;
// Guides take hold of a press within this reach.
constexpr double kGuideReachView = 18;

const QString kTrimmedPrefix = QStringLiteral("Trimmed_");

}  // namespace

// ---- The Trim chip.

QList<OneClickMenuEntry> QuickMarkupDialogState::trimMenuEntries() const {
    using E = OneClickMenuEntry;
    const auto entry = [](TrimMenuAction action, const QString& label, bool enabled) {
        return E::item(int(action), label, enabled);
    };
    const auto checkBox = [](TrimMenuAction action, const QString& label, bool enabled, bool checked,
                             const QString& objectName) {
        E e = E::item(int(action), label, enabled, checked);
        e.checkBox = true;
        e.objectName = objectName;
        return e;
    };
    E apply = entry(TrimMenuAction::applyAll, QStringLiteral("Done — Apply & Refit All"),
                    trimMode && hasPendingTrimChanges());
    apply.objectName = QStringLiteral("vmarkup-apply-all-trims");
    return {entry(TrimMenuAction::activate, QStringLiteral("Activate Trim"), !trimMode),
            checkBox(TrimMenuAction::notShared, QStringLiteral("Trim Not Shared"), trimMode, !trimShared,
                     QStringLiteral("vmarkup-trim-not-shared-check")),
            checkBox(TrimMenuAction::shared, QStringLiteral("Trim Shared"), trimMode, trimShared,
                     QStringLiteral("vmarkup-trim-shared-check")),
            entry(TrimMenuAction::resetSelected, QStringLiteral("Reset Selected"),
                  trimMode && !trimShared && selectedLayerId.has_value()),
            entry(TrimMenuAction::resetAll, QStringLiteral("Reset All"), trimMode),
            apply,
            entry(TrimMenuAction::cancel, QStringLiteral("Cancel Trim"), trimMode)};
}

void QuickMarkupDialogState::chooseTrim(const QVariant& value) {
    bool ok = false;
    const int action = value.toInt(&ok);
    if (!ok || action < int(TrimMenuAction::activate) || action > int(TrimMenuAction::cancel))
        return;
    [[maybe_unused]] QCoro::Task<> handling = handleTrimMenuAction(TrimMenuAction(action));
}

QCoro::Task<> QuickMarkupDialogState::handleTrimMenuAction(TrimMenuAction action) {
    switch (action) {
    case TrimMenuAction::activate:
        deactivateTextMode();
        acceptMarkupAdjustment();
        startTrimMode();
        break;
    case TrimMenuAction::notShared:
        setTrimSharing(false);
        break;
    case TrimMenuAction::shared:
        setTrimSharing(true);
        break;
    case TrimMenuAction::resetSelected:
        resetSelectedTrim();
        break;
    case TrimMenuAction::resetAll:
        resetAllTrims();
        break;
    case TrimMenuAction::applyAll: {
        QCoro::Task<> applying = applyAllTrims();
        co_await applying;
        break;
    }
    case TrimMenuAction::cancel:
        cancelTrimMode();
        break;
    }
}

// ---- Entering, sharing, resetting and leaving.

void QuickMarkupDialogState::startTrimMode() {
    if (arrangementCells.isEmpty() || imageLayers.isEmpty()) {
        showImageError(kTrimNeedsGrid);
        return;
    }
    update([this] {
        trimMode = true;
        trimShared = false;
        imageAdjustMode = false;
        activeItem.reset();
        if (!selectedLayerId)
            selectedLayerId = imageLayers.first().id;
        trimInsets.clear();
        for (const ImageLayer& layer : imageLayers)
            trimInsets.insert(layer.id, kNoTrim);
    });
}

void QuickMarkupDialogState::cancelTrimMode() {
    update([this] {
        trimMode = false;
        currentTool = QuickMarkupTool::select;
        trimInsets.clear();
        trimDragEdge.reset();
        trimShared = false;
    });
}

void QuickMarkupDialogState::setTrimSharing(bool shared) {
    if (!trimMode || shared == trimShared)
        return;
    update([this, shared] {
        if (shared) {
            const TrimInsets selected = selectedLayerId ? trimInsetsOf(*selectedLayerId) : kNoTrim;
            for (const ImageLayer& layer : imageLayers)
                trimInsets.insert(layer.id, selected);
        }
        trimShared = shared;
    });
}

void QuickMarkupDialogState::resetSelectedTrim() {
    if (!trimMode || trimShared || !selectedLayerId)
        return;
    update([this] { trimInsets.insert(*selectedLayerId, kNoTrim); });
}

void QuickMarkupDialogState::resetAllTrims() {
    update([this] {
        for (const ImageLayer& layer : imageLayers)
            trimInsets.insert(layer.id, kNoTrim);
    });
}

TrimInsets QuickMarkupDialogState::trimInsetsOf(int layerId) const {
    return trimInsets.value(layerId, kNoTrim);
}

bool QuickMarkupDialogState::hasPendingTrimChanges() const {
    return std::any_of(trimInsets.cbegin(), trimInsets.cend(),
                       [](const TrimInsets& i) { return !i.isZero(); });
}

// ---- Geometry.

QRectF QuickMarkupDialogState::trimDisplayRect(const ImageLayer& layer) const {
    if (layerInArrangementCell(layer))
        return arrangementImageRects(QSizeF(layer.pixelSize), layer.canvasRect).second;
    return layer.canvasRect;
}

double QuickMarkupDialogState::trimGuideInset(const QRectF& displayed, const TrimInsets& insets) const {
    const double kept = std::min(displayed.width() * (1 - insets.left() - insets.right()),
                                 displayed.height() * (1 - insets.top() - insets.bottom()));
    return std::min(TrimGuidePainter::kGuideInset / zoom, kept / 4);
}

std::optional<TrimEdge> QuickMarkupDialogState::trimEdgeAt(const ImageLayer& layer, QPointF point) const {
    const QRectF r = trimDisplayRect(layer);
    const TrimInsets i = trimInsetsOf(layer.id);
    const double g = trimGuideInset(r, i);
    // Ties go to the earlier side in this order.
    const std::pair<TrimEdge, double> distances[] = {
        {TrimEdge::left, std::abs(point.x() - (r.left() + i.left() * r.width() + g))},
        {TrimEdge::right, std::abs(point.x() - (r.right() - i.right() * r.width() - g))},
        {TrimEdge::top, std::abs(point.y() - (r.top() + i.top() * r.height() + g))},
        {TrimEdge::bottom, std::abs(point.y() - (r.bottom() - i.bottom() * r.height() - g))}};
    const auto nearest = std::min_element(std::begin(distances), std::end(distances),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    if (nearest->second > kGuideReachView / zoom)
        return std::nullopt;
    return nearest->first;
}

QRectF QuickMarkupDialogState::trimSourceRect(const ImageLayer& layer, const TrimInsets& insets) {
    const double w = layer.pixelSize.width();
    const double h = layer.pixelSize.height();
    return QRectF(QPointF(insets.left() * w, insets.top() * h),
                  QPointF(w * (1 - insets.right()), h * (1 - insets.bottom())));
}

std::optional<TrimOverlay>
QuickMarkupDialogState::trimOverlayWidgets(const ImageLayer& layer,
                                           const std::function<QRectF(const QRectF&)>& toView) const {
    if (!trimMode || selectedLayerId != layer.id || !trimInsets.contains(layer.id))
        return std::nullopt;
    const TrimInsets i = trimInsets.value(layer.id);
    const QRectF d = trimDisplayRect(layer);
    const QRectF k(QPointF(d.left() + i.left() * d.width(), d.top() + i.top() * d.height()),
                   QPointF(d.right() - i.right() * d.width(), d.bottom() - i.bottom() * d.height()));
    const QRectF dv = toView(d);
    const QRectF kv = toView(k);
    QList<QRectF> shading;
    if (kv.top() > dv.top())
        shading.append(QRectF(QPointF(dv.left(), dv.top()), QPointF(dv.right(), kv.top())));
    if (kv.bottom() < dv.bottom())
        shading.append(QRectF(QPointF(dv.left(), kv.bottom()), QPointF(dv.right(), dv.bottom())));
    if (kv.left() > dv.left())
        shading.append(QRectF(QPointF(dv.left(), kv.top()), QPointF(kv.left(), kv.bottom())));
    if (kv.right() < dv.right())
        shading.append(QRectF(QPointF(kv.right(), kv.top()), QPointF(dv.right(), kv.bottom())));
    return TrimOverlay{shading, dv, TrimGuidePainter(kv.translated(-dv.topLeft()), true, trimDragEdge),
                       QStringLiteral("vmarkup-trim-guide-") + QString::number(layer.id)};
}

// ---- Gestures in trim mode.

void QuickMarkupDialogState::trimTap(QPointF point) {
    if (busy || textEntryOpen)
        return;
    const std::optional<ImageLayer> image = imageAt(point);
    if (!image)
        return;
    update([this, point, id = image->id] {
        if (const std::optional<int> cell = arrangementCellAt(point))
            activeCell = cell;
        selectedLayerId = id;
        if (!trimInsets.contains(id))
            trimInsets.insert(id, kNoTrim);
    });
}

namespace {

// A press or drag start on an image selects it and takes hold of the guide under the point;
// a drag start keeps the side its press took.
void grabTrimImage(QuickMarkupDialogState& s, QPointF point, bool keepEdge) {
    if (s.busy)
        return;
    const std::optional<ImageLayer> image = s.imageAt(point);
    if (!image)
        return;
    s.update([&s, point, &image, keepEdge] {
        s.selectedLayerId = image->id;
        if (!s.trimInsets.contains(image->id))
            s.trimInsets.insert(image->id, kNoTrim);
        if (!keepEdge || !s.trimDragEdge)
            s.trimDragEdge = s.trimEdgeAt(*image, point);
    });
}

}  // namespace

void QuickMarkupDialogState::trimPanDown(QPointF point) { grabTrimImage(*this, point, false); }

void QuickMarkupDialogState::trimPanStart(QPointF point) { grabTrimImage(*this, point, true); }

void QuickMarkupDialogState::trimPanUpdate(QPointF point) {
    if (busy || !trimDragEdge)
        return;
    const std::optional<ImageLayer> layer = selectedLayer();
    if (!layer)
        return;
    const QRectF r = trimDisplayRect(*layer);
    if (r.width() <= 0 || r.height() <= 0)
        return;
    const TrimInsets i = trimInsetsOf(layer->id);
    const double g = trimGuideInset(r, i);
    // The guide lies g inside the kept edge, so it follows the pointer.
    const auto fraction = [](double value, double opposite) {
        return std::clamp(value, 0.0, std::max(kMostTrim - opposite, 0.0));
    };
    TrimInsets moved = i;
    switch (*trimDragEdge) {
    case TrimEdge::left:
        moved = i.copyWith({.left = fraction((point.x() - g - r.left()) / r.width(), i.right())});
        break;
    case TrimEdge::right:
        moved = i.copyWith({.right = fraction((r.right() - point.x() - g) / r.width(), i.left())});
        break;
    case TrimEdge::top:
        moved = i.copyWith({.top = fraction((point.y() - g - r.top()) / r.height(), i.bottom())});
        break;
    case TrimEdge::bottom:
        moved = i.copyWith({.bottom = fraction((r.bottom() - point.y() - g) / r.height(), i.top())});
        break;
    }
    update([this, moved, id = layer->id] {
        if (!trimShared) {
            trimInsets.insert(id, moved);
            return;
        }
        for (const ImageLayer& each : imageLayers)
            trimInsets.insert(each.id, moved);
    });
}

void QuickMarkupDialogState::trimPanEnd() {
    update([this] { trimDragEdge.reset(); });
}

// ---- Applying.

std::pair<QByteArray, QSizeF> QuickMarkupDialogState::trimLayerBytes(const ImageLayer& layer,
                                                                     const TrimInsets& insets) {
    const QRectF source = trimSourceRect(layer, insets);
    const QImage decoded = decodeImage(layer.bytes);
    const QSize size(std::clamp(int(std::lround(source.width())), 1, decoded.width()),
                     std::clamp(int(std::lround(source.height())), 1, decoded.height()));
    const QByteArray png = encodePng(cutImage(decoded, source, size));
    if (png.isEmpty())
        throw std::runtime_error("Could not encode trimmed image.");
    return {png, QSizeF(size)};
}

QCoro::Task<> QuickMarkupDialogState::applyAllTrims() {
    QList<ImageLayer> pending;
    for (const ImageLayer& layer : imageLayers)
        if (!trimInsetsOf(layer.id).isZero())
            pending.append(layer);
    if (pending.isEmpty()) {
        update([this] {
            trimMode = false;
            trimShared = false;
            currentTool = QuickMarkupTool::select;
            trimInsets.clear();
            trimDragEdge.reset();
        });
        co_return;
    }
    update([this] { busy = true; });
    try {
        // One image after another; nothing changes until the last one is cut.
        QHash<int, std::pair<QByteArray, QSizeF>> trimmed;
        for (const ImageLayer& layer : pending)
            trimmed.insert(layer.id, trimLayerBytes(layer, trimInsetsOf(layer.id)));
        if (!isOpen())
            co_return;
        update([this, &trimmed] {
            recordEdit();
            for (ImageLayer& layer : imageLayers) {
                const auto found = trimmed.constFind(layer.id);
                if (found == trimmed.cend())
                    continue;
                // The rectangle stays: the trimmed image is refitted into its cell, not moved.
                layer = ImageLayer{layer.id, kTrimmedPrefix + layer.name.value_or(QString()), found->first,
                                   found->second.toSize(), layer.canvasRect};
            }
            const QString name = documentName.value_or(QStringLiteral("Arrangement.png"));
            documentName = name.startsWith(kTrimmedPrefix) ? name : kTrimmedPrefix + name;
            trimMode = false;
            trimShared = false;
            currentTool = QuickMarkupTool::select;
            trimInsets.clear();
            trimDragEdge.reset();
        });
    } catch (const std::exception& error) {
        showImageError(QStringLiteral("Trim failed: ") + errorText(error));
    }
    if (isOpen())
        update([this] { busy = false; });
}

}  // namespace vexa::app
