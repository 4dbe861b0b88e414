#include "app/markup/quick_markup_dialog_state.h"

#include "app/ui/font_names.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vexa::app {

namespace {

const QString kPlaceValue = QStringLiteral("place-markup");
const QString kReeditValue = QStringLiteral("reedit-markup");
const QString kEnterTextModeValue = QStringLiteral("enter-text-mode");
const QString kReeditTextValue = QStringLiteral("reedit-text");
const QString kRenumberValue = QStringLiteral("renumber");
// Text Font entries carry their family behind this prefix, so that no family can be mistaken for
// a reminder value; the prefix alone is the platform default.
const QString kFontPrefix = QStringLiteral("font:");
const QString kCustomValue = QStringLiteral("custom");

QString wholeNumber(double value) { return QString::number(std::llround(value)); }

QVariant colorValue(QRgb color) { return QVariant::fromValue<quint32>(color); }

std::optional<QRgb> asColor(const QVariant& value) {
    if (value.typeId() != QMetaType::UInt)
        return std::nullopt;
    return value.value<quint32>();
}

QList<OneClickMenuEntry> textModeReminders(const QString& modeObjectName, const QString& reeditObjectName) {
    return {OneClickMenuEntry::reminder(kEnterTextModeValue, QStringLiteral("Single-click on Font to "),
                                        QStringLiteral("Enter Text Mode"), modeObjectName),
            OneClickMenuEntry::reminder(kReeditTextValue, QStringLiteral("Double-click on Existing Text to "),
                                        QStringLiteral("Re-Edit"), reeditObjectName)};
}

QList<OneClickMenuEntry> markupReminders(const QString& placeObjectName, const QString& reeditObjectName) {
    return {OneClickMenuEntry::reminder(kPlaceValue, QStringLiteral("Single-click to "),
                                        QStringLiteral("Place onto Image"), placeObjectName),
            OneClickMenuEntry::reminder(kReeditValue, QStringLiteral("Double-Click to "),
                                        QStringLiteral("Re-edit"), reeditObjectName)};
}

}  // namespace

// ---- Tables.

const QList<NamedColor>& QuickMarkupDialogState::markupColors() {
    static const QList<NamedColor> colors{
        {QStringLiteral("Orange Gold"), kOrangeGold}, {QStringLiteral("Red"), 0xFFFF334D},
        {QStringLiteral("Green"), 0xFF18C98B},        {QStringLiteral("Blue"), 0xFF368CFF},
        {QStringLiteral("White"), 0xFFFFFFFF},        {QStringLiteral("Black"), 0xFF000000},
        {QStringLiteral("Transparent"), 0x00000000}};
    return colors;
}

const QList<NamedColor>& QuickMarkupDialogState::canvasColors() {
    static const QList<NamedColor> colors{
        {QStringLiteral("Light Gray"), 0xFFE8E8E8}, {QStringLiteral("Cream"), 0xFFFFF4D6},
        {QStringLiteral("Yellow"), 0xFFFFF2A8},     {QStringLiteral("Mint"), 0xFFDDF4E8},
        {QStringLiteral("Blue"), 0xFFDDEBFF},       {QStringLiteral("Lavender"), 0xFFE8DFFF}};
    return colors;
}

const QList<double>& QuickMarkupDialogState::thicknessValues() {
    static const QList<double> values{1, 2, 3, 4, 5, 6, 7, 8, 9};
    return values;
}

const QList<double>& QuickMarkupDialogState::fontSizeValues() {
    static const QList<double> values{6, 8, 9, 10, 11, 12, 14, 18, 20, 24, 28, 32, 36};
    return values;
}

const QList<std::pair<QString, std::optional<QString>>>& QuickMarkupDialogState::fontFamilies() {
    // The first choice draws in the desktop's own default font, and says which one that is.
    static const QList<std::pair<QString, std::optional<QString>>> families{
        {QStringLiteral("Desktop Default (%1)").arg(drawnFontFamily(QString())), std::nullopt},
        {QStringLiteral("Arial"), QStringLiteral("Arial")},
        {QStringLiteral("Calibri"), QStringLiteral("Calibri")},
        {QStringLiteral("Times New Roman"), QStringLiteral("Times New Roman")},
        {QStringLiteral("Georgia"), QStringLiteral("Georgia")},
        {QStringLiteral("Courier New"), QStringLiteral("Courier New")}};
    return families;
}

