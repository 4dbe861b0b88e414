#include "app/kit/app_preferences.h"

#include <memory>

namespace vexa::app {

namespace {
std::unique_ptr<platform::PreferenceStore>& holder() {
    static std::unique_ptr<platform::PreferenceStore> store;
    return store;
}
}  // namespace

platform::PreferenceStore& AppPreferences::instance() {
    auto& store = holder();
    if (!store)
        store = std::make_unique<platform::PreferenceStore>();
    return *store;
}

bool AppPreferences::reload() { return instance().reload(); }

// The store's own stamp of the file it last read or wrote decides, change time included: a stamp
// of its own here missed a file rewritten in place with its size and modification time kept.
bool AppPreferences::reloadIfChanged() { return instance().reloadIfChanged(); }

void AppPreferences::resetForTesting() { holder().reset(); }

}  // namespace vexa::app
