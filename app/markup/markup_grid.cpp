// The arrangement grid: Arrange Images, the divider and Fit/Fill choices, placing images into
// cells and the cell lookups.

#include "app/markup/markup_grid.h"

#include "app/markup/quick_markup_dialog_state.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexa::app {

QString arrangementAspectShortLabel(ArrangementAspect aspect) {
    switch (aspect) {
    case ArrangementAspect::landscape16x9:
        return QStringLiteral("16:9");
    case ArrangementAspect::portrait9x16:
        return QStringLiteral("9:16");
    case ArrangementAspect::portrait4x5:
        return QStringLiteral("4:5");
    case ArrangementAspect::square1x1:
        return QStringLiteral("1:1");
    }
    return {};
}

QString arrangementAspectCaption(ArrangementAspect aspect) {
    switch (aspect) {
    case ArrangementAspect::landscape16x9:
        return QStringLiteral("Video Landscape — 16:9");
    case ArrangementAspect::portrait9x16:
        return QStringLiteral("Video Portrait — 9:16");
    case ArrangementAspect::portrait4x5:
        return QStringLiteral("Social Portrait — 4:5");
    case ArrangementAspect::square1x1:
        return QStringLiteral("Square — 1:1");
    }
    return {};
}

QString arrangementAspectNamePart(ArrangementAspect aspect) {
    QString part = arrangementAspectCaption(aspect);
    part = part.mid(part.indexOf(QStringLiteral("—")) + 1).trimmed();
    return part.replace(QLatin1Char(':'), QLatin1Char('x'));
}

QString arrangementChoiceNamePart(ArrangementChoice choice) {
    return arrangementChoiceLabel(choice).replace(QStringLiteral(" × "), QStringLiteral("x"));
}

std::pair<int, int> arrangementRowsColumns(ArrangementChoice choice) {
    switch (choice) {
    case ArrangementChoice::oneByOne:
        return {1, 1};
    case ArrangementChoice::twoByOne:
        return {1, 2};
    case ArrangementChoice::oneByTwo:
        return {2, 1};
    case ArrangementChoice::threeByOne:
        return {1, 3};
    case ArrangementChoice::oneByThree:
        return {3, 1};
    case ArrangementChoice::twoByTwo:
        return {2, 2};
    }
    return {1, 1};
}

QList<QRectF> arrangementCellRects(ArrangementAspect aspect, ArrangementChoice choice, int dividerStep) {
    const QSizeF canvas = arrangementAspectSize(aspect);
    const auto [rows, columns] = arrangementRowsColumns(choice);
    const double gap = kDividerStepPixels * dividerStep;
    const double h = (canvas.height() - (rows - 1) * gap) / rows;
    const double w = (canvas.width() - (columns - 1) * gap) / columns;
    QList<QRectF> cells;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            cells.append(QRectF(QPointF(j * (w + gap), i * (h + gap)), QSizeF(w, h)));
    return cells;
}

QString arrangementDocumentName(ArrangementAspect aspect, ArrangementChoice choice, int dividerStep) {
    return QStringLiteral("Arrangement_%1_%2_Divider%3.png")
        .arg(arrangementAspectNamePart(aspect), arrangementChoiceNamePart(choice))
        .arg(dividerStep);
}

std::pair<QRectF, QRectF> arrangementImageRects(QSizeF imageSize, const QRectF& cell, bool fill) {
    const double W = imageSize.width();
    const double H = imageSize.height();
    if (W <= 0 || H <= 0 || cell.width() <= 0 || cell.height() <= 0)
        return {QRectF(QPointF(), imageSize), cell};
    if (fill) {
        const double c = cell.width() / cell.height();
        if (W / H > c)
            return {QRectF((W - c * H) / 2, 0, c * H, H), cell};
        return {QRectF(0, (H - W / c) / 2, W, W / c), cell};
    }
    const double s = std::min(cell.width() / W, cell.height() / H);
    QRectF destination(0, 0, W * s, H * s);
    destination.moveCenter(cell.center());
    return {QRectF(QPointF(), imageSize), destination};
}

// ---- The editor's grid operations.