QuickMarkupDialogState::QuickMarkupDialogState(QuickMarkupDialogHooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)) {}

QuickMarkupDialogState::~QuickMarkupDialogState() = default;

void QuickMarkupDialogState::update(const std::function<void()>& change) {
    if (change)
        change();
    emit changed();
}

// ---- Header bar.

void QuickMarkupDialogState::pressDivider() {
    if (busy)
        return;
    if (arrangementCells.isEmpty()) {
        showImageError(kArrangeFirst);
        return;
    }
    [[maybe_unused]] QCoro::Task<> choosing = chooseDividerThickness();
}

void QuickMarkupDialogState::pressFitFill() {
    if (busy)
        return;
    if (arrangementCells.isEmpty()) {
        showImageError(kArrangeFirst);
        return;
    }
    [[maybe_unused]] QCoro::Task<> choosing = chooseFitFill();
}

// ---- Chips.

QString QuickMarkupDialogState::markerSymbol(MarkerStyle style) {
    switch (style) {
    case MarkerStyle::number:
        return QStringLiteral("①");
    case MarkerStyle::alphaLower:
        return QStringLiteral("(a)");
    case MarkerStyle::alphaUpper:
        return QStringLiteral("[A]");
    }
    return {};
}

QString QuickMarkupDialogState::withMarkerLabel(const QString& first) const {
    return first + QStringLiteral(" + ") + markerSymbol(currentMarkerStyle) + QStringLiteral(" Marker");
}

bool QuickMarkupDialogState::canClearAll() const {
    return !markupItems.isEmpty() || activeItem || !imageLayers.isEmpty() || !arrangementCells.isEmpty();
}

bool QuickMarkupDialogState::canRenumber() const {
    return std::any_of(markupItems.cbegin(), markupItems.cend(),
                       [](const MarkupItem& item) { return item.markerNumber.has_value(); });
}

