#include "app/ui/vexa_theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vexa::app {

namespace {

const char* const kAppearanceProperty = "vexaAppearance";

// A tonal palette in CIE L*C*h: the tone is L* (0 black … 100 white), as the toolkit's
// seed schemes define it, with the hue and chroma of its key colour. Chroma is reduced
// until the colour fits sRGB, so every tone keeps its lightness.
struct Lab {
    double l, a, b;
};

double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double fromLinear(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }
double labF(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; }
double labFInv(double t) {
    const double cube = t * t * t;
    return cube > 216.0 / 24389.0 ? cube : (116.0 * t - 16.0) / (24389.0 / 27.0);
}

constexpr double kWhiteX = 0.95047, kWhiteY = 1.0, kWhiteZ = 1.08883;

Lab toLab(const QColor& color) {
    const double r = toLinear(color.redF()), g = toLinear(color.greenF()), b = toLinear(color.blueF());
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / kWhiteX;
    const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / kWhiteY;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / kWhiteZ;
    return {116.0 * labF(y) - 16.0, 500.0 * (labF(x) - labF(y)), 200.0 * (labF(y) - labF(z))};
}

// sRGB components for a Lab colour; false when it lies outside the gamut.
bool fromLab(const Lab& lab, double rgb[3]) {
    const double fy = (lab.l + 16.0) / 116.0;
    const double x = kWhiteX * labFInv(fy + lab.a / 500.0);
    const double y = kWhiteY * labFInv(fy);
    const double z = kWhiteZ * labFInv(fy - lab.b / 200.0);
    const double lin[3] = {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
                           -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
                           0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        if (lin[i] < -1e-4 || lin[i] > 1.0001)
            inside = false;
        rgb[i] = fromLinear(std::clamp(lin[i], 0.0, 1.0));
    }
    return inside;
}

struct TonalPalette {
    double hue;     // radians
    double chroma;  // C*

    QColor tone(double tone) const {
        if (tone <= 0.0)
            return QColor(0, 0, 0);
        if (tone >= 100.0)
            return QColor(255, 255, 255);
        double low = 0.0, high = chroma, rgb[3] = {0, 0, 0};
        // The largest chroma up to the palette's that still fits the gamut.
        if (!fromLab({tone, chroma * std::cos(hue), chroma * std::sin(hue)}, rgb)) {
            for (int i = 0; i < 24; ++i) {
                const double mid = (low + high) / 2.0;
                if (fromLab({tone, mid * std::cos(hue), mid * std::sin(hue)}, rgb))
                    low = mid;
                else
                    high = mid;
            }
            fromLab({tone, low * std::cos(hue), low * std::sin(hue)}, rgb);
        }
        return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]));
    }
};

QColor argb(quint32 value) { return QColor::fromRgba(value); }

struct Base {
    bool dark;
    QColor background, surface, seed;
};

Base baseFor(const QString& appearance) {
    if (appearance == QLatin1String("White"))
        return {false, argb(0xFFF8FAF8), argb(0xFFFFFFFF), argb(0xFF176B50)};
    if (appearance == QLatin1String("Deep Green"))
        return {true, argb(0xFF010B08), argb(0xFF03140F), argb(0xFF2FAE7E)};
    if (appearance == QLatin1String("Deep Blue"))
        return {true, argb(0xFF020B18), argb(0xFF061426), argb(0xFF1976C9)};
    return {true, argb(0xFF0F1113), argb(0xFF191C1F), argb(0xFF92D6BC)};
}

