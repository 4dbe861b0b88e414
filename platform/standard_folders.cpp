#include "platform/standard_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::platform {

namespace {

QString nativeFolder(const QString& path) {
    if (path.isEmpty())
        return {};
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

// True when `path` is a directory (not a symlink to one) owned by us and exactly 0700.
// `justCreated`: we made it a moment ago, so restore the owner bits the umask may have
// taken; the descriptor makes the check and the change apply to the same directory.
bool makeOrCheckPrivate(const QByteArray& path, bool justCreated) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && justCreated && (st.st_mode & 07777) != 0700)
        ok = ::fchmod(fd, 0700) == 0 && ::fstat(fd, &st) == 0;
    ok = ok && (st.st_mode & 07777) == 0700;
    ::close(fd);
    return ok;
}

} // namespace

QString StandardFolders::documents() {
    return nativeFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString StandardFolders::localAppData() {
    return nativeFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString StandardFolders::roamingAppData() {
    return nativeFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString StandardFolders::temp() {
    return nativeFolder(QDir::tempPath());
}

QString StandardFolders::localAppDataOrTempFallback(const QString& subfolder) {
    const QString base = localAppData();
    if (!base.isEmpty() && QDir::isAbsolutePath(base)) {
        const QString folder = QDir(base).filePath(subfolder);
        // Whether the folder is usable is only known by trying to make it.
        if (QDir().mkpath(folder)) {
            const QFileInfo info(folder);
            if (info.isDir() && info.isWritable())
                return nativeFolder(folder);
        }
    }
    return privateTempFolder(subfolder);
}

QString StandardFolders::privateTempFolder(const QString& name) {
    const QString tempRoot = temp();
    if (tempRoot.isEmpty())
        return {};
    const QString preferred =
        QDir(tempRoot).filePath(QStringLiteral("%1-%2").arg(name).arg(static_cast<qulonglong>(::geteuid())));
    const QByteArray preferredBytes = QFile::encodeName(preferred);

    // mkdir does not follow a symlink planted at the path, so success means the folder is ours.
    if (::mkdir(preferredBytes.constData(), 0700) == 0) {
        if (makeOrCheckPrivate(preferredBytes, true))
            return nativeFolder(preferred);
    } else if (errno == EEXIST && makeOrCheckPrivate(preferredBytes, false)) {
        return nativeFolder(preferred);
    }

    std::string pattern = (preferredBytes + "-XXXXXX").toStdString();
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    const QByteArray fresh(pattern.c_str());
    if (!makeOrCheckPrivate(fresh, true))
        return {};
    return nativeFolder(QFile::decodeName(fresh));
}

} // namespace vexa::platform
