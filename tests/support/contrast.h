#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>

namespace vexa::test {

// WCAG 2: body text wants 4.5, icons and other graphics that carry meaning 3.
constexpr double kReadableText = 4.5;
constexpr double kReadableIcon = 3.0;

// The WCAG 2 relative luminance of an opaque colour.
inline double relativeLuminance(const QColor& color) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// The WCAG 2 contrast ratio of two opaque colours, from 1 to 21.
inline double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a contrast measure found: the ink drawn, the ground it stands on, and how many pixels the
// ink covered (none: nothing of it can be seen).
struct MeasuredContrast {
    double ratio = 1.0;
    QColor ink, ground;
    int pixels = 0;
};

inline std::ostream& operator<<(std::ostream& os, const MeasuredContrast& c) {
    return os << c.ratio << ":1 (" << c.ink.name().toStdString() << " on " << c.ground.name().toStdString()
              << ", " << c.pixels << " px)";
}

// The most common colour of `image` where `where` holds.
inline QRgb commonestColour(const QImage& image, const std::function<bool(int, int)>& where) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (where(x, y))
                ++counts[image.pixel(x, y)];
    QRgb commonest = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            commonest = it.key();
        }
    return commonest;
}

// The area of `widget` as the user sees it: drawn by its window, so that the grounds of its
// ancestors (a card, a page, a style sheet's background) are under it, as on the screen. Scroll
// areas around it are scrolled to show it first.
inline QImage shownImage(QWidget* widget) {
    for (QWidget* above = widget->parentWidget(); above; above = above->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(above))
            area->ensureWidgetVisible(widget, 0, 0);
    QWidget* top = widget->window();
    const QRect area(widget->mapTo(top, QPoint(0, 0)), widget->size());
    return top->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// The contrast of what `mark` adds to `widget`: it is drawn with the mark and again with `unmark`
// applied (the text or icon removed, everything else the same), and only the pixels that differ
// count. Their ground is the colour most of them had without the mark, the ink the drawn pixel
// that stands out from it the most (the core of a stroke; smoothed edges only lower it).
// `restore` puts the mark back. A mark that draws nothing measures 1.
inline MeasuredContrast markContrast(QWidget* widget, const std::function<void()>& unmark,
                                     const std::function<void()>& restore) {
    const QImage with = shownImage(widget);
    unmark();
    const QImage without = shownImage(widget);
    restore();
    MeasuredContrast result;
    if (with.size() != without.size() || with.isNull())
        return result;
    const auto changed = [&](int x, int y) { return with.pixel(x, y) != without.pixel(x, y); };
    result.ground = QColor(commonestColour(without, changed));
    result.ink = result.ground;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            if (!changed(x, y))
                continue;
            ++result.pixels;
            const QColor ink(with.pixel(x, y));
            const double ratio = contrastRatio(ink, result.ground);
            if (ratio > result.ratio) {
                result.ratio = ratio;
                result.ink = ink;
            }
        }
    return result;
}

// The contrast of a label's or button's text against the ground beside it. A button's icon is
// left out of both drawings, so that only the text is measured.
inline MeasuredContrast textContrast(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QString text = label->text();
        return markContrast(
            widget, [label] { label->setText(QString()); }, [label, text] { label->setText(text); });
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const QString text = button->text();
        const QIcon icon = button->icon();
        button->setIcon(QIcon());
        const MeasuredContrast result = markContrast(
            widget, [button] { button->setText(QString()); }, [button, text] { button->setText(text); });
        button->setIcon(icon);
        return result;
    }
    return {};
}

// The contrast of a button's icon or a label's picture against the ground around it.
inline MeasuredContrast iconContrast(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QPixmap pixmap = label->pixmap();
        return markContrast(
            widget, [label] { label->setPixmap(QPixmap()); }, [label, pixmap] { label->setPixmap(pixmap); });
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const QIcon icon = button->icon();
        return markContrast(
            widget, [button] { button->setIcon(QIcon()); }, [button, icon] { button->setIcon(icon); });
    }
    return {};
}

// Within `area` of `image`: the pixels unlike `result.ground`, and of them the one that stands
// out from it the most.
inline void inkAgainstGround(const QImage& image, const QRect& area, MeasuredContrast& result) {
    result.ink = result.ground;
    const QRect within = area.intersected(image.rect());
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QColor ink(image.pixel(x, y));
            if (ink == result.ground)
                continue;
            ++result.pixels;
            if (const double ratio = contrastRatio(ink, result.ground); ratio > result.ratio) {
                result.ratio = ratio;
                result.ink = ink;
            }
        }
}

// The contrast of an area that holds nothing but text on its ground (an item view's row drawn
// without icons): its ground is the colour most of its pixels have, its ink the pixel that stands
// out from that the most.
inline MeasuredContrast areaContrast(QWidget* widget, const QRect& area) {
    const QImage image = shownImage(widget).copy(area);
    MeasuredContrast result;
    result.ground = QColor(commonestColour(image, [](int, int) { return true; }));
    inkAgainstGround(image, image.rect(), result);
    return result;
}

// The contrast of a check box's or radio button's indicator against the ground around it: the
// pixel of the indicator's box that stands out most (its border, its fill or its mark) from the
// colour most of the button's other pixels have. The button's text is left out of both.
inline MeasuredContrast indicatorContrast(QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    const QRect box = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
    const QString text = button->text();
    button->setText(QString());
    const QImage image = shownImage(button);
    button->setText(text);
    MeasuredContrast result;
    if (box.isEmpty() || image.isNull())
        return result;
    result.ground = QColor(commonestColour(image, [&](int x, int y) { return !box.contains(x, y); }));
    inkAgainstGround(image, box, result);
    return result;
}

// The contrast of a field's placeholder against the field's ground: it is drawn with its
// placeholder and again without it.
template <typename Field> inline MeasuredContrast placeholderContrast(Field* field) {
    const QString hint = field->placeholderText();
    return markContrast(
        field, [field] { field->setPlaceholderText(QString()); },
        [field, hint] { field->setPlaceholderText(hint); });
}

}  // namespace vexa::test
