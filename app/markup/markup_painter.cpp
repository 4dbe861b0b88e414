#include "app/markup/markup_painter.h"

#include "app/markup/markup_grid.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace vexa::app {

namespace {

// Line width for text laid out without a limit: wide enough for any text, small enough for
// Qt's fixed-point text metrics.
constexpr double kUnlimitedLineWidth = 1.0e6;

// Text is measured (bounds, marker extents) without a painter; measuring against an image keeps
// it at the same resolution as the images the editor paints into.
const QPaintDevice* measuringDevice() {
    static const QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    return &image;
}

// QFont takes only whole pixel sizes, and canvas font sizes are fractional (a label of 14.5 at
// scale 0.5); a point size for the device's resolution keeps them exact.
QFont sizedFont(const std::optional<QString>& family, double pixelSize, int weight, bool italic,
                const QPaintDevice* device) {
    QFont font;
    if (family)
        font.setFamily(*family);
    const double dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96.0;
    font.setPointSizeF(std::max(pixelSize, 0.01) * 72.0 / dpi);
    font.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    font.setItalic(italic);
    return font;
}

// A text item's text, laid out left to right in one style. Line breaks in the text start new
// lines; with `maxWidth` the lines also wrap at that width.
struct ItemText {
    std::unique_ptr<QTextLayout> layout;
    QSizeF size;
};

ItemText layoutItemText(const MarkupItem& item, std::optional<double> maxWidth, const QPaintDevice* device) {
    QString text = item.text.value_or(QString());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);

