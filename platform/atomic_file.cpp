#include "platform/atomic_file.h"

#include "platform/stale_leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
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

QString reasonOf(int error) { return qt_error_string(error); }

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
        if (written == 0) {  // no progress and no error: treat as a full disk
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

// 0 when renamed; else the errno.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // No RENAME_NOREPLACE here (some network and FUSE file systems): a link fails on anything at `to`
    // just the same; the old name then goes.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

}  // namespace

QString renameWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray target = QFile::encodeName(QFileInfo(to).absoluteFilePath());
    if (const int error = renameNoReplace(QFile::encodeName(QFileInfo(from).absoluteFilePath()), target))
        return reasonOf(error);
    if (!syncFolder(QFile::encodeName(QFileInfo(to).absolutePath())))
        return reasonOf(errno);
    return {};
}

QString entryKind(mode_t mode) {
    if (S_ISLNK(mode))
        return QStringLiteral("a link");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

QString inTheWayRefusal(const QString& path, const QString& standing, const QString& kept) {
    return QStringLiteral("%1 is %2 where VexaAI keeps %3. Move it away and try again.")
        .arg(QDir::toNativeSeparators(path), standing, kept);
}

QString notAFileRefusal(const QString& path, mode_t mode) {
    return inTheWayRefusal(path, entryKind(mode), QStringLiteral("a file of its own"));
}

QString appendToFile(const QString& path, const std::function<QByteArray(qint64 size, char last)>& compose,
                     bool* refused) {
    if (refused)
        *refused = false;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QByteArray name = QFile::encodeName(absolute);
    const auto refuse = [&](mode_t mode) {
        if (refused)
            *refused = true;
        return notAFileRefusal(absolute, mode);
    };
    struct stat seen {};
    if (::lstat(name.constData(), &seen) == 0 && !S_ISREG(seen.st_mode))
        return refuse(seen.st_mode);
    // Never follows a link nor waits on a pipe put there since the look above; what was opened
    // is checked on the descriptor itself.
    const int fd =
        ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        if (::lstat(name.constData(), &seen) == 0 && !S_ISREG(seen.st_mode))
            return refuse(seen.st_mode);
        return reasonOf(error);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return refuse(opened.st_mode);
    }
    char last = '\n';
    if (opened.st_size > 0 && ::pread(fd, &last, 1, opened.st_size - 1) != 1)
        last = '\n';
    bool ok = writeAll(fd, compose(qint64(opened.st_size), last));
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    return ok ? QString() : reasonOf(error);
}

void setReplaceStepObserver(ReplaceStepObserver observer) {
    stepObserver.store(observer, std::memory_order_release);
}

namespace {

QString writeAndRename(const QString& path, const QByteArray& bytes, bool* refused, bool replace) {
    if (refused)
        *refused = false;
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());

    // The entry itself, never what a link there points to: written through, a link would change
    // a file elsewhere, or a device. Should something else be put there after this look, the
    // rename below still replaces the entry itself (a link included) or fails on a folder: it
    // never follows a link.
    struct stat old {};
    const bool existed = ::lstat(target.constData(), &old) == 0;
    if (existed && !replace)
        return reasonOf(EEXIST);
    if (existed && !S_ISREG(old.st_mode)) {
        if (refused)
            *refused = true;
        return notAFileRefusal(info.absoluteFilePath(), old.st_mode);
    }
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
    if (ok && replace && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (ok && !replace && (error = renameNoReplace(temporary, target)) != 0)
        ok = false;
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

}  // namespace

QString replaceFileAtomically(const QString& path, const QByteArray& bytes, bool* refused) {
    return writeAndRename(path, bytes, refused, true);
}

QString createFileAtomically(const QString& path, const QByteArray& bytes) {
    return writeAndRename(path, bytes, nullptr, false);
}

}  // namespace vexa::platform
