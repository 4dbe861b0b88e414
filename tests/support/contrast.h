#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vexa::test {

// The WCAG 2 relative luminance of an opaque colour.
inline double relativeLuminance(const QColor& color) {
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// The WCAG 2 contrast ratio of two opaque colours, from 1 to 21 (text wants at least 4.5).
inline double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of what `widget` shows as it is drawn now: its ground, the colour most of its
// pixels have, against its ink, the pixel that stands out from the ground the most. Smoothed
// glyph edges only ever lower it, so a pass is a real pass. `inset` pixels are left out at
// every edge, so that a button's outline does not count as its text.
inline double shownContrast(QWidget* widget, int inset = 0) {
    const QRect area = widget->rect().adjusted(inset, inset, -inset, -inset);
    const QImage image = widget->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrastRatio(QColor(ground), QColor(it.key())));
    return best;
}

}  // namespace vexa::test
