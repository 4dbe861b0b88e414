#pragma once

#include "platform/atomic_file.h"
#include "platform/shared_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <functional>
#include <system_error>

#include <sys/stat.h>

namespace vexa::platform {

// Replaces `file` whole with `bytes` under its lock (`onlyNew`: only when nothing is there yet, as
// another window may have made it meanwhile). Something at the path that is no regular file is
// refused in the words of a write ("<path> is a folder where VexaAI keeps a file of its own..."),
// not as a failed read: a store that writes the file whole never meant to read it.
inline SharedFileResult writeWholeSharedFile(SharedFile& file, const QByteArray& bytes,
                                             bool onlyNew = false) {
    SharedFileResult result = file.update([&](const FileContent& current) {
        return onlyNew && current.status != FileContent::Status::Missing ? SharedFile::Change::keep()
                                                                         : SharedFile::Change::replace(bytes);
    });
    struct stat seen {};
    if ((result.status == SharedFileResult::Status::Refused ||
         result.status == SharedFileResult::Status::ReadFailed) &&
        ::lstat(QFile::encodeName(file.path()).constData(), &seen) == 0 && !S_ISREG(seen.st_mode))
        result.message = notAFileRefusal(file.path(), seen.st_mode);
    return result;
}

// Makes `folder` and the folders above it, where shared files are to be kept (a lock's wait makes
// its own file's folder). Not told to the observer: a project's managed folder is still made where
// a store first names its file, on whatever thread asks. Empty when it is a folder afterwards, else why.
inline QString makeSharedFolder(const QString& folder) {
    if (QFileInfo(folder).isDir())
        return {};
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()),
                                        error);
    if (!error && QFileInfo(folder).isDir())
        return {};
    return error ? QString::fromLocal8Bit(error.message().c_str()) : QStringLiteral("it is not a folder");
}

// Appends to `file` what `compose` makes of its size and last byte (appendToFile: made when missing,
// never through a link nor into a pipe), told to the observer and the guard as a change. Written, or
// Refused / WriteFailed with the user's sentence.
inline SharedFileResult appendToSharedFile(const SharedFile& file,
                                           const std::function<QByteArray(qint64 size, char last)>& compose) {
    tellSharedFileWork(SharedFileWork::Update, file.path());
    bool refused = false;
    const QString reason = appendToFile(file.path(), compose, &refused);
    if (reason.isEmpty())
        return {SharedFileResult::Status::Written, {}, file.stamp()};
    if (refused)
        return {SharedFileResult::Status::Refused, reason, file.stamp()};
    return {SharedFileResult::Status::WriteFailed,
            QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(file.path()), reason),
            file.stamp()};
}

}  // namespace vexa::platform
