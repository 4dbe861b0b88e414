// The editor's one output: the document drawn unscaled in canvas pixels, encoded as PNG, and
// Save PNG.

#include "app/kit/file_io.h"
#include "app/markup/markup_painter.h"
#include "app/markup/quick_markup_dialog_state.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vexa::app {

namespace {

std::optional<QColor> backgroundColor(CanvasBackground background, QRgb custom) {
    switch (background) {
    case CanvasBackground::transparent:
        return std::nullopt;
    case CanvasBackground::white:
        return QColor(Qt::white);
    case CanvasBackground::black:
        return QColor(Qt::black);
    case CanvasBackground::custom:
        return QColor::fromRgba(custom);
    }
    return std::nullopt;
}

}  // namespace

std::optional<QColor> QuickMarkupDialogState::canvasBackgroundColor() const {
    return backgroundColor(canvasBackground, customCanvasColor);
}

std::optional<QColor> QuickMarkupDialogState::cellCanvasColor(int index) const {
    if (index < 0 || index >= cellBackgrounds.size())
        return canvasBackgroundColor();
    return backgroundColor(cellBackgrounds[index],
                           index < cellColors.size() ? cellColors[index] : customCanvasColor);
}

bool QuickMarkupDialogState::layerFillsCell(const ImageLayer& layer) const {
    return fillCells && layerInArrangementCell(layer);
}

QByteArray QuickMarkupDialogState::encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(image))
        return {};
    return bytes;
}

QImage QuickMarkupDialogState::cutImage(const QImage& source, const QRectF& part, QSize size) {
    QImage output = allocatedMarkupImage(size, Qt::transparent);
    QPainter painter(&output);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(), QSizeF(size)), source, part);
    return output;
}

QByteArray QuickMarkupDialogState::renderPng() const {
    const QSize size(int(std::lround(canvasSize.width())), int(std::lround(canvasSize.height())));
    // Decode first: a layer that cannot be read stops the render before any output exists.
    QList<QImage> pictures;
    pictures.reserve(imageLayers.size());
    for (const ImageLayer& layer : imageLayers)
        pictures.append(decodeImage(layer.bytes));

    QImage output = allocatedMarkupImage(size, Qt::transparent);
    {
        QPainter painter(&output);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF whole(QPointF(), canvasSize);
        painter.setClipRect(whole);
        if (const std::optional<QColor> color = canvasBackgroundColor())
            painter.fillRect(whole, *color);
        if (arrangementCells.size() >= 2) {
            for (int i = 0; i < arrangementCells.size(); ++i) {
                // A transparent cell stays transparent whatever the canvas background.
                if (const std::optional<QColor> color = cellCanvasColor(i)) {
                    painter.fillRect(arrangementCells[i], *color);
                } else {
                    painter.save();
                    painter.setCompositionMode(QPainter::CompositionMode_Clear);
                    painter.fillRect(arrangementCells[i], Qt::transparent);
                    painter.restore();
                }
            }
        }
        for (qsizetype i = 0; i < imageLayers.size(); ++i)
            paintLayerImage(painter, pictures[i], imageLayers[i].canvasRect, layerFillsCell(imageLayers[i]));
        MarkupPainter(snapshotItems()).paint(painter, canvasSize);
    }

    const QByteArray bytes = encodePng(output);
    if (bytes.isEmpty())
        throw std::logic_error("PNG encoding failed");
    return bytes;
}

QString QuickMarkupDialogState::proposedSaveName() const {
    QString base = documentName.value_or(QString());
    if (base.isEmpty())
        base = QStringLiteral("VexaAI_Markup");
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        base.truncate(dot);
    return base + QStringLiteral("_Marked.png");
}

QCoro::Task<> QuickMarkupDialogState::savePng() { co_await saveToChosenFile(); }

QCoro::Task<bool> QuickMarkupDialogState::saveToChosenFile() {
    if (busy)
        co_return false;
    QPointer<QuickMarkupDialogState> self(this);
    update([this] { busy = true; });
    std::optional<QString> path;
    if (m_hooks.chooseSavePath)
        path = co_await m_hooks.chooseSavePath(proposedSaveName(), fileDialogFolder());
    if (!self)
        co_return false;
    bool saved = false;
    if (path && !path->isEmpty()) {
        m_lastFileFolder = QFileInfo(*path).absolutePath();
        try {
            const QByteArray bytes = renderPng();
            QString target = *path;
            if (!target.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
                target += QStringLiteral(".png");
            // Encoded whole first, then written beside the target, synced and renamed over it,
            // every step checked: a full disk keeps the old picture and says so.
            writeFileAtomically(target, bytes);
            saved = true;
            m_savedDrawing = snapshot();
            if (isOpen())
                emit noticeRequested(QStringLiteral("Saved ") + QFileInfo(target).fileName(),
                                     kNoticeDuration);
        } catch (const std::exception& error) {
            showImageError(error);
        }
    }
    if (isOpen())
        update([this] { busy = false; });
    co_return saved;
}

}  // namespace vexa::app
