#include "app/markup/markup_workspace_view.h"

#include "app/markup/markup_painter.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QThreadPool>
#include <QTransform>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace vexa::app {

namespace {

constexpr double kMargin = 20;
constexpr QRgb kBorderColor = 0xFFB0B5BD;
constexpr QRgb kAmber = 0xFFFFB000;
constexpr QRgb kAccent = 0xFF368CFF;
constexpr QRgb kAdjustBlue = 0xFF1E6FFF;
constexpr QRgb kMutedText = 0xFF6B6F76;

void paintBackground(QPainter& painter, const QRectF& rect, std::optional<QColor> color) {
    painter.save();
    // Within any cut already set: a layer picture painted by bands cuts each at its band.
    painter.setClipRect(rect, Qt::IntersectClip);
    if (color) {
        painter.fillRect(rect, *color);
    } else {
        painter.translate(rect.topLeft());
        CheckerboardPainter().paint(painter, rect.size());
    }
    painter.restore();
}

// An image layer as the picture under the markup shows it. Layer bytes are never changed in
// place, so the same array means the same picture.
struct PictureKey {
    int id = 0;
    QByteArray bytes;
    QRectF rect;
    bool fills = false;

    bool operator==(const PictureKey& other) const {
        return id == other.id && bytes.constData() == other.bytes.constData() &&
               bytes.size() == other.bytes.size() && rect == other.rect && fills == other.fills;
    }
};

}  // namespace

// Where a picture of the workspace's content lies on the widget, at device pixel size.
struct MarkupWorkspaceView::LayerGeometry {
    QSize pixels;
    double pixelRatio = 1;
    QTransform viewTransform;
    double zoom = 1;
    QPointF origin;
    QSizeF canvasSize;

    bool operator==(const LayerGeometry&) const = default;
};

// Everything the picture under the changing item depends on.
struct MarkupWorkspaceView::UnderLayerKey {
    LayerGeometry geometry;
    std::optional<QColor> canvasColor;
    QList<QRectF> cells;
    QList<std::optional<QColor>> cellColors;
    std::optional<int> activeCell;
    std::optional<QPointF> dropPoint;
    QList<PictureKey> pictures;
    QList<MarkupItem> items;

    bool operator==(const UnderLayerKey&) const = default;
    // All but the items.
    bool sameGround(const UnderLayerKey& other) const {
        return geometry == other.geometry && canvasColor == other.canvasColor && cells == other.cells &&
               cellColors == other.cellColors && activeCell == other.activeCell &&
               dropPoint == other.dropPoint && pictures == other.pictures;
    }
};

// The picture under the changing item, and what it was painted from.
struct MarkupWorkspaceView::UnderLayer {
    using Key = UnderLayerKey;
    Key key;
    QList<QRectF> reach;  // where each of the items can paint, in device pixels
    QImage image;
    qsizetype painted = 0;  // how many of the items are on it, from the first

    bool complete() const { return painted == key.items.size(); }
};

// The items above the changing item on a transparent picture, and what it was painted from.
struct MarkupWorkspaceView::OverLayer {
    LayerGeometry geometry;
    QList<MarkupItem> items;
    QImage image;
};

QRectF WorkspaceFit::displayRect(const QRectF& canvasRect) const {
    return QRectF(origin.x() + canvasRect.left() * zoom, origin.y() + canvasRect.top() * zoom,
                  canvasRect.width() * zoom, canvasRect.height() * zoom);
}

QPointF WorkspaceFit::toCanvas(QPointF viewPoint) const { return (viewPoint - origin) / zoom; }

WorkspaceFit fitWorkspace(QSizeF available, QSizeF canvasSize) {
    const double width = std::max(available.width(), 1.0);
    const double height = std::max(available.height(), 1.0);
    const double canvasWidth = std::max(canvasSize.width(), 1.0);
    const double canvasHeight = std::max(canvasSize.height(), 1.0);
    WorkspaceFit fit;
    fit.zoom = std::max(std::min(std::max(width - 2 * kMargin, 1.0) / canvasWidth,
                                 std::max(height - 2 * kMargin, 1.0) / canvasHeight),
                        0.01);
    fit.origin =
        QPointF((width - canvasSize.width() * fit.zoom) / 2, (height - canvasSize.height() * fit.zoom) / 2);
    return fit;
}

