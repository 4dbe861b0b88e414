#pragma once

#include "app/kit/file_work_queue.h"
#include "app/kit/service_error.h"
#include "platform/shared_file.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace vexa::app {

// Runs `work` holding `file`'s lock, for a record that spans files beside it (each replaced in one
// rename by the work itself) and gives its result. A lock that cannot be had is thrown as a
// FileSystemError in the shared file's words, with the work not run; what the work throws passes
// through.
template <typename Work>
auto withSharedLock(platform::SharedFile& file, Work work, int waitMs = platform::kSharedFileLockWaitMs)
    -> decltype(work()) {
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
        if (const platform::SharedFileResult locked = file.withLock(work, waitMs); !locked.ok())
            throw FileSystemError(locked.message);
    } else {
        std::optional<Result> result;
        if (const platform::SharedFileResult locked = file.withLock([&] { result = work(); }, waitMs);
            !locked.ok())
            throw FileSystemError(locked.message);
        return std::move(*result);
    }
}

// The same for a shared file named for this work alone.
template <typename Work>
auto withSharedLock(platform::SharedFile&& file, Work work, int waitMs = platform::kSharedFileLockWaitMs)
    -> decltype(work()) {
    return withSharedLock(file, std::move(work), waitMs);
}

// `result` when the file was written or left as it was; thrown as a FileSystemError in the shared
// file's words otherwise.
inline platform::SharedFileResult throwUnlessOk(platform::SharedFileResult result) {
    if (!result.ok())
        throw FileSystemError(result.message);
    return result;
}

// The same, with a change kept behind another window's lock taken as saved: the facility tells it.
inline platform::SharedFileResult throwUnlessSettled(platform::SharedFileResult result) {
    if (!result.settled())
        throw FileSystemError(result.message);
    return result;
}

// The file's bytes as read now (inside its withLock: as they stand under the lock); thrown as a
// FileSystemError ("Could not read <path>: <why>") when it cannot be read.
inline QByteArray readSharedBytes(const platform::SharedFile& file) {
    platform::FileContent content = file.read();
    if (!content.ok())
        throw FileSystemError(QStringLiteral("Could not read %1: %2").arg(file.path(), content.reason));
    return std::move(content.bytes);
}

// The cache of what a store decodes from the file at `canonicalPath`, one for each file and kind of
// content, shared by every instance of the store and every thread of the process.
template <typename T> platform::SharedFileCache<T>& sharedFileCache(const QString& canonicalPath) {
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<platform::SharedFileCache<T>>> caches;
    const std::lock_guard guard(mutex);
    std::unique_ptr<platform::SharedFileCache<T>>& cache = caches[canonicalPath];
    if (!cache)
        cache = std::make_unique<platform::SharedFileCache<T>>();
    return *cache;
}

}  // namespace vexa::app
