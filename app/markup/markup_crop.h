#pragma once

// The crop frame's geometry, in the pixels of the image being cropped, and its painter. The
// crop dialog and the editor's state share them.

#include "app/markup/markup_model.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QPainter;

namespace vexa::app {

// Width ÷ height of a preset's frame; none for free.
std::optional<double> cropPresetRatio(CropPreset preset);
// The largest frame of the preset's ratio that fits the image, shrunk to 82 % about its centre.
QRectF initialCropFrame(QSizeF imageSize, CropPreset preset);
QPointF cropCornerFor(const QRectF& frame, CropDragHandle handle);
// What a drag starting at `point` takes hold of: a corner within reach, else the frame's inside.
std::optional<CropDragHandle> cropHandleAt(QSizeF imageSize, const QRectF& frame, QPointF point);
// The frame shifted by `delta`, kept whole inside the image.
QRectF cropMovedRect(QSizeF imageSize, const QRectF& frame, QPointF delta);
// The frame after dragging one corner to `point`: at least 12 pixels a side, a fixed ratio kept.
QRectF cropResizedRect(QSizeF imageSize, CropPreset preset, const QRectF& frame, QPointF point,
                       CropDragHandle handle);

// Shade outside the frame, its outline, thirds and corner dots, over an area of `size`.
class CropBoundaryPainter {
public:
    static constexpr QRgb kShade = 0x99000000;
    static constexpr QRgb kFrame = 0xFFFFC83D;
    static constexpr QRgb kThirds = 0xAAFFFFFF;
    static constexpr QRgb kDot = 0xFF00D9FF;
    static constexpr QRgb kDotOutline = 0xDD000000;

    CropBoundaryPainter(QSizeF imageSize, QRectF frame) : m_imageSize(imageSize), m_frame(frame) {}

    void paint(QPainter& canvas, QSizeF size) const;
    bool shouldRepaint(const CropBoundaryPainter& previous) const {
        return previous.m_imageSize != m_imageSize || previous.m_frame != m_frame;
    }

private:
    QSizeF m_imageSize;
    QRectF m_frame;
};

}  // namespace vexa::app
