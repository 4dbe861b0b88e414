#pragma once

#include "app/draft/reading_view_dialog.h"

namespace vexa::app {

// The draft editor's own history of up to 100 steps (the text field's undo stays off). A step
// is a change of the text or of its formatting; a step keeps the selection, the formatting
// runs and the look (defaults, typing format, canvas colour) as they were just before the
// change and the stretch of text the change replaced, so Undo and Redo bring the draft back as
// it looked without keeping a copy of a long draft per step. Caret moves make no step.

// A listener of every change of the controller's value: records a step when the text or the
// formatting changed since the last step.
void trackVviewHistory(ReadingViewDialogState& state);
// Undo and Redo: in table mode the table editor's own commands, else the local history.
void undoVview(ReadingViewDialogState& state);
void redoVview(ReadingViewDialogState& state);

void addHistoryHooks(ReadingViewDialogHooks& hooks);

}  // namespace vexa::app