// The standard seed scheme: the seed's hue and chroma (at least 48) for primary, the
// same hue with little chroma for secondary and the neutrals, a hue turned by 60° for
// tertiary, and a fixed red for errors.
VexaColorScheme schemeFromSeed(const QColor& seed, bool dark) {
    const Lab lab = toLab(seed);
    const double hue = std::atan2(lab.b, lab.a);
    const double chroma = std::hypot(lab.a, lab.b);
    const double turn = 60.0 * M_PI / 180.0;
    const TonalPalette p{hue, std::max(48.0, chroma)}, s{hue, 16.0}, t{hue + turn, 24.0}, n{hue, 4.0},
        nv{hue, 8.0}, e{25.0 * M_PI / 180.0, 84.0};
    VexaColorScheme c;
    const auto roles = [](const TonalPalette& pal, bool dk, QColor& main, QColor& on, QColor& container,
                          QColor& onContainer) {
        main = pal.tone(dk ? 80 : 40);
        on = pal.tone(dk ? 20 : 100);
        container = pal.tone(dk ? 30 : 90);
        onContainer = pal.tone(dk ? 90 : 10);
    };
    roles(p, dark, c.primary, c.onPrimary, c.primaryContainer, c.onPrimaryContainer);
    roles(s, dark, c.secondary, c.onSecondary, c.secondaryContainer, c.onSecondaryContainer);
    roles(t, dark, c.tertiary, c.onTertiary, c.tertiaryContainer, c.onTertiaryContainer);
    roles(e, dark, c.error, c.onError, c.errorContainer, c.onErrorContainer);
    c.surface = n.tone(dark ? 6 : 98);
    c.onSurface = n.tone(dark ? 90 : 10);
    c.onSurfaceVariant = nv.tone(dark ? 80 : 30);
    c.surfaceContainerHighest = n.tone(dark ? 22 : 90);
    c.outline = nv.tone(dark ? 60 : 50);
    c.outlineVariant = nv.tone(dark ? 30 : 80);
    return c;
}

// The WCAG 2 contrast ratio of two opaque colours.
double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        return 0.2126 * toLinear(c.redF()) + 0.7152 * toLinear(c.greenF()) + 0.0722 * toLinear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

VexaTheme themeFor(const QString& appearance);

// `ink` laid over `ground` at the lowest strength from one half up that still stands out from
// the ground by `ratio`: the look the toolkit gives a hint (the text at half strength), made
// stronger only as far as reading needs.
QColor readableBlend(const QColor& ink, const QColor& ground, double ratio) {
    const auto blend = [&](double strength) {
        const auto mix = [strength](double over, double under) {
            return over * strength + under * (1.0 - strength);
        };
        return QColor::fromRgbF(float(mix(ink.redF(), ground.redF())),
                                float(mix(ink.greenF(), ground.greenF())),
                                float(mix(ink.blueF(), ground.blueF())));
    };
    for (int percent = 50; percent < 100; ++percent)
        if (const QColor mixed = blend(percent / 100.0); contrastRatio(mixed, ground) >= ratio)
            return mixed;
    return ink;
}

// The hint colour the theme last gave a field, so that a new theme replaces it.
const char* const kThemePlaceholderProperty = "vexaThemePlaceholder";

// The one drawing of every check box, item check and radio button: the toolkit's own outlines
// them in the window colour made a little darker, which all but vanishes on a dark ground. Here
// an empty box is outlined in the theme's outline colour, and a chosen one is filled with the
// primary colour and marked in the colour that reads on it, from the palette the theme set.
class VexaStyle final : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        switch (element) {
        case PE_IndicatorCheckBox:
        case PE_IndicatorItemViewItemCheck:
            drawIndicator(option, painter, false);
            return;
        case PE_IndicatorRadioButton:
            drawIndicator(option, painter, true);
            return;
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }

    // The style sheet gives a field's hint its text colour at half strength, which on the White
    // fields reads at only 4:1, and it sets that colour after every polish. So the field is
    // watched, and that default, or an earlier theme's hint, becomes the theme's hint; a colour
    // the screen chose for its own hint stays.
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
            qobject_cast<QPlainTextEdit*>(widget)) {
            widget->installEventFilter(this);
            keepReadableHint(widget);
        }
    }

    void unpolish(QWidget* widget) override {
        widget->removeEventFilter(this);
        QProxyStyle::unpolish(widget);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange)
            if (auto* widget = qobject_cast<QWidget*>(watched))
                keepReadableHint(widget);
        return QProxyStyle::eventFilter(watched, event);
    }