QList<OneClickMenuEntry> QuickMarkupDialogState::menuEntries(MarkupChip chip) const {
    using E = OneClickMenuEntry;
    QList<E> entries;
    switch (chip) {
    case MarkupChip::clearErase:
        entries = {E::item(QStringLiteral("clear"), QStringLiteral("Clear Entire Image"), canClearAll()),
                   E::item(QStringLiteral("erase"), QStringLiteral("Erase Locally"), !trimMode)};
        break;
    case MarkupChip::undoRedo:
        entries = {E::item(QStringLiteral("undo"), QStringLiteral("Undo"), canUndo()),
                   E::item(QStringLiteral("redo"), QStringLiteral("Redo"), canRedo())};
        break;
    case MarkupChip::canvasBackground: {
        entries = {E::item(QStringLiteral("white"), QStringLiteral("White")),
                   E::item(QStringLiteral("transparent"), QStringLiteral("Transparent")),
                   E::item(QStringLiteral("black"), QStringLiteral("Black")), E::separator()};
        for (const NamedColor& color : canvasColors()) {
            E entry = E::item(colorValue(color.color), color.name);
            entry.dot = color.color;
            entries.append(entry);
        }
        entries.append(E::separator());
        entries.append(E::item(kCustomValue, QStringLiteral("Custom Color…")));
        break;
    }
    case MarkupChip::trim:
        entries = trimMenuEntries();
        break;
    case MarkupChip::crop:
        entries = cropMenuEntries();
        break;
    case MarkupChip::lineArrow:
        entries = {E::item(QStringLiteral("line-marker"), withMarkerLabel(QStringLiteral("Line"))),
                   E::item(QStringLiteral("line-only"), QStringLiteral("Line Only")),
                   E::item(QStringLiteral("arrow-marker"), withMarkerLabel(QStringLiteral("Arrow"))),
                   E::item(QStringLiteral("arrow-only"), QStringLiteral("Arrow Only")), E::separator()};
        entries += markupReminders(QStringLiteral("vmarkup-menu-place-reminder"),
                                   QStringLiteral("vmarkup-menu-reedit-reminder"));
        break;
    case MarkupChip::shape:
        entries = {
            E::item(QStringLiteral("rounded_numbered"), withMarkerLabel(QStringLiteral("Rounded Rectangle"))),
            E::item(QStringLiteral("rounded"), QStringLiteral("Rounded Rectangle")),
            E::item(QStringLiteral("rectangle_numbered"), withMarkerLabel(QStringLiteral("Rectangle"))),
            E::item(QStringLiteral("rectangle"), QStringLiteral("Rectangle")),
            E::item(QStringLiteral("oval_numbered"), withMarkerLabel(QStringLiteral("Oval"))),
            E::item(QStringLiteral("oval"), QStringLiteral("Oval")),
            E::separator()};
        entries += markupReminders(QStringLiteral("vmarkup-shape-place-reminder"),
                                   QStringLiteral("vmarkup-shape-reedit-reminder"));
        break;
    case MarkupChip::marker: {
        const std::pair<MarkerStyle, QString> styles[] = {
            {MarkerStyle::number, QStringLiteral("Number")},
            {MarkerStyle::alphaLower, QStringLiteral("Lower Alpha")},
            {MarkerStyle::alphaUpper, QStringLiteral("Upper Alpha")}};
        for (const auto& [style, label] : styles) {
            E entry = E::item(int(style), label, true, style == currentMarkerStyle);
            entry.symbol = markerSymbol(style);
            entries.append(entry);
        }
        entries.append(E::separator());
        entries.append(E::item(kRenumberValue, QStringLiteral("Renumber"), canRenumber()));
        break;
    }
    case MarkupChip::thickness:
        for (double value : thicknessValues())
            entries.append(E::item(value, wholeNumber(value)));
        break;
    case MarkupChip::textFont:
        for (const auto& [label, family] : fontFamilies())
            entries.append(
                E::item(kFontPrefix + family.value_or(QString()), label, true, family == currentFontFamily));
        entries.append(E::separator());
        entries += textModeReminders(QStringLiteral("vmarkup-text-font-mode-reminder"),
                                     QStringLiteral("vmarkup-text-font-reedit-reminder"));
        break;
    case MarkupChip::style:
        for (TextStyleChoice choice : {TextStyleChoice::regular, TextStyleChoice::regularItalic,
                                       TextStyleChoice::bold, TextStyleChoice::boldItalic})
            entries.append(
                E::item(int(choice), textStyleChoiceLabel(choice), true, choice == currentTextStyle));
        entries.append(E::separator());
        entries += textModeReminders(QStringLiteral("vmarkup-style-mode-reminder"),
                                     QStringLiteral("vmarkup-style-reedit-reminder"));
        break;
    case MarkupChip::color:
        for (const NamedColor& color : markupColors()) {
            E entry = E::item(colorValue(color.color), color.name);
            entry.dot = color.color;
            entries.append(entry);
        }
        break;
    case MarkupChip::size:
        for (double value : fontSizeValues())
            entries.append(E::item(value, wholeNumber(value)));
        break;
    case MarkupChip::penBrush:
        entries = {E::item(QStringLiteral("pen1"), QStringLiteral("Pen 1")),
                   E::item(QStringLiteral("pen2"), QStringLiteral("Pen 2")),
                   E::item(QStringLiteral("brush1"), QStringLiteral("Brush 1")),
                   E::item(QStringLiteral("brush2"), QStringLiteral("Brush 2"))};
        break;
    }
    return entries;
}

bool QuickMarkupDialogState::chipEnabled(MarkupChip chip) const {
    switch (chip) {
    case MarkupChip::trim:
        // A chip without entries has nothing to offer yet.
        return !busy && !trimMenuEntries().isEmpty();
    case MarkupChip::crop:
        return !busy && !cropMenuEntries().isEmpty();
    default:
        return true;
    }
}

bool QuickMarkupDialogState::chipHighlighted(MarkupChip chip) const {
    switch (chip) {
    case MarkupChip::clearErase:
        return currentTool == QuickMarkupTool::eraser;
    case MarkupChip::trim:
        return trimMode;
    case MarkupChip::lineArrow:
        return (currentTool == QuickMarkupTool::line || currentTool == QuickMarkupTool::arrow) &&
               !imageAdjustMode;
    case MarkupChip::shape:
        return currentTool == QuickMarkupTool::box && !imageAdjustMode;
    case MarkupChip::marker:
        return currentTool == QuickMarkupTool::number;
    case MarkupChip::textFont:
        return currentTool == QuickMarkupTool::text && !imageAdjustMode;
    case MarkupChip::style:
        return selectedIndex && *selectedIndex >= 0 && *selectedIndex < markupItems.size() &&
               markupItems[*selectedIndex].kind == MarkupType::text;
    case MarkupChip::penBrush:
        return currentTool == QuickMarkupTool::pen || currentTool == QuickMarkupTool::highlight;
    default:
        return false;
    }
}

