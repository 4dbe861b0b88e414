#include "app/workspace/session_profile_service.h"

#include "app/kit/file_io.h"
#include "app/kit/service_error.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/shared_file_write.h"
#include "platform/standard_folders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vexa::app {

namespace {
const QString kDefaultName = QStringLiteral("Vexa");
constexpr qsizetype kMaxNameLength = 50;
// A profile holds one short line; a larger file at its name is not one of ours, and is never read.
constexpr qint64 kMaxProfileBytes = 64 * 1024;
}  // namespace

QString SessionProfileService::cleanName(const QString& name) {
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    // Trimmed first, so surrounding tabs and line breaks go rather than turn into dashes.
    QString clean = name.trimmed();
    for (QChar& c : clean) {
        if (forbidden.contains(c) || isRefusedInName(c))
            c = u'-';
    }
    clean = clean.trimmed();
    if (clean.isEmpty())
        return kDefaultName;
    if (clean.size() > kMaxNameLength)
        clean = clean.left(kMaxNameLength).trimmed();
    return clean;
}

QString SessionProfileService::profileFolder() {
    const QString folder = VexaHomeService::join(
        VexaHomeService::join(platform::StandardFolders::documents(), QStringLiteral("VexaAI")),
        QStringLiteral("Profiles"));
    // Made by the first profile's save, which the facility does before it takes the file's lock.
    return folder;
}

void SessionProfileService::save(const QString& name) {
    const QString clean = cleanName(name);
    const QString file = VexaHomeService::join(profileFolder(), clean + QStringLiteral(".txt"));
    if (QFileInfo(file).exists())
        return;
    // Written in one rename under the file's lock, and only when no other window made it meanwhile:
    // a full disk must not leave an empty profile behind.
    const QByteArray bytes = (QStringLiteral("Name: ") + clean + u'\n').toUtf8();
    platform::SharedFile shared(file, kMaxProfileBytes);
    const platform::SharedFileResult result = platform::writeWholeSharedFile(shared, bytes, true);
    if (!result.ok())
        throw FileSystemError(result.message);
}

QStringList SessionProfileService::names() {
    QStringList result;
    const QFileInfoList files =
        QDir(profileFolder()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString fileName = file.fileName();
        if (fileName.toLower().endsWith(QStringLiteral(".txt")))
            result.append(fileName.chopped(4));
    }
    const bool hasDefault = std::any_of(result.cbegin(), result.cend(), [](const QString& n) {
        return n.toLower() == kDefaultName.toLower();
    });
    if (!hasDefault) {
        save(kDefaultName);
        result.append(kDefaultName);
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    return result;
}

}  // namespace vexa::app
