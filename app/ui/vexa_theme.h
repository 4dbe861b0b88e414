#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

namespace vexa::app {

// The colour roles generated from a seed colour, with the appearance's overrides applied.
struct VexaColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant, surfaceContainerHighest;
    QColor outline, outlineVariant;
};

// Everything a screen or dialog needs to follow the user's appearance. Screens read
// their colours from here instead of choosing their own.
struct VexaTheme {
    QString appearance;  // the name the theme was made for
    bool dark = true;
    QColor seed;
    QColor background;  // page background
    VexaColorScheme scheme;

    // Text on the primary colour where it marks a choice: a selected row, a checked toggle. The
    // scheme's onPrimary when that reads on it, else the primary's own dark tone (the light
    // primary of Black would hold white text at 1.6:1).
    QColor selectedText;

    QColor divider;  // app-bar bottom line, card outline, dark chip outline
    // Links and text buttons: the primary colour where it reads as text on the page and on a
    // card, else the seed's light tone (the dark appearances' primaries are for fills).
    QColor linkColor;
    QColor textColor;      // every text style
    QColor disabledColor;  // general disabled colour
    // A field's hint: softer than typed text, yet readable (4.5:1) on the field.
    QColor placeholderColor;
    QString fontFamily;    // empty: the platform's default
    int fontWeight = 400;  // every text style is drawn at normal weight

    // App bar.
    QColor appBarBackground;
    QColor appBarBorder;
    // Input fields.
    QColor inputFill;
    int inputPadding = 14;
    int inputRadius = 6;
    QColor inputBorder;
    QColor focusedBorder;
    int focusedBorderWidth = 2;
    // Cards.
    QColor cardColor;
    QColor cardOutline;
    int cardRadius = 6;
    // Outlined and text buttons.
    QColor buttonForeground;
    QColor buttonDisabledForeground;
    // Filled buttons.
    QColor filledButtonBackground;
    QColor filledButtonForeground;
    QColor filledButtonDisabledBackground;
    QColor filledButtonDisabledForeground;
    // Chips (outline only in the dark appearances).
    QColor chipLabel;
    QColor chipDisabled;
    QColor chipOutline;

    // The widget palette of this theme.
    QPalette palette() const;
    // The style sheet for what the palette cannot say (borders, radii, padding, filled buttons).
    QString styleSheet() const;
    // `base` with this theme's family, weight and a point size scaled by `fontScale`.
    QFont font(const QFont& base, double fontScale) const;
};

// The appearances offered by the settings page, in menu order.
inline const QStringList& vexaAppearanceNames() {
    static const QStringList names = {QStringLiteral("White"), QStringLiteral("Black"),
                                      QStringLiteral("Deep Green"), QStringLiteral("Deep Blue")};
    return names;
}

// The theme of an appearance ("White" light; "Black", "Deep Green", "Deep Blue" dark).
// Names compare exactly; any other name gets the "Black" theme, the default appearance.
// Pure: the same name always gives the same theme.
VexaTheme vexaThemeFor(const QString& appearance);

// The WCAG 2 contrast ratio of two opaque colours, from 1 to 21.
double vexaContrastRatio(const QColor& a, const QColor& b);

// A colour as a style sheet writes it, alpha included.
QString css(const QColor& color);

// The filled-button look of a QPushButton: screens mark their main actions with this.
void markFilledButton(QWidget* button);

// The program's font at `fontScale` in `theme`, on `root` and as the application font. Below a
// style sheet a widget made later (a rebuilt page bar, a new page, a dialog) starts from the
// application font rather than its parent's, so the root's font alone would not reach it.
// The platform's own font is the base, so a scale is never applied twice.
void applyVexaFont(QWidget* root, const VexaTheme& theme, double fontScale);

// Applies the theme to a widget and everything below it (palette, style sheet) and
// records its appearance there, so vexaThemeOf() finds it from any descendant.
void applyVexaTheme(QWidget* root, const VexaTheme& theme);

// The theme in force for `widget`: the nearest ancestor (or the widget itself) to which
// a theme was applied; the default theme when there is none.
VexaTheme vexaThemeOf(const QWidget* widget);

}  // namespace vexa::app
