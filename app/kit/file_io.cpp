#include "app/kit/file_io.h"

#include "app/kit/service_error.h"
#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vexa::app {

namespace {
[[noreturn]] void fail(const QString& what, const QString& path, const QString& reason) {
    throw FileSystemError(QStringLiteral("%1 %2: %3").arg(what, path, reason));
}
}  // namespace

void refuseLinks(const QString& path, const QString& base) {
    const QString stop = QDir::cleanPath(base) + u'/';
    QString current = QDir::cleanPath(path);
    for (;;) {
        if (QFileInfo(current).isSymLink())
            throw FileSystemError(
                QStringLiteral("VexaAI does not write through the symbolic link %1. Replace it with a "
                               "regular file or folder.")
                    .arg(QDir::toNativeSeparators(current)));
        if (base.isEmpty())
            return;
        const QString parent = QFileInfo(current).path();
        if (parent == current || !parent.startsWith(stop))
            return;
        current = parent;
    }
}

bool isControlCharacter(QChar c) {
    const char16_t u = c.unicode();
    return c.category() == QChar::Other_Control || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069) || u == 0x2028 || u == 0x2029;
}

bool containsControlCharacter(QStringView text) {
    return std::any_of(text.begin(), text.end(), isControlCharacter);
}

bool isRefusedInName(QChar c) {
    const char16_t u = c.unicode();
    return isControlCharacter(c) || u == 0x061C || u == 0x200E || u == 0x200F ||
           (u >= 0x200B && u <= 0x200D) || u == 0x2060 || u == 0xFEFF;
}

bool containsRefusedInName(QStringView text) {
    return std::any_of(text.begin(), text.end(), isRefusedInName);
}

namespace {
// A refusal is said as it is; another failure names the write that failed.
void throwUnlessWritten(const QString& path, const QString& reason, bool refused) {
    if (refused)
        throw FileSystemError(reason);
    if (!reason.isEmpty())
        fail(QStringLiteral("Could not write"), path, reason);
}
}  // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    bool refused = false;
    const QString reason = platform::replaceFileAtomically(path, bytes, &refused);
    throwUnlessWritten(path, reason, refused);
}

QString firstFreeBackupPath(const QString& path) {
    const QFileInfo info(path);
    for (int n = 1;; ++n) {
        const QString candidate = info.dir().filePath(
            QStringLiteral("%1_Backup%2.%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

QByteArray readFileBytes(const QString& path, qint64 maxSize) {
    office::FileContent content = office::readRegularFile(path, maxSize);
    if (!content.ok())
        fail(QStringLiteral("Could not read"), path, content.reason);
    return std::move(content.bytes);
}

}  // namespace vexa::app
