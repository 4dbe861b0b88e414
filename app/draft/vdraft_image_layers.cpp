#include "app/draft/vdraft_image_layers.h"

#include "app/draft/vdraft_text_field.h"
#include "app/kit/json_text.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/material_icons.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QTextCursor>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace vexa::app {

namespace {

constexpr int kBorder = 2;
constexpr int kFrame = 5;
constexpr int kCornerRadius = 6;
constexpr int kCloseHeight = 28;
constexpr int kCloseInset = 4;
constexpr int kHandleSize = 24;
constexpr QRgb kHandleColor = 0xCC10201F;
// Room for the shadow around each layer in the host's mask.
constexpr int kShadowRoom = 10;

bool isSupportedImagePath(const QString& path) {
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".png")) || lower.endsWith(QLatin1String(".jpg")) ||
           lower.endsWith(QLatin1String(".jpeg"));
}

// A double as JSON writes a double: always with a fractional part (18.0, not 18).
QString jsonDouble(double value) {
    if (!std::isfinite(value))
        value = 0;
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace

// ---- widgets

// The dark corner square of the selected layer that resizes it.
class VDraftImageResizeHandle : public QWidget {
public:
    VDraftImageResizeHandle(std::function<void(double)> resize, QWidget* parent)
        : QWidget(parent), m_resize(std::move(resize)) {
        setObjectName(QStringLiteral("vdraft-image-resize"));
        setFixedSize(kHandleSize, kHandleSize);
        setCursor(Qt::SizeFDiagCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor::fromRgba(kHandleColor));
        // Two arrow heads pointing apart along the diagonal: the "open in full" mark.
        painter.setPen(QPen(Qt::white, 1.6));
        const QPointF a(6, 18), b(18, 6);
        painter.drawLine(a, b);
        painter.drawLine(b, b + QPointF(-5, 0));
        painter.drawLine(b, b + QPointF(0, 5));
        painter.drawLine(a, a + QPointF(5, 0));
        painter.drawLine(a, a + QPointF(0, -5));
    }
    void mousePressEvent(QMouseEvent* event) override {
        m_last = event->globalPosition();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const double dx = event->globalPosition().x() - m_last.x();
        m_last = event->globalPosition();
        if (dx != 0)
            m_resize(dx);
    }

private:
    std::function<void(double)> m_resize;
    QPointF m_last;
};

// One floating image: a coloured frame, the image fitted into it, a close button and, while
// selected, the resize handle.
class VDraftImageLayerWidget : public QWidget {
public:
    VDraftImageLayerWidget(VDraftImageLayers& layers, ReadingViewDialogState& state, QWidget* parent)
        : QWidget(parent), m_layers(layers), m_state(state) {
        setObjectName(QStringLiteral("vdraft-image-layer"));
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(10);
        shadow->setOffset(0, 3);
        shadow->setColor(QColor(0, 0, 0, 90));
        setGraphicsEffect(shadow);

        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("vdraft-image-close"));
        m_close->setFixedSize(kCloseHeight, kCloseHeight);
        m_close->setFocusPolicy(Qt::NoFocus);
        m_close->setAutoRaise(true);
        const QIcon icon = MaterialIcons::shared().icon(QStringLiteral("close"), 18, QColor(Qt::black));
        if (icon.isNull())
            m_close->setText(QStringLiteral("×"));
        else
            m_close->setIcon(icon);
        QObject::connect(m_close, &QToolButton::clicked, this, [this] { m_layers.closeImage(m_index); });

        m_handle =
            new VDraftImageResizeHandle([this](double dx) { m_layers.resizeImage(m_index, dx); }, this);
    }

    void present(int index, const QString& path, bool selected) {
        m_index = index;
        if (path != m_path) {
            m_path = path;
            QImageReader reader(path);
            m_image = reader.read();
        }
        m_selected = selected;
        m_handle->setVisible(selected);
        update();
    }
    int index() const { return m_index; }

protected:
    void resizeEvent(QResizeEvent*) override {
        m_close->move(width() - kCloseInset - m_close->width(), kCloseInset);
        m_handle->move(width() - kHandleSize, height() - kHandleSize);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.setClipPath(clip);
        painter.fillRect(rect(), m_selected ? QColor::fromRgba(VDraftImageLayers::kSelectedBorder)
                                            : QColor(Qt::transparent));
        const QRect frame = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
        painter.fillRect(frame, QColor::fromRgba(m_state.canvasColor()));
        const QRect inner = frame.adjusted(kFrame, kFrame, -kFrame, -kFrame);
        if (m_image.isNull()) {
            painter.setPen(Qt::black);
            painter.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, VDraftImageLayers::kUndisplayable);
            return;
        }
        QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(inner.size()), Qt::KeepAspectRatio);
        const QRectF target(inner.x() + (inner.width() - fitted.width()) / 2,
                            inner.y() + (inner.height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
        painter.drawImage(target, m_image);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        m_last = event->globalPosition();
        m_layers.selectImage(m_index);
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const QPointF movement = event->globalPosition() - m_last;
        m_last = event->globalPosition();
        if (!movement.isNull())
            m_layers.moveImage(m_index, movement);
    }

private:
    VDraftImageLayers& m_layers;
    ReadingViewDialogState& m_state;
    QToolButton* m_close;
    VDraftImageResizeHandle* m_handle;
    int m_index = -1;
    QString m_path;
    QImage m_image;
    bool m_selected = false;
    QPointF m_last;
};

