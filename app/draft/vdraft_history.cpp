#include "app/draft/vdraft_history.h"

namespace vexa::app {

void trackVviewHistory(ReadingViewDialogState& state) {
    if (state.applyingHistory()) {
        state.setLastHistoryEntry(state.currentHistoryEntry());
        return;
    }
    const VviewHistoryEntry& last = state.lastHistoryEntry();
    const VviewRichTextController& controller = state.controller();
    if (controller.text() == last.value.text && controller.runs() == last.runs) {
        // No step, but the next step's earlier state has the selection as it is now: Undo
        // puts back the selection the user had just before the change (a paste over it).
        state.setLastHistoryEntry(state.currentHistoryEntry());
        return;
    }
    const VviewHistoryEntry before = last;
    state.recordHistoryStep(before);
}

namespace {

// Moves one step from `from` to `to` and puts it into the editor.
void step(ReadingViewDialogState& state, QList<VviewHistoryEntry>& from, QList<VviewHistoryEntry>& to) {
    if (from.isEmpty())
        return;
    const VviewHistoryEntry entry = from.takeLast();
    to.append(state.currentHistoryEntry());
    state.setApplyingHistory(true);
    state.controller().restore(entry);
    state.setApplyingHistory(false);
    state.setLastHistoryEntry(entry);
    emit state.focusEditorRequested();
    emit state.changed();
}

}  // namespace

void undoVview(ReadingViewDialogState& state) {
    if (state.tableMode()) {
        state.postRichCommand(QStringLiteral("undo"));
        return;
    }
    step(state, state.undoStack(), state.redoStack());
}

void redoVview(ReadingViewDialogState& state) {
    if (state.tableMode()) {
        state.postRichCommand(QStringLiteral("redo"));
        return;
    }
    step(state, state.redoStack(), state.undoStack());
}

void addHistoryHooks(ReadingViewDialogHooks& hooks) {
    hooks.trackVviewHistory = trackVviewHistory;
    hooks.undoVview = undoVview;
    hooks.redoVview = redoVview;
}

}  // namespace vexa::app
