#include "platform/lock_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::platform {

namespace {
// A live owner writes its lock file right after creating it; a second is ample.
constexpr qint64 kAbandonedAfterMs = 1000;
// A removal lock is held only for the moment its owner breaks the lock beneath it; QLockFile
// itself takes one over after this long.
constexpr qint64 kRemovalLockStaleMs = 30000;
// QLockFile writes its owner's pid, program, host, machine and boot ids: well under a kilobyte.
// Anything larger at a lock path is no lock of ours, and QLockFile would read it whole.
constexpr off_t kMaxLockFileSize = 4096;

const QString kRemovalSuffix = QStringLiteral(".rmlock");

// "<pid>\n<program>\n<host>\n<machine id>\n<boot id>\n", as QLockFile writes it: true when
// that process ran on this machine and is gone, or ran before the machine last started.
bool ownerIsGone(const QByteArray& content) {
    const QList<QByteArray> lines = content.split('\n');
    if (lines.size() < 3)
        return false;
    bool ok = false;
    const qint64 pid = lines.at(0).toLongLong(&ok);
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    const QString host = QString::fromUtf8(lines.at(2));
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return false;
    if (lines.size() >= 5 && !lines.at(4).isEmpty() && lines.at(3) == QSysInfo::machineUniqueId() &&
        lines.at(4) != QSysInfo::bootUniqueId())
        return true;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

enum class Staleness {
    Abandoned,    // empty and at least a second old
    OwnerGone,    // or owned by a process of this machine that is gone
    RemovalLock,  // or left untouched for longer than QLockFile's stale time for removal locks
};

// How long ago the file last changed, either way (a clock set back makes it look newer). In
// milliseconds: counted in whole seconds, a file made a moment before the second turned would
// already look a second old, and a lock its owner has not flocked yet would be taken from it.
qint64 ageMs(const struct stat& info) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 ms = (qint64(now.tv_sec) - qint64(info.st_mtim.tv_sec)) * 1000 +
                      (qint64(now.tv_nsec) - qint64(info.st_mtim.tv_nsec)) / 1000000;
    return ms < 0 ? -ms : ms;
}

// Removes the lock file at `path` when nobody holds it and it is a leftover as `staleness` says.
bool removeLeftover(const QString& path, Staleness staleness) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat opened {};
    bool stale = false;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        // QLockFile's owner holds this lock on its file for as long as it lives.
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const qint64 age = ageMs(opened);
        if (opened.st_size == 0) {
            stale = age >= kAbandonedAfterMs;
        } else if (staleness != Staleness::Abandoned && opened.st_size <= kMaxLockFileSize) {
            char buffer[kMaxLockFileSize];
            const ssize_t read = ::pread(fd, buffer, sizeof buffer, 0);
            stale = read > 0 && (ownerIsGone(QByteArray(buffer, int(read))) ||
                                 (staleness == Staleness::RemovalLock && age >= kRemovalLockStaleMs));
        }
    }
    if (stale) {
        // Still the same file at that path, so a lock someone just created is not the one removed.
        struct stat current {};
        stale = ::stat(name.constData(), &current) == 0 && current.st_dev == opened.st_dev &&
                current.st_ino == opened.st_ino && ::unlink(name.constData()) == 0;
    }
    ::close(fd);
    return stale;
}

// Longest file name the lock's folder takes.
qsizetype nameLimit(const QString& lockPath) {
    const long limit =
        ::pathconf(QFile::encodeName(QFileInfo(lockPath).absolutePath()).constData(), _PC_NAME_MAX);
    return limit > 0 ? qsizetype(limit) : 255;
}

// "<lock>.rmlock", "<lock>.rmlock.rmlock", ... up to the longest name the folder takes.
QStringList removalLockChain(const QString& lockPath) {
    const QString name = QFileInfo(lockPath).fileName();
    const qsizetype limit = nameLimit(lockPath);
    QStringList chain;
    for (QString level = lockPath + kRemovalSuffix;
         QFile::encodeName(name + level.mid(lockPath.size())).size() <= limit; level += kRemovalSuffix)
        chain.append(level);
    return chain;
}

}  // namespace

bool removeAbandonedLockFile(const QString& lockPath) {
    return removeLeftover(lockPath, Staleness::Abandoned);
}

bool removeStaleLockFile(const QString& lockPath) { return removeLeftover(lockPath, Staleness::OwnerGone); }

bool removeStaleRemovalLocks(const QString& lockPath) {
    // QLockFile breaks a stale lock only while holding "<lock>.rmlock", and a stale one of
    // those through "<lock>.rmlock.rmlock", and so on. Each process killed meanwhile leaves a
    // level behind, until the name is too long to create and the lock can never be broken.
    const QStringList chain = removalLockChain(lockPath);
    bool removed = false;
    // Deepest first: each level can then be taken again by QLockFile as soon as it is found.
    for (auto it = chain.crbegin(); it != chain.crend(); ++it)
        removed = removeLeftover(*it, Staleness::RemovalLock) || removed;
    return removed;
}

}  // namespace vexa::platform