private:
    static void keepReadableHint(QWidget* widget) {
        bool themed = false;
        for (const QWidget* w = widget; w && !themed; w = w->parentWidget())
            themed = w->property(kAppearanceProperty).isValid();
        if (!themed)
            return;
        QPalette pal = widget->palette();
        const QColor hint = vexaThemeOf(widget).placeholderColor;
        const QColor now = pal.color(QPalette::PlaceholderText);
        QColor halfText = pal.color(QPalette::Text);
        halfText.setAlpha((halfText.alpha() + 1) / 2);
        const QVariant earlier = widget->property(kThemePlaceholderProperty);
        if (now == hint || (now != halfText && (!earlier.isValid() || earlier.value<QColor>() != now)))
            return;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            pal.setColor(group, QPalette::PlaceholderText, hint);
        widget->setProperty(kThemePlaceholderProperty, hint);
        widget->setPalette(pal);
    }

    static void drawIndicator(const QStyleOption* option, QPainter* painter, bool radio) {
        const QPalette& pal = option->palette;
        const bool on = option->state & State_On, partial = option->state & State_NoChange;
        const bool chosen = on || (partial && !radio);
        const bool enabled = option->state & State_Enabled;
        QColor edge = chosen ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
        QColor fill = chosen && !radio ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
        QColor mark = radio ? pal.color(QPalette::Highlight) : pal.color(QPalette::HighlightedText);
        if (!enabled)
            for (QColor* c : {&edge, &fill, &mark})
                c->setAlphaF(c->alphaF() * 0.45f);
        const int side = std::min(option->rect.width(), option->rect.height());
        const QRectF box = QRectF(QRect(QPoint(0, 0), QSize(side, side))
                                      .translated(option->rect.center() - QPoint(side / 2, side / 2)))
                               .adjusted(1.0, 1.0, -1.0, -1.0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(edge, 2.0));
        painter->setBrush(fill);
        if (radio)
            painter->drawEllipse(box);
        else
            painter->drawRoundedRect(box, 2.5, 2.5);
        painter->setPen(QPen(mark, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const auto at = [&box](double x, double y) {
            return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
        };
        if (radio && on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(mark);
            painter->drawEllipse(box.center(), box.width() * 0.25, box.height() * 0.25);
        } else if (on && !radio) {
            QPainterPath tick(at(0.22, 0.52));
            tick.lineTo(at(0.42, 0.72));
            tick.lineTo(at(0.78, 0.30));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        } else if (partial && !radio) {
            painter->drawLine(at(0.25, 0.5), at(0.75, 0.5));
        }
        painter->restore();
    }
};

}  // namespace

VexaTheme vexaThemeFor(const QString& appearance) {
    // Screens ask for their theme on every refresh; working the colours out anew each time cost
    // a sizeable share of each Chat Center refresh.
    thread_local QHash<QString, VexaTheme> worked;
    const auto found = worked.constFind(appearance);
    if (found != worked.cend())
        return *found;
    return *worked.insert(appearance, themeFor(appearance));
}

