#include "app/kit/app_preferences.h"

#include <memory>
#include <utility>

namespace vexa::app {

namespace {
std::unique_ptr<platform::PreferenceStore>& holder() {
    static std::unique_ptr<platform::PreferenceStore> store;
    return store;
}

FileWork& fileWork() {
    static FileWork where = FileWork::OnCallerThread;
    return where;
}

void useFileWork(platform::PreferenceStore& store) {
    if (fileWork() == FileWork::OnCallerThread) {
        store.setWriteScheduler({});
        return;
    }
    // Queued on the store's own file: its writes run one at a time, and the exit waits for them.
    store.setWriteScheduler([file = store.filePath()](std::function<void()> flush) {
        queueFileWork(file, FileWork::OnWorkerThread, std::move(flush));
    });
}
}  // namespace

platform::PreferenceStore& AppPreferences::instance() {
    auto& store = holder();
    if (!store) {
        store = std::make_unique<platform::PreferenceStore>();
        useFileWork(*store);
    }
    return *store;
}

bool AppPreferences::reload() { return instance().reload(); }

// The store's own stamp of the file it last read or wrote decides, change time included: a stamp
// of its own here missed a file rewritten in place with its size and modification time kept.
bool AppPreferences::reloadIfChanged() { return instance().reloadIfChanged(); }

void AppPreferences::refreshIfChanged() { instance().refreshIfChanged(); }

void AppPreferences::setFileWork(FileWork where) {
    fileWork() = where;
    if (holder())
        useFileWork(*holder());
}

void AppPreferences::resetForTesting() {
    holder().reset();
    fileWork() = FileWork::OnCallerThread;
}

}  // namespace vexa::app
