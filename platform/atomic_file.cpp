#include "platform/atomic_file.h"

#include "platform/stale_leftovers.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::platform {

namespace {

std::atomic<ReplaceStepObserver> stepObserver{nullptr};

void reached(ReplaceStep step, const QByteArray& target) {
    // errno may still be read after a step; an observer must not change it.
    const int error = errno;
    if (const ReplaceStepObserver observer = stepObserver.load(std::memory_order_acquire))
        observer(step, target);
    errno = error;
}

QString reasonOf(int error) {
    return qt_error_string(error);
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) { // no progress and no error: treat as a full disk
            errno = ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Makes the rename itself durable; a file system that cannot sync folders says EINVAL.
bool syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

}  // namespace

void setReplaceStepObserver(ReplaceStepObserver observer) {
    stepObserver.store(observer, std::memory_order_release);
}

QString replaceFileAtomically(const QString& path, const QByteArray& bytes) {
    QFileInfo info(path);
    // Write through a link to its target, so the link stays a link.
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        if (!target.isEmpty())
            info = QFileInfo(target);
    }
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());

    struct stat old {};
    const bool existed = ::stat(target.constData(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode))
        return reasonOf(EISDIR);
    if (existed && ::access(target.constData(), W_OK) != 0)
        return reasonOf(errno);

    reached(ReplaceStep::Starting, target);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) +
                    kTemporaryFileSuffix;
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 100))
            return reasonOf(errno);
    }
    reached(ReplaceStep::TemporaryCreated, target);

    // Every step is checked before the rename: a write that failed for want of space must
    // never replace the old file with a short or empty one.
    bool ok = (!existed || ::fchmod(fd, old.st_mode & 07777) == 0) && writeAll(fd, bytes);
    if (ok)
        reached(ReplaceStep::TemporaryWritten, target);
    ok = ok && ::fdatasync(fd) == 0;
    int error = errno;
    // close can report a late write error (network file systems).
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok)
        reached(ReplaceStep::TemporarySynced, target);
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        return reasonOf(error);
    }
    reached(ReplaceStep::Renamed, target);
    if (!syncFolder(folder))
        return reasonOf(errno);
    // What writers killed in this folder left behind goes while it is written anyway.
    removeStaleLeftovers(QFile::decodeName(folder), SystemClock::instance());
    return {};
}

}  // namespace vexa::platform
