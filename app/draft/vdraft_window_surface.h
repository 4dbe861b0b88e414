#pragma once

class QWidget;

namespace vexa::app {

// The table editor's web engine draws through OpenGL, and the toolkit composes a window holding
// it through OpenGL too. A window made for plain widgets is replaced by the toolkit when the first
// table loads, and until the new one has drawn (about a second) the user sees through it to what
// is beneath. Called for a window that exists for the draft editor before the window is first
// shown, this makes it for OpenGL at once, where the replacement is unseen. Nothing happens where
// the display offers no OpenGL (the editor's tables cannot show there either) or the window
// already has it.
void prepareWindowForTables(QWidget* window);

}  // namespace vexa::app