QString workspaceCaption(QSizeF canvasSize) {
    return QStringLiteral("%1 × %2 PNG canvas · outside border is not exported")
        .arg(std::llround(canvasSize.width()))
        .arg(std::llround(canvasSize.height()));
}

QPointF doneButtonPosition(const QRectF& viewBounds, QSizeF available) {
    const double left = std::clamp(viewBounds.left(), 4.0, std::max(available.width() - 72, 4.0));
    double top = viewBounds.top() >= 42 ? viewBounds.top() - 38 : viewBounds.bottom() + 6;
    top = std::min(top, available.height() - 36);
    return {left, top};
}

WorkspaceGestureSink WorkspaceGestureSink::forState(QuickMarkupDialogState& state) {
    QPointer<QuickMarkupDialogState> s(&state);
    WorkspaceGestureSink sink;
    sink.tapDown = [s](QPointF p) {
        if (s)
            s->workspaceTapDown(p);
    };
    sink.tap = [s](QPointF p) {
        if (s) [[maybe_unused]]
            QCoro::Task<> tapping = s->workspaceTap(p);
    };
    sink.doubleTap = [s](QPointF p) {
        if (s)
            s->workspaceDoubleTap(p);
    };
    sink.panDown = [s](QPointF p) {
        if (s)
            s->workspacePanDown(p);
    };
    sink.panStart = [s](QPointF p) {
        if (s)
            s->workspacePanStart(p);
    };
    sink.panUpdate = [s](QPointF p) {
        if (s)
            s->workspacePanUpdate(p);
    };
    sink.panEnd = [s] {
        if (s)
            s->workspacePanEnd();
    };
    return sink;
}

MarkupWorkspaceView::MarkupWorkspaceView(QuickMarkupDialogState& state, QWidget* parent,
                                         PeriodicTimerFactory timers, platform::Clock* clock)
    : QWidget(parent), m_state(state), m_sink(WorkspaceGestureSink::forState(state)),
      m_tapTimer(timers ? timers() : std::make_unique<QtPeriodicTimer>()),
      m_clock(clock ? *clock : platform::SystemClock::instance()) {
    setObjectName(QStringLiteral("vmarkup-workspace"));
    setMinimumSize(1, 1);
    m_prepareOverLayer.setSingleShot(true);
    m_prepareOverLayer.setInterval(std::chrono::milliseconds(250));
    connect(&m_prepareOverLayer, &QTimer::timeout, this, &MarkupWorkspaceView::prepareOverLayer);
    setMouseTracking(false);
    connect(&m_state, &QuickMarkupDialogState::changed, this, [this] {
        layoutCanvas();
        update();
    });
}

MarkupWorkspaceView::~MarkupWorkspaceView() = default;

QPointF MarkupWorkspaceView::toCanvas(QPointF widgetPosition) const {
    const QPointF content = m_state.viewTransform.inverted().map(widgetPosition);
    return (content - m_state.canvasOrigin) / m_state.zoom;
}

void MarkupWorkspaceView::zoomView(QPointF widgetPosition, double wheelDeltaY) {
    const QTransform& t = m_state.viewTransform;
    const double scale = std::clamp(t.m11() * std::exp(-wheelDeltaY / 200.0), kMinViewScale, kMaxViewScale);
    // The content point under the pointer stays under it.
    const QPointF content = t.inverted().map(widgetPosition);
    const QPointF shift = widgetPosition - content * scale;
    m_state.update([this, scale, shift] {
        m_state.viewTransform = QTransform(scale, 0, 0, scale, shift.x(), shift.y());
    });
}

void MarkupWorkspaceView::firePendingTap() {
    m_tapTimer->stop();
    if (const std::optional<QPointF> point = std::exchange(m_pendingTap, std::nullopt); point && m_sink.tap)
        m_sink.tap(*point);
}

void MarkupWorkspaceView::mousePressEvent(QMouseEvent* event) {
    if (m_state.busy)
        return;
    if (event->button() == Qt::MiddleButton) {
        if (!m_state.trimMode)
            m_panFrom = event->position();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // A new click that is not the second of a double click: the held-back click counts now.
    firePendingTap();
    m_pressPosition = event->position();
    m_dragging = false;
    const QPointF point = toCanvas(event->position());
    if (m_sink.tapDown)
        m_sink.tapDown(point);
    if (m_sink.panDown)
        m_sink.panDown(point);
}

void MarkupWorkspaceView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (m_state.busy || event->button() != Qt::LeftButton)
        return;
    // The first click is not reported as a click.
    m_tapTimer->stop();
    m_pendingTap.reset();
    m_pressPosition.reset();
    if (m_sink.doubleTap)
        m_sink.doubleTap(toCanvas(event->position()));
}

