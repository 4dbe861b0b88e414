#pragma once

#include "platform/clock.h"
#include "platform/regular_file.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vexa::app {

// What ensure() did. Callers rely on the declaration order.
enum class ProjectGuideAction {
    unchanged,  // a readable guide was found and left alone
    created,    // there was no guide; a new one was written
    repaired,   // the guide was unreadable; it was moved to a backup name and a new one written
};

// "ProjectGuideAction." and the member name.
QString toString(ProjectGuideAction action);

struct ProjectGuideEnsureResult {
    ProjectGuideAction action = ProjectGuideAction::unchanged;
    // Where the unreadable guide was kept; set only for `repaired`.
    std::optional<QString> backupPath;
};

// Keeps "VexaAI Project Guide.docx" in a project folder: the document that tells the user
// which files and folders VexaAI may create there.
class ProjectGuideDocumentService {
public:
    static inline const QString kGuideFileName = QStringLiteral("VexaAI Project Guide.docx");

    explicit ProjectGuideDocumentService(platform::Clock& clock = platform::SystemClock::instance());

    // Makes sure the project folder exists and holds a guide that opens. A missing guide is
    // written; an unreadable one is first moved aside under the next free backup name
    // ("VexaAI Project Guide (Unreadable Backup).docx", then "... Backup 2).docx", ...), so it
    // is never lost; a readable guide is left byte for byte as it is, even when older.
    // Throws FileSystemError when a folder, the backup or the new guide cannot be written.
    ProjectGuideEnsureResult ensure(const QString& projectPath) const;

    // The package of a guide for the project named `projectName` in `folderPath`.
    QByteArray build(const QString& projectName, const QString& folderPath) const;

    // Whether the file is a package this program would open as a guide: a ZIP holding the
    // content types, body, styles and package relationships, with the core-properties override
    // written as we write it.
    static bool isReadablePackage(const QString& path);

private:
    static bool isReadableGuide(const platform::FileContent& file);
    static QString nextUnreadableBackup(const QString& folder);

    platform::Clock* m_clock;
};

}  // namespace vexa::app
