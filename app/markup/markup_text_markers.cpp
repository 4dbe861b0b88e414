// Text items, numbered markers, the tool settings that reach the selected item, and clearing the
// whole document. Each change is one undo step.

#include "app/markup/quick_markup_dialog_state.h"

#include <QPointer>

#include <algorithm>

namespace vexa::app {

// ---- Text.

QCoro::Task<std::optional<QString>> QuickMarkupDialogState::askText(QString initialText) {
    QPointer<QuickMarkupDialogState> self(this);
    textEntryOpen = true;
    std::optional<QString> typed;
    try {
        if (m_hooks.enterText) {
            auto entering = m_hooks.enterText(std::move(initialText));
            typed = co_await std::move(entering);
        }
    } catch (...) {
        // A failed dialog must not keep the workspace refusing clicks.
        if (self)
            self->textEntryOpen = false;
        throw;
    }
    if (self)
        self->textEntryOpen = false;
    co_return typed;
}

QCoro::Task<> QuickMarkupDialogState::addTextAt(QPointF p) {
    if (textEntryOpen)
        co_return;
    QPointer<QuickMarkupDialogState> self(this);
    auto asking = askText(QString());
    const std::optional<QString> typed = co_await std::move(asking);
    if (!self)
        co_return;
    if (!m_open) {
        emit changed();
        co_return;
    }
    const QString text = typed ? typed->trimmed() : QString();
    update([this, p, &text] {
        if (text.isEmpty())
            return;
        recordEdit();
        markupItems.append(MarkupItem::textItem(p, currentColor, text, currentFontSize / zoom,
                                                textStyleFontWeight(currentTextStyle),
                                                textStyleFontStyle(currentTextStyle), currentFontFamily));
        adjustReturnTool = QuickMarkupTool::text;
        beginMarkupAdjustment(int(markupItems.size()) - 1);
    });
}

QCoro::Task<> QuickMarkupDialogState::editTextAt(int index) {
    if (textEntryOpen || index < 0 || index >= markupItems.size() ||
        markupItems[index].kind != MarkupType::text)
        co_return;
    QPointer<QuickMarkupDialogState> self(this);
    auto asking = askText(markupItems[index].text.value_or(QString()));
    const std::optional<QString> typed = co_await std::move(asking);
    if (!self)
        co_return;
    if (!m_open || !typed || index >= markupItems.size()) {
        emit changed();
        co_return;
    }
    const QString text = typed->trimmed();
    if (text.isEmpty() || markupItems[index].text == text) {
        emit changed();
        co_return;
    }
    update([this, index, &text] {
        recordEdit();
        markupItems[index].text = text;
        selectedIndex = index;
    });
}

// ---- Numbered markers.

int QuickMarkupDialogState::nextNumberValue() const {
    int largest = 0;
    for (const MarkupItem& item : markupItems)
        largest = std::max(largest, item.markerNumber.value_or(0));
    return largest + 1;
}

void QuickMarkupDialogState::addNumberAt(QPointF p) {
    const int n = nextNumberValue();
    update([this, p, n] {
        recordEdit();
        markupItems.append(MarkupItem::number(currentColor, currentMarkerStyle, p, n,
                                              std::clamp(currentFontSize + 6, 20.0, 48.0) / zoom,
                                              currentStrokeWidth / zoom, 1 / zoom));
    });
}

void QuickMarkupDialogState::renumber() {
    update([this] {
        recordEdit();
        int next = 1;
        for (MarkupItem& item : markupItems)
            if (item.markerNumber)
                item.markerNumber = next++;
    });
}

void QuickMarkupDialogState::setMarkerStyle(MarkerStyle style) {
    update([this, style] {
        recordEdit();
        currentMarkerStyle = style;
        for (MarkupItem& item : markupItems)
            if (item.markerNumber)
                item.markerStyle = style;
        if (activeItem && activeItem->markerNumber)
            activeItem->markerStyle = style;
    });
}

// ---- Tool settings that reach the selected item.

namespace {

MarkupItem* selectedTextItem(QuickMarkupDialogState& s) {
    const MarkupItem* item = s.selectedItem();
    return item && item->kind == MarkupType::text ? &s.markupItems[*s.selectedIndex] : nullptr;
}

}  // namespace

void QuickMarkupDialogState::setMarkupColor(QRgb color) {
    activateTextMode();
    update([this, color] {
        currentColor = color;
        if (selectedItem()) {
            recordEdit();
            markupItems[*selectedIndex].color = color;
        }
    });
}

void QuickMarkupDialogState::setTextStyle(TextStyleChoice choice) {
    activateTextMode();
    update([this, choice] {
        currentTextStyle = choice;
        if (selectedTextItem(*this)) {
            recordEdit();
            // Taken after the snapshot, so that writing does not reach the shared copy.
            MarkupItem* item = selectedTextItem(*this);
            item->fontWeight = textStyleFontWeight(choice);
            item->fontStyle = textStyleFontStyle(choice);
        }
    });
}

void QuickMarkupDialogState::setFontFamily(std::optional<QString> family) {
    activateTextMode();
    update([this, &family] {
        currentFontFamily = family;
        if (selectedTextItem(*this)) {
            recordEdit();
            selectedTextItem(*this)->fontFamily = family;
        }
    });
}

void QuickMarkupDialogState::setFontSize(double size) {
    update([this, size] {
        currentFontSize = size;
        if (selectedTextItem(*this)) {
            recordEdit();
            selectedTextItem(*this)->fontSize = size / zoom;
        }
    });
}

// ---- Clearing everything.

QCoro::Task<> QuickMarkupDialogState::confirmClearAll() {
    if (!m_hooks.confirmClear)
        co_return;
    QPointer<QuickMarkupDialogState> self(this);
    auto asking = m_hooks.confirmClear();
    const bool clear = co_await std::move(asking);
    if (self && clear && self->m_open)
        self->clearAll();
}

void QuickMarkupDialogState::clearAll() {
    if (markupItems.isEmpty() && imageLayers.isEmpty() && arrangementCells.isEmpty() && !activeItem)
        return;
    update([this] {
        recordEdit();
        markupItems.clear();
        imageLayers.clear();
        arrangementCells.clear();
        cellBackgrounds.clear();
        cellColors.clear();
        trimInsets.clear();
        dropItemEditing();
        activeCell.reset();
        selectedLayerId.reset();
        layerDragId.reset();
        layerDragOriginalRect.reset();
        layerDragStart.reset();
        dropPoint.reset();
        documentName.reset();
        trimDragEdge.reset();
        dropHovering = false;
        layerResizing = false;
        imageAdjustMode = false;
        fillCells = false;
        trimMode = false;
        canvasSize = kDefaultMarkupCanvasSize;
        arrangementAspect = ArrangementAspect::landscape16x9;
        arrangementChoice = ArrangementChoice::oneByOne;
        dividerThickness = 0;
        canvasBackground = CanvasBackground::white;
        customCanvasColor = kDefaultCustomCanvasColor;
        viewTransform = QTransform();
    });
}

}  // namespace vexa::app
