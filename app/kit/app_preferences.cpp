#include "app/kit/app_preferences.h"

#include <QFile>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <tuple>

namespace vexa::app {

namespace {
std::unique_ptr<platform::PreferenceStore>& holder() {
    static std::unique_ptr<platform::PreferenceStore> store;
    return store;
}
// What tells one version of the file from the next: every write replaces the file, so its
// inode changes, and the time and size catch an edit in place.
using FileStamp = std::tuple<ino_t, qint64, qint64, off_t>;

std::optional<FileStamp> stampOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileStamp{info.st_ino, qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec), info.st_size};
}

std::optional<FileStamp>& lastStamp() {
    static std::optional<FileStamp> stamp;
    return stamp;
}
}  // namespace

platform::PreferenceStore& AppPreferences::instance() {
    auto& store = holder();
    if (!store)
        store = std::make_unique<platform::PreferenceStore>();
    return *store;
}

bool AppPreferences::reload() { return instance().reload(); }

bool AppPreferences::reloadIfChanged() {
    platform::PreferenceStore& store = instance();
    const std::optional<FileStamp> stamp = stampOf(store.filePath());
    if (stamp == lastStamp())
        return false;
    // Taken before reading: a write that lands meanwhile gives a new stamp and another read.
    lastStamp() = stamp;
    if (store.reload())
        return true;
    // Asked again next time rather than taken as read.
    lastStamp().reset();
    return false;
}

void AppPreferences::resetForTesting() {
    holder().reset();
    lastStamp().reset();
}

}  // namespace vexa::app
