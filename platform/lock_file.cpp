#include "platform/lock_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

#include <dirent.h>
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
// How often a waiter looks for an abandoned file.
constexpr int kCheckIntervalMs = 250;
// Pauses between tries grow to this: several windows write the preference store every
// second, and QLockFile's own wait sleeps 100 ms and more between tries.
constexpr int kMaxPauseMs = 16;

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

QString kindOf(const struct stat& info) {
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("a link");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return QStringLiteral("a device");
    if (S_ISREG(info.st_mode))
        return QStringLiteral("a file far larger than a lock file");
    return QStringLiteral("not a regular file");
}

bool isEmptyFolder(const QByteArray& path) {
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

bool sameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::function<void()>& beforeMoveAsideHook() {
    static std::function<void()> hook;
    return hook;
}

enum class MoveAside {
    Moved,     // no longer at the path
    Replaced,  // something else is at the path now: look again
    Failed,
};

// Renames what was found at `path` (described by `seen`) to a free "<lock>.moved-aside-..."
// name, unless something else took its place since it was looked at.
MoveAside moveAside(const QByteArray& path, const QString& lockPath, const struct stat& seen) {
    if (const std::function<void()>& hook = beforeMoveAsideHook())
        hook();
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Another window may have moved it aside and taken the lock since: its live lock file is
        // never renamed. A rename back afterwards could fail once a third window took the path,
        // leaving the second holding a lock file nobody else sees.
        struct stat current {};
        if (::lstat(path.constData(), &current) != 0)
            return errno == ENOENT ? MoveAside::Moved : MoveAside::Failed;
        if (!sameEntry(current, seen))
            return MoveAside::Replaced;
        const QByteArray aside = QFile::encodeName(lockPath) + ".moved-aside-" +
                                 QByteArray::number(QRandomGenerator::global()->generate(), 16);
        int renamed = ::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, aside.constData(), RENAME_NOREPLACE);
        if (renamed != 0 && errno == EINVAL)  // a file system without RENAME_NOREPLACE
            renamed = ::rename(path.constData(), aside.constData());
        if (renamed != 0) {
            if (errno == EEXIST)
                continue;
            return errno == ENOENT ? MoveAside::Moved
                                   : MoveAside::Failed;  // ENOENT: another window moved it first
        }
        // The swap can still fall between that look and the rename: a lock file of a live window
        // goes straight back.
        struct stat moved {};
        if (::lstat(aside.constData(), &moved) == 0 && !sameEntry(moved, seen))
            ::renameat2(AT_FDCWD, aside.constData(), AT_FDCWD, path.constData(), RENAME_NOREPLACE);
        return MoveAside::Moved;
    }
    return MoveAside::Failed;
}

// Clears the way for QLockFile at `path`: empty when nothing is in the way any more, else why.
// `last` is set when nothing is at `path` now (or it cannot be looked at: QLockFile says why).
QString clearForeignEntry(const QString& path, const QString& lockPath, bool* last) {
    const QByteArray name = QFile::encodeName(path);
    for (;;) {
        struct stat info {};
        *last = true;
        if (::lstat(name.constData(), &info) != 0)
            return {};
        // A file larger than any lock is not read: QLockFile would read it whole to find its
        // owner (a sparse gigabyte of zeros from an unpacked archive took half a minute, and
        // more than memory holds failed every save).
        if (S_ISREG(info.st_mode) && info.st_size <= kMaxLockFileSize) {
            *last = false;
            return {};
        }
        // A folder with something in it may be the user's; anything else holds nothing to lose.
        if (!S_ISDIR(info.st_mode) || isEmptyFolder(name)) {
            const MoveAside moved = moveAside(name, lockPath, info);
            if (moved == MoveAside::Replaced)
                continue;
            if (moved == MoveAside::Moved)
                return {};
        }
        return QStringLiteral("%1 is %2 where VexaAI keeps a lock file. Move it away and try again.")
            .arg(QDir::toNativeSeparators(path), kindOf(info));
    }
}

// QLockFile opens the lock file when it finds one, and each removal lock of the chain when it
// breaks a stale one below it, down to the first level that does not exist.
// Looked at before every try, so it costs one lstat while no lock is held, and one more per level
// of a stale chain.
QString clearForeignEntries(const QString& lockPath) {
    bool last = false;
    // Past the longest name the folder takes, lstat fails and ends the walk.
    for (QString level = lockPath; !last; level += kRemovalSuffix) {
        if (QString refusal = clearForeignEntry(level, lockPath, &last); !refusal.isEmpty())
            return refusal;
    }
    return {};
}

}  // namespace

void setBeforeMoveAsideHookForTesting(std::function<void()> hook) { beforeMoveAsideHook() = std::move(hook); }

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

LockAttempt tryLockFile(QLockFile& lock, const QString& lockPath, int timeoutMs, Clock& clock,
                        const LockProgress& progressed) {
    const auto deadlineFrom = [&](qint64 now) {
        return timeoutMs < 0 ? std::numeric_limits<qint64>::max() : now + timeoutMs;
    };
    qint64 deadline = deadlineFrom(clock.elapsedMs());
    qint64 nextCheck = clock.elapsedMs();
    int pauseMs = 1;
    for (;;) {
        if (QString refusal = clearForeignEntries(lockPath); !refusal.isEmpty())
            return {false, refusal};
        if (lock.tryLock(0)) {
            // What killed lock breakers left beside the user's files goes with it.
            removeStaleRemovalLocks(lockPath);
            return {true, {}};
        }
        if (lock.error() != QLockFile::LockFailedError)
            return {};
        const qint64 now = clock.elapsedMs();
        if (now >= nextCheck) {
            nextCheck = now + kCheckIntervalMs;
            if (removeAbandonedLockFile(lockPath) || removeStaleRemovalLocks(lockPath))
                continue;
        }
        if (progressed && progressed())
            deadline = deadlineFrom(now);
        else if (now >= deadline)
            return {};
        clock.sleep(std::chrono::milliseconds(pauseMs + QRandomGenerator::global()->bounded(pauseMs + 1)));
        pauseMs = std::min(pauseMs * 2, kMaxPauseMs);
    }
}

}  // namespace vexa::platform