// Fills the editor area above the text or the table editor and holds the layer widgets. Its
// mask is the layers' own outline, so clicks and drops between the layers reach the editor.
class VDraftImageLayerHost : public QWidget {
public:
    VDraftImageLayerHost(VDraftImageLayers& layers, ReadingViewDialogState& state, QWidget* area)
        : QWidget(area), m_layers(layers), m_state(state) {
        setObjectName(QStringLiteral("vdraft-image-layers"));
        setGeometry(area->rect());
    }

    void sync() {
        const int count = m_layers.layerCount();
        while (m_widgets.size() > count)
            delete m_widgets.takeLast();
        while (m_widgets.size() < count) {
            auto* widget = new VDraftImageLayerWidget(m_layers, m_state, this);
            widget->show();
            m_widgets.append(widget);
        }
        QRegion mask;
        for (int i = 0; i < count; ++i) {
            const QPointF at = m_layers.imageOffsets().at(i);
            const QSizeF size = m_layers.imageSizes().at(i);
            const QRect geometry(QPoint(int(std::lround(at.x())), int(std::lround(at.y()))),
                                 QSize(int(std::lround(size.width())), int(std::lround(size.height()))));
            VDraftImageLayerWidget* widget = m_widgets.at(i);
            widget->setGeometry(geometry);
            widget->present(i, m_layers.imagePaths().at(i), m_layers.selectedImage() == i);
            widget->raise();  // later layers above earlier ones
            mask += geometry.adjusted(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom);
        }
        setVisible(count > 0);
        if (count > 0) {
            setMask(mask);
            raise();
        }
    }
    QList<VDraftImageLayerWidget*> widgets() const { return m_widgets; }

private:
    VDraftImageLayers& m_layers;
    ReadingViewDialogState& m_state;
    QList<VDraftImageLayerWidget*> m_widgets;
};

// ---- layers

VDraftImageLayers::VDraftImageLayers(ReadingViewDialogState& state) : QObject(&state), m_state(state) {
    setObjectName(QStringLiteral("vdraft-image-layers-model"));
    attachWidgets();
    // The table editor comes in later and lies above the text; the layers stay on top.
    connect(&state, &ReadingViewDialogState::changed, this, [this] {
        attachWidgets();
        if (m_host && layerCount() > 0)
            m_host->raise();
    });
}

VDraftImageLayers* VDraftImageLayers::find(const ReadingViewDialogState& state) {
    return state.findChild<VDraftImageLayers*>(QString(), Qt::FindDirectChildrenOnly);
}

VDraftImageLayers& VDraftImageLayers::of(ReadingViewDialogState& state) {
    if (VDraftImageLayers* layers = find(state))
        return *layers;
    return *new VDraftImageLayers(state);
}

void VDraftImageLayers::attachWidgets() {
    QWidget* area = m_state.editorArea();
    if (m_host || !area)
        return;
    m_host = new VDraftImageLayerHost(*this, m_state, area);
    area->installEventFilter(this);
    if (VDraftTextField* field = m_state.editorField())
        field->viewport()->installEventFilter(this);
    m_host->sync();
}

int VDraftImageLayers::layerCount() const {
    return int(std::min({m_paths.size(), m_offsets.size(), m_sizes.size()}));
}

QSizeF VDraftImageLayers::vDraftAutoFitImageSize(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    const double w = image.width();
    const double h = image.height();
    if (image.isNull() || w <= 0 || h <= 0)
        return kUnreadableSize;
    const double scale = std::min({kFitBox.width() / w, kFitBox.height() / h, 1.0});
    return {std::clamp(w * scale, kAutoMinWidth, kFitBox.width()),
            std::clamp(h * scale, kAutoMinHeight, kFitBox.height())};
}

QPointF VDraftImageLayers::clampVviewImageOffset(QPointF position, QSizeF size) const {
    const QWidget* area = m_state.editorArea();
    if (!area || area->size().isEmpty())
        return kFallbackPosition;
    const double width = area->width();
    const double height = area->height();
    return {std::clamp(position.x(), kMargin, std::max(kMargin, width - size.width() - kMargin)),
            std::clamp(position.y(), kMargin, std::max(kMargin, height - size.height() - kMargin))};
}

