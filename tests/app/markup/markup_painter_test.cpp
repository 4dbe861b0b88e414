#include "app/markup/markup_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>

using namespace vexa::app;

namespace {

constexpr QRgb kRed = 0xFFFF334D;
constexpr QRgb kBlue = 0xFF368CFF;
constexpr QRgb kGreen = 0xFF18C98B;
constexpr QRgb kBlack = 0xFF000000;

QImage paintInto(QSize size, const std::function<void(QPainter&)>& paint, QColor fill = Qt::white) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    QPainter painter(&image);
    paint(painter);
    painter.end();
    return image;
}

QImage paintItems(QSize size, const QList<MarkupItem>& items,
                  std::optional<MarkupItem> active = std::nullopt) {
    return paintInto(size, [&](QPainter& p) { MarkupPainter(items, active).paint(p, QSizeF(size)); });
}

// Close to `color` (antialiased edges blend with the white ground).
bool inkOf(const QImage& image, int x, int y, QRgb color) {
    const QRgb px = image.pixel(x, y);
    return std::abs(qRed(px) - qRed(color)) < 40 && std::abs(qGreen(px) - qGreen(color)) < 40 &&
           std::abs(qBlue(px) - qBlue(color)) < 40;
}

bool blank(const QImage& image, int x, int y) { return image.pixel(x, y) == 0xFFFFFFFF; }

// The smallest rectangle holding every pixel that is not white.
QRect inkBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != 0xFFFFFFFF)
                box |= QRect(x, y, 1, 1);
    return box;
}

MarkupItem drawnItem(MarkupType kind, QList<QPointF> points, QRgb color, double width,
                     std::optional<int> marker = std::nullopt, std::optional<ShapeKind> shape = std::nullopt,
                     double scale = 1) {
    MarkupItem item = MarkupItem::drawn(kind, points.first(), color, width, 20, scale, marker,
                                        marker ? std::optional(MarkerStyle::number) : std::nullopt, shape);
    item.points = points;
    return item;
}

MarkupItem marker(std::optional<int> n, double scale = 1, MarkerStyle style = MarkerStyle::number,
                  double strokeWidth = 2, double fontSize = 20) {
    MarkupItem item = MarkupItem::number(kRed, style, {100, 60}, n.value_or(1), fontSize, strokeWidth, scale);
    item.markerNumber = n;
    return item;
}

MarkupItem textItem(QString text, std::optional<QSizeF> box = std::nullopt) {
    MarkupItem item = MarkupItem::textItem({10, 10}, kBlack, text, 20, 400, MarkupFontStyle::normal, {});
    item.textBoxSize = box;
    return item;
}

TEST(MarkupMarkerMetrics, RadiusAndLabelSizeStepAtTenAndAHundred) {
    struct Case {
        std::optional<int> n;
        double scale;
        double radius;
        double labelSize;
    };
    for (const Case& c : {Case{9, 1, 12, 17}, Case{10, 1, 13.5, 14.5}, Case{99, 2, 27, 29},
                          Case{100, 2, 32, 25}, Case{std::nullopt, 0.5, 6, 8.5}}) {
        const MarkupItem item = marker(c.n, c.scale);
        EXPECT_DOUBLE_EQ(MarkupPainter::markerRadius(item), c.radius) << c.n.value_or(0);
        EXPECT_DOUBLE_EQ(MarkupPainter::markerLabelFontSize(item), c.labelSize) << c.n.value_or(0);
        EXPECT_DOUBLE_EQ(MarkupPainter::markerPainter(item, c.n.value_or(1)).fontSize(), c.labelSize);
    }
}

