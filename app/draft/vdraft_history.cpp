#include "app/draft/vdraft_history.h"

namespace vexa::app {

void trackVviewHistory(ReadingViewDialogState& state) {
    if (state.applyingHistory()) {
        // A value put in by Undo or Redo is where the stacks already lead; any other leaves
        // the steps below it to find their way from the text as it was.
        if (!state.steppingHistory())
            state.noteTextChangedOutsideHistory();
        state.markHistory();
        return;
    }
    if (!state.changedSinceHistoryMark()) {
        // No step, but the next step's earlier state has the selection as it is now: Undo
        // puts back the selection the user had just before the change (a paste over it).
        state.markHistory();
        return;
    }
    if (std::optional<VviewHistoryStep> back = state.stepBackToHistoryMark()) {
        state.recordHistoryStep(std::move(*back));
        return;
    }
    // The text changed twice before the history heard of it: no step can lead back.
    state.undoStack().clear();
    state.redoStack().clear();
    state.markHistory();
    emit state.changed();
}

namespace {

// Moves one step from `from` to `to` and puts it into the editor.
void step(ReadingViewDialogState& state, QList<VviewHistoryStep>& from, QList<VviewHistoryStep>& to) {
    if (from.isEmpty())
        return;
    const VviewHistoryStep target = from.takeLast();
    VviewRichTextController& controller = state.controller();
    // The way back to here: this selection, formatting and look, and the text that the step
    // replaces.
    VviewHistoryStep back;
    back.selection = controller.value().selection;
    back.composing = controller.value().composing;
    back.runs = controller.runs();
    back.look = state.currentLook();
    const quint64 revision = controller.textRevision();
    state.setApplyingHistory(true);
    state.setSteppingHistory(true);
    // The look first: the runs that come back were made under it, and text without a run of
    // its own takes its defaults.
    if (target.look)
        state.restoreLook(*target.look);
    controller.restore(target);
    state.setSteppingHistory(false);
    state.setApplyingHistory(false);
    if (controller.textRevision() != revision) {
        const VviewTextChange& change = controller.lastTextChange();
        back.start = change.range.start;
        back.end = change.range.newEnd;
        back.replacement = change.removed;
    }
    to.append(std::move(back));
    state.markHistory();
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