std::optional<QPointF> VDraftImageLayers::captureVviewCaretOffset() const {
    VDraftTextField* field = m_state.editorField();
    QWidget* area = m_state.editorArea();
    if (!field || !area || m_state.tableMode() || field->isHidden() || area->size().isEmpty())
        return std::nullopt;
    const VviewRichTextController& controller = m_state.controller();
    const int length = int(controller.text().size());
    const VviewTextSelection selection = controller.selection();
    const int caret = selection.isValid() ? std::clamp(selection.extentOffset, 0, length) : length;
    QTextCursor cursor(field->document());
    cursor.setPosition(std::min(caret, field->document()->characterCount() - 1));
    const QRect rect = field->cursorRect(cursor);
    return QPointF(field->viewport()->mapTo(area, rect.bottomLeft() + QPoint(0, 1)));
}

void VDraftImageLayers::appendLayer(const QString& path, QPointF position, QSizeF size) {
    m_clampAtLayout = false;
    m_paths.append(path);
    m_offsets.append(position);
    m_sizes.append(size);
    m_selected = int(m_paths.size()) - 1;
    if (m_host)
        m_host->sync();
    emit layersChanged();
    // The new layer is saved with the next save; adding one schedules none.
}

void VDraftImageLayers::showVviewImageAtCaret(const QString& path, std::optional<QPointF> position) {
    if (!m_state.isShown())
        return;
    const QSizeF size = vDraftAutoFitImageSize(path);
    QPointF p = position ? *position : captureVviewCaretOffset().value_or(kFallbackPosition);
    p.ry() += kCaretGap;
    QPointF q = clampVviewImageOffset(p, size);
    if (layerCount() > 0)
        q = clampVviewImageOffset(m_offsets.at(layerCount() - 1) + kCascadeStep, size);
    appendLayer(path, q, size);
}

QCoro::Task<> VDraftImageLayers::openImage(VDraftImageChooser chooser) {
    const std::optional<QPointF> caret = captureVviewCaretOffset();
    QPointer<VDraftImageLayers> self(this);
    QPointer<QWidget> parent = m_state.editorArea();
    std::optional<QString> chosen;
    if (chooser)
        chosen = co_await chooser(parent);
    else
        chosen = co_await chooseExistingFile(parent, kOpenTitle,
                                             QStringLiteral("PNG/JPG images (*.png *.jpg *.jpeg)"));
    if (!self || !m_state.isShown() || !chosen || chosen->isEmpty())
        co_return;
    showVviewImageAtCaret(*chosen, caret);
    m_state.showUrlMessage(kOpenedNotice);
}

void VDraftImageLayers::openDroppedVviewImage(const QStringList& files, QPointF position) {
    if (files.isEmpty())
        return;
    const QString path = files.first();
    if (!isSupportedImagePath(path)) {
        m_state.showUrlMessage(kDropNotice);
        return;
    }
    if (!m_state.isShown())
        return;
    const QSizeF size = vDraftAutoFitImageSize(path);
    appendLayer(path, clampVviewImageOffset(position, size), size);
}

void VDraftImageLayers::afterUserChange() {
    m_clampAtLayout = false;
    if (m_host)
        m_host->sync();
    emit layersChanged();
    if (const auto& schedule = m_state.hooks().scheduleVDraftRecoverySave)
        schedule(m_state);
}

void VDraftImageLayers::selectImage(int index) {
    if (index < 0 || index >= layerCount() || m_selected == index)
        return;
    m_clampAtLayout = false;
    m_selected = index;
    if (m_host)
        m_host->sync();
    emit layersChanged();
}

void VDraftImageLayers::moveImage(int index, QPointF movement) {
    if (!m_state.isShown() || index < 0 || index >= layerCount())
        return;
    m_selected = index;
    m_offsets[index] = clampVviewImageOffset(m_offsets.at(index) + movement, m_sizes.at(index));
    afterUserChange();
}

void VDraftImageLayers::resizeImage(int index, double horizontalMovement) {
    if (!m_state.isShown() || index < 0 || index >= layerCount())
        return;
    const QSizeF old = m_sizes.at(index);
    const double aspect = old.height() > 0 ? old.width() / old.height() : 1.0;
    const double width = std::clamp(old.width() + horizontalMovement, kResizeMinWidth, kResizeMaxWidth);
    const double height = std::clamp(width / aspect, kResizeMinHeight, kResizeMaxHeight);
    m_sizes[index] = QSizeF(width, height);
    m_offsets[index] = clampVviewImageOffset(m_offsets.at(index), m_sizes.at(index));
    afterUserChange();
}

