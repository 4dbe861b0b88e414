#include "platform/regular_file.h"

#include "platform/shared_file.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::platform {

namespace {

FileContent refused(FileContent::Status status, const QString& reason) {
    return FileContent{status, {}, reason};
}

QString sizeText(qint64 bytes) {
    return bytes % (qint64(1) << 20) == 0 ? QStringLiteral("%1 MB").arg(bytes >> 20)
                                          : QStringLiteral("%1 bytes").arg(bytes);
}

}  // namespace

FileContent readRegularFile(const QString& path, qint64 maxSize) {
    tellSharedFileWork(SharedFileWork::Read, path);
    if (sharedFileFaultHidesRead(path))
        return refused(FileContent::Status::Missing, QStringLiteral("it does not exist"));
    // Changes another window kept behind a lock now free are in what is read.
    landKeptChanges(path);
    // Opened without waiting and checked on the open descriptor, so a pipe never blocks the
    // open and nothing can swap the file between the check and the read.
    const QByteArray name = QFile::encodeName(path);
    const int fd = name.isEmpty() ? -1 : ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || name.isEmpty())
            return refused(FileContent::Status::Missing, QStringLiteral("it does not exist"));
        return refused(FileContent::Status::Failed, QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        return refused(FileContent::Status::NotRegular, folder ? QStringLiteral("it is a folder")
                                                               : QStringLiteral("it is not a regular file"));
    }
    const QString tooLarge = QStringLiteral("it is larger than %1").arg(sizeText(maxSize));
    if (info.st_size > maxSize) {
        ::close(fd);
        return refused(FileContent::Status::TooLarge, tooLarge);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refused(FileContent::Status::Failed, file.errorString());
    }
    // The stated size is only a start: a file that grows while it is read (or a file system
    // that reports no size) still stops at the limit.
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    constexpr qint64 kChunk = 1 << 16;
    while (true) {
        const qsizetype at = bytes.size();
        const qint64 want = std::min<qint64>(kChunk, maxSize + 1 - at);
        bytes.resize(at + qsizetype(want));
        const qint64 got = file.read(bytes.data() + at, want);
        if (got < 0)
            return refused(FileContent::Status::Failed, file.errorString());
        bytes.resize(at + qsizetype(got));
        if (bytes.size() > maxSize)
            return refused(FileContent::Status::TooLarge, tooLarge);
        if (got == 0)
            break;
    }
    return FileContent{FileContent::Status::Ok, std::move(bytes), {}};
}

}  // namespace vexa::platform
