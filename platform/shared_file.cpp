#include "platform/shared_file.h"

#include "platform/atomic_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::platform {

namespace {

// QLockFile writes its owner's pid, program, host, machine and boot ids: well under a kilobyte.
// Anything larger at a lock path is no lock, and is never read.
constexpr off_t kMaxLockFileSize = 4096;
// Pauses between tries grow to this: several windows write the preferences every second.
constexpr int kMaxPauseMs = 16;

QString lockRefusal(const QString& path, const struct stat& info) {
    const QString kind = S_ISREG(info.st_mode) ? QStringLiteral("a file far larger than a lock file")
                                               : entryKind(info.st_mode);
    return inTheWayRefusal(path, kind, QStringLiteral("a lock file"));
}

FileContent refused(FileContent::Status status, const QString& reason) {
    return FileContent{status, {}, reason};
}

QString sizeText(qint64 bytes) {
    return bytes % (qint64(1) << 20) == 0 ? QStringLiteral("%1 MB").arg(bytes >> 20)
                                          : QStringLiteral("%1 bytes").arg(bytes);
}

std::atomic<SharedFileObserver> observer{nullptr};
std::atomic<SharedFileObserver> guard{nullptr};
thread_local int queuedWorkHere = 0;

void tell(SharedFileWork work, const QString& path) {
    if (const SharedFileObserver told = guard.load(); told && queuedWorkHere == 0)
        told(work, path);
    if (const SharedFileObserver told = observer.load())
        told(work, path);
}

bool isLockSized(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_size <= kMaxLockFileSize;
}

// What QLockFile writes, so that a QLockFile waiting on the same path takes us for a live owner.
QByteArray ownerText() {
    return QByteArray::number(qint64(::getpid())) + '\n' + QCoreApplication::applicationName().toUtf8() +
           '\n' + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
           QSysInfo::bootUniqueId() + '\n';
}

std::atomic<SharedFileFault> fault{SharedFileFault::None};
// Set only while no fault is, so the threads that see a fault read it as it was set.
QString faultyFile;
// The shared-file locks this thread holds now.
thread_local int locksHeldHere = 0;

std::function<void()>& beforeLockOpenHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void setBeforeLockOpenHookForTesting(std::function<void()> hook) { beforeLockOpenHook() = std::move(hook); }
void setSharedFileFaultForTesting(SharedFileFault made, const QString& onlyFile) {
    fault.store(SharedFileFault::None);
    if (made == SharedFileFault::None)
        return;
    faultyFile = onlyFile.isEmpty() ? QString() : canonicalSharedPath(onlyFile);
    fault.store(made);
}

namespace {
bool faultAt(SharedFileFault kind, const QString& path) {
    return fault.load() == kind && (faultyFile.isEmpty() || canonicalSharedPath(path) == faultyFile);
}
}  // namespace

bool sharedFileFaultHidesRead(const QString& path) {
    return locksHeldHere > 0 && faultAt(SharedFileFault::MergeWithoutReread, path);
}
void setSharedFileObserver(SharedFileObserver told) { observer.store(told); }
void setSharedFileGuard(SharedFileObserver told) { guard.store(told); }
void tellWholeRead(const QString& path) { tell(SharedFileWork::Read, path); }

QueuedFileWorkHere::QueuedFileWorkHere() { ++queuedWorkHere; }
QueuedFileWorkHere::~QueuedFileWorkHere() { --queuedWorkHere; }
bool QueuedFileWorkHere::active() { return queuedWorkHere > 0; }

void tellSharedFileWork(SharedFileWork work, const QString& path) { tell(work, path); }

FileContent readRegularFile(const QString& path, qint64 maxSize) {
    tell(SharedFileWork::Read, path);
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

std::optional<FileStamp> FileStamp::of(const QString& path) {
    tell(SharedFileWork::Stamp, path);
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileStamp{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                     qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

QString canonicalSharedPath(const QString& path) {
    if (path.isEmpty())
        return {};
    // Walked name by name as the kernel opens it: a folder's link is resolved before a ".." after
    // it applies, so "linked/../values.json" is the file beside the link's target, not beside the
    // link. Folding ".." first would name another file than the one opened. The file itself is
    // kept as written (a store refuses a link there), and so is what does not exist yet, where
    // ".." can only fold by the letters.
    const QString absolute =
        QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    const QStringList names = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString resolved = QStringLiteral("/");
    QStringList missing;
    const auto join = [](const QString& folder, const QString& name) {
        return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    };
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            if (!missing.isEmpty())
                missing.removeLast();
            else
                resolved = QFileInfo(resolved).path();
            continue;
        }
        const QString next = join(resolved, name);
        struct stat entry {};
        if (!missing.isEmpty() || i == names.size() - 1 ||
            ::lstat(QFile::encodeName(next).constData(), &entry) != 0) {
            missing.append(name);
            continue;
        }
        if (!S_ISLNK(entry.st_mode)) {
            resolved = next;
            continue;
        }
        // A link that leads nowhere is kept as written, as a name that does not exist.
        const QString target = QFileInfo(next).canonicalFilePath();
        if (target.isEmpty())
            missing.append(name);
        else
            resolved = target;
    }
    return missing.isEmpty() ? resolved : join(resolved, missing.join(QLatin1Char('/')));
}

SharedFileLock::SharedFileLock(QString lockPath) : m_path(std::move(lockPath)) {}

SharedFileLock::~SharedFileLock() { release(); }

SharedFileLock::Try SharedFileLock::tryOnce() {
    if (m_fd >= 0)
        return Try::Locked;
    m_refusal.clear();
    const QByteArray name = QFile::encodeName(m_path);
    // A few rounds: the file we opened may be removed by its last holder before we lock it.
    for (int round = 0; round < 4; ++round) {
        struct stat seen {};
        if (::lstat(name.constData(), &seen) == 0 && !isLockSized(seen)) {
            m_refusal = lockRefusal(m_path, seen);
            return Try::Refused;
        }
        if (beforeLockOpenHook())
            beforeLockOpenHook()();
        // Never follows a link and never waits on a pipe put there since the look above; what
        // was opened is checked on the descriptor itself.
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            struct stat now {};
            if (::lstat(name.constData(), &now) == 0 && !isLockSized(now))
                m_refusal = lockRefusal(m_path, now);
            else
                m_refusal = QStringLiteral("Could not create the lock file %1: %2")
                                .arg(QDir::toNativeSeparators(m_path), qt_error_string(errno));
            return Try::Refused;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !isLockSized(opened)) {
            m_refusal = lockRefusal(m_path, opened);
            ::close(fd);
            return Try::Refused;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return Try::Busy;
        }
        // Still the file at the path: a holder that let go removed the one we opened.
        struct stat current {};
        if (::lstat(name.constData(), &current) != 0 || current.st_dev != opened.st_dev ||
            current.st_ino != opened.st_ino) {
            ::close(fd);
            continue;
        }
        // The owner's text only lets a QLockFile waiting here tell a live owner; the kernel
        // lock is what counts, so a failed write changes nothing.
        const QByteArray owner = ownerText();
        if (::ftruncate(fd, 0) == 0) [[maybe_unused]]
            const ssize_t written = ::pwrite(fd, owner.constData(), size_t(owner.size()), 0);
        m_fd = fd;
        ++locksHeldHere;
        return Try::Locked;
    }
    return Try::Busy;
}

SharedFileLock::Try SharedFileLock::lock(int waitMs, Clock& clock, const std::function<bool()>& progressed,
                                         int boundMs) {
    tell(SharedFileWork::LockWait, m_path);
    const qint64 start = clock.elapsedMs();
    const qint64 bound = start + std::max(waitMs, boundMs);
    qint64 deadline = start + waitMs;
    int pauseMs = 1;
    for (;;) {
        const Try attempt = tryOnce();
        if (attempt != Try::Busy)
            return attempt;
        const qint64 now = clock.elapsedMs();
        if (progressed && progressed())
            deadline = std::min(bound, now + waitMs);
        if (now >= deadline)
            return Try::Busy;
        clock.sleep(std::chrono::milliseconds(pauseMs + QRandomGenerator::global()->bounded(pauseMs + 1)));
        pauseMs = std::min(pauseMs * 2, kMaxPauseMs);
    }
}

void SharedFileLock::release() {
    if (m_fd < 0)
        return;
    // Removed while still locked, and only when it is still ours: a waiter that opened it
    // meanwhile sees it gone once it gets the lock, and opens the path again.
    const QByteArray name = QFile::encodeName(m_path);
    struct stat held {};
    struct stat current {};
    if (::fstat(m_fd, &held) == 0 && ::lstat(name.constData(), &current) == 0 &&
        held.st_dev == current.st_dev && held.st_ino == current.st_ino)
        ::unlink(name.constData());
    ::close(m_fd);
    m_fd = -1;
    --locksHeldHere;
}

void FailureNotice::failed(const QString& message) {
    const std::lock_guard guard(m_mutex);
    if (!m_message)
        m_told = false;
    m_message = message;
}

void FailureNotice::succeeded() {
    const std::lock_guard guard(m_mutex);
    m_message.reset();
    m_told = false;
}

std::optional<QString> FailureNotice::take() {
    const std::lock_guard guard(m_mutex);
    if (!m_message || std::exchange(m_told, true))
        return std::nullopt;
    return m_message;
}

bool FailureNotice::failing() const {
    const std::lock_guard guard(m_mutex);
    return m_message.has_value();
}

std::optional<QString> FailureNotice::message() const {
    const std::lock_guard guard(m_mutex);
    return m_message;
}

SharedFile::SharedFile(const QString& path, qint64 maxSize, Clock& clock)
    : m_path(canonicalSharedPath(path)), m_maxSize(maxSize), m_clock(&clock) {}

FileContent SharedFile::read() const {
    // Told by the read itself.
    return readRegularFile(m_path, m_maxSize);
}

QString SharedFile::linkRefusal(const QString& path) { return notAFileRefusal(path, S_IFLNK); }

QString SharedFile::busyMessage(const QString& path) {
    return QStringLiteral(
               "Could not save %1: another VexaAI window has held it for too long. Try again in a moment.")
        .arg(QDir::toNativeSeparators(path));
}

SharedFileResult SharedFile::lockOrSay(SharedFileLock& lock, int waitMs, int boundMs) {
    using Status = SharedFileResult::Status;
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        return {Status::WriteFailed,
                QStringLiteral("Could not create the folder %1.")
                    .arg(QDir::toNativeSeparators(info.absolutePath())),
                std::nullopt};
    // Writers that keep replacing the file are a queue to wait in, not a hung holder.
    if (faultAt(SharedFileFault::WriteWithoutLock, m_path)) {
        settleKept();
        return {Status::Written, {}, std::nullopt};
    }
    std::optional<FileStamp> seen = stamp();
    const auto othersGotThrough = [&] {
        const std::optional<FileStamp> now = stamp();
        return now != std::exchange(seen, now);
    };
    switch (lock.lock(waitMs, *m_clock, othersGotThrough, boundMs)) {
    case SharedFileLock::Try::Locked:
        settleKept();
        return {Status::Written, {}, std::nullopt};
    case SharedFileLock::Try::Refused:
        return {Status::Refused, lock.refusal(), stamp()};
    case SharedFileLock::Try::Busy:
        break;
    }
    return {Status::Busy, busyMessage(m_path), stamp()};
}

SharedFileResult SharedFile::withLock(const std::function<void()>& work, int waitMs) {
    tell(SharedFileWork::Update, m_path);
    SharedFileLock lock(lockPath());
    SharedFileResult result = lockOrSay(lock, waitMs);
    if (!result.ok())
        return result;
    work();
    result.stamp = stamp();
    return result;
}

SharedFileResult SharedFile::update(const Merge& merge, int waitMs) {
    SharedFileLock lock(lockPath());
    if (SharedFileResult locked = lockOrSay(lock, waitMs); !locked.ok())
        return locked;
    return updateHeld(merge);
}

SharedFileResult SharedFile::updateHeld(const Merge& merge) {
    tell(SharedFileWork::Update, m_path);
    using Status = SharedFileResult::Status;
    const QString shown = QDir::toNativeSeparators(m_path);
    // Written through, a link would change a file outside the folder this store keeps.
    if (QFileInfo(m_path).isSymLink())
        return {Status::Refused, linkRefusal(m_path), std::nullopt};
    const FileContent current = read();
    if (!current.ok() && current.status != FileContent::Status::Missing)
        return {current.status == FileContent::Status::Failed ? Status::ReadFailed : Status::Refused,
                QStringLiteral("Could not read %1: %2").arg(shown, current.reason), stamp()};
    const Change change = merge(current);
    switch (change.kind) {
    case Change::Kind::Keep:
        return {Status::Unchanged, {}, stamp()};
    case Change::Kind::Remove:
        if (current.ok() && ::unlink(QFile::encodeName(m_path).constData()) != 0 && errno != ENOENT)
            return {Status::WriteFailed,
                    QStringLiteral("Could not remove %1: %2").arg(shown, qt_error_string(errno)), stamp()};
        return {Status::Written, {}, std::nullopt};
    case Change::Kind::Replace:
        break;
    }
    return replaceWhole(change.bytes);
}

SharedFileResult SharedFile::replaceHeld(const QByteArray& bytes) {
    tell(SharedFileWork::Update, m_path);
    return replaceWhole(bytes);
}

SharedFileResult SharedFile::replaceWhole(const QByteArray& bytes) {
    using Status = SharedFileResult::Status;
    bool refused = false;
    if (const QString reason = replaceFileAtomically(m_path, bytes, &refused); !reason.isEmpty())
        return refused ? SharedFileResult{Status::Refused, reason, stamp()}
                       : SharedFileResult{Status::WriteFailed,
                                          QStringLiteral("Could not write %1: %2")
                                              .arg(QDir::toNativeSeparators(m_path), reason),
                                          stamp()};
    return {Status::Written, {}, stamp()};
}

QString SharedFile::keepCopyAs(const QString& target, const std::optional<QByteArray>& asRead) const {
    // Read through the regular-file check: a copy by name would wait on a pipe for ever.
    const FileContent content = asRead ? FileContent{FileContent::Status::Ok, *asRead, {}} : read();
    if (!content.ok())
        return content.reason;
    tell(SharedFileWork::Update, target);
    return createFileAtomically(target, content.bytes);
}

QString SharedFile::moveAside(const QString& target) {
    tell(SharedFileWork::Update, m_path);
    return renameWithoutReplacing(m_path, target);
}

QString SharedFile::remove() {
    tell(SharedFileWork::Update, m_path);
    if (::unlink(QFile::encodeName(m_path).constData()) != 0 && errno != ENOENT)
        return qt_error_string(errno);
    return {};
}

}  // namespace vexa::platform