void MarkupWorkspaceView::mouseMoveEvent(QMouseEvent* event) {
    if (m_panFrom) {
        const QPointF delta = event->position() - *m_panFrom;
        m_panFrom = event->position();
        m_state.update(
            [this, delta] { m_state.viewTransform *= QTransform::fromTranslate(delta.x(), delta.y()); });
        return;
    }
    if (!m_pressPosition || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF point = toCanvas(event->position());
    if (!m_dragging) {
        if ((event->position() - *m_pressPosition).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        // The drag starts where it was pressed, so lines begin and grabbed items move from there.
        if (m_sink.panStart)
            m_sink.panStart(toCanvas(*m_pressPosition));
    }
    if (m_sink.panUpdate)
        m_sink.panUpdate(point);
}

void MarkupWorkspaceView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        m_panFrom.reset();
        return;
    }
    if (event->button() != Qt::LeftButton || !m_pressPosition)
        return;
    m_pressPosition.reset();
    // A press that never became a drag ends too, so a handle grabbed on the press lets go.
    const bool dragged = std::exchange(m_dragging, false);
    if (m_sink.panEnd)
        m_sink.panEnd();
    if (dragged)
        return;
    // Held back until no second click can follow.
    m_pendingTap = toCanvas(event->position());
    m_tapTimer->start(std::chrono::milliseconds(QApplication::doubleClickInterval()),
                      [this] { firePendingTap(); });
}

void MarkupWorkspaceView::wheelEvent(QWheelEvent* event) {
    if (m_state.busy)
        return;
    // Scroll distance downwards: a wheel notch (120 eighths of a degree) counts as 100 pixels.
    const double down =
        event->pixelDelta().isNull() ? -event->angleDelta().y() / 1.2 : -double(event->pixelDelta().y());
    zoomView(event->position(), down);
    event->accept();
}

bool MarkupWorkspaceView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        // A pinch reports its step as a fraction of the current scale; as the wheel, it scales
        // about the point under the fingers within the same limits.
        if (gesture->gestureType() == Qt::ZoomNativeGesture && !m_state.busy && gesture->value() > -1) {
            zoomView(gesture->position(), -200 * std::log1p(gesture->value()));
            return true;
        }
    }
    return QWidget::event(event);
}

void MarkupWorkspaceView::layoutCanvas() {
    const WorkspaceFit fit = fitWorkspace(size(), m_state.canvasSize);
    m_state.zoom = fit.zoom;
    m_state.canvasOrigin = fit.origin;
}

void MarkupWorkspaceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCanvas();
}

void MarkupWorkspaceView::decodePictures() {
    for (const ImageLayer& layer : m_state.imageLayers) {
        const auto it = m_pictures.constFind(layer.id);
        if (it != m_pictures.cend() && it->first == layer.bytes)
            continue;
        const QImage decoded = QImage::fromData(layer.bytes);
        // A picture that cannot be decoded leaves the previous one in place.
        if (!decoded.isNull())
            m_pictures.insert(layer.id, {layer.bytes, decoded});
    }
}

void MarkupWorkspaceView::paintImageLayer(QPainter& painter, const ImageLayer& layer,
                                          const QRectF& target) const {
    const auto it = m_pictures.constFind(layer.id);
    if (it == m_pictures.cend() || it->second.isNull())
        return;
    paintLayerImage(painter, it->second, target, m_state.layerFillsCell(layer));
}

