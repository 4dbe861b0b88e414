#include "app/workspace/session_profile_service.h"

#include "app/kit/file_io.h"
#include "app/kit/service_error.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/standard_folders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vexa::app {

namespace {
const QString kDefaultName = QStringLiteral("Vexa");
constexpr qsizetype kMaxNameLength = 50;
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
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw FileSystemError(QStringLiteral("Could not create the folder %1.").arg(folder));
    return folder;
}

void SessionProfileService::save(const QString& name) {
    const QString clean = cleanName(name);
    const QString file = VexaHomeService::join(profileFolder(), clean + QStringLiteral(".txt"));
    if (QFileInfo(file).exists())
        return;
    // A full disk must not leave an empty profile behind.
    writeFileAtomically(file, (QStringLiteral("Name: ") + clean + u'\n').toUtf8());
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