TEST(MarkupMarkerMetrics, StrokeWidthSetsLabelWeightAndOutline) {
    struct Case {
        double strokeWidth;
        double scale;
        double logicalWidth;
        int weight;
        double outline;
    };
    for (const Case& c : {Case{14, 1, 9, 700, 4.85}, Case{0.5, 1, 1, 400, 1.25}, Case{3, 1, 3, 500, 2.15},
                          Case{5, 1, 5, 600, 3.05}, Case{7, 1, 7, 700, 3.95}, Case{8, 2, 4, 500, 5.2}}) {
        const MarkupItem item = marker(1, c.scale, MarkerStyle::number, c.strokeWidth);
        EXPECT_DOUBLE_EQ(MarkupPainter::markerLogicalWidth(item), c.logicalWidth) << c.strokeWidth;
        EXPECT_EQ(MarkupPainter::markerFontWeight(item), c.weight) << c.strokeWidth;
        EXPECT_NEAR(MarkupPainter::markerOutlineWidth(item), c.outline, 1e-9) << c.strokeWidth;
    }
    // Letter labels follow the item's font size, kept within 18 … 26 before scaling.
    EXPECT_DOUBLE_EQ(MarkupPainter::markerLabelFontSize(marker(1, 1, MarkerStyle::alphaLower, 2, 40)), 26);
    EXPECT_DOUBLE_EQ(MarkupPainter::markerLabelFontSize(marker(1, 2, MarkerStyle::alphaLower, 2, 10)), 36);
    EXPECT_DOUBLE_EQ(MarkupPainter::markerLabelFontSize(marker(1, 1, MarkerStyle::alphaUpper, 2, 20)), 20);
}

TEST(MarkupMarkerLabels, LettersCountLikeSpreadsheetColumns) {
    struct Case {
        int n;
        const char* letters;
    };
    for (const Case& c : {Case{1, "a"}, Case{26, "z"}, Case{27, "aa"}, Case{52, "az"}, Case{53, "ba"},
                          Case{702, "zz"}, Case{703, "aaa"}, Case{0, "a"}, Case{-5, "a"}}) {
        EXPECT_EQ(MarkupPainter::alphaLabel(c.n, false), QString::fromLatin1(c.letters)) << c.n;
    }
    EXPECT_EQ(MarkupPainter::markerLabel(27, MarkerStyle::alphaLower), "(aa)");
    EXPECT_EQ(MarkupPainter::markerLabel(28, MarkerStyle::alphaUpper), "[AB]");
    EXPECT_EQ(MarkupPainter::markerLabel(128, MarkerStyle::number), "128");
}

TEST(MarkupConnectors, ShaftStartsAtTheMarkerEdgeAndNeverPassesTheEnd) {
    const MarkupItem plain = drawnItem(MarkupType::line, {{0, 0}, {100, 0}}, kRed, 2);
    const MarkupItem numbered = drawnItem(MarkupType::line, {{0, 0}, {100, 0}}, kRed, 2, 1);
    EXPECT_EQ(MarkupPainter::connectorStart(plain, {0, 0}, {100, 0}), QPointF(0, 0));
    // Radius 12 and a gap of 3.
    EXPECT_EQ(MarkupPainter::connectorStart(numbered, {0, 0}, {100, 0}), QPointF(15, 0));
    EXPECT_EQ(MarkupPainter::connectorStart(numbered, {0, 0}, {0, -100}), QPointF(0, -15));
    // Shorter than the gap: one pixel before the end. Shorter than a pixel: the start itself.
    EXPECT_EQ(MarkupPainter::connectorStart(numbered, {0, 0}, {10, 0}), QPointF(9, 0));
    EXPECT_EQ(MarkupPainter::connectorStart(numbered, {0, 0}, {0.5, 0}), QPointF(0, 0));

    // Letter labels reach half their width sideways and half their line height (the font size)
    // up and down.
    MarkupItem lettered = numbered;
    lettered.markerStyle = MarkerStyle::alphaUpper;
    const MarkerLabelPainter label = MarkupPainter::markerPainter(lettered, 1);
    EXPECT_GT(label.width(), 0);
    EXPECT_DOUBLE_EQ(label.height(), 20);
    EXPECT_DOUBLE_EQ(MarkupPainter::markerExtent(lettered, {1, 0}), label.width() / 2);
    EXPECT_DOUBLE_EQ(MarkupPainter::markerExtent(lettered, {0, -1}), 10);
    EXPECT_DOUBLE_EQ(MarkupPainter::connectorStart(lettered, {0, 0}, {0, 100}).y(), 13);
}

