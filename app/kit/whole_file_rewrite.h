#pragma once

#include "app/kit/file_work_queue.h"
#include "app/kit/kept_change_retry.h"
#include "app/kit/service_error.h"
#include "app/kit/shared_lock_work.h"
#include "platform/shared_file.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vexa::app {

// How a store that rewrites its file whole from what it reads of it reads and writes it. `decode`
// gives the content as read under the lock (a missing file too), or none when the file is not one
// this store can read: such a file may hold the user's only copy, so it is never written over, and
// `notWritten` is thrown with nothing written. `encode` gives the file's new bytes.
template <typename T> struct WholeFileFormat {
    std::function<std::optional<T>(const platform::FileContent&)> decode;
    QString notWritten;
    std::function<QByteArray(const T&)> encode;
};

// The merge (SharedFile::update) of such a store: `edit` changes the content (false: nothing to
// write); new bytes equal to the file's leave it alone.
template <typename T>
platform::SharedFile::Change rewriteWhole(const platform::FileContent& current,
                                          const WholeFileFormat<T>& format,
                                          const std::function<bool(T&)>& edit) {
    std::optional<T> content = format.decode(current);
    if (!content)
        throw FileSystemError(format.notWritten);
    if (!edit(*content))
        return platform::SharedFile::Change::keep();
    QByteArray bytes = format.encode(*content);
    if (current.ok() && current.bytes == bytes)
        return platform::SharedFile::Change::keep();
    return platform::SharedFile::Change::replace(std::move(bytes));
}

// One change of `file`: read, edited and replaced under its lock. What keeps it from being written
// is thrown as a FileSystemError in the user's words.
template <typename T>
void rewriteSharedFile(platform::SharedFile file, const WholeFileFormat<T>& format,
                       const std::function<bool(T&)>& edit) {
    throwUnlessOk(file.update(
        [&](const platform::FileContent& current) { return rewriteWhole(current, format, edit); }));
}

// The merge of such a store's changes as bytes: `apply` makes each, in the order given.
template <typename T>
platform::SharedFile::MergeChanges
keptRewrite(const WholeFileFormat<T>& format,
            const std::function<void(T& content, const QByteArray& change)>& apply) {
    return [format, apply](const platform::FileContent& current, const QList<QByteArray>& changes) {
        return rewriteWhole<T>(current, format, [&](T& content) {
            for (const QByteArray& each : changes)
                apply(content, each);
            return true;
        });
    };
}

// The same for a change kept behind another window's lock held past the bound (kept_change_retry.h):
// `apply` makes each change, those kept before first, in the order made. It may run later on the
// file-work queue, so it and `format` touch nothing but what they hold.
template <typename T>
void rewriteSharedFileKeeping(platform::SharedFile& file, const QString& kind, const QByteArray& change,
                              const WholeFileFormat<T>& format,
                              const std::function<void(T& content, const QByteArray& change)>& apply,
                              FileWork where = FileWork::OnWorkerThread) {
    throwUnlessSettled(updateKeeping(file, kind, change, keptRewrite(format, apply), where));
}

}  // namespace vexa::app
