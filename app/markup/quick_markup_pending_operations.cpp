// Operations of the markup editor whose behaviour has not landed yet. Each is a named hook that
// the toolbar and header already call; it does nothing beyond keeping the chosen tool setting,
// so that the chip faces follow the user's choice. Replace a hook here by moving it into the
// file of its own behaviour.

#include "app/markup/quick_markup_dialog_state.h"

namespace vexa::app {

// ---- Arrangement grid.

void QuickMarkupDialogState::startEmptyArrangement() {}

QCoro::Task<> QuickMarkupDialogState::chooseDividerThickness() { co_return; }

QCoro::Task<> QuickMarkupDialogState::chooseFitFill() { co_return; }

// ---- Image input, saving.

// Until cells can take an image of their own, a grid image replaces the document.
void QuickMarkupDialogState::placeImageInArrangement(const QByteArray& bytes, const QString& name, QPointF) {
    replaceImage(bytes, name);
}

void QuickMarkupDialogState::placeImageInNextArrangementCell(const QByteArray& bytes, const QString& name) {
    replaceImage(bytes, name);
}

QCoro::Task<> QuickMarkupDialogState::mergePngFiles(QStringList) { co_return; }

// ---- Trim: its chip stays disabled while its menu has no entries.

void QuickMarkupDialogState::cancelTrimMode() {}

QList<OneClickMenuEntry> QuickMarkupDialogState::trimMenuEntries() const { return {}; }

void QuickMarkupDialogState::chooseTrim(const QVariant&) {}

}  // namespace vexa::app
