// Crop: the frame's geometry and painter, the Crop chip's menu, and cutting a layer to a frame.

#include "app/markup/markup_crop.h"

#include "app/markup/quick_markup_dialog_state.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vexa::app {

namespace {

constexpr double kMinimumSide = 12;
constexpr double kInitialShare = 0.82;

bool isRightHandle(CropDragHandle handle) {
    return handle == CropDragHandle::topRight || handle == CropDragHandle::bottomRight;
}

bool isBottomHandle(CropDragHandle handle) {
    return handle == CropDragHandle::bottomRight || handle == CropDragHandle::bottomLeft;
}

CropDragHandle oppositeCorner(CropDragHandle handle) {
    switch (handle) {
    case CropDragHandle::topLeft:
        return CropDragHandle::bottomRight;
    case CropDragHandle::topRight:
        return CropDragHandle::bottomLeft;
    case CropDragHandle::bottomRight:
        return CropDragHandle::topLeft;
    case CropDragHandle::bottomLeft:
        return CropDragHandle::topRight;
    case CropDragHandle::move:
        break;
    }
    return CropDragHandle::move;
}

QPointF clampedInto(QSizeF size, QPointF point) {
    return {std::clamp(point.x(), 0.0, size.width()), std::clamp(point.y(), 0.0, size.height())};
}

}  // namespace

std::optional<double> cropPresetRatio(CropPreset preset) {
    switch (preset) {
    case CropPreset::free:
        return std::nullopt;
    case CropPreset::square:
        return 1.0;
    case CropPreset::wide2x1:
        return 2.0;
    case CropPreset::tall1x2:
        return 0.5;
    case CropPreset::wide3x1:
        return 3.0;
    case CropPreset::tall1x3:
        return 1.0 / 3.0;
    }
    return std::nullopt;
}

QRectF initialCropFrame(QSizeF imageSize, CropPreset preset) {
    const double W = imageSize.width();
    const double H = imageSize.height();
    const double r = cropPresetRatio(preset).value_or(W / H);
    double w = W;
    double h = W / r;
    if (h > H) {
        h = H;
        w = r * H;
    }
    w *= kInitialShare;
    h *= kInitialShare;
    return {(W - w) / 2, (H - h) / 2, w, h};
}

QPointF cropCornerFor(const QRectF& frame, CropDragHandle handle) {
    switch (handle) {
    case CropDragHandle::topLeft:
        return frame.topLeft();
    case CropDragHandle::topRight:
        return {frame.right(), frame.top()};
    case CropDragHandle::bottomRight:
        return {frame.right(), frame.bottom()};
    case CropDragHandle::bottomLeft:
        return {frame.left(), frame.bottom()};
    case CropDragHandle::move:
        break;
    }
    return frame.center();
}

std::optional<CropDragHandle> cropHandleAt(QSizeF imageSize, const QRectF& frame, QPointF point) {
    const double reach = std::max(0.05 * std::min(imageSize.width(), imageSize.height()), 12.0);
    for (CropDragHandle corner : {CropDragHandle::topLeft, CropDragHandle::topRight,
                                  CropDragHandle::bottomRight, CropDragHandle::bottomLeft})
        if (QLineF(cropCornerFor(frame, corner), point).length() <= reach)
            return corner;
    if (point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top() &&
        point.y() < frame.bottom())
        return CropDragHandle::move;
    return std::nullopt;
}

QRectF cropMovedRect(QSizeF imageSize, const QRectF& frame, QPointF delta) {
    const double dx = std::clamp(delta.x(), -frame.left(), imageSize.width() - frame.right());
    const double dy = std::clamp(delta.y(), -frame.top(), imageSize.height() - frame.bottom());
    return frame.translated(dx, dy);
}

QRectF cropResizedRect(QSizeF imageSize, CropPreset preset, const QRectF& frame, QPointF point,
                       CropDragHandle handle) {
    if (handle == CropDragHandle::move)
        return frame;
    const QPointF anchor = cropCornerFor(frame, oppositeCorner(handle));
    const QPointF p = clampedInto(imageSize, point);
    const bool right = isRightHandle(handle);
    const bool bottom = isBottomHandle(handle);
    const std::optional<double> ratio = cropPresetRatio(preset);
    if (!ratio) {
        const double x =
            right ? std::max(anchor.x() + kMinimumSide, p.x()) : std::min(anchor.x() - kMinimumSide, p.x());
        const double y =
            bottom ? std::max(anchor.y() + kMinimumSide, p.y()) : std::min(anchor.y() - kMinimumSide, p.y());
        return QRectF(anchor, clampedInto(imageSize, {x, y})).normalized();
    }
    const double r = *ratio;
    double dx = std::abs(p.x() - anchor.x());
    double dy = std::abs(p.y() - anchor.y());
    if (dx / std::max(dy, 1.0) > r)
        dy = dx / r;
    else
        dx = dy * r;
    const double roomX = right ? imageSize.width() - anchor.x() : anchor.x();
    const double roomY = bottom ? imageSize.height() - anchor.y() : anchor.y();
    const double scale = std::min({roomX / std::max(dx, 1.0), roomY / std::max(dy, 1.0), 1.0});
    const double width = std::max(dx * scale, kMinimumSide);
    const double height = std::max(dy * scale, kMinimumSide / r);
    const QPointF corner(anchor.x() + (right ? width : -width), anchor.y() + (bottom ? height : -height));
    return QRectF(anchor, corner).normalized();
}

