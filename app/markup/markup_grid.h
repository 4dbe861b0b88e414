#pragma once

// The arrangement grid's geometry: the output shapes and grid layouts with their labels, the
// cells for a divider step, and how an image is shown in its cell (Fit or Fill). Plain
// functions, so that the editor's state, the workspace, the PNG output and the dialogs agree.

#include "app/markup/markup_model.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <utility>

namespace vexa::app {

// Cells and images own their left and top edges but not their right and bottom ones, so that a
// point on the line between two neighbours belongs to exactly one.
inline bool containsHalfOpen(const QRectF& r, QPointF p) {
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// "16:9", "Video Landscape — 16:9", and "16x9" for document names.
QString arrangementAspectShortLabel(ArrangementAspect aspect);
QString arrangementAspectCaption(ArrangementAspect aspect);
QString arrangementAspectNamePart(ArrangementAspect aspect);
// "2x2" for document names.
QString arrangementChoiceNamePart(ArrangementChoice choice);
// (rows, columns).
std::pair<int, int> arrangementRowsColumns(ArrangementChoice choice);

// The canvas pixels between neighbouring cells for each divider step.
inline constexpr double kDividerStepPixels = 6;
// The cells of a grid on its aspect's canvas, row by row, with the step's gap between
// neighbours and none at the canvas edges.
QList<QRectF> arrangementCellRects(ArrangementAspect aspect, ArrangementChoice choice, int dividerStep);
// "Arrangement_9x16_1x3_Divider2.png".
QString arrangementDocumentName(ArrangementAspect aspect, ArrangementChoice choice, int dividerStep);

// How an image of `imageSize` pixels shows in `cell`: (source rectangle in image pixels,
// destination in canvas pixels). Fit shows the whole image centred in the cell; Fill covers the
// cell with the largest centred part of the image that has the cell's shape. Never stretched.
std::pair<QRectF, QRectF> arrangementImageRects(QSizeF imageSize, const QRectF& cell, bool fill);

}  // namespace vexa::app
