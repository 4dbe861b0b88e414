#include "app/kit/app_preferences.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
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

// A read asked for on the GUI thread while the store's file work runs on workers is queued there,
// as refreshIfChanged(), and answers `queued`; any other runs `read` at once.
bool readOrQueue(bool (platform::PreferenceStore::*read)(), bool queued) {
    platform::PreferenceStore& store = AppPreferences::instance();
    const QCoreApplication* app = QCoreApplication::instance();
    if (fileWork() != FileWork::OnWorkerThread || !app || QThread::currentThread() != app->thread())
        return (store.*read)();
    store.refreshIfChanged();
    return queued;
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

// A window's GUI thread asks on every timer tick, dialog and send: a preference file of many
// megabytes (a long draft kept there) took it half a second to parse each time.
bool AppPreferences::reload() { return readOrQueue(&platform::PreferenceStore::reload, true); }

// The store's own stamp of the file it last read or wrote decides, change time included: a stamp
// of its own here missed a file rewritten in place with its size and modification time kept.
bool AppPreferences::reloadIfChanged() {
    return readOrQueue(&platform::PreferenceStore::reloadIfChanged, false);
}

QCoro::Task<bool> AppPreferences::reloadCurrent() {
    platform::PreferenceStore& store = instance();
    // After the writes this process queued: the answer includes them and what others wrote since.
    QCoro::Task<bool> reading =
        runFileWork(store.filePath(), fileWork(), [store = &store] { return store->reloadCurrent(); });
    co_return co_await std::move(reading);
}

bool AppPreferences::finishAtExit(QDeadlineTimer deadline) {
    if (!holder())
        return true;
    return holder()->syncWithin(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
}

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
