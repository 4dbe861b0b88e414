#pragma once

// Painting of the quick markup editor's items, markers, selection outline and checkerboard.
// Everything paints in canvas pixels through any QPainter, so the workspace view (scaled) and
// the saved PNG (unscaled) draw with the same code.

#include "app/markup/markup_model.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QImage;
class QPainter;
class QPaintDevice;

namespace vexa::app {

// A marker label laid out in one style: its text, font and laid-out size. The line height is
// exactly the font size, so the label's height is its font size.
class MarkerLabelPainter {
public:
    MarkerLabelPainter(QString text, QRgb color, double fontSize, int fontWeight);

    const QString& text() const { return m_text; }
    double fontSize() const { return m_fontSize; }
    int fontWeight() const { return m_fontWeight; }
    double width() const { return m_size.width(); }
    double height() const { return m_size.height(); }
    QSizeF size() const { return m_size; }

    // Paints the label with its top-left corner at `topLeft`.
    void paint(QPainter& canvas, QPointF topLeft) const;

private:
    QString m_text;
    QRgb m_color;
    double m_fontSize;
    int m_fontWeight;
    QSizeF m_size;
};

// Draws a list of items, and the item being drawn on top, in canvas pixels.
class MarkupPainter {
public:
    explicit MarkupPainter(QList<MarkupItem> items, std::optional<MarkupItem> activeItem = std::nullopt);

    const QList<MarkupItem>& items() const { return m_items; }
    const std::optional<MarkupItem>& activeItem() const { return m_activeItem; }

    // Paints the items in list order, then the item being drawn.
    void paint(QPainter& canvas, QSizeF size) const;

    static void paintItem(QPainter& canvas, const MarkupItem& item);
    // The item's marker centred on `anchor`; nothing when the item has no marker number.
    static void paintMarker(QPainter& canvas, const MarkupItem& item, QPointF anchor);
    static MarkerLabelPainter markerPainter(const MarkupItem& item, int number);
    // "12", "(ab)" or "[AB]".
    static QString markerLabel(int number, MarkerStyle style);
    // The letters of a number like spreadsheet columns: 1 a, 26 z, 27 aa; below 1 counts as 1.
    static QString alphaLabel(int number, bool upper);
    // How far the marker reaches from its centre along the unit direction `u`.
    static double markerExtent(const MarkupItem& item, QPointF u);
    // Where a line or arrow shaft begins so that it starts at the marker's edge.
    static QPointF connectorStart(const MarkupItem& item, QPointF start, QPointF end);
    // Where a shape's marker sits: just outside the corner the shape was started at.
    static QPointF shapeMarkerAnchor(const MarkupItem& item, QPointF first, const QRectF& rectangle);

    // Marker metrics. An item without a marker number is measured as number 1.
    static double markerRadius(const MarkupItem& item);
    static double markerLogicalWidth(const MarkupItem& item);  // stroke width / scale, 1 … 9
    static int markerFontWeight(const MarkupItem& item);
    static double markerOutlineWidth(const MarkupItem& item);
    static double markerLabelFontSize(const MarkupItem& item);
    static double connectorGap(const MarkupItem& item);

    // The size of a text item's text laid out without a width limit.
    static QSizeF textSize(const MarkupItem& item);
    // A rectangle, in canvas pixels, that holds everything painting the item touches, with room
    // to spare (less the one pixel of smoothing at its edge in the painted picture's pixels).
    // Empty for an item without points.
    static QRectF paintReach(const MarkupItem& item);

private:
    QList<MarkupItem> m_items;
    std::optional<MarkupItem> m_activeItem;
};

// The markup for the workspace view: canvas pixels scaled by the view's zoom.
class CanvasMarkupPainter {
public:
    CanvasMarkupPainter(QList<MarkupItem> items, std::optional<MarkupItem> activeItem, QSizeF canvasSize,
                        double zoom);

    void paint(QPainter& canvas, QSizeF size) const;

private:
    QList<MarkupItem> m_items;
    std::optional<MarkupItem> m_activeItem;
    QSizeF m_canvasSize;
    double m_zoom;
};

// The outline and handles of the selected item; sizes stay the same on screen at every zoom.
class MarkupSelectionPainter {
public:
    static constexpr QRgb kSelectionColor = 0xFF00D9FF;

    MarkupSelectionPainter(MarkupItem item, double zoom);

    void paint(QPainter& canvas, QSizeF size) const;
    // The selected item's rectangle in canvas pixels.
    QRectF bounds() const { return itemBounds(m_item); }
    // The selection follows the item being edited, which changes in place.
    bool shouldRepaint(const MarkupSelectionPainter&) const { return true; }

    // A text item's box (or its laid-out text) at its anchor; a marker's square of twice its
    // radius; the rectangle of the first two points; else a 2 × 2 square at the only point.
    static QRectF itemBounds(const MarkupItem& item);

private:
    MarkupItem m_item;
    double m_zoom;
};

// An image layer's picture in its target rectangle: fitted inside it, or with `fill` covering it;
// cut at the rectangle either way.
void paintLayerImage(QPainter& canvas, const QImage& image, const QRectF& target, bool fill);

// Grey 16-pixel squares behind transparent areas, in the painter's own pixels.
class CheckerboardPainter {
public:
    static constexpr int kSquare = 16;
    static constexpr QRgb kLight = 0xFFE6E6E6;
    static constexpr QRgb kDark = 0xFFBDBDBD;

    void paint(QPainter& canvas, QSizeF size) const;
};

}  // namespace vexa::app