namespace {

// The cells of the current grid for a step, with the canvas, name, cell lists and images that
// follow them; no state update of its own.
void rebuildArrangement(QuickMarkupDialogState& s, int step) {
    s.dividerThickness = step;
    s.canvasSize = arrangementAspectSize(s.arrangementAspect);
    s.documentName = arrangementDocumentName(s.arrangementAspect, s.arrangementChoice, step);
    s.arrangementCells = arrangementCellRects(s.arrangementAspect, s.arrangementChoice, step);
    s.activeCell = std::min(s.activeCell.value_or(0), int(s.arrangementCells.size()) - 1);
    s.syncCellBackgroundsToArrangement();
    // Images follow their order, not the cell they were in.
    for (qsizetype k = 0; k < std::min(s.imageLayers.size(), s.arrangementCells.size()); ++k)
        s.imageLayers[k].canvasRect = s.arrangementCells[k];
}

}  // namespace

std::pair<QRectF, QRectF> QuickMarkupDialogState::arrangementImageRects(QSizeF imageSize,
                                                                        const QRectF& cellRect) const {
    return vexa::app::arrangementImageRects(imageSize, cellRect, fillCells);
}

QString QuickMarkupDialogState::gridFullNotice(ArrangementChoice choice) {
    return QStringLiteral("The ") + arrangementChoiceLabel(choice) +
           QStringLiteral(" arrangement is full. Choose a cell to replace or select another arrangement.");
}

QCoro::Task<> QuickMarkupDialogState::startEmptyArrangement() {
    if (busy || !m_hooks.chooseArrangementAspect || !m_hooks.chooseArrangementChoice)
        co_return;
    QPointer<QuickMarkupDialogState> self(this);
    const QuickMarkupDialogHooks hooks = m_hooks;
    const std::optional<ArrangementAspect> aspect = co_await hooks.chooseArrangementAspect();
    if (!self || !self->isOpen() || !aspect)
        co_return;
    const std::optional<ArrangementChoice> choice = co_await hooks.chooseArrangementChoice();
    if (!self || !self->isOpen() || !choice)
        co_return;
    self->update([this, aspect, choice] {
        recordEdit();
        arrangementAspect = *aspect;
        arrangementChoice = *choice;
        dividerThickness = 0;
        fillCells = false;
        imageLayers.clear();
        selectedLayerId.reset();
        activeCell.reset();
        canvasBackground = CanvasBackground::white;
        markupItems.clear();
        dropItemEditing();
        trimMode = false;
        trimInsets.clear();
        trimDragEdge.reset();
        imageAdjustMode = false;
        viewTransform.reset();
        // The cell backgrounds stay: a new grid's cells keep those of the same index.
        rebuildArrangement(*this, 0);
    });
}

void QuickMarkupDialogState::applyArrangementDivider(int step, bool record) {
    update([this, step, record] {
        if (record)
            recordEdit();
        rebuildArrangement(*this, step);
    });
}

QCoro::Task<> QuickMarkupDialogState::chooseDividerThickness() {
    if (arrangementCells.isEmpty() || !m_hooks.chooseDividerStep)
        co_return;
    QPointer<QuickMarkupDialogState> self(this);
    const QuickMarkupDialogHooks hooks = m_hooks;
    const std::optional<int> step = co_await hooks.chooseDividerStep();
    if (!self || !self->isOpen() || !step || *step < 0 || *step > 9 || self->arrangementCells.isEmpty())
        co_return;
    // Even the current step is applied again: it brings the images back into their cells.
    self->applyArrangementDivider(*step);
}

QCoro::Task<> QuickMarkupDialogState::chooseFitFill() {
    if (arrangementCells.isEmpty() || !m_hooks.chooseFitFillValue)
        co_return;
    QPointer<QuickMarkupDialogState> self(this);
    const QuickMarkupDialogHooks hooks = m_hooks;
    const std::optional<bool> fill = co_await hooks.chooseFitFillValue();
    if (!self || !self->isOpen() || !fill)
        co_return;
    self->setFillCells(*fill);
}

void QuickMarkupDialogState::setFillCells(bool fill) {
    if (fill == fillCells)
        return;
    // Only how images are drawn changes; their rectangles stay.
    update([this, fill] {
        recordEdit();
        fillCells = fill;
    });
}

