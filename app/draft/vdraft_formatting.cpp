#include "app/draft/vdraft_formatting.h"

#include "app/draft/vdraft_html_export.h"
#include "app/ui/font_names.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace vexa::app {

namespace {

const QString kRegular = QStringLiteral("regular");
const QString kRegularItalic = QStringLiteral("regularItalic");
const QString kBold = QStringLiteral("bold");
const QString kBoldItalic = QStringLiteral("boldItalic");
const QString kBlock = QStringLiteral("block");
const QString kText = QStringLiteral("text");
const QString kCanvas = QStringLiteral("canvas");
const QString kRemove = QStringLiteral("remove");
constexpr QRgb kBlack = 0xFF000000;

QString css(QRgb color) { return VDraftHtmlExport::vviewCssColor(color); }

void scheduleSave(ReadingViewDialogState& state) {
    if (const auto& save = state.hooks().scheduleVDraftRecoverySave)
        save(state);
}

bool hasUsableSelection(const ReadingViewDialogState& state) {
    const VviewRichTextController& c = state.controller();
    return c.selection().isValid() && !c.selection().isCollapsed() && !c.text().isEmpty();
}

// Runs `transform` over the whole text; the selection stays as it is.
void applyToWholeText(ReadingViewDialogState& state, const VviewRichTextController::Transform& transform) {
    VviewRichTextController& c = state.controller();
    c.applyToRange(0, int(c.text().size()), transform);
}

double luminanceChannel(int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::optional<QString> runMenu(ReadingViewDialogState& state, const QList<VDraftMenuEntry>& entries,
                               const QString& anchor) {
    return state.showVDraftToolbarMenu(entries, state.vviewMenuPosition(anchor));
}

std::optional<QRgb> colorNamed(const QList<VDraftNamedColor>& colors, const QString& name) {
    for (const VDraftNamedColor& color : colors)
        if (color.name == name)
            return color.color;
    return std::nullopt;
}

}  // namespace

const QList<VDraftNamedColor>& VDraftFormatting::textColors() {
    static const QList<VDraftNamedColor> colors{
        {QStringLiteral("Dark Black"), 0xFF000000}, {QStringLiteral("White"), 0xFFFFFFFF},
        {QStringLiteral("Dark Gray"), 0xFF242424},  {QStringLiteral("Navy"), 0xFF18307A},
        {QStringLiteral("Vivid Blue"), 0xFF008CFF}, {QStringLiteral("Vivid Green"), 0xFF00B84D},
        {QStringLiteral("Vivid Red"), 0xFFFF3030},  {QStringLiteral("Vivid Purple"), 0xFFC000FF},
    };
    return colors;
}

const QList<VDraftNamedColor>& VDraftFormatting::backgroundColors() {
    static const QList<VDraftNamedColor> colors{
        {QStringLiteral("White"), 0xFFFFFFFF},      {QStringLiteral("Gray"), 0xFFD0D4D8},
        {QStringLiteral("Cream"), 0xFFF1D39A},      {QStringLiteral("Yellow"), 0xFFFFDE59},
        {QStringLiteral("Mint"), 0xFFA8E6CF},       {QStringLiteral("Blue"), 0xFFA9D0FF},
        {QStringLiteral("Lavender"), 0xFFCBB8F4},   {QStringLiteral("Black"), 0xFF101214},
        {QStringLiteral("Deep Green"), 0xFF063A2B}, {QStringLiteral("Deep Blue"), 0xFF082A4A},
    };
    return colors;
}

const QStringList& VDraftFormatting::fontFamilies() {
    static const QStringList families{
        QStringLiteral("Segoe UI"),        QStringLiteral("Calibri"),  QStringLiteral("Arial"),
        QStringLiteral("Times New Roman"), QStringLiteral("Georgia"),  QStringLiteral("Verdana"),
        QStringLiteral("Tahoma"),          QStringLiteral("Consolas"),
    };
    return families;
}

const QList<double>& VDraftFormatting::fontSizes() {
    static const QList<double> sizes{12, 14, 16, 18, 20, 24, 28, 32, 36};
    return sizes;
}

const QList<VDraftTextStyleChoice>& VDraftFormatting::textStyles() {
    static const QList<VDraftTextStyleChoice> styles{
        {kRegular, QStringLiteral("Regular"), QFont::Normal, VviewFontStyle::Normal},
        {kRegularItalic, QStringLiteral("Regular Italic"), QFont::Normal, VviewFontStyle::Italic},
        {kBold, QStringLiteral("Bold"), QFont::Bold, VviewFontStyle::Normal},
        {kBoldItalic, QStringLiteral("Bold Italic"), QFont::Bold, VviewFontStyle::Italic},
    };
    return styles;
}

QList<VDraftMenuEntry> VDraftFormatting::backgroundCommandEntries() {
    return {
        {QStringLiteral("Block BG"), kBlock},
        {QStringLiteral("Text BG"), kText},
        {QStringLiteral("Complete Canvas BG"), kCanvas},
        {QString(), QString()},  // the divider
        {QStringLiteral("Remove BG"), kRemove},
    };
}

QRgb VDraftFormatting::automaticTextForBackground(QRgb background) {
    const double luminance = 0.2126 * luminanceChannel(qRed(background)) +
                             0.7152 * luminanceChannel(qGreen(background)) +
                             0.0722 * luminanceChannel(qBlue(background));
    return luminance < 0.45 ? 0xFFFFFFFF : kBlack;
}

VviewTextFormat VDraftFormatting::defaultsFormat(const ReadingViewDialogState& state) {
    return state.defaultFormat();
}

bool VDraftFormatting::applySelectionFormat(ReadingViewDialogState& state,
                                            const VviewRichTextController::Transform& transform) {
    VviewRichTextController& c = state.controller();
    const VviewTextFormat defaults = defaultsFormat(state);
    // Existing text keeps its look when the defaults change below. The frozen runs look exactly
    // like the runs before them, so the history's next step starts from them: the step then
    // brings back the text as it looked, whatever the defaults are by then.
    const bool settled = !state.changedSinceHistoryMark();
    c.materializeDefaults(defaults);
    if (settled)
        state.markHistory();
    if (hasUsableSelection(state)) {
        const bool applied = c.applyToSelection(transform);
        if (applied)
            c.setTypingFormat(transform(defaults));
        return applied;
    }
    c.setTypingFormat(transform(defaults));
    emit state.focusEditorRequested();
    return true;
}

void VDraftFormatting::applyFontFamily(ReadingViewDialogState& state, const QString& family) {
    if (state.tableMode()) {
        state.postRichCommand(QStringLiteral("format"), {QStringLiteral("fontName"), family});
        state.setDefaultFontFamily(family);
        return;
    }
    if (applySelectionFormat(
            state, [family](const VviewTextFormat& f) { return f.copyWith({.fontFamily = family}); }))
        state.setDefaultFontFamily(family);
    emit state.focusEditorRequested();
}

void VDraftFormatting::applyFontSize(ReadingViewDialogState& state, const QString& text) {
    bool ok = false;
    const double parsed = text.trimmed().toDouble(&ok);
    const QString current = QString::number(std::llround(state.defaultFontSize()));
    if (!ok || !std::isfinite(parsed)) {
        state.setFontSizeText(current);
        return;
    }
    const double v = std::clamp(parsed, kMinimumFontSize, kMaximumFontSize);
    if (state.tableMode()) {
        state.postRichCommand(QStringLiteral("format"), {QStringLiteral("size"), v});
        state.setDefaultFontSize(v);
        state.setFontSizeText(VDraftHtmlExport::numberText(v));
        return;
    }
    if (applySelectionFormat(state, [v](const VviewTextFormat& f) { return f.copyWith({.fontSize = v}); })) {
        state.setDefaultFontSize(v);
        state.setFontSizeText(ReadingViewDialogState::fontSizeLabel(v));
    } else {
        state.setFontSizeText(current);
    }
}

void VDraftFormatting::applyTextStyle(ReadingViewDialogState& state, const QString& value) {
    bool bold = false;
    bool italic = false;
    if (state.tableMode()) {
        state.postRichCommand(QStringLiteral("format"), {QStringLiteral("style"), value});
        bold = value.startsWith(kBold);
        italic = value.toLower().contains(QLatin1String("italic"));
    } else {
        bold = value == kBold || value == kBoldItalic;
        italic = value == kRegularItalic || value == kBoldItalic;
    }
    const QFont::Weight weight = bold ? QFont::Bold : QFont::Normal;
    const VviewFontStyle style = italic ? VviewFontStyle::Italic : VviewFontStyle::Normal;
    if (!state.tableMode() && !applySelectionFormat(state, [weight, style](const VviewTextFormat& f) {
            return f.copyWith({.fontWeight = weight, .fontStyle = style});
        }))
        return;
    state.setDefaultFontWeight(weight);
    state.setDefaultFontStyle(style);
}

void VDraftFormatting::applyTextColor(ReadingViewDialogState& state, QRgb color) {
    if (state.tableMode()) {
        state.postRichCommand(QStringLiteral("format"), {QStringLiteral("foreColor"), css(color)});
        state.setDefaultTextColor(color);
        return;
    }
    if (applySelectionFormat(state,
                             [color](const VviewTextFormat& f) { return f.copyWith({.textColor = color}); }))
        state.setDefaultTextColor(color);
}

void VDraftFormatting::applyBlockBackground(ReadingViewDialogState& state, QRgb color) {
    const QRgb text = automaticTextForBackground(color);
    if (state.tableMode()) {
        state.postRichCommand(QStringLiteral("blockBackground"), {css(color), css(text)});
        return;
    }
    if (!hasUsableSelection(state)) {
        state.showUrlMessage(kBlockNeedsSelection);
        return;
    }
    state.controller().applyToSelection([color, text](const VviewTextFormat& f) {
        return f.withoutBackground().copyWith({.textColor = text, .blockBackgroundColor = color});
    });
    emit state.focusEditorRequested();
    scheduleSave(state);
    emit state.changed();
}

void VDraftFormatting::applyTextBackground(ReadingViewDialogState& state, QRgb color) {
    const QRgb text = automaticTextForBackground(color);
    if (state.tableMode()) {
        state.postRichCommand(QStringLiteral("textBackground"), {css(color), css(text)});
        return;
    }
    const VviewTextSelection& selection = state.controller().selection();
    if (!selection.isValid() || selection.isCollapsed()) {
        state.showUrlMessage(kTextNeedsSelection);
        return;
    }
    state.controller().applyToSelection([color, text](const VviewTextFormat& f) {
        return f.withoutBackground().copyWith({.textColor = text, .backgroundColor = color});
    });
    scheduleSave(state);
    emit state.changed();
}

void VDraftFormatting::applyCompleteCanvasBackground(ReadingViewDialogState& state, QRgb color) {
    const QRgb text = automaticTextForBackground(color);
    if (state.tableMode())
        state.postRichCommand(QStringLiteral("canvasBackground"), {css(color), css(text)});
    // One step: Undo brings back the colours, the canvas and the caret together.
    state.runAsOneHistoryStep([&state, color, text] {
        VviewRichTextController& c = state.controller();
        c.setTypingFormat(c.typingFormat().value_or(VviewTextFormat::empty()).copyWith({.textColor = text}));
        applyToWholeText(state, [text](const VviewTextFormat& f) { return f.copyWith({.textColor = text}); });
        state.setCanvasColor(color);
        state.setDefaultTextColor(text);
    });
    scheduleSave(state);
}

void VDraftFormatting::removeBackground(ReadingViewDialogState& state) {
    const QRgb text = automaticTextForBackground(state.canvasColor());
    if (state.tableMode()) {
        state.postRichCommand(QStringLiteral("removeBackground"),
                              {css(text), css(kResetCanvasColor), css(kBlack)});
        return;
    }
    VviewRichTextController& c = state.controller();
    if (c.selection().isValid() && !c.selection().isCollapsed()) {
        c.applyToSelection(
            [text](const VviewTextFormat& f) { return f.withoutBackground().copyWith({.textColor = text}); });
        scheduleSave(state);
        emit state.changed();
        return;
    }
    state.runAsOneHistoryStep([&state, &c] {
        applyToWholeText(state, [](const VviewTextFormat& f) {
            return f.withoutBackground().copyWith({.textColor = kBlack});
        });
        c.setTypingFormat(c.typingFormat()
                              .value_or(VviewTextFormat::empty())
                              .withoutBackground()
                              .copyWith({.textColor = kBlack}));
        state.setCanvasColor(kResetCanvasColor);
        state.setDefaultTextColor(kBlack);
    });
    scheduleSave(state);
}

// -- menus

void VDraftFormatting::fontFamilyMenu(ReadingViewDialogState& state) {
    QList<VDraftMenuEntry> entries;
    for (const QString& family : fontFamilies()) {
        QFont font;
        font.setFamilies({family});
        entries.append({fontChoiceLabel(family), family, font});
    }
    const std::optional<QString> chosen = runMenu(state, entries, ReadingViewDialogState::fontFamilyAnchor);
    if (chosen && state.isShown())
        applyFontFamily(state, *chosen);
}

void VDraftFormatting::fontSizeMenu(ReadingViewDialogState& state) {
    QList<VDraftMenuEntry> entries;
    for (const double size : fontSizes())
        entries.append({QString::number(size), QString::number(size)});
    const std::optional<QString> chosen = runMenu(state, entries, ReadingViewDialogState::fontSizeAnchor);
    if (!chosen || !state.isShown())
        return;
    state.setFontSizeText(*chosen);
    applyFontSize(state, *chosen);
}

void VDraftFormatting::textStyleMenu(ReadingViewDialogState& state) {
    QList<VDraftMenuEntry> entries;
    for (const VDraftTextStyleChoice& choice : textStyles()) {
        QFont font;
        font.setWeight(choice.weight);
        font.setItalic(choice.style == VviewFontStyle::Italic);
        entries.append({choice.label, choice.value, font});
    }
    const std::optional<QString> chosen = runMenu(state, entries, ReadingViewDialogState::textStyleAnchor);
    if (chosen && state.isShown())
        applyTextStyle(state, *chosen);
}

void VDraftFormatting::colorMenu(ReadingViewDialogState& state) {
    QList<VDraftMenuEntry> entries;
    for (const VDraftNamedColor& color : textColors())
        entries.append({color.name, color.name, std::nullopt, QIcon(textColorPreview(color.color))});
    const std::optional<QString> chosen = runMenu(state, entries, ReadingViewDialogState::textColorAnchor);
    if (!chosen || !state.isShown())
        return;
    if (const std::optional<QRgb> color = colorNamed(textColors(), *chosen))
        applyTextColor(state, *color);
}

void VDraftFormatting::backgroundMenu(ReadingViewDialogState& state) {
    const std::optional<QString> command =
        runMenu(state, backgroundCommandEntries(), ReadingViewDialogState::backgroundAnchor);
    if (!command || command->isEmpty() || !state.isShown())
        return;
    if (*command == kRemove) {
        state.setBackgroundMode(kRemove);
        state.setBackgroundMenuColor(kResetCanvasColor);
        removeBackground(state);
        return;
    }
    // The command list has closed by the time the menu returns; the colour list follows.
    QList<VDraftMenuEntry> entries;
    for (const VDraftNamedColor& color : backgroundColors())
        entries.append({color.name, color.name, std::nullopt, QIcon(backgroundColorPreview(color.color))});
    const std::optional<QString> chosen = runMenu(state, entries, ReadingViewDialogState::backgroundAnchor);
    if (!chosen || !state.isShown())
        return;
    const std::optional<QRgb> color = colorNamed(backgroundColors(), *chosen);
    if (!color)
        return;
    state.setBackgroundMode(*command);
    state.setBackgroundMenuColor(*color);
    if (*command == kBlock)
        applyBlockBackground(state, *color);
    else if (*command == kText)
        applyTextBackground(state, *color);
    else if (*command == kCanvas)
        applyCompleteCanvasBackground(state, *color);
}

QPixmap VDraftFormatting::textColorPreview(QRgb color, bool compact) {
    const QSize size = compact ? QSize(22, 16) : QSize(38, 28);
    QPixmap pixmap(size);
    pixmap.fill(QColor::fromRgba(0xFFD9DDE0));
    QPainter painter(&pixmap);
    painter.setPen(QColor::fromRgba(0xFF8E9895));
    painter.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    QFont font;
    font.setPixelSize(compact ? 12 : 15);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(color));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Aa"));
    return pixmap;
}

QPixmap VDraftFormatting::backgroundColorPreview(QRgb color, bool compact) {
    const QSize size = compact ? QSize(18, 14) : QSize(30, 20);
    QPixmap pixmap(size);
    pixmap.fill(QColor::fromRgba(color));
    QPainter painter(&pixmap);
    painter.setPen(QColor::fromRgba(0xFF9AA4A1));
    painter.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    return pixmap;
}

void addFormattingHooks(ReadingViewDialogHooks& hooks) {
    hooks.fontFamilyMenu = &VDraftFormatting::fontFamilyMenu;
    hooks.fontSizeMenu = &VDraftFormatting::fontSizeMenu;
    hooks.textStyleMenu = &VDraftFormatting::textStyleMenu;
    hooks.colorMenu = &VDraftFormatting::colorMenu;
    hooks.backgroundMenu = &VDraftFormatting::backgroundMenu;
    hooks.applyFontSize = &VDraftFormatting::applyFontSize;
}

}  // namespace vexa::app