QString QuickMarkupDialogState::chipLabel(MarkupChip chip) const {
    switch (chip) {
    case MarkupChip::clearErase:
        return QStringLiteral("Clear/Erase");
    case MarkupChip::undoRedo:
        return QStringLiteral("Undo/Redo");
    case MarkupChip::canvasBackground:
        return QStringLiteral("Canvas BG");
    case MarkupChip::trim:
        return QStringLiteral("Trim");
    case MarkupChip::crop:
        return QStringLiteral("Crop");
    case MarkupChip::lineArrow:
        return QStringLiteral("Line/Arrow");
    case MarkupChip::shape:
        return QStringLiteral("Shape");
    case MarkupChip::marker:
        return QStringLiteral("Marker");
    case MarkupChip::thickness:
        return QStringLiteral("Thickness");
    case MarkupChip::textFont:
        return QStringLiteral("Text Font");
    case MarkupChip::style:
        return QStringLiteral("Style");
    case MarkupChip::color:
        return QStringLiteral("Color");
    case MarkupChip::size:
        return QStringLiteral("Size");
    case MarkupChip::penBrush:
        return QStringLiteral("Pen/Brush");
    }
    return {};
}

QString QuickMarkupDialogState::chipPreview(MarkupChip chip) const {
    switch (chip) {
    case MarkupChip::marker:
        return markerSymbol(currentMarkerStyle);
    case MarkupChip::thickness:
        return wholeNumber(currentStrokeWidth);
    case MarkupChip::size:
        return wholeNumber(currentFontSize);
    default:
        return {};
    }
}

void QuickMarkupDialogState::chipMenuOpened(MarkupChip chip) {
    if (chip == MarkupChip::textFont || chip == MarkupChip::style)
        activateTextMode();
}

void QuickMarkupDialogState::chipSelected(MarkupChip chip, const QVariant& value) {
    switch (chip) {
    case MarkupChip::clearErase:
        chooseClearErase(value.toString());
        break;
    case MarkupChip::undoRedo:
        chooseUndoRedo(value.toString());
        break;
    case MarkupChip::canvasBackground: {
        CanvasBackgroundChoice choice;
        if (const std::optional<QRgb> color = asColor(value)) {
            choice.kind = CanvasBackgroundChoice::Kind::color;
            choice.color = *color;
        } else if (value.toString() == kCustomValue) {
            choice.kind = CanvasBackgroundChoice::Kind::custom;
        } else if (value.toString() == QStringLiteral("transparent")) {
            choice.background = CanvasBackground::transparent;
        } else if (value.toString() == QStringLiteral("black")) {
            choice.background = CanvasBackground::black;
        } else if (value.toString() == QStringLiteral("white")) {
            choice.background = CanvasBackground::white;
        } else {
            break;
        }
        [[maybe_unused]] QCoro::Task<> choosing = chooseCanvasBackground(choice);
        break;
    }
    case MarkupChip::trim:
        chooseTrim(value);
        break;
    case MarkupChip::crop:
        chooseCrop(value);
        break;
    case MarkupChip::lineArrow:
        chooseLineArrow(value.toString());
        break;
    case MarkupChip::shape:
        chooseShape(value.toString());
        break;
    case MarkupChip::marker:
        chooseMarker(value);
        break;
    case MarkupChip::thickness:
        chooseThickness(value.toDouble());
        break;
    case MarkupChip::textFont:
        chooseTextFont(value);
        break;
    case MarkupChip::style:
        chooseStyle(value);
        break;
    case MarkupChip::color:
        if (const std::optional<QRgb> color = asColor(value))
            chooseColor(*color);
        break;
    case MarkupChip::size:
        chooseSize(value.toDouble());
        break;
    case MarkupChip::penBrush:
        choosePenBrush(value.toString());
        break;
    }
}

