#include "app/draft/vdraft_history.h"

#include "app/kit/typing_undo.h"

namespace vexa::app {

namespace {

bool isOneCharacter(const QString& text) {
    return text.size() == 1 || (text.size() == 2 && text.at(0).isHighSurrogate());
}

// A character typed right where the last typed step ended joins it (typingStartsUndoStep).
bool joinTyping(ReadingViewDialogState& state, const VviewHistoryStep& back) {
    QList<VviewHistoryStep>& undo = state.undoStack();
    if (undo.isEmpty())
        return false;
    VviewHistoryStep& top = undo.back();
    // A change of the typing format in between (Bold chosen, say) starts a new step too.
    if (!top.typed || top.wholeText || top.end != back.start || top.end <= top.start || top.look != back.look)
        return false;
    const QString text = state.controller().text();
    const QString typed = text.mid(back.start, back.end - back.start);
    if (typingStartsUndoStep(text.at(top.end - 1), typed.at(0), !state.redoStack().isEmpty()))
        return false;
    top.end = back.end;
    state.markHistory();
    emit state.changed();
    return true;
}

}  // namespace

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
        const VviewTextSelection& selection = back->selection;
        // A character put in at a collapsed caret, nothing replaced, formatting untouched.
        // (Before the field first had a caret the selection is not valid.)
        back->typed =
            back->replacement.isEmpty() &&
            (!selection.isValid() || (selection.isCollapsed() && selection.start() == back->start)) &&
            isOneCharacter(state.controller().text().mid(back->start, back->end - back->start));
        if (back->typed && joinTyping(state, *back))
            return;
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