TEST(MarkupConnectors, ShapeMarkerSitsOutsideTheCornerTheDragStartedAt) {
    // Drawn from the lower-right to the upper-left.
    const MarkupItem box = drawnItem(MarkupType::box, {{150, 100}, {50, 20}}, kRed, 2, 1);
    const QRectF rect(50, 20, 100, 80);
    const QPointF u = QPointF(50, 40) / std::hypot(50.0, 40.0);
    const QPointF anchor = MarkupPainter::shapeMarkerAnchor(box, {150, 100}, rect);
    EXPECT_NEAR(anchor.x(), 150 + 15 * u.x(), 1e-9);
    EXPECT_NEAR(anchor.y(), 100 + 15 * u.y(), 1e-9);

    // A start at the centre has no direction of its own: up and to the left.
    const QPointF centred = MarkupPainter::shapeMarkerAnchor(box, rect.center(), rect);
    EXPECT_NEAR(centred.x(), 100 - 15 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(centred.y(), 60 - 15 / std::sqrt(2.0), 1e-9);

    const MarkupItem plain = drawnItem(MarkupType::box, {{150, 100}, {50, 20}}, kRed, 2);
    EXPECT_EQ(MarkupPainter::shapeMarkerAnchor(plain, {150, 100}, rect), QPointF(150, 100));

    // The painted ring is around that anchor, not around the opposite corner.
    MarkupItem thick = box;
    thick.strokeWidth = 9;  // outline 4.85
    const QImage image = paintItems({220, 160}, {thick});
    EXPECT_TRUE(inkOf(image, int(anchor.x() + 12), int(anchor.y()), kRed));
    EXPECT_TRUE(blank(image, int(50 - 15 * u.x() - 12), int(20 - 15 * u.y())));
}

TEST(MarkupPainting, LinesKeepTheirStrokeWidthAndPosition) {
    struct Case {
        double width;
        int inkRow;
        int blankRow;
    };
    for (const Case& c : {Case{2, 60, 57}, Case{6, 62, 65}}) {
        const QImage image =
            paintItems({200, 120}, {drawnItem(MarkupType::line, {{20, 60.5}, {180, 60.5}}, kRed, c.width)});
        EXPECT_TRUE(inkOf(image, 100, c.inkRow, kRed)) << c.width;
        EXPECT_TRUE(blank(image, 100, c.blankRow)) << c.width;
        EXPECT_TRUE(blank(image, 100, 120 - c.blankRow)) << c.width;
    }
}

TEST(MarkupPainting, ArrowHeadOpensBackTowardTheStart) {
    const QImage image =
        paintItems({200, 120}, {drawnItem(MarkupType::arrow, {{20, 60.5}, {180, 60.5}}, kRed, 2)});
    // Head segments of length 14 at ±0.55 rad from the shaft, ending near x 168.
    EXPECT_TRUE(inkOf(image, 174, 56, kRed));
    EXPECT_TRUE(inkOf(image, 174, 64, kRed));
    EXPECT_TRUE(blank(image, 174, 52));
    EXPECT_TRUE(blank(image, 160, 56));
    EXPECT_TRUE(blank(image, 186, 56));  // nothing points forward
}

TEST(MarkupPainting, ArrowShorterThanAPixelShowsNoMarkerButALineDoes) {
    // Outline 4.85 around radius 12: the ring covers x 110 … 114 right of the centre.
    const QList<QPointF> points{{100, 60.5}, {100.5, 60.5}};
    const QImage line = paintItems({200, 120}, {drawnItem(MarkupType::line, points, kRed, 9, 1)});
    const QImage arrow = paintItems({200, 120}, {drawnItem(MarkupType::arrow, points, kRed, 9, 1)});
    EXPECT_TRUE(inkOf(line, 111, 60, kRed));
    EXPECT_TRUE(blank(arrow, 111, 60));
}

TEST(MarkupPainting, BoxShapesFollowTheirKind) {
    struct Case {
        std::optional<ShapeKind> kind;
        QPoint ink;
        QList<QPoint> blanks;
    };
    // Rectangle 50,20 – 150,100, drawn from its lower-right corner. (53,23) lies on the 12-pixel
    // corner arc, (64,31) on the ellipse.
    for (const Case& c : {Case{ShapeKind::rectangle, {50, 20}, {{53, 23}, {64, 31}}},
                          Case{ShapeKind::roundedRectangle, {53, 23}, {{50, 20}, {64, 31}}},
                          Case{std::nullopt, {53, 23}, {{50, 20}, {64, 31}}},
                          Case{ShapeKind::oval, {64, 31}, {{50, 20}, {53, 23}}}}) {
        const QImage image =
            paintItems({200, 120}, {drawnItem(MarkupType::box, {{150, 100}, {50, 20}}, kRed, 2, {}, c.kind)});
        const int kind = c.kind ? int(*c.kind) : -1;
        EXPECT_TRUE(inkOf(image, c.ink.x(), c.ink.y(), kRed)) << kind;
        EXPECT_TRUE(inkOf(image, 100, 20, kRed)) << kind;
        EXPECT_TRUE(inkOf(image, 50, 60, kRed)) << kind;
        EXPECT_TRUE(blank(image, 100, 60)) << kind;
        for (const QPoint& p : c.blanks)
            EXPECT_TRUE(blank(image, p.x(), p.y())) << kind << " at " << p.x() << "," << p.y();
    }
}

TEST(MarkupPainting, PenFollowsItsPointsInOrder) {
    const QImage image =
        paintItems({200, 120}, {drawnItem(MarkupType::pen, {{20, 20}, {100, 100}, {180, 20}}, kBlue, 3)});
    EXPECT_TRUE(inkOf(image, 60, 60, kBlue));
    EXPECT_TRUE(inkOf(image, 140, 60, kBlue));
    EXPECT_TRUE(inkOf(image, 99, 99, kBlue));
    EXPECT_TRUE(blank(image, 100, 20));  // first and last points are not joined
}

TEST(MarkupPainting, LaterItemsAndTheItemBeingDrawnAreOnTop) {
    const QList<MarkupItem> items{drawnItem(MarkupType::line, {{20, 60.5}, {180, 60.5}}, kRed, 6),
                                  drawnItem(MarkupType::line, {{100.5, 20}, {100.5, 100}}, kBlue, 6)};
    const MarkupItem drawing = drawnItem(MarkupType::line, {{60.5, 20.5}, {140.5, 100.5}}, kGreen, 6);
    EXPECT_TRUE(inkOf(paintItems({200, 120}, items), 100, 60, kBlue));
    EXPECT_TRUE(inkOf(paintItems({200, 120}, items, drawing), 100, 60, kGreen));
}

TEST(MarkupPainting, CanvasPainterScalesCanvasPixelsByTheZoom) {
    const QList<MarkupItem> items{drawnItem(MarkupType::line, {{10, 10}, {90, 10}}, kRed, 2)};
    const QImage image = paintInto({200, 120}, [&](QPainter& p) {
        CanvasMarkupPainter(items, std::nullopt, {100, 60}, 2).paint(p, {200, 120});
    });
    EXPECT_TRUE(inkOf(image, 170, 19, kRed));
    EXPECT_TRUE(inkOf(image, 100, 21, kRed));
    EXPECT_TRUE(blank(image, 100, 10));
}

TEST(MarkupPainting, TextSitsAtItsAnchorWrapsInItsBoxAndIsClippedToIt) {
    const MarkupItem hello = textItem("Hello");
    const QSizeF size = MarkupPainter::textSize(hello);
    ASSERT_GT(size.width(), 20);
    const QRect ink = inkBox(paintItems({300, 240}, {hello}));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(QRectF(QPointF(10, 10), size).adjusted(-1, -1, 1, 1).contains(QRectF(ink)));

    // Line breaks start new lines.
    const double lineHeight = MarkupPainter::textSize(textItem("A")).height();
    EXPECT_NEAR(MarkupPainter::textSize(textItem("A\nB")).height(), 2 * lineHeight, 0.5);
    EXPECT_GT(inkBox(paintItems({300, 240}, {textItem("A\nB")})).bottom(), 10 + lineHeight);

    // A box narrower than a word: the text wraps onto more lines and nothing leaves the box.
    const QRect wrapped = inkBox(paintItems({300, 240}, {textItem("WWWW WWWW", QSizeF(40, 200))}));
    EXPECT_LE(wrapped.right(), 49);
    EXPECT_GT(wrapped.bottom(), 10 + lineHeight);
    const QRect clipped = inkBox(paintItems({300, 240}, {textItem("WWWW WWWW", QSizeF(40, 15))}));
    EXPECT_LE(clipped.bottom(), 24);
    EXPECT_LE(clipped.right(), 49);
}

TEST(MarkupPainting, MarkerLabelIsCentredOnTheAnchor) {
    for (MarkerStyle style : {MarkerStyle::alphaUpper, MarkerStyle::number}) {
        const QRect ink = inkBox(paintItems({200, 120}, {marker(7, 1, style)}));
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR(ink.center().x(), 100, 3) << int(style);
        EXPECT_NEAR(ink.center().y(), 60, 3) << int(style);
    }
    // The number style draws its ring of radius 12; letter styles have none.
    EXPECT_GE(inkBox(paintItems({200, 120}, {marker(7)})).width(), 24);
    EXPECT_LT(inkBox(paintItems({200, 120}, {marker(7, 1, MarkerStyle::alphaUpper)})).height(), 24);
}

TEST(MarkupSelection, BoundsFollowTheItemKind) {
    EXPECT_EQ(MarkupSelectionPainter::itemBounds(marker(100)), QRectF(84, 44, 32, 32));
    EXPECT_EQ(MarkupSelectionPainter::itemBounds(drawnItem(MarkupType::line, {{80, 40}, {20, 10}}, kRed, 2)),
              QRectF(20, 10, 60, 30));
    EXPECT_EQ(MarkupSelectionPainter::itemBounds(drawnItem(MarkupType::pen, {{5, 5}}, kRed, 2)),
              QRectF(4, 4, 2, 2));
    EXPECT_EQ(MarkupSelectionPainter::itemBounds(textItem("Hi", QSizeF(50, 30))), QRectF(10, 10, 50, 30));
    EXPECT_EQ(MarkupSelectionPainter::itemBounds(textItem("Hi")).size(),
              MarkupPainter::textSize(textItem("Hi")));
}

// The workspace paints a band of a picture with only the items whose reach touches it, so an item
// that paints outside its reach would be cut off there.
TEST(MarkupPaintReach, HoldsEveryPixelTheItemPaintsAtEveryZoom) {
    const auto placed = [](MarkupItem item) {
        for (QPointF& point : item.points)
            point += QPointF(300, 200);
        return item;
    };
    MarkupItem italic = MarkupItem::textItem({0, 0}, kBlack, QStringLiteral("Wide italic W\nfjy second line"),
                                             36, 900, MarkupFontStyle::italic, {});
    MarkupItem lettered = drawnItem(MarkupType::arrow, {{0, 0}, {-160, 90}}, kBlue, 9, 703, std::nullopt, 2);
    lettered.markerStyle = MarkerStyle::alphaUpper;
    const struct Case {
        const char* what;
        MarkupItem item;
    } cases[] = {
        {"pen", drawnItem(MarkupType::pen, {{0, 0}, {40, -60}, {80, 0}, {120, -60}}, kRed, 14)},
        {"highlight", drawnItem(MarkupType::highlight, {{0, 0}, {-100, 30}, {-20, 60}}, kGreen, 30)},
        {"line with a marker", drawnItem(MarkupType::line, {{0, 0}, {150, 40}}, kRed, 5, 7)},
        {"arrow with a lettered marker", lettered},
        {"rounded box, three-digit marker",
         drawnItem(MarkupType::box, {{0, 0}, {120, 80}}, kBlue, 12, 120, ShapeKind::roundedRectangle, 1.5)},
        {"oval", drawnItem(MarkupType::box, {{60, 40}, {-60, -40}}, kGreen, 20, 3, ShapeKind::oval)},
        {"rectangle",
         drawnItem(MarkupType::box, {{0, 0}, {90, 50}}, kRed, 8, std::nullopt, ShapeKind::rectangle)},
        {"italic text over two lines", italic},
        {"text cut at its box", textItem(QStringLiteral("A long line cut at its box"), QSizeF(80, 16))},
        {"number marker", marker(99, 2)},
        {"lettered marker", marker(53, 1.5, MarkerStyle::alphaLower, 9, 40)},
    };
    for (const Case& c : cases) {
        const MarkupItem item = placed(c.item);
        for (const double zoom : {0.5, 1.0, 2.0}) {
            const QImage image = paintInto(QSize(1400, 1000), [&](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(zoom, zoom);
                MarkupPainter::paintItem(p, item);
            });
            const QRect ink = inkBox(image);
            const QRectF reach = MarkupPainter::paintReach(item);
            const QRectF shown(reach.topLeft() * zoom, reach.size() * zoom);
            ASSERT_FALSE(ink.isEmpty()) << c.what;
            EXPECT_TRUE(shown.adjusted(-1, -1, 1, 1).contains(QRectF(ink))) << c.what << " at zoom " << zoom;
        }
    }
    EXPECT_TRUE(MarkupPainter::paintReach(MarkupItem()).isEmpty());
}

TEST(MarkupSelection, OutlineKeepsItsScreenSizeAndPutsHandlesByKind) {
    constexpr QRgb cyan = MarkupSelectionPainter::kSelectionColor;
    // Both items span 38,18 – 62,42 on the canvas; at zoom 2 the outline, 3 view pixels out,
    // runs along y 33 from x 73 to 127.
    MarkupItem number = marker(1);
    number.points = {{50, 30}};
    const MarkupItem box = drawnItem(MarkupType::box, {{38, 18}, {62, 42}}, kRed, 2);
    const auto paintSelection = [](const MarkupItem& item, double zoom) {
        return paintInto({200, 120}, [&](QPainter& p) {
            MarkupSelectionPainter(item, zoom).paint(p, {200, 120});
        });
    };

    const QImage numberSel = paintSelection(number, 2);
    EXPECT_TRUE(inkOf(numberSel, 90, 33, cyan));
    EXPECT_TRUE(blank(numberSel, 90, 36));
    EXPECT_TRUE(blank(numberSel, 90, 30));
    EXPECT_TRUE(inkOf(numberSel, 100, 28, cyan));  // handle on the top edge
    EXPECT_TRUE(blank(numberSel, 73, 28));         // and none at the corners

    const QImage boxSel = paintSelection(box, 2);
    EXPECT_TRUE(inkOf(boxSel, 90, 33, cyan));
    EXPECT_TRUE(blank(boxSel, 100, 28));
    EXPECT_TRUE(inkOf(boxSel, 73, 28, cyan));
    EXPECT_TRUE(inkOf(boxSel, 126, 91, cyan));

    // Lines: the segment and a handle at each end, no frame.
    const QImage lineSel = paintSelection(drawnItem(MarkupType::line, {{20, 30}, {80, 30}}, kRed, 2), 1);
    EXPECT_TRUE(inkOf(lineSel, 50, 29, cyan));
    EXPECT_TRUE(inkOf(lineSel, 20, 25, cyan));
    EXPECT_TRUE(inkOf(lineSel, 80, 34, cyan));
    EXPECT_TRUE(blank(lineSel, 50, 26));
}

TEST(Checkerboard, AlternatesSixteenPixelSquaresWithinItsSize) {
    const QImage image = paintInto(
        {64, 64},
        [](QPainter& p) {
            CheckerboardPainter().paint(p, {40, 20});
        },
        Qt::transparent);
    EXPECT_EQ(image.pixel(0, 0), CheckerboardPainter::kLight);
    EXPECT_EQ(image.pixel(16, 0), CheckerboardPainter::kDark);
    EXPECT_EQ(image.pixel(0, 16), CheckerboardPainter::kDark);
    EXPECT_EQ(image.pixel(16, 16), CheckerboardPainter::kLight);
    EXPECT_EQ(image.pixel(39, 19), CheckerboardPainter::kDark);
    EXPECT_EQ(image.pixel(41, 5), 0u);
    EXPECT_EQ(image.pixel(5, 21), 0u);
}

}  // namespace