void QuickMarkupDialogState::chooseClearErase(const QString& value) {
    deactivateTextMode();
    if (value == QStringLiteral("clear")) {
        [[maybe_unused]] QCoro::Task<> clearing = confirmClearAll();
    } else if (value == QStringLiteral("erase")) {
        if (trimMode)
            return;
        acceptMarkupAdjustment();
        update([this] {
            imageAdjustMode = false;
            currentTool = QuickMarkupTool::eraser;
        });
    }
}

void QuickMarkupDialogState::chooseUndoRedo(const QString& value) {
    deactivateTextMode();
    if (value == QStringLiteral("undo"))
        undo();
    else if (value == QStringLiteral("redo"))
        redo();
}

std::optional<int> QuickMarkupDialogState::backgroundTargetCell() const {
    if (arrangementCells.size() < 2)
        return std::nullopt;
    return std::clamp(activeCell.value_or(0), 0, int(arrangementCells.size()) - 1);
}

void QuickMarkupDialogState::applyCanvasColor(QRgb color) {
    update([this, color] {
        recordEdit();
        if (const std::optional<int> cell = backgroundTargetCell()) {
            syncCellBackgroundsToArrangement();
            cellColors[*cell] = color;
            cellBackgrounds[*cell] = CanvasBackground::custom;
        } else {
            customCanvasColor = color;
            canvasBackground = CanvasBackground::custom;
        }
    });
}

void QuickMarkupDialogState::applyCanvasBackground(CanvasBackground background) {
    update([this, background] {
        recordEdit();
        if (const std::optional<int> cell = backgroundTargetCell()) {
            syncCellBackgroundsToArrangement();
            cellBackgrounds[*cell] = background;
        } else {
            canvasBackground = background;
        }
    });
}

QCoro::Task<> QuickMarkupDialogState::chooseCanvasBackground(CanvasBackgroundChoice choice) {
    deactivateTextMode();
    switch (choice.kind) {
    case CanvasBackgroundChoice::Kind::background:
        applyCanvasBackground(choice.background);
        co_return;
    case CanvasBackgroundChoice::Kind::color:
        applyCanvasColor(choice.color);
        co_return;
    case CanvasBackgroundChoice::Kind::custom:
        break;
    }
    if (!m_hooks.chooseCustomCanvasColor)
        co_return;
    QPointer<QuickMarkupDialogState> self(this);
    const std::optional<QRgb> color = co_await m_hooks.chooseCustomCanvasColor();
    // The editor may have closed while the dialog was open.
    if (!self || !self->m_open || !color)
        co_return;
    self->applyCanvasColor(*color);
}

bool QuickMarkupDialogState::beginDrawingToolChoice(const QString& value) {
    if (trimMode)
        return false;
    if (value == kPlaceValue) {
        acceptMarkupAdjustment();
        return false;
    }
    if (value == kReeditValue) {
        reeditSelectedMarkup();
        return false;
    }
    deactivateTextMode();
    acceptMarkupAdjustment();
    return true;
}

void QuickMarkupDialogState::chooseLineArrow(const QString& value) {
    if (!beginDrawingToolChoice(value))
        return;
    update([this, &value] {
        imageAdjustMode = false;
        const ConnectorMode mode =
            value.endsWith(QStringLiteral("marker")) ? ConnectorMode::numbered : ConnectorMode::plain;
        if (value.startsWith(QStringLiteral("line"))) {
            currentTool = QuickMarkupTool::line;
            lineConnectorMode = mode;
        } else {
            currentTool = QuickMarkupTool::arrow;
            arrowConnectorMode = mode;
        }
    });
}

void QuickMarkupDialogState::chooseShape(const QString& value) {
    if (!beginDrawingToolChoice(value))
        return;
    update([this, &value] {
        imageAdjustMode = false;
        currentTool = QuickMarkupTool::box;
        shapeConnectorMode =
            value.endsWith(QStringLiteral("_numbered")) ? ConnectorMode::numbered : ConnectorMode::plain;
        if (value.startsWith(QStringLiteral("oval")))
            currentShapeKind = ShapeKind::oval;
        else if (value.startsWith(QStringLiteral("rectangle")))
            currentShapeKind = ShapeKind::rectangle;
        else
            currentShapeKind = ShapeKind::roundedRectangle;
    });
}

