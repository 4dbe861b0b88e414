#pragma once

// Merging two to four images into one: the choices of the merge dialog, where each image goes
// in the merged picture, and the picture itself.

#include "app/markup/markup_model.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <utility>

namespace vexa::app {

// The values of the merge dialog, in output pixels.
struct MergeOptions {
    MergeLayout layout = MergeLayout::across;
    int margin = 16;  // on all four sides
    int gap = 12;     // between neighbouring images

    // Every merge starts from these: a 2 × 2 grid for four files, else one row.
    static MergeOptions initialFor(int fileCount);

    bool operator==(const MergeOptions&) const = default;
};

inline constexpr int kMergeMargins[] = {8, 12, 16, 24, 32};
inline constexpr int kMergeGaps[] = {0, 8, 12, 16, 24};

// The dialog's texts.
QString mergeDialogTitle(int fileCount);  // "Arrange 3 Images"
// The layouts offered for `fileCount` files, with their labels ("3 Columns (1 Row)", ...).
QList<std::pair<MergeLayout, QString>> mergeLayoutChoices(int fileCount);
QString mergePixelsLabel(int value);  // "16 px"
inline const QString kMergeNote = QStringLiteral(
    "Images keep their proportions. The outer margin prevents content from touching the final PNG edges.");
inline const QString kMergeTooMany = QStringLiteral(
    "Choose 2, 3, or 4 images. Larger arrangements are intentionally left to a full drawing or paint "
    "application.");
inline const QString kMergeTooFew = QStringLiteral("Choose at least 2 readable images to arrange.");

// Where the images of a merge go: the canvas, and per image its equal slot and the rectangle it
// is drawn into (its proportions kept, touching two sides of the slot, centred).
struct MergePlacement {
    QSize canvasSize;
    QList<QRectF> slotRects;
    QList<QRectF> imageRects;
};

MergePlacement mergePlacement(const QList<QSize>& imageSizes, const MergeOptions& options);

// The merged picture on opaque white. Throws with a message naming the size when the canvas
// could not be allocated or is larger than the editor can open again.
QImage renderMergedImage(const QList<QImage>& images, const MergeOptions& options);

}  // namespace vexa::app