std::optional<int> QuickMarkupDialogState::arrangementCellAt(QPointF point) const {
    for (int i = 0; i < arrangementCells.size(); ++i)
        if (containsHalfOpen(arrangementCells[i], point))
            return i;
    return std::nullopt;
}

std::optional<int> QuickMarkupDialogState::nearestArrangementCell(QPointF point) const {
    if (const std::optional<int> holding = arrangementCellAt(point))
        return holding;
    std::optional<int> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < arrangementCells.size(); ++i) {
        const QPointF d = arrangementCells[i].center() - point;
        const double distance = std::hypot(d.x(), d.y());
        // Strictly nearer only: the earlier cell wins a tie.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

bool QuickMarkupDialogState::layerInArrangementCell(const ImageLayer& layer) const {
    return arrangementCellAt(layer.canvasRect.center()).has_value();
}

std::optional<ImageLayer> QuickMarkupDialogState::imageInArrangementCell(int index) const {
    if (index < 0 || index >= arrangementCells.size())
        return std::nullopt;
    for (qsizetype i = imageLayers.size() - 1; i >= 0; --i)
        if (containsHalfOpen(arrangementCells[index], imageLayers[i].canvasRect.center()))
            return imageLayers[i];
    return std::nullopt;
}

void QuickMarkupDialogState::activateArrangementCell(int index) {
    if (index < 0 || index >= arrangementCells.size())
        return;
    activeCell = index;
    const std::optional<ImageLayer> layer = imageInArrangementCell(index);
    selectedLayerId = layer ? std::optional(layer->id) : std::nullopt;
}

QCoro::Task<> QuickMarkupDialogState::placeImageInArrangement(QByteArray bytes, QString name,
                                                              QPointF canvasPoint) {
    if (arrangementCells.isEmpty()) {
        replaceImage(bytes, name);
        co_return;
    }
    const int cell = nearestArrangementCell(canvasPoint).value_or(0);
    const auto inCell = [this](const ImageLayer& layer, int index) {
        return index < arrangementCells.size() &&
               containsHalfOpen(arrangementCells[index], layer.canvasRect.center());
    };
    const bool occupied = std::any_of(imageLayers.cbegin(), imageLayers.cend(),
                                      [&](const ImageLayer& layer) { return inCell(layer, cell); });
    // Read before asking: an image that cannot be opened never costs the cell's image a question.
    const QSizeF size = readImageSize(bytes);
    QPointer<QuickMarkupDialogState> self(this);
    if (occupied) {
        const QuickMarkupDialogHooks hooks = m_hooks;
        if (!hooks.confirmReplaceCellImage)
            co_return;
        const bool replace = co_await hooks.confirmReplaceCellImage();
        if (!self || !self->isOpen() || !replace)
            co_return;
    }
    if (!self || !self->isOpen() || cell >= self->arrangementCells.size())
        co_return;
    self->update([this, &bytes, &name, size, cell, inCell] {
        recordEdit();
        const auto old = std::find_if(imageLayers.cbegin(), imageLayers.cend(),
                                      [&](const ImageLayer& layer) { return inCell(layer, cell); });
        if (old != imageLayers.cend())
            imageLayers.erase(old);
        const int id = takeNextLayerId();
        imageLayers.append(ImageLayer{id, name, bytes, size.toSize(), arrangementCells[cell]});
        activeCell = cell;
        selectedLayerId = id;
        imageAdjustMode = false;
    });
}

QCoro::Task<> QuickMarkupDialogState::placeImageInNextArrangementCell(QByteArray bytes, QString name) {
    if (arrangementCells.isEmpty()) {
        replaceImage(bytes, name);
        co_return;
    }
    for (int i = 0; i < arrangementCells.size(); ++i) {
        if (imageInArrangementCell(i))
            continue;
        QCoro::Task<> placing =
            placeImageInArrangement(std::move(bytes), std::move(name), arrangementCells[i].center());
        co_await placing;
        co_return;
    }
    if (isOpen())
        emit noticeRequested(gridFullNotice(arrangementChoice), kNoticeDuration);
}

}  // namespace vexa::app