    const QFont font = sizedFont(item.fontFamily, item.fontSize, item.fontWeight,
                                 item.fontStyle == MarkupFontStyle::italic, device);
    ItemText result{std::make_unique<QTextLayout>(text, font, device), {}};
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(maxWidth ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    result.layout->setTextOption(option);

    double y = 0;
    double width = 0;
    result.layout->beginLayout();
    for (;;) {
        QTextLine line = result.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(maxWidth ? std::max(*maxWidth, 0.0) : kUnlimitedLineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
        width = std::max(width, line.naturalTextWidth());
    }
    result.layout->endLayout();
    result.size = QSizeF(width, y);
    return result;
}

int markerNumberOf(const MarkupItem& item) { return item.markerNumber.value_or(1); }

double radiusFor(int n) { return n < 10 ? 12.0 : n < 100 ? 13.5 : 16.0; }

double labelFontSizeFor(const MarkupItem& item, int n) {
    const double s = item.sizeScale;
    if (item.markerStyle.value_or(MarkerStyle::number) == MarkerStyle::number)
        return (n < 10 ? 17.0 : n < 100 ? 14.5 : 12.5) * s;
    return std::clamp(item.fontSize / s, 18.0, 26.0) * s;
}

double lengthOf(QPointF v) { return std::hypot(v.x(), v.y()); }

void paintText(QPainter& canvas, const MarkupItem& item) {
    const QPointF topLeft = item.points.first();
    const std::optional<double> maxWidth =
        item.textBoxSize ? std::optional<double>(item.textBoxSize->width()) : std::nullopt;
    const ItemText text = layoutItemText(item, maxWidth, canvas.device());
    canvas.save();
    if (item.textBoxSize)
        canvas.setClipRect(QRectF(topLeft, *item.textBoxSize), Qt::IntersectClip);
    canvas.setPen(QColor::fromRgba(item.color));
    text.layout->draw(&canvas, topLeft);
    canvas.restore();
}

}  // namespace

MarkerLabelPainter::MarkerLabelPainter(QString text, QRgb color, double fontSize, int fontWeight)
    : m_text(std::move(text)), m_color(color), m_fontSize(fontSize), m_fontWeight(fontWeight) {
    const QFont font = sizedFont(std::nullopt, m_fontSize, m_fontWeight, false, measuringDevice());
    m_size = QSizeF(QFontMetricsF(font, measuringDevice()).horizontalAdvance(m_text), m_fontSize);
}

void MarkerLabelPainter::paint(QPainter& canvas, QPointF topLeft) const {
    const QFont font = sizedFont(std::nullopt, m_fontSize, m_fontWeight, false, canvas.device());
    const QFontMetricsF metrics(font, canvas.device());
    // The line is exactly one font size high; the glyphs' ascent and descent share it in
    // proportion, which puts the baseline here.
    const double glyphHeight = metrics.ascent() + metrics.descent();
    const double baseline = glyphHeight > 0 ? metrics.ascent() * m_fontSize / glyphHeight : m_fontSize;
    canvas.save();
    canvas.setLayoutDirection(Qt::LeftToRight);
    canvas.setFont(font);
    canvas.setPen(QColor::fromRgba(m_color));
    canvas.drawText(QPointF(topLeft.x(), topLeft.y() + baseline), m_text);
    canvas.restore();
}

MarkupPainter::MarkupPainter(QList<MarkupItem> items, std::optional<MarkupItem> activeItem)
    : m_items(std::move(items)), m_activeItem(std::move(activeItem)) {}

void MarkupPainter::paint(QPainter& canvas, QSizeF) const {
    for (const MarkupItem& item : m_items)
        paintItem(canvas, item);
    if (m_activeItem)
        paintItem(canvas, *m_activeItem);
}

void MarkupPainter::paintItem(QPainter& canvas, const MarkupItem& item) {
    if (item.points.isEmpty())
        return;
    if (item.kind == MarkupType::number) {
        paintMarker(canvas, item, item.points.first());
        return;
    }
    if (item.kind == MarkupType::text) {
        paintText(canvas, item);
        return;
    }

    const QPointF first = item.points.first();
    const QPointF end = item.points.size() > 1 ? item.points.at(1) : first;
    const double s = item.sizeScale;

    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setPen(
        QPen(QColor::fromRgba(item.color), item.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    canvas.setBrush(Qt::NoBrush);

    switch (item.kind) {
    case MarkupType::pen:
    case MarkupType::highlight: {
        QPainterPath path(first);
        for (qsizetype i = 1; i < item.points.size(); ++i)
            path.lineTo(item.points.at(i));
        canvas.drawPath(path);
        break;
    }
    case MarkupType::line:
        canvas.drawLine(QLineF(connectorStart(item, first, end), end));
        paintMarker(canvas, item, first);
        break;
    case MarkupType::box: {
        const QRectF rectangle = QRectF(first, end).normalized();
        switch (item.shapeKind.value_or(ShapeKind::roundedRectangle)) {
        case ShapeKind::oval:
            canvas.drawEllipse(rectangle);
            break;
        case ShapeKind::rectangle:
            canvas.drawRect(rectangle);
            break;
        case ShapeKind::roundedRectangle:
            canvas.drawRoundedRect(rectangle, 12 * s, 12 * s, Qt::AbsoluteSize);
            break;
        }
        paintMarker(canvas, item, shapeMarkerAnchor(item, first, rectangle));
        break;
    }
    case MarkupType::arrow: {
        canvas.drawLine(QLineF(connectorStart(item, first, end), end));
        const QPointF v = first - end;
        // Too short to have a direction: no head, and no marker sitting on the shaft.
        if (lengthOf(v) < 1)
            break;
        const double a = std::atan2(v.y(), v.x());
        const double head = 14 * s;
        canvas.drawLine(QLineF(end, end + head * QPointF(std::cos(a + 0.55), std::sin(a + 0.55))));
        canvas.drawLine(QLineF(end, end + head * QPointF(std::cos(a - 0.55), std::sin(a - 0.55))));
        paintMarker(canvas, item, first);
        break;
    }
    case MarkupType::text:
    case MarkupType::number:
        break;
    }
    canvas.restore();
}

void MarkupPainter::paintMarker(QPainter& canvas, const MarkupItem& item, QPointF anchor) {
    if (!item.markerNumber)
        return;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    if (item.markerStyle.value_or(MarkerStyle::number) == MarkerStyle::number) {
        const double r = markerRadius(item);
        canvas.setPen(QPen(QColor::fromRgba(item.color), markerOutlineWidth(item)));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawEllipse(anchor, r, r);
    }
    const MarkerLabelPainter label = markerPainter(item, *item.markerNumber);
    label.paint(canvas, anchor - QPointF(label.width() / 2, label.height() / 2));
    canvas.restore();
}

MarkerLabelPainter MarkupPainter::markerPainter(const MarkupItem& item, int number) {
    return MarkerLabelPainter(markerLabel(number, item.markerStyle.value_or(MarkerStyle::number)), item.color,
                              labelFontSizeFor(item, number), markerFontWeight(item));
}

QString MarkupPainter::markerLabel(int number, MarkerStyle style) {
    switch (style) {
    case MarkerStyle::alphaLower:
        return QLatin1Char('(') + alphaLabel(number, false) + QLatin1Char(')');
    case MarkerStyle::alphaUpper:
        return QLatin1Char('[') + alphaLabel(number, true) + QLatin1Char(']');
    case MarkerStyle::number:
        break;
    }
    return QString::number(number);
}

QString MarkupPainter::alphaLabel(int number, bool upper) {
    int m = number < 1 ? 1 : number;
    const char16_t a = upper ? u'A' : u'a';
    QString letters;
    while (m > 0) {
        const int c = (m - 1) % 26;
        letters.prepend(QChar(char16_t(a + c)));
        m = (m - 1) / 26;
    }
    return letters;
}

double MarkupPainter::markerExtent(const MarkupItem& item, QPointF u) {
    if (item.markerStyle.value_or(MarkerStyle::number) == MarkerStyle::number)
        return markerRadius(item);
    const MarkerLabelPainter label = markerPainter(item, markerNumberOf(item));
    return label.width() * std::abs(u.x()) / 2 + label.height() * std::abs(u.y()) / 2;
}

QPointF MarkupPainter::connectorStart(const MarkupItem& item, QPointF start, QPointF end) {
    if (!item.markerNumber)
        return start;
    const QPointF d = end - start;
    const double length = lengthOf(d);
    if (length < 1)
        return start;
    const QPointF u = d / length;
    // The shaft begins at the marker's edge and never passes the end.
    const double gap = std::clamp(markerExtent(item, u) + connectorGap(item), 0.0, length - 1);
    return start + u * gap;
}

QPointF MarkupPainter::shapeMarkerAnchor(const MarkupItem& item, QPointF first, const QRectF& rectangle) {
    if (!item.markerNumber)
        return first;
    QPointF v = first - rectangle.center();
    if (lengthOf(v) < 1)
        v = QPointF(-1, -1);
    const QPointF u = v / lengthOf(v);
    return first + u * (markerExtent(item, u) + connectorGap(item));
}

double MarkupPainter::markerRadius(const MarkupItem& item) {
    return radiusFor(markerNumberOf(item)) * item.sizeScale;
}

double MarkupPainter::markerLogicalWidth(const MarkupItem& item) {
    return std::clamp(item.strokeWidth / item.sizeScale, 1.0, 9.0);
}

int MarkupPainter::markerFontWeight(const MarkupItem& item) {
    const double w = markerLogicalWidth(item);
    return w >= 7 ? 700 : w >= 5 ? 600 : w >= 3 ? 500 : 400;
}

double MarkupPainter::markerOutlineWidth(const MarkupItem& item) {
    return ((markerLogicalWidth(item) - 1) * 0.45 + 1.25) * item.sizeScale;
}

double MarkupPainter::markerLabelFontSize(const MarkupItem& item) {
    return labelFontSizeFor(item, markerNumberOf(item));
}

double MarkupPainter::connectorGap(const MarkupItem& item) { return 3 * item.sizeScale; }

QSizeF MarkupPainter::textSize(const MarkupItem& item) {
    return layoutItemText(item, std::nullopt, measuringDevice()).size;
}

QRectF MarkupPainter::paintReach(const MarkupItem& item) {
    if (item.points.isEmpty())
        return {};
    const QPointF first = item.points.first();
    // A marker label is measured on its own; a glyph may still lean past its advance.
    const auto markerReach = [&item](QPointF anchor) {
        if (!item.markerNumber)
            return QRectF();
        const MarkerLabelPainter label = markerPainter(item, *item.markerNumber);
        const double reach =
            markerRadius(item) + markerOutlineWidth(item) + label.width() + 2 * label.height();
        return QRectF(anchor.x() - reach, anchor.y() - reach, 2 * reach, 2 * reach);
    };
    if (item.kind == MarkupType::number)
        return markerReach(first);
    if (item.kind == MarkupType::text) {
        // Cut at its box; else its laid-out lines, with a font size around for overhanging glyphs.
        if (item.textBoxSize)
            return QRectF(first, *item.textBoxSize).normalized();
        const double margin = std::max(item.fontSize, 1.0);
        return QRectF(first, textSize(item)).adjusted(-margin, -margin, margin, margin);
    }
    double left = first.x(), top = first.y(), right = first.x(), bottom = first.y();
    for (const QPointF& point : item.points) {
        left = std::min(left, point.x());
        top = std::min(top, point.y());
        right = std::max(right, point.x());
        bottom = std::max(bottom, point.y());
    }
    QRectF reach(QPointF(left, top), QPointF(right, bottom));
    const QPointF end = item.points.size() > 1 ? item.points.at(1) : first;
    // Round caps and joins reach half the width; the rest is room for a rounded corner's curve.
    double grow = std::abs(item.strokeWidth) + 2;
    if (item.kind == MarkupType::arrow)
        grow += 14 * std::abs(item.sizeScale);  // the head's two strokes
    reach.adjust(-grow, -grow, grow, grow);
    if (item.kind == MarkupType::box)
        return reach | markerReach(shapeMarkerAnchor(item, first, QRectF(first, end).normalized()));
    if (item.kind == MarkupType::line || item.kind == MarkupType::arrow)
        return reach | markerReach(first);
    return reach;
}

CanvasMarkupPainter::CanvasMarkupPainter(QList<MarkupItem> items, std::optional<MarkupItem> activeItem,
                                         QSizeF canvasSize, double zoom)
    : m_items(std::move(items)), m_activeItem(std::move(activeItem)), m_canvasSize(canvasSize), m_zoom(zoom) {
}

void CanvasMarkupPainter::paint(QPainter& canvas, QSizeF) const {
    if (!(m_zoom > 0) || !std::isfinite(m_zoom))
        return;  // no layout yet: nothing can be shown
    canvas.save();
    canvas.scale(m_zoom, m_zoom);
    MarkupPainter(m_items, m_activeItem).paint(canvas, m_canvasSize);
    canvas.restore();
}

MarkupSelectionPainter::MarkupSelectionPainter(MarkupItem item, double zoom)
    : m_item(std::move(item)), m_zoom(zoom) {}

QRectF MarkupSelectionPainter::itemBounds(const MarkupItem& item) {
    if (item.points.isEmpty())
        return {};
    const QPointF first = item.points.first();
    if (item.kind == MarkupType::text)
        return QRectF(first, item.textBoxSize ? *item.textBoxSize : MarkupPainter::textSize(item));
    if (item.kind == MarkupType::number) {
        const double r = MarkupPainter::markerRadius(item);
        return QRectF(first.x() - r, first.y() - r, 2 * r, 2 * r);
    }
    if (item.points.size() >= 2)
        return QRectF(first, item.points.at(1)).normalized();
    return QRectF(first.x() - 1, first.y() - 1, 2, 2);
}

void MarkupSelectionPainter::paint(QPainter& canvas, QSizeF) const {
    if (m_item.points.isEmpty() || !(m_zoom > 0) || !std::isfinite(m_zoom))
        return;
    const double z = m_zoom;
    const QColor color = QColor::fromRgba(kSelectionColor);
    const double handleRadius = 6 / z;
    canvas.save();
    canvas.scale(z, z);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    const QPen outline(color, 2 / z, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    const auto handle = [&](QPointF centre) {
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(color);
        canvas.drawEllipse(centre, handleRadius, handleRadius);
    };

    if (m_item.kind != MarkupType::line && m_item.kind != MarkupType::arrow) {
        const double grow = 3 / z;
        const QRectF frame = bounds().adjusted(-grow, -grow, grow, grow);
        canvas.setPen(outline);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(frame);
        if (m_item.kind == MarkupType::text || m_item.kind == MarkupType::box) {
            for (const QPointF corner :
                 {frame.topLeft(), frame.topRight(), frame.bottomRight(), frame.bottomLeft()})
                handle(corner);
        } else {
            handle(QPointF(frame.center().x(), frame.top()));
        }
    } else if (m_item.points.size() >= 2) {
        const QPointF a = m_item.points.at(0);
        const QPointF b = m_item.points.at(1);
        canvas.setPen(outline);
        canvas.drawLine(QLineF(a, b));
        handle(a);
        handle(b);
    }
    canvas.restore();
}

void CheckerboardPainter::paint(QPainter& canvas, QSizeF size) const {
    canvas.save();
    canvas.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    // The light squares first as one fill, then the dark ones: the same picture as square by
    // square, with half the fills.
    const int columns = std::max(0, int(std::ceil(size.width() / kSquare)));
    const int rows = std::max(0, int(std::ceil(size.height() / kSquare)));
    canvas.fillRect(QRectF(0, 0, columns * kSquare, rows * kSquare), QColor::fromRgba(kLight));
    const QColor dark = QColor::fromRgba(kDark);
    // Only the squares within the cut: a mended patch or a band of a large picture would
    // otherwise go through every square of the canvas.
    const QRectF cut = canvas.clipBoundingRect();
    const int firstRow = std::clamp(int(std::floor(cut.top() / kSquare)) - 1, 0, rows);
    const int endRow = std::clamp(int(std::ceil(cut.bottom() / kSquare)) + 1, firstRow, rows);
    const int firstColumn = std::clamp(int(std::floor(cut.left() / kSquare)) - 1, 0, columns);
    const int endColumn = std::clamp(int(std::ceil(cut.right() / kSquare)) + 1, firstColumn, columns);
    for (int j = firstRow; j < endRow; ++j)
        for (int i = firstColumn + (j + 1 + firstColumn) % 2; i < endColumn; i += 2)
            canvas.fillRect(QRectF(i * kSquare, j * kSquare, kSquare, kSquare), dark);
    canvas.restore();
}

void paintLayerImage(QPainter& canvas, const QImage& image, const QRectF& target, bool fill) {
    const auto [source, placed] = arrangementImageRects(QSizeF(image.size()), target, fill);
    canvas.save();
    canvas.setClipRect(target, Qt::IntersectClip);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    canvas.drawImage(placed, image, source);
    canvas.restore();
}

}  // namespace vexa::app
