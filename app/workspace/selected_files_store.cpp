#include "app/workspace/selected_files_store.h"

namespace vexa::app {

QStringList SelectedFilesStore::paths;

}  // namespace vexa::app