namespace {

VexaTheme themeFor(const QString& appearance) {
    const Base base = baseFor(appearance);
    VexaTheme theme;
    theme.appearance = appearance;
    theme.dark = base.dark;
    theme.seed = base.seed;
    theme.background = base.background;

    VexaColorScheme& c = theme.scheme;
    c = schemeFromSeed(base.seed, base.dark);
    c.surface = base.surface;
    const QColor generatedOnPrimary = c.onPrimary, generatedPrimary = c.primary;
    const QColor white(255, 255, 255), black(0, 0, 0);
    if (base.dark) {
        for (QColor* on : {&c.onSurface, &c.onSurfaceVariant, &c.onPrimary, &c.onPrimaryContainer,
                           &c.onSecondary, &c.onSecondaryContainer, &c.onTertiary, &c.onTertiaryContainer})
            *on = white;
        if (appearance == QLatin1String("Deep Green")) {
            c.primary = argb(0xFF16845F);
            c.primaryContainer = argb(0xFF06291E);
            c.secondaryContainer = argb(0xFF052319);
            c.tertiaryContainer = argb(0xFF06271D);
            c.surfaceContainerHighest = argb(0xFF051E16);
        } else if (appearance == QLatin1String("Deep Blue")) {
            c.primary = argb(0xFF1568AE);
            c.primaryContainer = argb(0xFF0A3155);
            c.secondaryContainer = argb(0xFF082A49);
            c.tertiaryContainer = argb(0xFF0A304F);
            c.surfaceContainerHighest = argb(0xFF092541);
        }
    } else {
        for (QColor* on : {&c.onSurface, &c.onSurfaceVariant, &c.onPrimaryContainer, &c.onSecondaryContainer,
                           &c.onTertiaryContainer})
            *on = black;
    }

    constexpr double kReadable = 4.5;
    theme.selectedText =
        contrastRatio(c.onPrimary, c.primary) >= kReadable ? c.onPrimary : generatedOnPrimary;
    theme.linkColor = base.dark ? generatedPrimary : c.primary;
    theme.divider = base.dark ? argb(0x3DFFFFFF) : argb(0xFFCBD4CF);
    theme.textColor = base.dark ? white : black;
    theme.disabledColor = base.dark ? argb(0x8AFFFFFF) : black;
    theme.placeholderColor = readableBlend(theme.textColor, c.surface, kReadable + 0.1);
    theme.fontFamily = base.dark ? QString() : QStringLiteral("Segoe UI");

    theme.appBarBackground = c.surface;
    theme.appBarBorder = theme.divider;
    theme.inputFill = c.surface;
    theme.inputBorder = c.outline;
    theme.focusedBorder = base.seed;
    theme.cardColor = c.surface;
    theme.cardOutline = theme.divider;
    theme.buttonForeground = theme.textColor;
    theme.buttonDisabledForeground = base.dark ? argb(0x8AFFFFFF) : black;
    theme.filledButtonBackground =
        appearance == QLatin1String("Deep Blue") ? argb(0xFF0D5A9E) : argb(0xFF176B50);
    theme.filledButtonForeground = white;
    theme.filledButtonDisabledBackground = base.dark ? argb(0xFF39413E) : argb(0xFF5F6864);
    theme.filledButtonDisabledForeground = argb(0xB3FFFFFF);
    theme.chipLabel = theme.textColor;
    theme.chipDisabled = base.dark ? argb(0x1FFFFFFF) : QColor();
    theme.chipOutline = base.dark ? theme.divider : QColor();
    return theme;
}

}  // namespace

double vexaContrastRatio(const QColor& a, const QColor& b) { return contrastRatio(a, b); }

QPalette VexaTheme::palette() const {
    QPalette pal;
    const VexaColorScheme& c = scheme;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, background);
        pal.setColor(group, QPalette::WindowText, textColor);
        pal.setColor(group, QPalette::Base, inputFill);
        pal.setColor(group, QPalette::AlternateBase, c.surfaceContainerHighest);
        pal.setColor(group, QPalette::Text, textColor);
        pal.setColor(group, QPalette::PlaceholderText, placeholderColor);
        pal.setColor(group, QPalette::Button, c.surface);
        pal.setColor(group, QPalette::ButtonText, buttonForeground);
        pal.setColor(group, QPalette::BrightText, c.error);
        pal.setColor(group, QPalette::Highlight, c.primary);
        pal.setColor(group, QPalette::HighlightedText, selectedText);
        pal.setColor(group, QPalette::ToolTipBase, c.surfaceContainerHighest);
        pal.setColor(group, QPalette::ToolTipText, textColor);
        pal.setColor(group, QPalette::Link, linkColor);
        pal.setColor(group, QPalette::LinkVisited, c.tertiary);
        pal.setColor(group, QPalette::Light, c.outlineVariant);
        pal.setColor(group, QPalette::Midlight, c.outlineVariant);
        pal.setColor(group, QPalette::Mid, c.outline);
        pal.setColor(group, QPalette::Dark, c.outline);
        pal.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    }
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role,
                     role == QPalette::ButtonText ? buttonDisabledForeground : disabledColor);
    return pal;
}