void MarkupWorkspaceView::paintUnderMarkup(QPainter& painter) const {
    const QuickMarkupDialogState& s = m_state;
    WorkspaceFit fit;
    fit.zoom = s.zoom;
    fit.origin = s.canvasOrigin;
    const QRectF canvasRect = fit.displayRect(QRectF(QPointF(), s.canvasSize));

    // Canvas and cell backgrounds.
    paintBackground(painter, canvasRect, s.canvasBackgroundColor());
    if (s.arrangementCells.size() >= 2)
        for (int i = 0; i < s.arrangementCells.size(); ++i)
            paintBackground(painter, fit.displayRect(s.arrangementCells[i]), s.cellCanvasColor(i));

    // Cell frames: every cell of an empty grid; with images only the active cell, or the cell
    // under files being dragged.
    if (!s.trimMode && !s.arrangementCells.isEmpty()) {
        std::optional<int> dropCell;
        if (s.dropPoint)
            dropCell = s.nearestArrangementCell(*s.dropPoint);
        for (int i = 0; i < s.arrangementCells.size(); ++i) {
            const bool isDropCell = dropCell == i;
            if (!s.imageLayers.isEmpty() && !(dropCell ? isDropCell : s.activeCell == i))
                continue;
            painter.setPen(isDropCell ? QPen(QColor::fromRgba(kAmber), 4)
                                      : QPen(QColor::fromRgba(kBorderColor), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(fit.displayRect(s.arrangementCells[i]));
        }
    }

    for (const ImageLayer& layer : s.imageLayers)
        paintImageLayer(painter, layer, fit.displayRect(layer.canvasRect));

    // Trim mode's shading and guides, above the images and below the markup.
    if (s.trimMode)
        for (const ImageLayer& layer : s.imageLayers)
            if (const std::optional<TrimOverlay> overlay =
                    s.trimOverlayWidgets(layer, [&fit](const QRectF& r) { return fit.displayRect(r); }))
                paintTrimOverlay(painter, *overlay);
}

MarkupWorkspaceView::LayerGeometry MarkupWorkspaceView::layerGeometry(double pixelRatio) const {
    const QuickMarkupDialogState& s = m_state;
    return {(QSizeF(size()) * pixelRatio).toSize(),
            pixelRatio,
            s.viewTransform,
            s.zoom,
            s.canvasOrigin,
            s.canvasSize};
}

namespace {

// A picture of the widget at device pixel size, reusing the old one's memory; its pixels are
// left as they were.
void sizePicture(QImage& image, QSize pixels, double pixelRatio) {
    if (image.size() != pixels)
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
}

// A transparent picture of the widget at device pixel size, reusing the old one's memory.
void resetPicture(QImage& image, QSize pixels, double pixelRatio) {
    sizePicture(image, pixels, pixelRatio);
    image.fill(Qt::transparent);
}

// Markup items painted on the canvas of the workspace, cut at its border.
void paintCanvasItems(QPainter& painter, const QList<MarkupItem>& items,
                      const std::optional<MarkupItem>& active, const QRectF& canvasRect, QSizeF canvasSize,
                      double zoom) {
    painter.save();
    painter.setClipRect(canvasRect, Qt::IntersectClip);
    painter.translate(canvasRect.topLeft());
    CanvasMarkupPainter(items, active, canvasSize, zoom).paint(painter, canvasRect.size());
    painter.restore();
}

// A layer picture to paint, and what paints the given rows of it (device pixels): anew, or on
// what it holds.
struct LayerPainting {
    QImage* image;
    std::function<void(QPainter&, const QRect&)> paint;
    bool anew = true;
};

// Where each item's paint can reach on a picture of the widget, in device pixels.
QList<QRectF> deviceReach(const QList<MarkupItem>& items, const QTransform& canvasToDevice) {
    QList<QRectF> reach;
    reach.reserve(items.size());
    for (const MarkupItem& item : items) {
        const QRectF canvas = MarkupPainter::paintReach(item);
        // One pixel of smoothing around the edge, and one for rounding.
        reach.append(canvas.isNull() ? QRectF() : canvasToDevice.mapRect(canvas).adjusted(-2, -2, 2, 2));
    }
    return reach;
}

// The items from `from` up to `to`, in their order, that can paint on the rows; the others are
// not painted there at all.
QList<MarkupItem> itemsOnRows(const QList<MarkupItem>& items, const QList<QRectF>& reach, const QRect& rows,
                              qsizetype from, qsizetype to) {
    QList<MarkupItem> on;
    const QRectF band(rows);
    for (qsizetype i = from; i < to; ++i)
        if (reach.at(i).intersects(band))
            on.append(items.at(i));
    return on;
}

// Clears the pictures to paint anew and paints each of them in horizontal bands on Qt's pool,
// this thread taking part, so a busy pool slows the frame but cannot hold it up. Each band paints
// the whole scene cut at its own edges, which leaves the very pixels of one painting of the whole.
void paintInBands(const std::vector<LayerPainting>& paintings) {
    struct Band {
        const LayerPainting* painting;
        uchar* bits;
        QRect rows;         // device pixels
        QRect logicalClip;  // empty: the whole picture, uncut
    };
    // A band for every thread of the pool.
    const int perPicture = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    std::vector<Band> bands;
    for (const LayerPainting& painting : paintings) {
        QImage& image = *painting.image;
        uchar* bits = image.bits();  // detached here, on this thread
        const double ratio = image.devicePixelRatio();
        // Band edges must fall on whole pixels in the painter's units as on the picture's.
        if (ratio != std::floor(ratio) || ratio < 1 || perPicture == 1) {
            bands.push_back({&painting, bits, image.rect(), {}});
            continue;
        }
        const int scale = int(ratio);
        const int logicalWidth = (image.width() + scale - 1) / scale;
        const int logicalHeight = (image.height() + scale - 1) / scale;
        const int step = std::max(1, (logicalHeight + perPicture - 1) / perPicture);
        for (int top = 0; top < logicalHeight; top += step) {
            const QRect clip(0, top, logicalWidth, std::min(step, logicalHeight - top));
            const QRect rows = QRect(0, top * scale, image.width(), clip.height() * scale) & image.rect();
            bands.push_back({&painting, bits, rows, clip});
        }
    }
    QtConcurrent::blockingMap(bands, [](const Band& band) {
        const QImage& whole = *band.painting->image;
        if (band.painting->anew)
            std::memset(band.bits + qsizetype(band.rows.top()) * whole.bytesPerLine(), 0,
                        size_t(band.rows.height()) * size_t(whole.bytesPerLine()));
        // A picture of its own over the same memory: a picture takes one painter at a time, and
        // each band writes only its own rows.
        QImage view(band.bits, whole.width(), whole.height(), whole.bytesPerLine(), whole.format());
        view.setDevicePixelRatio(whole.devicePixelRatio());
        QPainter painter(&view);
        if (!band.logicalClip.isEmpty())
            painter.setClipRect(band.logicalClip);
        band.painting->paint(painter, band.rows);
    });
}

qint64 regionArea(const QRegion& region) {
    qint64 area = 0;
    for (const QRect& rect : region)
        area += qint64(rect.width()) * rect.height();
    return area;
}

// Paints the area of a picture anew, each rectangle cut at its edges, on whole pixels of the
// painter's units (the picture's pixel ratio is whole).
void mendPicture(QImage& image, const QRegion& area,
                 const std::function<void(QPainter&, const QRect&)>& paint) {
    if (area.isEmpty())
        return;
    const int scale = int(image.devicePixelRatio());
    // The bounds in one pass, unless the area is a few scattered rectangles.
    const QRect bounds = area.boundingRect();
    std::vector<QRect> parts;
    if (qint64(bounds.width()) * bounds.height() <= 2 * regionArea(area))
        parts.push_back(bounds);
    else
        parts.assign(area.begin(), area.end());
    QPainter painter(&image);
    for (const QRect& part : parts) {
        const int left = part.left() / scale;
        const int top = part.top() / scale;
        const QRect logical(QPoint(left, top),
                            QPoint((part.right() + scale) / scale - 1, (part.bottom() + scale) / scale - 1));
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(logical, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setClipRect(logical);
        paint(painter, QRect(logical.topLeft() * scale, logical.size() * scale));
        painter.restore();
    }
}

}  // namespace

void MarkupWorkspaceView::ensureLayers(qsizetype itemsBelow, std::optional<qsizetype> firstAbove,
                                       double pixelRatio) {
    const QuickMarkupDialogState& s = m_state;
    UnderLayer::Key key;
    key.geometry = layerGeometry(pixelRatio);
    key.canvasColor = s.canvasBackgroundColor();
    key.cells = s.arrangementCells;
    if (s.arrangementCells.size() >= 2)
        for (int i = 0; i < s.arrangementCells.size(); ++i)
            key.cellColors.append(s.cellCanvasColor(i));
    key.activeCell = s.activeCell;
    key.dropPoint = s.dropPoint;
    for (const ImageLayer& layer : s.imageLayers)
        key.pictures.append({layer.id, layer.bytes, layer.canvasRect, s.layerFillsCell(layer)});
    key.items = s.markupItems.mid(0, itemsBelow);

    // Both pictures are painted together, band by band, on as many threads as there are; a band
    // paints only the items that reach it.
    const QTransform canvasToDevice = this->canvasToDevice(pixelRatio);
    QList<QRectF> overReach;
    std::vector<LayerPainting> paintings;
    bool underAnew = false;
    if (m_underLayer && !(m_underLayer->key == key))
        finishFirstShowing(key);
    if (!m_underLayer || !(m_underLayer->key == key)) {
        if (!mendUnderLayer(key, canvasToDevice)) {
            if (!m_underLayer)
                m_underLayer = std::make_unique<UnderLayer>();
            if (m_underLayer->image.size() != key.geometry.pixels)
                m_prepareOverLayer.start();
            sizePicture(m_underLayer->image, key.geometry.pixels, pixelRatio);
            m_underLayer->key = std::move(key);
            m_underLayer->reach = deviceReach(m_underLayer->key.items, canvasToDevice);
            m_underLayer->painted = 0;
            ++m_underLayerBuilds;
            underAnew = true;
        }
    }
    if (firstAbove) {
        const LayerGeometry geometry = layerGeometry(pixelRatio);
        const QList<MarkupItem> above = s.markupItems.mid(*firstAbove);
        if (!m_overLayer || !(m_overLayer->geometry == geometry) || m_overLayer->items != above) {
            if (!m_overLayer)
                m_overLayer = std::make_unique<OverLayer>();
            sizePicture(m_overLayer->image, geometry.pixels, pixelRatio);
            m_overLayer->geometry = geometry;
            m_overLayer->items = above;
            ++m_overLayerBuilds;
            overReach = deviceReach(above, canvasToDevice);
            paintings.push_back({&m_overLayer->image, itemsPainting(m_overLayer->items, overReach, false)});
        }
    }
    // The picture under takes its items in steps, as many as the last step shows fit in the
    // frame's share of time, a new picture its ground alone first; a small document, or once the
    // view has shown every item, in one step.
    UnderLayer& under = *m_underLayer;
    const qsizetype count = under.key.items.size();
    const qint64 start = m_clock.elapsedMs();
    qsizetype step = m_shownWhole || count <= kFirstShowingItems ? count : underAnew ? 0 : kFirstShowingItems;
    while (underAnew || !under.complete()) {
        const qsizetype from = under.painted;
        const qsizetype to = std::min(count, from + step);
        paintings.push_back(
            {&under.image, itemsPainting(under.key.items, under.reach, underAnew, from, to), underAnew});
        paintInBands(paintings);
        paintings.clear();
        under.painted = to;
        underAnew = false;
        const qint64 spent = m_clock.elapsedMs() - start;
        if (spent >= kFirstShowingStepMs)
            break;
        step = spent > 0 ? std::max(kFirstShowingItems,
                                    qsizetype((kFirstShowingStepMs - spent) * (to - from) / spent))
                         : count;
    }
    paintInBands(paintings);
    m_shownWhole = m_shownWhole || under.complete();
}

void MarkupWorkspaceView::finishFirstShowing(const UnderLayer::Key& next) {
    UnderLayer& under = *m_underLayer;
    if (under.complete())
        return;
    // A change while the first showing is under way (a drag begun as the document opens) would
    // begin the picture again from its ground, every frame of the drag, and its last items would
    // never be reached. The items not painted yet are painted now instead, so the picture is
    // mended where the change is; a new ground is painted whole at once.
    m_shownWhole = true;
    if (!under.key.sameGround(next))
        return;
    std::vector<LayerPainting> rest{
        {&under.image, itemsPainting(under.key.items, under.reach, false, under.painted), false}};
    paintInBands(rest);
    under.painted = under.key.items.size();
}

QTransform MarkupWorkspaceView::canvasToDevice(double pixelRatio) const {
    const QuickMarkupDialogState& s = m_state;
    return QTransform::fromScale(s.zoom, s.zoom) *
           QTransform::fromTranslate(canvasRect().left(), canvasRect().top()) * s.viewTransform *
           QTransform::fromScale(pixelRatio, pixelRatio);
}

std::function<void(QPainter&, const QRect&)>
MarkupWorkspaceView::itemsPainting(const QList<MarkupItem>& items, const QList<QRectF>& reach, bool withUnder,
                                   qsizetype from, std::optional<qsizetype> to) const {
    return [this, &items, &reach, withUnder, from, to](QPainter& painter, const QRect& rows) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(m_state.viewTransform);
        if (withUnder)
            paintUnderMarkup(painter);
        paintCanvasItems(painter, itemsOnRows(items, reach, rows, from, to.value_or(items.size())),
                         std::nullopt, canvasRect(), m_state.canvasSize, m_state.zoom);
    };
}

bool MarkupWorkspaceView::mendUnderLayer(UnderLayer::Key& key, const QTransform& canvasToDevice) {
    const double ratio = key.geometry.pixelRatio;
    if (!m_underLayer || !m_underLayer->complete() || !m_underLayer->key.sameGround(key) ||
        ratio != std::floor(ratio) || ratio < 1)
        return false;
    // The lists share a start and an end; the items between them are the ones that changed.
    const QList<MarkupItem>& was = m_underLayer->key.items;
    const QList<MarkupItem>& now = key.items;
    const qsizetype shared = std::min(was.size(), now.size());
    qsizetype head = 0;
    while (head < shared && was.at(head) == now.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < shared - head && was.at(was.size() - 1 - tail) == now.at(now.size() - 1 - tail))
        ++tail;
    const QList<QRectF> changed = deviceReach(now.mid(head, now.size() - tail - head), canvasToDevice);
    QRegion area;
    for (const QList<QRectF>& reach : {m_underLayer->reach.mid(head, was.size() - tail - head), changed})
        for (const QRectF& rect : reach)
            if (!rect.isNull())
                area += rect.toAlignedRect();
    area &= QRect(QPoint(0, 0), key.geometry.pixels);
    // Beyond a quarter of the picture, painting it whole on every thread is the faster.
    if (4 * regionArea(area) > qint64(key.geometry.pixels.width()) * key.geometry.pixels.height())
        return false;
    m_underLayer->reach =
        m_underLayer->reach.mid(0, head) + changed + m_underLayer->reach.mid(was.size() - tail);
    m_underLayer->key = std::move(key);
    m_underLayer->painted = m_underLayer->key.items.size();
    mendPicture(m_underLayer->image, area, itemsPainting(m_underLayer->key.items, m_underLayer->reach, true));
    ++m_underLayerMends;
    return true;
}

void MarkupWorkspaceView::prepareOverLayer() {
    // Fresh memory of a picture as large as the widget is slow to touch; taking it while the
    // user has not started a drag yet keeps that out of the drag's first frame.
    if (!m_underLayer || (m_overLayer && m_overLayer->image.size() == m_underLayer->image.size()))
        return;
    if (!m_overLayer)
        m_overLayer = std::make_unique<OverLayer>();
    m_overLayer->geometry = {};  // nothing painted on it yet
    m_overLayer->items.clear();
    resetPicture(m_overLayer->image, m_underLayer->image.size(), m_underLayer->image.devicePixelRatio());
}

bool MarkupWorkspaceView::paintsLarge(const MarkupItem& item, double pixelRatio) const {
    // Mending the picture costs the items around the item, every frame; past a sixteenth of the
    // widget that is more than painting the item alone between two pictures.
    const QRectF reach = canvasToDevice(pixelRatio).mapRect(MarkupPainter::paintReach(item));
    const QSizeF widget = QSizeF(size()) * pixelRatio;
    return 16 * reach.width() * reach.height() > widget.width() * widget.height();
}

QRectF MarkupWorkspaceView::canvasRect() const {
    return QRectF(m_state.canvasOrigin, m_state.canvasSize * m_state.zoom);
}

void MarkupWorkspaceView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        dropLayers();
}

void MarkupWorkspaceView::dropLayers() {
    m_underLayer.reset();
    m_overLayer.reset();
}

void MarkupWorkspaceView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    dropLayers();
    m_shownWhole = false;
    m_groundShown = false;
}

