#pragma once

#include "platform/atomic_file.h"
#include "platform/shared_file.h"

#include <QByteArray>
#include <QFile>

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

}  // namespace vexa::platform
