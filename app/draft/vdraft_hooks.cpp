#include "app/draft/vdraft_hooks.h"

#include "app/draft/vdraft_formatting.h"
#include "app/draft/vdraft_history.h"
#include "app/draft/vdraft_image_layers.h"
#include "app/draft/vdraft_paste.h"
#include "app/draft/vdraft_recovery.h"
#include "app/draft/vdraft_table_editor.h"

namespace vexa::app {

ReadingViewDialogHooks standardReadingViewHooks() {
    ReadingViewDialogHooks hooks;
    addHistoryHooks(hooks);
    addImageLayerHooks(hooks);
    addRecoveryHooks(hooks);
    addFormattingHooks(hooks);
    addPasteHooks(hooks);
    addTableEditorHooks(hooks);
    return hooks;
}

ReadingViewDialogEnvironment ReadingViewDialogEnvironment::standard() {
    ReadingViewDialogEnvironment environment;
    environment.hooks = standardReadingViewHooks();
    return environment;
}

}  // namespace vexa::app
