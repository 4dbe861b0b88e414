#include "platform/lock_file.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::platform {

namespace {
// A live owner writes its lock file right after creating it; a second is ample.
constexpr std::time_t kAbandonedAfterSeconds = 1;
// How often a waiter looks for an abandoned file.
constexpr int kCheckIntervalMs = 250;
// A process killed while it broke a stale lock leaves "<lock>.rmlock" behind, beside the
// user's files, until a lock goes stale again. Taking it over and freeing it removes it; one
// held by a live process is left alone.
void removeLeftoverRemovalLock(const QString& lockPath) {
    const QString removalLock = lockPath + QStringLiteral(".rmlock");
    if (!QFileInfo::exists(removalLock))
        return;
    QLockFile leftover(removalLock);
    if (leftover.tryLock(0) || (removeAbandonedLockFile(removalLock) && leftover.tryLock(0)))
        leftover.unlock();
}

}  // namespace

bool removeAbandonedLockFile(const QString& lockPath) {
    const QByteArray name = QFile::encodeName(lockPath);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat opened {};
    bool abandoned = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_size == 0 &&
                     std::abs(std::time(nullptr) - opened.st_mtime) >= kAbandonedAfterSeconds &&
                     // QLockFile's owner holds this lock on its file for as long as it lives.
                     ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (abandoned) {
        // Still the same file at that path, so a lock someone just created is not the one removed.
        struct stat current {};
        abandoned = ::stat(name.constData(), &current) == 0 && current.st_dev == opened.st_dev &&
                    current.st_ino == opened.st_ino && ::unlink(name.constData()) == 0;
    }
    ::close(fd);
    return abandoned;
}

bool tryLockFile(QLockFile& lock, const QString& lockPath, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    for (;;) {
        const qint64 remaining = deadline.remainingTime();  // -1 when forever
        const int slice =
            remaining < 0 ? kCheckIntervalMs : int(std::min<qint64>(remaining, kCheckIntervalMs));
        if (lock.tryLock(slice)) {
            removeLeftoverRemovalLock(lockPath);
            return true;
        }
        if (lock.error() != QLockFile::LockFailedError)
            return false;
        // QLockFile breaks a stale lock only while holding "<lock>.rmlock" (and that one
        // through "<lock>.rmlock.rmlock"), so an abandoned one of those blocks as much.
        if (removeAbandonedLockFile(lockPath) ||
            removeAbandonedLockFile(lockPath + QStringLiteral(".rmlock")) ||
            removeAbandonedLockFile(lockPath + QStringLiteral(".rmlock.rmlock")))
            continue;
        if (deadline.hasExpired())
            return false;
    }
}

}  // namespace vexa::platform