void QuickMarkupDialogState::chooseMarker(const QVariant& value) {
    if (trimMode)
        return;
    deactivateTextMode();
    acceptMarkupAdjustment();
    if (value.typeId() == QMetaType::QString) {
        if (value.toString() == kRenumberValue)
            renumber();
        return;
    }
    bool ok = false;
    const int style = value.toInt(&ok);
    if (!ok || style < int(MarkerStyle::number) || style > int(MarkerStyle::alphaUpper))
        return;
    setMarkerStyle(MarkerStyle(style));
    update([this] { currentTool = QuickMarkupTool::number; });
}

void QuickMarkupDialogState::chooseThickness(double value) {
    deactivateTextMode();
    update([this, value] { currentStrokeWidth = value; });
}

void QuickMarkupDialogState::chooseTextFont(const QVariant& value) {
    const QString text = value.toString();
    if (text == kEnterTextModeValue) {
        activateTextMode();
    } else if (text == kReeditTextValue) {
        reeditSelectedMarkup();
    } else if (text.startsWith(kFontPrefix)) {
        const QString family = text.mid(kFontPrefix.size());
        setFontFamily(family.isEmpty() ? std::nullopt : std::optional<QString>(family));
    }
}

void QuickMarkupDialogState::chooseStyle(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) {
        if (value.toString() == kEnterTextModeValue)
            activateTextMode();
        else if (value.toString() == kReeditTextValue)
            reeditSelectedMarkup();
        return;
    }
    bool ok = false;
    const int choice = value.toInt(&ok);
    if (ok && choice >= int(TextStyleChoice::regular) && choice <= int(TextStyleChoice::boldItalic))
        setTextStyle(TextStyleChoice(choice));
}

void QuickMarkupDialogState::chooseColor(QRgb color) { setMarkupColor(color); }

void QuickMarkupDialogState::chooseSize(double value) {
    activateTextMode();
    setFontSize(value);
}

void QuickMarkupDialogState::choosePenBrush(const QString& value) {
    if (trimMode)
        return;
    QuickMarkupTool tool;
    double width;
    if (value == QStringLiteral("pen1")) {
        tool = QuickMarkupTool::pen;
        width = 1;
    } else if (value == QStringLiteral("pen2")) {
        tool = QuickMarkupTool::pen;
        width = 3;
    } else if (value == QStringLiteral("brush1")) {
        tool = QuickMarkupTool::highlight;
        width = 2;
    } else if (value == QStringLiteral("brush2")) {
        tool = QuickMarkupTool::highlight;
        width = 4;
    } else {
        return;
    }
    deactivateTextMode();
    acceptMarkupAdjustment();
    update([this, tool, width] {
        imageAdjustMode = false;
        currentTool = tool;
        currentStrokeWidth = width;
    });
}

// ---- Keyboard and the host's back request.

void QuickMarkupDialogState::handleKeyPress(int key, bool autoRepeat) {
    if (autoRepeat)
        return;
    // The keypad's Enter is Qt::Key_Enter and does not accept.
    if (key == Qt::Key_Return) {
        if (adjusting)
            acceptMarkupAdjustment();
    } else if (key == Qt::Key_Escape) {
        if (trimMode)
            cancelTrimMode();
        else if (adjusting)
            cancelMarkupAdjustment();
        else
            undo();
    }
}

void QuickMarkupDialogState::handleBackRequest() { undo(); }

// ---- Drops.

void QuickMarkupDialogState::dropEntered() {
    update([this] { dropHovering = true; });
}

void QuickMarkupDialogState::dropMoved(QPointF framePosition) {
    update([this, framePosition] { dropPoint = (framePosition - canvasOrigin) / zoom; });
}

void QuickMarkupDialogState::dropLeft() {
    update([this] {
        dropHovering = false;
        dropPoint.reset();
    });
}

void QuickMarkupDialogState::dropFiles(const QStringList& paths) {
    [[maybe_unused]] QCoro::Task<> dropping = handleDroppedFiles(paths);
}

// ---- Services.

double QuickMarkupDialogState::compactToolHeight(double textScale) {
    return std::clamp(29.0 * textScale, 24.65, 34.8);
}