QString VexaTheme::styleSheet() const {
    const VexaColorScheme& c = scheme;
    const QColor hover = withAlpha(textColor, 20);
    QString sheet;
    // Every text in the text colour (the palette alone does not reach widgets under a
    // styled frame such as a card).
    sheet += QStringLiteral("QWidget { color: %1; }\nQWidget:disabled { color: %2; }\n")
                 .arg(css(textColor), css(disabledColor));
    // Input fields: filled, outlined with radius 6, the seed colour 2 wide when focused.
    sheet +=
        QStringLiteral(
            "QLineEdit, QTextEdit, QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
            " border-radius: %4px; padding: %5px; selection-background-color: %6; selection-color: %7; }\n"
            "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border: %8px solid %9; padding: %10px; "
            "}\n"
            "QComboBox, QSpinBox, QDoubleSpinBox { background: %1; color: %2; border: 1px solid %3;"
            " border-radius: %4px; padding: 4px 8px; }\n"
            "QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus { border: %8px solid %9; }\n"
            // A styled spin box gets no step buttons from the style: they are placed here and
            // their arrows drawn by VexaSpinBox.
            "QSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::up-button,"
            " QDoubleSpinBox::down-button { subcontrol-origin: border; width: 20px; border: none;"
            " background: transparent; }\n"
            "QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-position: top right; }\n"
            "QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-position: bottom right; }\n"
            "QSpinBox::up-arrow, QSpinBox::down-arrow, QDoubleSpinBox::up-arrow, QDoubleSpinBox::down-arrow"
            " { image: none; width: 0px; height: 0px; }\n"
            "QComboBox QAbstractItemView { background: %11; color: %2; selection-background-color: %6;"
            " selection-color: %7; }\n")
            .arg(css(inputFill), css(textColor), css(inputBorder))
            .arg(inputRadius)
            .arg(inputPadding)
            .arg(css(c.primary), css(selectedText))
            .arg(focusedBorderWidth)
            .arg(css(focusedBorder))
            .arg(inputPadding - (focusedBorderWidth - 1))
            .arg(css(c.surfaceContainerHighest));
    // Outlined and text buttons take the text colour; filled buttons their own colours.
    sheet +=
        QStringLiteral("QPushButton, QToolButton { color: %1; background: transparent; border: 1px solid %2;"
                       " border-radius: %3px; padding: 6px 14px; }\n"
                       "QPushButton:hover, QToolButton:hover { background: %4; }\n"
                       "QPushButton:disabled, QToolButton:disabled { color: %5; }\n"
                       "QPushButton[vexaFilled=\"true\"] { background: %6; color: %7; border: none; }\n"
                       "QPushButton[vexaFilled=\"true\"]:hover { background: %8; }\n"
                       "QPushButton[vexaFilled=\"true\"]:disabled { background: %9; color: %10; }\n")
            .arg(css(buttonForeground), css(c.outline))
            .arg(inputRadius)
            .arg(css(hover), css(buttonDisabledForeground), css(filledButtonBackground),
                 css(filledButtonForeground), css(filledButtonBackground.lighter(112)),
                 css(filledButtonDisabledBackground))
            .arg(css(filledButtonDisabledForeground));
    // Cards, outlined boxes inside them, app bars, text buttons and chips are marked by the screens
    // with dynamic properties. A screen that styles its own children with a sheet of its own has
    // every one of them styled again whenever the sheet is set: hundreds of labels on a long page.
    sheet +=
        QStringLiteral(
            "QFrame[vexaCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: %3px; }\n"
            "QFrame[vexaOutlined=\"true\"] { border: 1px solid %2; border-radius: 6px; }\n"
            "QWidget[vexaAppBar=\"true\"] { background: %4; border: none; border-bottom: 1px solid %5; }\n"
            "QPushButton[vexaTextButton=\"true\"] { border: none; background: transparent; color: %6;"
            " text-align: left; padding: 3px 4px; }\n"
            "QPushButton[vexaTextButton=\"true\"]:hover { text-decoration: underline; }\n")
            .arg(css(cardColor), css(cardOutline))
            .arg(cardRadius)
            .arg(css(appBarBackground), css(appBarBorder), css(linkColor));
    if (dark)
        sheet +=
            QStringLiteral(
                "QPushButton[vexaChip=\"true\"] { color: %1; border: 1px solid %2; border-radius: 8px; }\n"
                "QPushButton[vexaChip=\"true\"]:disabled { background: %3; }\n")
                .arg(css(chipLabel), css(chipOutline), css(chipDisabled));
    else
        sheet += QStringLiteral("QPushButton[vexaChip=\"true\"] { color: %1; border-radius: 8px; }\n")
                     .arg(css(chipLabel));
    // Popup menus and tool tips.
    sheet += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; }\n"
                            "QMenu::item:selected { background: %4; }\n"
                            "QMenu::item:disabled { color: %5; }\n"
                            "QToolTip { background: %1; color: %2; border: 1px solid %3; }\n")
                 .arg(css(c.surfaceContainerHighest), css(textColor), css(divider), css(hover),
                      css(disabledColor));
    return sheet;
}

