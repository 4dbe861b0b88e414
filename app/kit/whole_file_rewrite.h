#pragma once

#include "app/kit/service_error.h"
#include "platform/shared_file.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vexa::app {

// The merge (SharedFile::update) of a store that rewrites its file whole from what it reads of it.
// `decode` gives the content as read under the lock (a missing file too), or none when the file is
// not one this store can read: such a file may hold the user's only copy, so it is never written
// over, and `notWritten` is thrown with nothing written. `edit` changes the content (false: nothing
// to write); new bytes equal to the file's leave it alone.
template <typename T>
platform::SharedFile::Change
rewriteWhole(const platform::FileContent& current,
             const std::function<std::optional<T>(const platform::FileContent&)>& decode,
             const QString& notWritten, const std::function<bool(T&)>& edit,
             const std::function<QByteArray(const T&)>& encode) {
    std::optional<T> content = decode(current);
    if (!content)
        throw FileSystemError(notWritten);
    if (!edit(*content))
        return platform::SharedFile::Change::keep();
    QByteArray bytes = encode(*content);
    if (current.ok() && current.bytes == bytes)
        return platform::SharedFile::Change::keep();
    return platform::SharedFile::Change::replace(std::move(bytes));
}

}  // namespace vexa::app
