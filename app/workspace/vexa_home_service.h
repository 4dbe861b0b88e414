#pragma once

#include "platform/clock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vexa::app {

// The one authority for the current project (the home) and its managed folder
// `VexaAI`. Keeps no state: every call reads the process's preference store or the
// file system again. Failures the user must see are thrown as ServiceError
// subclasses (StateError without a project, FileSystemError otherwise).
//
// Paths are native; the rules that split paths accept both `\` and `/`. Where a project
// is created "on a drive", the drive is a base folder here: any existing absolute folder
// (the user's home folder or `/` in the settings page).
class VexaHomeService {
public:
    static inline const QString kNoProjectMessage = QStringLiteral("No VexaAI project has been selected.");
    static inline const QString kProjectFolderMissingMessage =
        QStringLiteral("The Project Directory could not be found. Please open or specify the project again.");

    // The clock gives the "Last Updated" time of the settings record.
    explicit VexaHomeService(platform::Clock& clock = platform::SystemClock::instance()) : m_clock(&clock) {}

    // The stored home, trimmed; none when blank. The folder need not exist.
    std::optional<QString> loadHomePath() const;
    // The stored project name, else the home's last path segment; none without a home.
    std::optional<QString> loadProjectName() const;
    // A blank project name keeps the stored one. False when the choice could not be saved: this
    // process goes on with it, but other windows and the next start do not see it until a later
    // write gets through (the preference store's takeWriteFailure says why).
    bool setHomePath(const QString& path, const QString& projectName, bool ensureStructure = true);
    void ensureProjectStructure(const QString& path);
    void ensureSavedHomeExists();

    // The message for an unacceptable name, none when it is acceptable.
    static std::optional<QString> validateProjectName(const QString& name);
    // Creates <root>/<name> and makes it the current project. Names once used stay taken.
    QString createProject(const QString& root, const QString& name);
    // Creates <drive>/<directory>/<name> without switching the project. `drive` is an
    // existing absolute folder; `directory` may use `\` or `/` between its parts.
    QString createProjectOnly(const QString& directory, const QString& drive, const QString& name);

    std::optional<QString> loadProjectRootPath() const;
    void saveProjectRootPath(const QString& path);
    // The folder for new projects, worked out from the stored one and the selected project
    // (a path inside a project's working folders counts as that project); stored when found.
    std::optional<QString> resolveProjectRootPath(const std::optional<QString>& selectedProjectPath);

    // <home>/VexaAI/<fileName>; when missing, a copy in the project folder (under that name
    // or one of the legacy names, first found wins) is moved in. Need not exist afterwards.
    // Managed files and folders that are symbolic links are refused with a FileSystemError,
    // and a link is never moved in, so nothing is written outside the project through one.
    QString managedFile(const QString& fileName, const QStringList& legacyNames = {});
    // <home>/VexaAI/<folderName>, created when missing.
    QString managedDirectory(const QString& folderName);
    // <home>/VexaAI/SessionQ&A, with the files of <home>/SessionQ&A and <home>/Sessions
    // moved in (names already there are left where they are).
    QString migrateLegacyDirectory();
    // <home>/VexaAI/Traffic, with the project folder's files that `predicate` accepts moved in.
    QString migrateRootFilesToDirectory(const std::function<bool(const QString& fileName)>& predicate);

    // Rewrites <home>/VexaAI/Settings.xlsx; does nothing without a home.
    void writeSettings(const QString& appearance, const QString& assistantName, double fontScale);

    // Path rules shared by the workspace's stores.
    static QString join(const QString& base, const QString& name);
    static QString lastNonEmptySegment(const QString& path);

    // Text forms of the settings record. A double as the shortest decimal that reads back
    // to the same value, always with a fractional part ("1.0", "0.85"); a local time as
    // ISO-8601 without a zone, with milliseconds, and microseconds when not zero.
    static QString formatDecimal(double value);
    static QString formatLocalTimestamp(const QDateTime& time, int microsecondsWithinMillisecond = 0);

private:
    platform::Clock* m_clock;
};

}  // namespace vexa::app