QFont VexaTheme::font(const QFont& base, double fontScale) const {
    QFont f = base;
    if (!fontFamily.isEmpty())
        f.setFamilies({fontFamily});
    f.setWeight(QFont::Normal);
    const double scale = std::isfinite(fontScale) && fontScale > 0.0 ? fontScale : 1.0;
    if (base.pointSizeF() > 0)
        f.setPointSizeF(base.pointSizeF() * scale);
    else if (base.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(base.pixelSize() * scale))));
    return f;
}

void applyVexaFont(QWidget* root, const VexaTheme& theme, double fontScale) {
    const QFont scaled = theme.font(QFontDatabase::systemFont(QFontDatabase::GeneralFont), fontScale);
    if (QApplication::font() != scaled)
        QApplication::setFont(scaled);
    if (root)
        root->setFont(scaled);
}

void markFilledButton(QWidget* button) {
    if (button)
        button->setProperty("vexaFilled", true);
}

QString css(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

void applyVexaTheme(QWidget* root, const VexaTheme& theme) {
    if (!root)
        return;
    root->setProperty(kAppearanceProperty, theme.appearance);
    // Without this, a style sheet anywhere above a widget freezes the palette the widget had
    // when it was first polished, so a new theme would not reach it and screens that paint
    // from the palette would see the toolkit's default colours.
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, true);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) &&
        !dynamic_cast<VexaStyle*>(QApplication::style()))
        QApplication::setStyle(new VexaStyle);
    root->setPalette(theme.palette());
    root->setAutoFillBackground(true);
    root->setStyleSheet(theme.styleSheet());
}

VexaTheme vexaThemeOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant appearance = w->property(kAppearanceProperty);
        if (appearance.isValid())
            return vexaThemeFor(appearance.toString());
    }
    return vexaThemeFor(QStringLiteral("Black"));
}

}  // namespace vexa::app
