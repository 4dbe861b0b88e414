#pragma once

// A tiny tmpfs mounted for one test, to see what the program does when the disk fills up.
// Mounting needs root (or CAP_SYS_ADMIN); where that is refused, skipReason() says so and
// the test skips.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vexa::test {

class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes = 64 * 1024) {
        if (!m_dir.isValid()) {
            m_skipReason = QStringLiteral("no temporary folder to mount a small disk on");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
            m_skipReason = QStringLiteral("cannot mount a small tmpfs here (needs root): %1")
                               .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString skipReason() const { return m_skipReason; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    // Takes all space but about `freeBytes` with a filler file; the space left is what the
    // file system reports free afterwards.
    qint64 fillLeaving(qint64 freeBytes) {
        const QByteArray filler = QFile::encodeName(filePath(QStringLiteral(".filler")));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        const QByteArray chunk(4096, 'f');
        while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        const off_t size = ::lseek(fd, 0, SEEK_END);
        if (::ftruncate(fd, std::max<off_t>(0, size - freeBytes)) != 0) {
            ::close(fd);
            return -1;
        }
        ::close(fd);
        return freeSpace();
    }

    qint64 freeSpace() const {
        struct statvfs info {};
        if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &info) != 0)
            return -1;
        return qint64(info.f_bavail) * qint64(info.f_frsize);
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_skipReason;
};

// Makes every write of this process past `bytes` into a file fail (EFBIG), as a full disk
// would, for as long as it lives; no mount needed. Nothing else should write files meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        const struct rlimit limited {bytes, m_previous.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_previous {};
    void (*m_previousHandler)(int) = SIG_DFL;
};

// Text that does not compress, so a workbook or document holding it stays about as large.
inline QString incompressibleText(qsizetype bytes, quint32 seed = 7) {
    QRandomGenerator random(seed);
    QByteArray raw(bytes * 3 / 4 + 4, '\0');
    random.fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
    return QString::fromLatin1(raw.toBase64().left(bytes));
}

}  // namespace vexa::test
