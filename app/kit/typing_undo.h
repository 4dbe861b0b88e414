#pragma once

#include <QChar>

namespace vexa::app {

// Typing joins the undo step before it, as text editors do, so that Undo takes back a word at
// a time together with the space that ended it. A character typed right where the last typed
// one ended joins its step, unless a word begins there (a non-space after a space) or something
// was undone since. Every editor of ours that people type into steps by this one rule.
inline bool typingStartsUndoStep(QChar before, QChar typed, bool undoneSince) {
    return undoneSince || (before.isSpace() && !typed.isSpace());
}

}  // namespace vexa::app
