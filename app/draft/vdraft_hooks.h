#pragma once

#include "app/draft/reading_view_dialog.h"

namespace vexa::app {

// The draft editor's real operations: every concern of the editor adds its hooks here. A
// ReadingViewDialog built without an environment uses them.
ReadingViewDialogHooks standardReadingViewHooks();

}  // namespace vexa::app
