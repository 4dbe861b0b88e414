// Merging: two to four image files laid out in one row, one column or a 2 × 2 grid on white,
// rendered to one PNG that becomes the editor's whole document.

#include "app/markup/markup_merge.h"

#include "app/markup/quick_markup_dialog_state.h"

#include <QPainter>
#include <QPointer>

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
    if (size.width() > QuickMarkupDialogState::kMaxImageSide ||
        size.height() > QuickMarkupDialogState::kMaxImageSide ||
        qint64(size.width()) * size.height() * 4 > QuickMarkupDialogState::kMaxDecodedBytes)
        throw std::runtime_error(
            QStringLiteral("The merged image would be %1 × %2 pixels; Vmarkup makes images up "
                           "to %3 pixels on a side and 512 MB decoded.")
                .arg(size.width())
                .arg(size.height())
                .arg(QuickMarkupDialogState::kMaxImageSide)
                .toStdString());
    QImage output = QuickMarkupDialogState::allocatedImage(size, Qt::white);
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

// ---- The editor's merge.

QCoro::Task<> QuickMarkupDialogState::mergePngFiles(QStringList paths) {
    if (paths.size() > 4) {
        showImageError(kMergeTooMany);
        co_return;
    }
    if (paths.size() < 2) {
        showImageError(kMergeTooFew);
        co_return;
    }
    if (!m_hooks.chooseMergeOptions)
        co_return;
    QPointer<QuickMarkupDialogState> self(this);
    const std::optional<MergeOptions> options = co_await m_hooks.chooseMergeOptions(int(paths.size()));
    if (!self || !self->isOpen() || !options)
        co_return;
    self->mergeImages(paths, *options);
}

void QuickMarkupDialogState::mergeImages(const QStringList& paths, const MergeOptions& options) {
    update([this] { busy = true; });
    try {
        QList<QImage> images;
        for (const QString& path : paths)
            if (!path.isEmpty())
                images.append(decodeImage(readImageFile(path)));
        if (images.size() < 2)
            throw std::runtime_error(kMergeTooFew.toStdString());
        const QImage merged = renderMergedImage(images, options);
        const int count = int(images.size());
        images.clear();
        const QByteArray png = encodePng(merged);
        if (png.isEmpty())
            throw std::logic_error("PNG encoding failed");
        if (isOpen()) {
            update([&] {
                recordEdit();
                const QSize size = merged.size();
                canvasSize = QSizeF(size);
                documentName = QStringLiteral("Merged_%1.png").arg(count);
                const int id = takeNextLayerId();
                imageLayers = {ImageLayer{id, documentName, png, size, QRectF(QPointF(), QSizeF(size))}};
                selectedLayerId = id;
                arrangementCells.clear();
                cellBackgrounds.clear();
                cellColors.clear();
                activeCell.reset();
                canvasBackground = CanvasBackground::white;
                clearForNewDocument();
            });
        }
    } catch (const std::exception& error) {
        showImageError(error);
    }
    if (isOpen())
        update([this] { busy = false; });
}

}  // namespace vexa::app
