// Images entering the editor: decoding with the editor's size limits, replacing the document by
// one image, Open Image, files dropped on the workspace and files merged into one image.

#include "app/markup/quick_markup_dialog_state.h"

#include "app/workspace/vexa_home_service.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vexa::app {

namespace {

// Marks the editor busy for one operation and clears the flag however it ends, unless the
// editor has gone meanwhile.
class BusyScope {
public:
    explicit BusyScope(QuickMarkupDialogState* state) : m_state(state) {
        state->update([state] { state->busy = true; });
    }
    ~BusyScope() {
        if (m_state && m_state->isOpen())
            m_state->update([state = m_state.data()] { state->busy = false; });
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    QPointer<QuickMarkupDialogState> m_state;
};

QString sizeText(QSize size) { return QStringLiteral("%1 × %2 pixels").arg(size.width()).arg(size.height()); }

QByteArray readFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read %1: %2")
                                     .arg(QFileInfo(path).fileName(), file.errorString())
                                     .toStdString());
    return file.readAll();
}

// Dropped paths may come from a Windows-style list too: the name follows the last separator.
QString fileNameOf(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

}  // namespace

bool QuickMarkupDialogState::isSupportedImageName(const QString& name) {
    const QString lower = name.toLower();
    for (const char* ending : {".png", ".jpg", ".jpeg", ".bmp", ".webp"})
        if (lower.endsWith(QLatin1String(ending)))
            return true;
    return false;
}

QImage QuickMarkupDialogState::decodeImage(const QByteArray& bytes) {
    // The reader's own limit (256 MB) refuses large screenshots; ours is checked below from
    // the header, before any pixel memory is taken.
    QImageReader::setAllocationLimit(int(kMaxDecodedBytes / (1024 * 1024)));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid()) {
        if (size.width() > kMaxImageSide || size.height() > kMaxImageSide ||
            qint64(size.width()) * size.height() * 4 > kMaxDecodedBytes)
            throw std::runtime_error(
                QStringLiteral("The image is %1; Vmarkup opens images up to %2 pixels on a "
                               "side and 512 MB decoded.")
                    .arg(sizeText(size))
                    .arg(kMaxImageSide)
                    .toStdString());
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw std::runtime_error(
            QStringLiteral("The image could not be decoded (%1).").arg(reader.errorString()).toStdString());
    return image;
}

QSizeF QuickMarkupDialogState::readImageSize(const QByteArray& bytes) {
    return QSizeF(decodeImage(bytes).size());
}

void QuickMarkupDialogState::replaceImage(const QByteArray& bytes, const QString& name) {
    const QSizeF size = readImageSize(bytes);
    if (!isOpen())
        return;
    update([&] {
        recordEdit();
        canvasSize = kDefaultMarkupCanvasSize;
        // Small images are enlarged too: the image fills the canvas either way.
        const double scale = std::min(canvasSize.width() / size.width(), canvasSize.height() / size.height());
        QRectF rect(QPointF(), size * scale);
        rect.moveCenter(QPointF(canvasSize.width() / 2, canvasSize.height() / 2));
        documentName = name;
        arrangementAspect = ArrangementAspect::landscape16x9;
        arrangementChoice = ArrangementChoice::oneByOne;
        dividerThickness = 0;
        fillCells = false;
        const int id = takeNextLayerId();
        imageLayers = {ImageLayer{id, name, bytes, size.toSize(), rect}};
        selectedLayerId = id;
        arrangementCells = {QRectF(QPointF(), canvasSize)};
        activeCell = 0;
        cellBackgrounds = {CanvasBackground::transparent};
        cellColors = {customCanvasColor};
        canvasBackground = CanvasBackground::transparent;
        clearForNewDocument();
        m_resetViewAfterFrame = true;
    });
}

void QuickMarkupDialogState::frameDrawn() {
    if (!std::exchange(m_resetViewAfterFrame, false))
        return;
    // Not inside the paint that reports the frame: the reset repaints.
    QTimer::singleShot(0, this, [this] {
        if (isOpen())
            update([this] { viewTransform.reset(); });
    });
}

void QuickMarkupDialogState::clearForNewDocument() {
    markupItems.clear();
    activeItem.reset();
    // The item and the images these pointed at are gone.
    selectedIndex.reset();
    trimMode = false;
    trimInsets.clear();
    trimDragEdge.reset();
    imageAdjustMode = false;
    viewTransform.reset();
}

QByteArray QuickMarkupDialogState::readImageFile(const QString& path) { return readFileBytes(path); }

QString QuickMarkupDialogState::fileDialogFolder() const {
    if (!m_lastFileFolder.isEmpty() && QFileInfo(m_lastFileFolder).isDir())
        return m_lastFileFolder;
    if (const std::optional<QString> project = VexaHomeService().loadHomePath();
        project && QFileInfo(*project).isDir())
        return *project;
    return QDir::homePath();
}

QCoro::Task<bool> QuickMarkupDialogState::confirmReplaceDrawing() {
    // With a grid the image goes into a cell, which asks on its own before it replaces anything.
    if (!arrangementCells.isEmpty() || !hasWorkToLose())
        co_return true;
    if (!m_hooks.askSaveBeforeOpen)
        co_return false;
    QPointer<QuickMarkupDialogState> self(this);
    const MarkupCloseChoice choice = co_await m_hooks.askSaveBeforeOpen();
    if (!self || !self->isOpen())
        co_return false;
    switch (choice) {
    case MarkupCloseChoice::dontSave:
        co_return true;
    case MarkupCloseChoice::save:
        co_return co_await self->saveToChosenFile();
    case MarkupCloseChoice::cancel:
        break;
    }
    co_return false;
}

