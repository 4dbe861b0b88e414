#include "platform/stale_leftovers.h"

#include "platform/lock_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace vexa::platform {

bool removeStaleLeftovers(const QString& folder, const Clock& clock) {
    static const QRegularExpression lockName(QStringLiteral("^(.+\\.lock)(?:\\.rmlock)*$"));
    const QDir dir(folder);
    const QDateTime now = clock.now();
    bool removed = false;
    QSet<QString> locks;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        const QString path = dir.filePath(name);
        if (name.endsWith(QLatin1String(kTemporaryFileSuffix))) {
            if (QFileInfo(path).lastModified().secsTo(now) >= kTemporaryFileStaleSeconds)
                removed = QFile::remove(path) || removed;
        } else if (const QRegularExpressionMatch match = lockName.match(name); match.hasMatch()) {
            locks.insert(dir.filePath(match.captured(1)));
        }
    }
    for (const QString& lock : std::as_const(locks)) {
        // An empty one is only known for a lock beside the file it locked; alone it may be
        // someone's marker.
        if (QFileInfo(lock).size() > 0 || QFileInfo::exists(lock.chopped(5)))
            removed = removeStaleLockFile(lock) || removed;
        removed = removeStaleRemovalLocks(lock) || removed;
    }
    return removed;
}

}  // namespace vexa::platform