void QuickMarkupDialogState::showImageError(const QString& text) {
    if (m_open)
        emit noticeRequested(kImageErrorPrefix + text, kNoticeDuration);
}

void QuickMarkupDialogState::showImageError(const std::exception& error) { showImageError(errorText(error)); }

QString QuickMarkupDialogState::errorText(const std::exception& error) {
    const QString message = QString::fromUtf8(error.what());
    // A logic error is an operation called in a state that does not allow it.
    if (dynamic_cast<const std::logic_error*>(&error))
        return QStringLiteral("Bad state: ") + message;
    return message;
}

// ---- Close.

bool QuickMarkupDialogState::hasWorkToLose() const {
    if (activeItem || trimMode)
        return true;
    if (m_savedDrawing && snapshot() == *m_savedDrawing)
        return false;
    return !markupItems.isEmpty() || !undoStack.isEmpty();
}

QCoro::Task<bool> QuickMarkupDialogState::confirmClose() {
    if (!hasWorkToLose())
        co_return true;
    if (!m_hooks.askClose)
        co_return false;
    QPointer<QuickMarkupDialogState> self(this);
    const MarkupCloseChoice choice = co_await m_hooks.askClose();
    if (!self)
        co_return false;
    switch (choice) {
    case MarkupCloseChoice::dontSave:
        co_return true;
    case MarkupCloseChoice::save:
        // The editor stays open whatever the save's outcome; a later Close asks again.
        co_await self->savePng();
        co_return false;
    case MarkupCloseChoice::cancel:
        break;
    }
    co_return false;
}

QCoro::Task<> QuickMarkupDialogState::requestClose() {
    if (busy)
        co_return;
    QPointer<QuickMarkupDialogState> self(this);
    const bool mayClose = co_await confirmClose();
    if (!self || !mayClose || !self->m_open)
        co_return;
    if (self->m_hooks.pop)
        self->m_hooks.pop();
}

// ---- Text mode and the adjustment.

void QuickMarkupDialogState::resetAdjustment() {
    adjusting = false;
    adjustOriginal.reset();
    if (adjustReturnTool)
        currentTool = *adjustReturnTool;
    adjustReturnTool.reset();
    selectedIndex.reset();
    editHandle.reset();
    editStart.reset();
    editOriginalPoints.reset();
    editOriginalBounds.reset();
}

void QuickMarkupDialogState::dropItemEditing() {
    activeItem.reset();
    selectedIndex.reset();
    adjustOriginal.reset();
    adjustReturnTool.reset();
    editHandle.reset();
    editStart.reset();
    editOriginalPoints.reset();
    editOriginalBounds.reset();
    adjusting = false;
}

void QuickMarkupDialogState::acceptMarkupAdjustment() {
    if (!adjusting)
        return;
    update([this] { resetAdjustment(); });
}

void QuickMarkupDialogState::cancelMarkupAdjustment() {
    if (!adjusting)
        return;
    update([this] {
        if (selectedIndex && *selectedIndex >= 0 && *selectedIndex < markupItems.size() && adjustOriginal)
            markupItems[*selectedIndex] = adjustOriginal->copy();
        // The steps recorded during the adjustment go with it; redo is left alone.
        if (adjustUndoDepth >= 0 && adjustUndoDepth < undoStack.size())
            undoStack.resize(adjustUndoDepth);
        resetAdjustment();
    });
}

void QuickMarkupDialogState::activateTextMode() {
    if (trimMode)
        return;
    const bool textSelected = selectedIndex && *selectedIndex >= 0 && *selectedIndex < markupItems.size() &&
                              markupItems[*selectedIndex].kind == MarkupType::text;
    if (!textSelected)
        acceptMarkupAdjustment();
    update([this] {
        imageAdjustMode = false;
        currentTool = QuickMarkupTool::text;
    });
}

void QuickMarkupDialogState::deactivateTextMode() {
    if (currentTool != QuickMarkupTool::text)
        return;
    acceptMarkupAdjustment();
    update([this] { currentTool = QuickMarkupTool::select; });
}

void QuickMarkupDialogState::undo() {
    update([this] { undoLast(); });
}

void QuickMarkupDialogState::redo() {
    update([this] { redoLast(); });
}

}  // namespace vexa::app