void VDraftImageLayers::closeImage(int index) {
    if (!m_state.isShown() || index < 0 || index >= m_paths.size())
        return;
    m_paths.removeAt(index);
    if (index < m_offsets.size())
        m_offsets.removeAt(index);
    if (index < m_sizes.size())
        m_sizes.removeAt(index);
    m_selected.reset();
    afterUserChange();
    emit m_state.focusEditorRequested();
}

QString VDraftImageLayers::imageStateJson() const {
    // Written by hand so that the numbers stay doubles (18.0), as the saved state has them.
    QStringList entries;
    for (int i = 0; i < layerCount(); ++i) {
        const QPointF at = m_offsets.at(i);
        const QSizeF size = m_sizes.at(i);
        entries << QStringLiteral("{\"path\":%1,\"x\":%2,\"y\":%3,\"w\":%4,\"h\":%5}")
                       .arg(jsonText(m_paths.at(i)), jsonDouble(at.x()), jsonDouble(at.y()),
                            jsonDouble(size.width()), jsonDouble(size.height()));
    }
    if (entries.isEmpty())
        return {};
    return QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']');
}

void VDraftImageLayers::restoreImageState(const QString& json) {
    if (json.trimmed().isEmpty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isArray())
        return;
    QStringList paths;
    QList<QPointF> offsets;
    QList<QSizeF> sizes;
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject())
            continue;
        const QJsonObject entry = element.toObject();
        const QJsonValue pathValue = entry.value(QLatin1String("path"));
        const QString path = pathValue.isString()   ? pathValue.toString()
                             : pathValue.isDouble() ? pathValue.toVariant().toString()
                                                    : QString();
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        // A damaged entry costs its own image only.
        bool damaged = false;
        auto number = [&](const char* key, double fallback) {
            const QJsonValue value = entry.value(QLatin1String(key));
            if (value.isUndefined())
                return fallback;
            if (!value.isDouble() || !std::isfinite(value.toDouble())) {
                damaged = true;
                return fallback;
            }
            return value.toDouble();
        };
        const double x = number("x", kFallbackPosition.x());
        const double y = number("y", kFallbackPosition.y());
        const double w = number("w", kUnreadableSize.width());
        const double h = number("h", kUnreadableSize.height());
        if (damaged)
            continue;
        paths << path;
        offsets << QPointF(x, y);
        sizes << QSizeF(std::clamp(w, kRestoreMinWidth, kRestoreMaxWidth),
                        std::clamp(h, kRestoreMinHeight, kRestoreMaxHeight));
    }
    m_paths = paths;
    m_offsets = offsets;
    m_sizes = sizes;
    m_selected.reset();
    // Saved where a larger window had room: brought back into view once the area is laid out,
    // and again while its layout settles.
    m_restoredOffsets = offsets;
    m_clampAtLayout = true;
    clampRestoredIntoArea();
    if (m_host)
        m_host->sync();
    emit layersChanged();
}

bool VDraftImageLayers::clampRestoredIntoArea() {
    const QWidget* area = m_state.editorArea();
    if (!m_clampAtLayout || !area || area->size().isEmpty() || !area->isVisible())
        return false;
    for (int i = 0; i < layerCount() && i < m_restoredOffsets.size(); ++i)
        m_offsets[i] = clampVviewImageOffset(m_restoredOffsets.at(i), m_sizes.at(i));
    return true;
}

bool VDraftImageLayers::eventFilter(QObject* watched, QEvent* event) {
    QWidget* area = m_state.editorArea();
    if (watched == area && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        if (clampRestoredIntoArea()) {
            if (m_host)
                m_host->sync();
            emit layersChanged();
        }
        return false;
    }
    // Files dragged onto the editor area (over the text or beside it) are images to place;
    // the text field would otherwise insert their names.
    const bool drag = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove;
    if ((drag || event->type() == QEvent::Drop) && area) {
        auto* dropEvent = static_cast<QDropEvent*>(event);
        const QMimeData* data = dropEvent->mimeData();
        QStringList files;
        if (data && data->hasUrls())
            for (const QUrl& url : data->urls())
                if (url.isLocalFile())
                    files << url.toLocalFile();
        if (files.isEmpty())
            return false;
        dropEvent->acceptProposedAction();
        if (event->type() == QEvent::Drop) {
            auto* from = qobject_cast<QWidget*>(watched);
            const QPointF at =
                from ? QPointF(from->mapTo(area, dropEvent->position().toPoint())) : dropEvent->position();
            openDroppedVviewImage(files, at);
        }
        return true;
    }
    return false;
}

void addImageLayerHooks(ReadingViewDialogHooks& hooks, VDraftImageChooser chooser) {
    hooks.openImage = [chooser](ReadingViewDialogState& state) {
        VDraftImageLayers::of(state).openImage(chooser);
    };
}

}  // namespace vexa::app