void CropBoundaryPainter::paint(QPainter& canvas, QSizeF size) const {
    if (m_imageSize.isEmpty())
        return;
    const double sx = size.width() / m_imageSize.width();
    const double sy = size.height() / m_imageSize.height();
    const QRectF frame(m_frame.left() * sx, m_frame.top() * sy, m_frame.width() * sx, m_frame.height() * sy);
    const double m = std::min(size.width(), size.height());
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);

    QPainterPath shade;
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(QRectF(QPointF(), size));
    shade.addRect(frame);
    canvas.fillPath(shade, QColor::fromRgba(kShade));

    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(QColor::fromRgba(kFrame), std::max(0.007 * m, 2.0)));
    canvas.drawRect(frame);

    canvas.setPen(QPen(QColor::fromRgba(kThirds), 1));
    for (int i = 1; i <= 2; ++i) {
        const double x = frame.left() + frame.width() * i / 3;
        const double y = frame.top() + frame.height() * i / 3;
        canvas.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
        canvas.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
    }

    const double radius = std::max(0.035 * m, 9.0);
    for (CropDragHandle corner : {CropDragHandle::topLeft, CropDragHandle::topRight,
                                  CropDragHandle::bottomRight, CropDragHandle::bottomLeft}) {
        const QPointF centre = cropCornerFor(frame, corner);
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(QColor::fromRgba(kDot));
        canvas.drawEllipse(centre, radius, radius);
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(QPen(QColor::fromRgba(kDotOutline), std::max(0.004 * m, 2.0)));
        canvas.drawEllipse(centre, radius, radius);
    }
    canvas.restore();
}

// ---- The editor's crop operations.

QList<OneClickMenuEntry> QuickMarkupDialogState::cropMenuEntries() const {
    QList<OneClickMenuEntry> entries{
        OneClickMenuEntry::item(QStringLiteral("activate"), QStringLiteral("Activate Crop")),
        OneClickMenuEntry::separator(),
        OneClickMenuEntry::item(QVariant(), QStringLiteral("Crop Frame"), false)};
    for (CropPreset preset : {CropPreset::free, CropPreset::square, CropPreset::wide2x1, CropPreset::tall1x2,
                              CropPreset::wide3x1, CropPreset::tall1x3})
        entries.append(OneClickMenuEntry::item(int(preset), cropPresetLabel(preset)));
    return entries;
}

void QuickMarkupDialogState::chooseCrop(const QVariant& value) {
    if (trimMode)
        return;
    deactivateTextMode();
    acceptMarkupAdjustment();
    const CropPreset preset = value.typeId() == QMetaType::Int ? CropPreset(value.toInt()) : CropPreset::free;
    [[maybe_unused]] QCoro::Task<> cropping = showCropDialog(preset);
}

QCoro::Task<> QuickMarkupDialogState::showCropDialog(CropPreset preset) {
    std::optional<ImageLayer> layer = selectedLayer();
    if (!layer && imageLayers.size() == 1)
        layer = imageLayers.first();
    if (!layer) {
        showImageError(QStringLiteral("Open or select an image before cropping."));
        co_return;
    }
    if (!m_hooks.chooseCropFrame)
        co_return;
    QPointer<QuickMarkupDialogState> self(this);
    const std::optional<QRectF> frame = co_await m_hooks.chooseCropFrame(*layer, preset);
    if (self && frame && self->isOpen())
        self->applyCrop(layer->id, *frame);
}

QRectF QuickMarkupDialogState::cropRect(QSizeF imageSize, CropPreset preset) {
    return initialCropFrame(imageSize, preset);
}

void QuickMarkupDialogState::applyCrop(int layerId, const QRectF& frame) {
    const auto found = std::find_if(imageLayers.cbegin(), imageLayers.cend(),
                                    [layerId](const ImageLayer& layer) { return layer.id == layerId; });
    if (found == imageLayers.cend() || frame.width() < 1 || frame.height() < 1)
        return;
    const qsizetype index = found - imageLayers.cbegin();
    update([this] { busy = true; });
    try {
        const QImage source = decodeImage(imageLayers[index].bytes);
        const int cw = std::clamp(int(std::lround(frame.width())), 1, source.width());
        const int ch = std::clamp(int(std::lround(frame.height())), 1, source.height());
        const QByteArray png = encodePng(cutImage(source, frame, QSize(cw, ch)));
        // An encoder that gives nothing leaves the layer as it was.
        if (!png.isEmpty() && isOpen()) {
            update([&] {
                recordEdit();
                const ImageLayer old = imageLayers[index];
                QRectF rect;
                if (imageLayers.size() == 1 && old.canvasRect.topLeft() == QPointF() &&
                    old.canvasRect.size() == canvasSize) {
                    // An image that is the whole canvas takes the canvas with it.
                    canvasSize = QSizeF(cw, ch);
                    rect = QRectF(0, 0, cw, ch);
                } else {
                    const double s = std::min(old.canvasRect.width() / cw, old.canvasRect.height() / ch);
                    rect = QRectF(0, 0, cw * s, ch * s);
                    rect.moveCenter(old.canvasRect.center());
                }
                const QString oldName = old.name.value_or(QString());
                imageLayers[index] =
                    ImageLayer{old.id, QStringLiteral("Cropped_") + oldName, png, QSize(cw, ch), rect};
                selectedLayerId = old.id;
                documentName = QStringLiteral("Cropped_") + documentName.value_or(oldName);
                imageAdjustMode = true;
            });
        }
    } catch (const std::exception& error) {
        showImageError(error);
    }
    if (isOpen())
        update([this] { busy = false; });
}

}  // namespace vexa::app
