// Merging: two to four image files laid out in one row, one column or a 2 × 2 grid on white,
// rendered to one PNG that becomes the editor's whole document.

#include "app/markup/markup_merge.h"

#include "app/markup/markup_image_limits.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vexa::app {

namespace {

QSize gridOf(MergeLayout layout, int count) {
    switch (layout) {
    case MergeLayout::across:
        return {count, 1};
    case MergeLayout::down:
        return {1, count};
    case MergeLayout::grid2x2:
        return {2, 2};
    }
    return {count, 1};
}

}  // namespace

MergeOptions MergeOptions::initialFor(int fileCount) {
    MergeOptions options;
    options.layout = fileCount == 4 ? MergeLayout::grid2x2 : MergeLayout::across;
    return options;
}

QString mergeDialogTitle(int fileCount) { return QStringLiteral("Arrange %1 Images").arg(fileCount); }

QList<std::pair<MergeLayout, QString>> mergeLayoutChoices(int fileCount) {
    if (fileCount == 4)
        return {{MergeLayout::grid2x2, QStringLiteral("2 × 2 Grid")}};
    return {{MergeLayout::across, QStringLiteral("%1 Columns (1 Row)").arg(fileCount)},
            {MergeLayout::down, QStringLiteral("%1 Rows (1 Column)").arg(fileCount)}};
}

QString mergePixelsLabel(int value) { return QStringLiteral("%1 px").arg(value); }

MergePlacement mergePlacement(const QList<QSize>& imageSizes, const MergeOptions& options) {
    MergePlacement placement;
    const QSize grid = gridOf(options.layout, int(imageSizes.size()));
    const int columns = grid.width();
    const int rows = grid.height();
    // Every slot is as wide as the widest image and as high as the highest one.
    double slotWidth = 0;
    double slotHeight = 0;
    for (const QSize& size : imageSizes) {
        slotWidth = std::max(slotWidth, double(size.width()));
        slotHeight = std::max(slotHeight, double(size.height()));
    }
    const double margin = options.margin;
    const double gap = options.gap;
    placement.canvasSize = QSize(int(std::ceil(columns * slotWidth + 2 * margin + (columns - 1) * gap)),
                                 int(std::ceil(rows * slotHeight + 2 * margin + (rows - 1) * gap)));
    for (int k = 0; k < imageSizes.size(); ++k) {
        const int row = k / columns;
        const int column = k % columns;
        const QRectF slot(margin + column * (slotWidth + gap), margin + row * (slotHeight + gap), slotWidth,
                          slotHeight);
        const QSizeF size(imageSizes[k]);
        // Small images grow until they touch their slot; none is stretched or cut.
        const double s = std::min(slotWidth / size.width(), slotHeight / size.height());
        QRectF rect(QPointF(), size * s);
        rect.moveCenter(slot.center());
        placement.slotRects.append(slot);
        placement.imageRects.append(rect);
    }
    return placement;
}

QImage renderMergedImage(const QList<QImage>& images, const MergeOptions& options) {
    QList<QSize> sizes;
    for (const QImage& image : images)
        sizes.append(image.size());
    const MergePlacement placement = mergePlacement(sizes, options);
    const QSize size = placement.canvasSize;
    // The merged image comes back through the editor's own reader when it is drawn or saved, so
    // it keeps to the same limits.
    if (size.width() > kMarkupMaxImageSide || size.height() > kMarkupMaxImageSide ||
        qint64(size.width()) * size.height() * 4 > kMarkupMaxDecodedBytes)
        throw std::runtime_error(
            QStringLiteral("The merged image would be %1 × %2 pixels; Vmarkup makes images up "
                           "to %3 pixels on a side and 512 MB decoded.")
                .arg(size.width())
                .arg(size.height())
                .arg(kMarkupMaxImageSide)
                .toStdString());
    QImage output = allocatedMarkupImage(size, Qt::white);
    QPainter painter(&output);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (qsizetype k = 0; k < images.size(); ++k) {
        const QRectF target = placement.imageRects[k];
        // The painter's own filter is bilinear, which drops detail when it shrinks by more than
        // half; the image's smooth scaling averages every source pixel.
        const QSize scaledSize = target.size().toSize().expandedTo(QSize(1, 1));
        const QImage scaled =
            images[k].size() == scaledSize
                ? images[k]
                : images[k].scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(target, scaled);
    }
    return output;
}

}  // namespace vexa::app