bool MarkupWorkspaceView::pictureComplete() const {
    // Trim mode paints every item straight, every time.
    if (m_state.trimMode)
        return true;
    return m_underLayer ? m_underLayer->complete() : m_shownWhole || !m_groundShown;
}

void MarkupWorkspaceView::paintEvent(QPaintEvent*) {
    const QuickMarkupDialogState& s = m_state;
    WorkspaceFit fit;
    fit.zoom = s.zoom;
    fit.origin = s.canvasOrigin;
    const QRectF canvasRect = fit.displayRect(QRectF(QPointF(), s.canvasSize));

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The item that changes from frame to frame: the one being drawn, or the selected one, which
    // is dragged, resized or adjusted. What lies under it and what lies above it come from two
    // pictures, painted anew only when they change, so a frame paints that item alone.
    // A small item stays in the picture under, which is mended where the item was and where it
    // is now.
    const double pixelRatio = painter.device()->devicePixelRatioF();
    qsizetype itemsBelow = s.markupItems.size();
    std::optional<qsizetype> between;
    if (!s.activeItem && s.selectedIndex && *s.selectedIndex >= 0 &&
        *s.selectedIndex < s.markupItems.size() && paintsLarge(s.markupItems[*s.selectedIndex], pixelRatio)) {
        itemsBelow = *s.selectedIndex;
        between = itemsBelow;
    }
    decodePictures();
    // Trim mode's overlays lie between the images and the markup: painted straight, every time.
    if (!s.trimMode && !m_shownWhole && !m_groundShown && s.markupItems.size() > kFirstShowingItems) {
        // A large document's first frame shows what lies under its markup at once, painted
        // straight; the items follow in the next frames.
        painter.setTransform(s.viewTransform);
        paintUnderMarkup(painter);
        m_groundShown = true;
    } else if (!s.trimMode) {
        const bool itemsAbove = between && *between + 1 < s.markupItems.size();
        ensureLayers(itemsBelow, itemsAbove ? std::optional(*between + 1) : std::nullopt, pixelRatio);
        painter.drawImage(QPointF(0, 0), m_underLayer->image);
        painter.setTransform(s.viewTransform);
        if (between)
            paintCanvasItems(painter, {s.markupItems[*between]}, std::nullopt, canvasRect, s.canvasSize,
                             s.zoom);
        if (itemsAbove) {
            painter.resetTransform();
            painter.drawImage(QPointF(0, 0), m_overLayer->image);
            painter.setTransform(s.viewTransform);
        }
        if (s.activeItem)
            paintCanvasItems(painter, {}, s.activeItem, canvasRect, s.canvasSize, s.zoom);
    } else {
        painter.setTransform(s.viewTransform);
        paintUnderMarkup(painter);
        paintCanvasItems(painter, s.markupItems, s.activeItem, canvasRect, s.canvasSize, s.zoom);
    }

    // The selection, cut off at the canvas border.
    const bool hasSelection =
        s.selectedIndex && *s.selectedIndex >= 0 && *s.selectedIndex < s.markupItems.size();
    if (hasSelection && s.markupEditingEnabled()) {
        painter.save();
        painter.setClipRect(canvasRect);
        painter.translate(canvasRect.topLeft());
        MarkupSelectionPainter(s.markupItems[*s.selectedIndex], s.zoom).paint(painter, canvasRect.size());
        painter.restore();
    }

    painter.setPen(QPen(QColor::fromRgba(kAccent), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(canvasRect);

    if (s.imageAdjustMode && s.selectedLayerId) {
        for (const ImageLayer& layer : s.imageLayers) {
            if (layer.id != *s.selectedLayerId)
                continue;
            const QRectF rect = fit.displayRect(layer.canvasRect);
            painter.setPen(QPen(QColor::fromRgba(kAdjustBlue), 2));
            painter.drawRect(rect);
            const QRectF handle(rect.right() - 9, rect.bottom() - 9, 18, 18);
            painter.fillRect(handle, QColor::fromRgba(kAdjustBlue));
            painter.setPen(QPen(Qt::white, 1.5));
            painter.drawLine(handle.topLeft() + QPointF(5, 5), handle.bottomRight() - QPointF(5, 5));
            break;
        }
    }

    painter.setPen(QColor::fromRgba(kMutedText));
    const QFontMetricsF metrics(painter.font());
    painter.drawText(QPointF(canvasRect.left(), std::max(s.canvasOrigin.y() - 18, 0.0) + metrics.ascent()),
                     workspaceCaption(s.canvasSize));

    if (s.arrangementCells.isEmpty() && s.imageLayers.isEmpty() && s.markupItems.isEmpty())
        painter.drawText(rect(), Qt::AlignCenter, kEmptyHint);

    if (s.dropHovering) {
        painter.resetTransform();
        painter.fillRect(rect(), QColor::fromRgba(kDropTint));
        painter.setPen(Qt::black);
        painter.drawText(rect(), Qt::AlignCenter, kDropHint);
    }
    m_state.frameDrawn();
    // The items the first showing has not reached yet come in the next frame, after the events
    // that wait.
    if (!pictureComplete())
        QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

}  // namespace vexa::app
