// Operations of the markup editor whose behaviour has not landed yet. Each is a named hook that
// the toolbar and header already call; it does nothing beyond keeping the chosen tool setting,
// so that the chip faces follow the user's choice. Replace a hook here by moving it into the
// file of its own behaviour.

#include "app/markup/quick_markup_dialog_state.h"

namespace vexa::app {

// ---- Image input, saving.

}  // namespace vexa::app