QCoro::Task<> QuickMarkupDialogState::openImage() {
    if (busy)
        co_return;
    QPointer<QuickMarkupDialogState> self(this);
    if (!co_await confirmReplaceDrawing() || !self || self->busy)
        co_return;
    BusyScope scope(this);
    if (!m_hooks.chooseImageFile)
        co_return;
    const std::optional<QString> path = co_await m_hooks.chooseImageFile(fileDialogFolder());
    if (!self || !self->isOpen() || !path)
        co_return;
    self->m_lastFileFolder = QFileInfo(*path).absolutePath();
    try {
        const QByteArray bytes = readFileBytes(*path);
        if (self->arrangementCells.isEmpty()) {
            self->replaceImage(bytes, fileNameOf(*path));
        } else {
            QCoro::Task<> placing = self->placeImageInNextArrangementCell(bytes, fileNameOf(*path));
            co_await placing;
        }
    } catch (const std::exception& error) {
        self->showImageError(error);
    }
}

QCoro::Task<> QuickMarkupDialogState::handleDroppedFiles(QStringList paths) {
    // The drop is over either way; the overlay must not stay.
    const QPointF dropCanvasPoint = dropPoint.value_or(QPointF());
    update([this] {
        dropHovering = false;
        dropPoint.reset();
    });
    if (busy)
        co_return;
    QPointer<QuickMarkupDialogState> self(this);
    BusyScope scope(this);
    try {
        const bool allSupported = std::all_of(paths.cbegin(), paths.cend(), [](const QString& p) {
            return isSupportedImageName(fileNameOf(p));
        });
        if (!allSupported) {
            showImageError(QStringLiteral("Use PNG, JPG/JPEG, BMP, or WebP images."));
        } else if (paths.isEmpty()) {
            showImageError(QStringLiteral("No supported image was dropped."));
        } else if (paths.size() == 1) {
            const QByteArray bytes = readFileBytes(paths.first());
            if (arrangementCells.isEmpty()) {
                replaceImage(bytes, fileNameOf(paths.first()));
            } else {
                QCoro::Task<> placing =
                    placeImageInArrangement(bytes, fileNameOf(paths.first()), dropCanvasPoint);
                co_await placing;
            }
        } else if (paths.size() <= 4) {
            if (arrangementCells.isEmpty()) {
                co_await mergePngFiles(paths);
            } else if (arrangementCells.size() < paths.size()) {
                showImageError(QStringLiteral("This grid has only %1 cells.").arg(arrangementCells.size()));
            } else {
                // One after the other: each may ask before it replaces its cell's image.
                for (qsizetype i = 0; i < paths.size() && self && self->isOpen(); ++i) {
                    const QByteArray bytes = readFileBytes(paths[i]);
                    if (i >= self->arrangementCells.size())
                        break;
                    QCoro::Task<> placing = self->placeImageInArrangement(bytes, fileNameOf(paths[i]),
                                                                          self->arrangementCells[i].center());
                    co_await placing;
                }
            }
        } else {
            showImageError(QStringLiteral("Vmarkup can arrange 2–4 images."));
        }
    } catch (const std::exception& error) {
        if (self)
            self->showImageError(error);
    }
}

QCoro::Task<> QuickMarkupDialogState::snipImage() {
    if (busy)
        co_return;
    std::optional<QPointF> target;
    if (!arrangementCells.isEmpty())
        target = arrangementCells[std::clamp(activeCell.value_or(0), 0, int(arrangementCells.size()) - 1)]
                     .center();
    QPointer<QuickMarkupDialogState> self(this);
    BusyScope scope(this);
    const QuickMarkupDialogHooks hooks = m_hooks;
    if (!hooks.openScreenCapture || !hooks.readClipboardImage || !hooks.wait)
        co_return;
    std::optional<qint64> before;
    if (hooks.clipboardSequenceNumber)
        before = co_await hooks.clipboardSequenceNumber();
    if (!self)
        co_return;
    const bool started = co_await hooks.openScreenCapture();
    if (!self)
        co_return;
    if (!started) {
        showImageError(std::logic_error("The screen snip tool could not be opened."));
        co_return;
    }
    for (int poll = 0; poll < kSnipPolls; ++poll) {
        co_await hooks.wait(kSnipPollInterval);
        if (!self || !self->isOpen())
            co_return;
        std::optional<qint64> sequence;
        if (hooks.clipboardSequenceNumber)
            sequence = co_await hooks.clipboardSequenceNumber();
        if (!self)
            co_return;
        // Without a starting number every poll reads the clipboard.
        if (before && sequence == before)
            continue;
        const std::optional<QByteArray> bytes = co_await hooks.readClipboardImage();
        if (!self)
            co_return;
        if (!bytes || bytes->isEmpty())
            continue;
        try {
            const QString name = QStringLiteral("Snipped Image");
            if (target) {
                QCoro::Task<> placing = self->placeImageInArrangement(*bytes, name, *target);
                co_await placing;
            } else {
                self->replaceImage(*bytes, name);
            }
        } catch (const std::exception& error) {
            self->showImageError(error);
            co_return;
        }
        if (self->isOpen())
            emit self->noticeRequested(
                QStringLiteral("Snipped image opened in Vmarkup and remains on the clipboard."),
                kNoticeDuration);
        co_return;
    }
    if (self && self->isOpen())
        emit self->noticeRequested(
            QStringLiteral("No snipped image was received. Click Snip Image to try again."), kNoticeDuration);
}

// ---- Merging files into one image.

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
