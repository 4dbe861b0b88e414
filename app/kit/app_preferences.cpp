#include "app/kit/app_preferences.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>

namespace vexa::app {

namespace {
std::shared_ptr<platform::PreferenceStore>& holder() {
    static std::shared_ptr<platform::PreferenceStore> store;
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

platform::PreferenceStore& AppPreferences::instance() { return *shared(); }

std::shared_ptr<platform::PreferenceStore> AppPreferences::shared() {
    auto& store = holder();
    if (!store) {
        store = std::make_shared<platform::PreferenceStore>();
        useFileWork(*store);
    }
    return store;
}

// A window's GUI thread asks on every timer tick, dialog and send: a preference file of many
// megabytes (a long draft kept there) took it half a second to parse each time. There the read
// is queued, as refreshIfChanged(); any other thread reads at once.
bool AppPreferences::reload() {
    platform::PreferenceStore& store = instance();
    const QCoreApplication* app = QCoreApplication::instance();
    if (fileWork() != FileWork::OnWorkerThread || !app || QThread::currentThread() != app->thread())
        return store.reload();
    store.refreshIfChanged();
    return true;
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
    // Queued work that holds the store (AppPreferences::shared) keeps it until it ends.
    holder().reset();
    fileWork() = FileWork::OnCallerThread;
}

}  // namespace vexa::app
