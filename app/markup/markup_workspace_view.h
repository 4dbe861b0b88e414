#pragma once

// The markup editor's workspace: the canvas fitted into the area under the toolbar, with its
// background, grid cells, images, markup and the overlays of the current mode. Each layout
// stores the fitted zoom and canvas position in the editor state.

#include "app/markup/quick_markup_dialog_state.h"

#include "app/kit/periodic_timer.h"
#include "platform/clock.h"

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexa::app {

// The canvas fitted into an area with a 20-pixel margin on every side, centred.
struct WorkspaceFit {
    double zoom = 1;
    QPointF origin;

    // A canvas rectangle in view pixels, and a view point in canvas pixels.
    QRectF displayRect(const QRectF& canvasRect) const;
    QPointF toCanvas(QPointF viewPoint) const;
};

WorkspaceFit fitWorkspace(QSizeF available, QSizeF canvasSize);

// The caption above the canvas: "1920 × 1080 PNG canvas · outside border is not exported".
QString workspaceCaption(QSizeF canvasSize);
// Where the "Done" button of a text adjustment goes, for item bounds in view pixels.
QPointF doneButtonPosition(const QRectF& viewBounds, QSizeF available);

// Where the workspace's pointer gestures go, every point already in canvas pixels. By default
// the editor state's gesture operations.
struct WorkspaceGestureSink {
    std::function<void(QPointF)> tapDown;
    std::function<void(QPointF)> tap;
    std::function<void(QPointF)> doubleTap;
    std::function<void(QPointF)> panDown;
    std::function<void(QPointF)> panStart;
    std::function<void(QPointF)> panUpdate;
    std::function<void()> panEnd;

    static WorkspaceGestureSink forState(QuickMarkupDialogState& state);
};

class MarkupWorkspaceView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kEmptyHint =
        QStringLiteral("Open or drop PNG images, or choose a markup tool.");
    static inline const QString kDropHint = QStringLiteral("Drop images to add");
    static constexpr QRgb kDropTint = 0x3320C997;

    static constexpr double kMinViewScale = 0.5;
    static constexpr double kMaxViewScale = 4;

    // The share of a frame's time that the first showing of a document spends on its items
    // before it shows what it has; the rest follow in the next frames.
    static constexpr qint64 kFirstShowingStepMs = 20;
    // The items painted at least in each of those steps.
    static constexpr qsizetype kFirstShowingItems = 32;

    // `timers` makes the timer that holds a click back until no second click can follow;
    // absent: a real timer. `clock` times the steps of the first showing; absent: the real one.
    explicit MarkupWorkspaceView(QuickMarkupDialogState& state, QWidget* parent = nullptr,
                                 PeriodicTimerFactory timers = {}, platform::Clock* clock = nullptr);
    ~MarkupWorkspaceView() override;

    void setGestureSink(WorkspaceGestureSink sink) { m_sink = std::move(sink); }
    // Fits the canvas into the current size and stores zoom and origin in the state.
    void layoutCanvas();
    // A widget position mapped back through the user's pan and zoom, then into canvas pixels.
    QPointF toCanvas(QPointF widgetPosition) const;
    // Scales the user's view by e^(−Δy / 200) about `widgetPosition`, within 0.5 … 4.
    void zoomView(QPointF widgetPosition, double wheelDeltaY);
    // How many times the pictures of what lies under and above the changing item have been
    // painted anew.
    int underLayerBuilds() const { return m_underLayerBuilds; }
    int overLayerBuilds() const { return m_overLayerBuilds; }
    // How many times the picture under has been painted anew only where its items changed.
    int underLayerMends() const { return m_underLayerMends; }
    // Whether the last frame showed every item. Until the view has once shown them all since it
    // was shown, a document of more than kFirstShowingItems items is shown over several frames:
    // the first shows what lies under the items, the next ones add the items in their order as
    // far as each frame's share of time allows. Later changes are shown whole, frame by frame.
    bool pictureComplete() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;  // pinch zoom
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Decodes the image layers' new bytes; painting only reads the decoded pictures, so it may
    // run on several threads at once.
    void decodePictures();
    void paintImageLayer(QPainter& painter, const ImageLayer& layer, const QRectF& target) const;
    // Backgrounds, cell frames and images: everything under the markup.
    void paintUnderMarkup(QPainter& painter) const;
    struct LayerGeometry;
    LayerGeometry layerGeometry(double pixelRatio) const;
    // The canvas in the content's view pixels.
    QRectF canvasRect() const;
    // Makes m_underLayer show what lies under the item being changed, and with `firstAbove`
    // m_overLayer the items from that one on, at `pixelRatio`. On the first showing the picture
    // under may lack its last items when the frame's share of time is spent.
    void ensureLayers(qsizetype itemsBelow, std::optional<qsizetype> firstAbove, double pixelRatio);
    struct UnderLayerKey;
    // Before the picture under changes to show `next`: completes the first showing, so that the
    // items it had still to paint are not left out again by every change that follows.
    void finishFirstShowing(const UnderLayerKey& next);
    // Canvas pixels to the pictures' device pixels.
    QTransform canvasToDevice(double pixelRatio) const;
    // Paints the items that reach the given device pixels, with what lies under the markup
    // first for the picture under; `reach` holds each item's reach on the picture.
    // Only the items from `from` up to `to` (all of them when `to` is absent).
    std::function<void(QPainter&, const QRect&)> itemsPainting(const QList<MarkupItem>& items,
                                                               const QList<QRectF>& reach, bool withUnder,
                                                               qsizetype from = 0,
                                                               std::optional<qsizetype> to = {}) const;

    // Paints the picture under anew only around the items that changed, when nothing else did
    // and they cover little of it; false when it must be painted whole.
    bool mendUnderLayer(UnderLayerKey& key, const QTransform& canvasToDevice);
    // Whether the item covers so much of the widget that it is painted between two pictures.
    bool paintsLarge(const MarkupItem& item, double pixelRatio) const;
    void dropLayers();
    // Takes the memory of the picture above ahead of a drag, once the widget's size has settled.
    void prepareOverLayer();
    void firePendingTap();

    QuickMarkupDialogState& m_state;
    WorkspaceGestureSink m_sink;
    std::unique_ptr<PeriodicTimer> m_tapTimer;
    std::optional<QPointF> m_pendingTap;     // canvas point of a click that may become a double click
    std::optional<QPointF> m_pressPosition;  // widget position of the primary press
    bool m_dragging = false;
    std::optional<QPointF> m_panFrom;  // middle-button pan of the view
    // Decoded pictures by layer id; a picture stays until its new bytes have been decoded.
    QHash<int, std::pair<QByteArray, QImage>> m_pictures;
    // While one item changes (dragged, resized, being drawn), everything under it is painted
    // once into one picture and everything above it into another; each frame paints only that
    // item between the two.
    struct UnderLayer;
    struct OverLayer;
    std::unique_ptr<UnderLayer> m_underLayer;
    std::unique_ptr<OverLayer> m_overLayer;
    int m_underLayerBuilds = 0;
    int m_overLayerBuilds = 0;
    int m_underLayerMends = 0;
    platform::Clock& m_clock;
    // Whether a frame has shown every item since the view was last shown, and whether the first
    // frame of a large document has shown what lies under its items.
    bool m_shownWhole = false;
    bool m_groundShown = false;
    QTimer m_prepareOverLayer;
};

}  // namespace vexa::app
