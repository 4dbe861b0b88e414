#include "app/workspace/whole_answer_files.h"

#include "app/kit/answer_source.h"
#include "app/kit/file_io.h"
#include "app/kit/service_error.h"
#include "app/kit/utf8_text.h"
#include "platform/shared_file_write.h"

#include <QDir>
#include <QFileInfo>

namespace vexa::app::whole_answer_files {

namespace {

using platform::SharedFile;

// The most of a whole-answer file ever read: a workbook package's bound.
constexpr qint64 kMaxFileBytes = office::kMaxPackageSize;

// A file name may hold neither a path separator nor what some file systems refuse.
QString safeName(const QString& text) {
    QString name;
    for (const QChar c : text.trimmed()) {
        const bool refused = c.isNull() || c < u' ' || QStringLiteral("/\\:*?\"<>|").contains(c);
        name.append(refused ? u'_' : c);
    }
    return name.left(60);
}

// Only names this program writes, inside its folder: a note edited to point elsewhere
// (another folder, a device) is never followed.
std::optional<QString> pathOf(const QString& workbookPath, const QString& relativePath) {
    const QString prefix = kFolderName + u'/';
    if (!relativePath.startsWith(prefix))
        return std::nullopt;
    const QString file = relativePath.mid(prefix.size());
    if (file.isEmpty() || file.contains(u'/') || file.contains(u'\\') || file == u".." || file == u"." ||
        !file.endsWith(QStringLiteral(".txt")))
        return std::nullopt;
    return QDir(QFileInfo(workbookPath).absolutePath()).filePath(kFolderName + QDir::separator() + file);
}

}  // namespace

namespace {

QString writeText(const QString& workbookPath, const TurnAnswer& answer, const QDateTime& at,
                  const QString& text, const QString& what) {
    const QDir folder(QFileInfo(workbookPath).absolutePath());
    const QString name =
        QStringLiteral("Thread %1 - %2 - %3%4.txt")
            .arg(answer.threadNumber)
            .arg(safeName(answer.provider), at.toString(QStringLiteral("yyyyMMdd-HHmmsszzz")), what);
    // The facility makes the folder before it takes the file's lock.
    SharedFile file(folder.filePath(kFolderName + QDir::separator() + name), kMaxFileBytes);
    const platform::SharedFileResult result = platform::writeWholeSharedFile(file, text.toUtf8());
    if (!result.ok()) {
        if (!QFileInfo(folder.filePath(kFolderName)).isDir())
            throw FileSystemError(QStringLiteral("The folder %1 could not be made beside the Bridge workbook")
                                      .arg(folder.filePath(kFolderName)));
        throw FileSystemError(result.message);
    }
    return kFolderName + u'/' + name;
}

}  // namespace

QString write(const QString& workbookPath, const TurnAnswer& answer, const QDateTime& at) {
    return writeText(workbookPath, answer, at, answer.text, QString());
}

QString writeSources(const QString& workbookPath, const TurnAnswer& answer, const QDateTime& at) {
    return writeText(workbookPath, answer, at, answerSourcesText(answer.sources), QStringLiteral(" sources"));
}

std::optional<QString> read(const QString& workbookPath, const QString& relativePath) {
    const std::optional<QString> path = pathOf(workbookPath, relativePath);
    if (!path || !QFileInfo(*path).isFile())
        return std::nullopt;
    const platform::FileContent content = SharedFile(*path, kMaxFileBytes).read();
    if (!content.ok())
        return std::nullopt;
    return decodeUtf8(content.bytes);
}

void remove(const QString& workbookPath, const QString& relativePath) {
    const std::optional<QString> path = pathOf(workbookPath, relativePath);
    // Nothing there: no lock is taken, so no folder is made for it.
    if (!path || (!QFileInfo::exists(*path) && !QFileInfo(*path).isSymLink()))
        return;
    SharedFile(*path, kMaxFileBytes).update([](const platform::FileContent&) {
        return SharedFile::Change::remove();
    });
}

}  // namespace vexa::app::whole_answer_files
