// Operations of the markup editor whose behaviour has not landed yet. Each is a named hook that
// the toolbar and header already call; it does nothing beyond keeping the chosen tool setting,
// so that the chip faces follow the user's choice. Replace a hook here by moving it into the
// file of its own behaviour.

#include "app/markup/quick_markup_dialog_state.h"

namespace vexa::app {

// ---- Selecting and editing items.

void QuickMarkupDialogState::reeditSelectedMarkup() {}

// ---- Workspace gestures: the view already reports them in canvas pixels.

void QuickMarkupDialogState::workspaceTapDown(QPointF) {}

QCoro::Task<> QuickMarkupDialogState::workspaceTap(QPointF) { co_return; }

void QuickMarkupDialogState::workspaceDoubleTap(QPointF) {}

void QuickMarkupDialogState::workspacePanDown(QPointF) {}

void QuickMarkupDialogState::workspacePanStart(QPointF) {}

void QuickMarkupDialogState::workspacePanUpdate(QPointF) {}

void QuickMarkupDialogState::workspacePanEnd() {}

// ---- Text, markers and tool settings: the setting is kept; the selected item is not changed yet.

QCoro::Task<> QuickMarkupDialogState::confirmClearAll() { co_return; }

void QuickMarkupDialogState::renumber() {}

void QuickMarkupDialogState::setMarkerStyle(MarkerStyle style) {
    update([this, style] { currentMarkerStyle = style; });
}

void QuickMarkupDialogState::setMarkupColor(QRgb color) {
    activateTextMode();
    update([this, color] { currentColor = color; });
}

void QuickMarkupDialogState::setTextStyle(TextStyleChoice choice) {
    activateTextMode();
    update([this, choice] { currentTextStyle = choice; });
}

void QuickMarkupDialogState::setFontFamily(std::optional<QString> family) {
    activateTextMode();
    update([this, &family] { currentFontFamily = family; });
}

void QuickMarkupDialogState::setFontSize(double size) {
    update([this, size] { currentFontSize = size; });
}

// ---- Arrangement grid.

void QuickMarkupDialogState::startEmptyArrangement() {}

QCoro::Task<> QuickMarkupDialogState::chooseDividerThickness() { co_return; }

QCoro::Task<> QuickMarkupDialogState::chooseFitFill() { co_return; }

// ---- Image input, saving.

QCoro::Task<> QuickMarkupDialogState::openImage() { co_return; }

QCoro::Task<> QuickMarkupDialogState::snipImage() { co_return; }

QCoro::Task<> QuickMarkupDialogState::handleDroppedFiles(QStringList) {
    // The drop is over either way; the overlay must not stay.
    update([this] {
        dropHovering = false;
        dropPoint.reset();
    });
    co_return;
}

QCoro::Task<> QuickMarkupDialogState::savePng() { co_return; }

// ---- Trim and crop: their chips stay disabled while their menus have no entries.

void QuickMarkupDialogState::cancelTrimMode() {}

QList<OneClickMenuEntry> QuickMarkupDialogState::trimMenuEntries() const { return {}; }

void QuickMarkupDialogState::chooseTrim(const QVariant&) {}

QList<OneClickMenuEntry> QuickMarkupDialogState::cropMenuEntries() const { return {}; }

void QuickMarkupDialogState::chooseCrop(const QVariant&) {}

}  // namespace vexa::app
