#pragma once

class QPlainTextEdit;

namespace vexa::app {

// Makes the field's Undo take back typing a word at a time (typingStartsUndoStep), as the draft
// editor does; left alone, the field's document joins everything typed in a row into one step.
// A paste or any change made by the program is a step of its own, and so is the typing after it.
void undoTypingByWord(QPlainTextEdit* field);

}  // namespace vexa::app
