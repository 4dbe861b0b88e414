#pragma once

#include "app/draft/reading_view_dialog.h"

#include <QList>
#include <QRgb>
#include <QString>

namespace vexa::app {

// A named colour of the text colour and background menus.
struct VDraftNamedColor {
    QString name;
    QRgb color;
};

// One entry of the text style menu.
struct VDraftTextStyleChoice {
    QString value;
    QString label;
    QFont::Weight weight;
    VviewFontStyle style;
};

// The draft editor's formatting commands and their toolbar menus. In plain mode a command
// changes the controller's runs and the editor's default look; in table mode it goes to the
// table editor and the default look follows.
class VDraftFormatting {
public:
    static constexpr QRgb kResetCanvasColor = 0xFFD0D4D8;
    static constexpr double kMinimumFontSize = 8;
    static constexpr double kMaximumFontSize = 96;
    static inline const QString kBlockNeedsSelection =
        QStringLiteral("Select an area before using Block BG.");
    static inline const QString kTextNeedsSelection = QStringLiteral("Select text before using Text BG.");

    static const QList<VDraftNamedColor>& textColors();
    static const QList<VDraftNamedColor>& backgroundColors();
    static const QStringList& fontFamilies();
    static const QList<double>& fontSizes();
    static const QList<VDraftTextStyleChoice>& textStyles();
    // The background menu's first step: block, text, canvas, remove.
    static QList<VDraftMenuEntry> backgroundCommandEntries();

    // White text on a background whose relative luminance (WCAG 2.0, sRGB) is below 0.45,
    // black text otherwise.
    static QRgb automaticTextForBackground(QRgb background);

    // The editor's default look as a format, without backgrounds.
    static VviewTextFormat defaultsFormat(const ReadingViewDialogState& state);
    // Plain mode: freezes the defaults into the text, then formats the selection, or (with no
    // selection) only what is typed next. The typing format becomes the defaults transformed.
    static bool applySelectionFormat(ReadingViewDialogState& state,
                                     const VviewRichTextController::Transform& transform);

    static void applyFontFamily(ReadingViewDialogState& state, const QString& family);
    // The Size box's text: a number from 8 to 96 (clamped); anything else restores the box.
    static void applyFontSize(ReadingViewDialogState& state, const QString& text);
    // "regular", "regularItalic", "bold" or "boldItalic".
    static void applyTextStyle(ReadingViewDialogState& state, const QString& value);
    static void applyTextColor(ReadingViewDialogState& state, QRgb color);
    static void applyBlockBackground(ReadingViewDialogState& state, QRgb color);
    static void applyTextBackground(ReadingViewDialogState& state, QRgb color);
    static void applyCompleteCanvasBackground(ReadingViewDialogState& state, QRgb color);
    static void removeBackground(ReadingViewDialogState& state);

    // The toolbar menus, each opened at its control.
    static void fontFamilyMenu(ReadingViewDialogState& state);
    static void fontSizeMenu(ReadingViewDialogState& state);
    static void textStyleMenu(ReadingViewDialogState& state);
    static void colorMenu(ReadingViewDialogState& state);
    static void backgroundMenu(ReadingViewDialogState& state);

    // The "Aa" swatch of a text colour and the tile of a background colour, full or compact.
    static QPixmap textColorPreview(QRgb color, bool compact = false);
    static QPixmap backgroundColorPreview(QRgb color, bool compact = false);
};

// Fills the formatting menus and the Size box's Enter.
void addFormattingHooks(ReadingViewDialogHooks& hooks);

}  // namespace vexa::app
