#include "app/workspace/vexa_home_service.h"

#include "app/kit/app_preferences.h"
#include "app/kit/file_io.h"
#include "app/kit/kept_change_retry.h"
#include "app/kit/service_error.h"
#include "office/xlsx_workbook.h"
#include "platform/shared_file.h"
#include "platform/shared_file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <system_error>

namespace vexa::app {

namespace {

const QString kHomePathKey = QStringLiteral("vexaHomePath");
const QString kProjectNameKey = QStringLiteral("currentProjectName");
const QString kProjectNamesKey = QStringLiteral("vexaProjectNames");
const QString kProjectRootKey = QStringLiteral("vexaProjectRootPath");

const QString kManagedFolder = QStringLiteral("VexaAI");

// The project's settings record is written whole; any window that reads it writes the newest one
// another window kept behind a lock now free.
const QString kSettingsRecordKind = QStringLiteral("settings-record");
[[maybe_unused]] const bool kKeptWriterRegistered = registerKeptMerge(
    kSettingsRecordKind, office::kMaxPackageSize, [](const QString&) { return newestWhole; });

const QString kDuplicateProjectMessage =
    QStringLiteral("Project name already exists. Please specify a different project name.");
const QString kInvalidDriveMessage = QStringLiteral("Please specify a valid location.");
const QString kBadDirectoryMessage =
    QStringLiteral("The directory name contains a character that file names cannot use.");
const QString kProjectFolderExistsMessage =
    QStringLiteral("This project folder already exists. Choose another project name or use \u201COpen "
                   "Existing Project.\u201D");

platform::PreferenceStore& prefs() { return AppPreferences::instance(); }

std::optional<QString> trimmedPreference(const QString& key) {
    const QString value = prefs().getString(key).value_or(QString()).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

bool isSeparator(QChar c) { return c == u'\\' || c == u'/'; }

QString absoluteForm(const QString& path) {
    if (path.startsWith(u'/'))
        return path;
    return VexaHomeService::join(QDir::currentPath(), path);
}

// The folder above `path`; a root is its own parent.
QString parentFolder(const QString& path) {
    QString p = path;
    while (p.size() > 1 && isSeparator(p.back()))
        p.chop(1);
    return QFileInfo(p).path();
}

// Exists, or is a link (even a dangling one) that a move would replace.
bool pathTaken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void makeFolder(const QString& path) {
    if (const QString reason = platform::makeSharedFolder(path); !reason.isEmpty())
        throw FileSystemError(QStringLiteral("Could not create the folder %1: %2").arg(path, reason));
}

// Moves a file into place without replacing anything there. When it cannot be renamed
// (another file system, no right to remove it from its folder) it is copied and the
// original stays where it was.
void moveOrCopy(const QString& source, const QString& target) {
    platform::SharedFile file(source, office::kMaxPackageSize);
    const QString renameReason = file.moveAside(target);
    if (renameReason.isEmpty())
        return;
    // Another window process may have moved the same file in a moment ago.
    if (pathTaken(target))
        return;
    // Read through the facility: a copy by name would wait on a pipe put there for ever.
    const QString copyReason = file.keepCopyAs(target);
    if (copyReason.isEmpty() || pathTaken(target))
        return;
    throw FileSystemError(QStringLiteral("Could not move %1 to %2: %3 (copy: %4)")
                              .arg(source, target, renameReason, copyReason));
}

// A link is never moved in: in the managed folder it would be refused from then on.
void moveFilesInto(const QFileInfoList& files, const QString& targetFolder) {
    for (const QFileInfo& file : files) {
        const QString target = VexaHomeService::join(targetFolder, file.fileName());
        if (file.isSymLink() || pathTaken(target))
            continue;
        moveOrCopy(file.filePath(), target);
    }
}

QFileInfoList directFiles(const QString& folder) {
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A path inside a project's managed or working folders climbs back to the project folder.
QString stripWorkingFolders(const QString& absolutePath) {
    static const QStringList working{QStringLiteral("vexaai"),      QStringLiteral("temp"),
                                     QStringLiteral("attachments"), QStringLiteral("knowledge"),
                                     QStringLiteral("backup"),      QStringLiteral("sessionq&a"),
                                     QStringLiteral("traffic")};
    QString path = absolutePath;
    while (working.contains(VexaHomeService::lastNonEmptySegment(path).toLower())) {
        const QString parent = parentFolder(path);
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Path rules

QString VexaHomeService::join(const QString& base, const QString& name) {
    if (name.isEmpty())
        return base;
    QString start = base;
    if (!start.isEmpty() && isSeparator(start.back()))
        start.chop(1);
    return start + QDir::separator() + name;
}

QString VexaHomeService::lastNonEmptySegment(const QString& path) {
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    const QStringList segments = path.split(separators, Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.last();
}

// ---------------------------------------------------------------------------------------------
// Home and project name

std::optional<QString> VexaHomeService::loadHomePath() const { return trimmedPreference(kHomePathKey); }

std::optional<QString> VexaHomeService::loadProjectName() const {
    const auto home = loadHomePath();
    if (!home)
        return std::nullopt;
    if (auto name = trimmedPreference(kProjectNameKey))
        return name;
    const QString segment = lastNonEmptySegment(*home);
    if (segment.isEmpty())
        return std::nullopt;
    return segment;
}

bool VexaHomeService::setHomePath(const QString& path, const QString& projectName, bool ensureStructure) {
    const QString absolute = absoluteForm(path);
    if (ensureStructure)
        makeFolder(absolute);
    bool saved = prefs().setString(kHomePathKey, absolute);
    const QString name = projectName.trimmed();
    if (!name.isEmpty())
        saved = prefs().setString(kProjectNameKey, name) && saved;
    return saved;
}

void VexaHomeService::ensureProjectStructure(const QString& path) { makeFolder(absoluteForm(path)); }

void VexaHomeService::ensureSavedHomeExists() {
    if (const auto home = loadHomePath())
        makeFolder(*home);
}

// ---------------------------------------------------------------------------------------------
// Creating projects

std::optional<QString> VexaHomeService::validateProjectName(const QString& name) {
    static const QRegularExpression forbidden(QStringLiteral("[<>:\"/\\\\|?*]"));
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Please specify a project name.");
    if (trimmed.contains(forbidden) || containsRefusedInName(trimmed))
        return QStringLiteral("The project name contains a character that file names cannot use.");
    if (trimmed.endsWith(u'.') || trimmed.endsWith(u' '))
        return QStringLiteral("The project name cannot end with a period or a space.");
    return std::nullopt;
}

QString VexaHomeService::createProject(const QString& root, const QString& name) {
    if (const auto problem = validateProjectName(name))
        throw FileSystemError(*problem);
    // Kept even when the creation fails below, so the dialog offers the same root again.
    saveProjectRootPath(root);

    const QString projectName = name.trimmed();
    QStringList names = prefs().getStringList(kProjectNamesKey).value_or(QStringList());
    for (const QString& existing : std::as_const(names)) {
        if (existing.toLower() == projectName.toLower())
            throw FileSystemError(kDuplicateProjectMessage);
    }
    const QString target = join(root, projectName);
    if (QFileInfo(target).isDir())
        throw FileSystemError(kDuplicateProjectMessage);

    makeFolder(target);
    setHomePath(target, projectName);
    names.append(projectName);
    prefs().setStringList(kProjectNamesKey, names);
    return target;
}

QString VexaHomeService::createProjectOnly(const QString& directory, const QString& drive,
                                           const QString& name) {
    if (const auto problem = validateProjectName(name))
        throw FileSystemError(*problem);

    // The "drive" is a base folder: any existing absolute folder. Without its trailing
    // separators the root `/` is the empty text, as "d:" is for "d:\".
    const QString driveText = drive.trimmed();
    QString base = driveText;
    while (!base.isEmpty() && isSeparator(base.back()))
        base.chop(1);
    if (!driveText.startsWith(u'/') || !QFileInfo(base.isEmpty() ? QStringLiteral("/") : base).isDir())
        throw FileSystemError(kInvalidDriveMessage);

    QString folder = directory.trimmed();
    while (!folder.isEmpty() && isSeparator(folder.front()))
        folder.remove(0, 1);
    while (!folder.isEmpty() && isSeparator(folder.back()))
        folder.chop(1);
    static const QRegularExpression forbidden(QStringLiteral("[<>:\"|?*]"));
    if (folder.contains(forbidden) || containsControlCharacter(folder))
        throw FileSystemError(kBadDirectoryMessage);
    static const QRegularExpression separatorRuns(QStringLiteral("[\\\\/]+"));
    folder.replace(separatorRuns, QString(QDir::separator()));

    const QString parent = base + QDir::separator() + folder;
    const QString target = join(parent, name.trimmed());
    if (QFileInfo(target).isDir())
        throw FileSystemError(kProjectFolderExistsMessage);

    makeFolder(parent);
    makeFolder(target);
    saveProjectRootPath(parent);
    return target;
}

// ---------------------------------------------------------------------------------------------
// Root folder for new projects

std::optional<QString> VexaHomeService::loadProjectRootPath() const {
    return trimmedPreference(kProjectRootKey);
}

void VexaHomeService::saveProjectRootPath(const QString& path) {
    prefs().setString(kProjectRootKey, absoluteForm(path));
}

std::optional<QString>
VexaHomeService::resolveProjectRootPath(const std::optional<QString>& selectedProjectPath) {
    const auto stored = loadProjectRootPath();
    std::optional<QString> selected;
    if (selectedProjectPath && !selectedProjectPath->trimmed().isEmpty())
        selected = stripWorkingFolders(absoluteForm(*selectedProjectPath));

    // A stored root that points into a project's working folders means that project's parent.
    QString root = stored ? stripWorkingFolders(absoluteForm(*stored)) : QString();
    if (selected) {
        const QString selectedLower = selected->toLower();
        const QString rootLower = root.toLower();
        const QString prefix =
            isSeparator(selectedLower.back()) ? selectedLower : selectedLower + QDir::separator();
        if (root.isEmpty() || rootLower == selectedLower || rootLower.startsWith(prefix))
            root = parentFolder(*selected);
    }
    if (root.trimmed().isEmpty())
        return std::nullopt;
    saveProjectRootPath(root);
    return absoluteForm(root);
}

// ---------------------------------------------------------------------------------------------
// Managed folder

QString VexaHomeService::managedFile(const QString& fileName, const QStringList& legacyNames) {
    const auto home = loadHomePath();
    if (!home)
        throw StateError(kNoProjectMessage);
    const QString managed = join(*home, kManagedFolder);
    const QString target = join(managed, fileName);
    refuseLinks(target, *home);
    if (pathTaken(target))
        return target;

    // Older versions kept these files in the project folder itself, some under older names.
    const QStringList candidates = QStringList{fileName} + legacyNames;
    for (const QString& candidate : candidates) {
        const QString source = join(*home, candidate);
        const QFileInfo sourceInfo(source);
        if (sourceInfo.isFile() && !sourceInfo.isSymLink()) {
            makeFolder(managed);
            moveOrCopy(source, target);
            return target;
        }
    }
    makeFolder(managed);
    return target;
}

QString VexaHomeService::managedDirectory(const QString& folderName) {
    const auto home = loadHomePath();
    if (!home)
        throw StateError(kNoProjectMessage);
    const QString folder = join(join(*home, kManagedFolder), folderName);
    refuseLinks(folder, *home);
    makeFolder(folder);
    return folder;
}

QString VexaHomeService::migrateLegacyDirectory() {
    const auto home = loadHomePath();
    if (!home)
        throw StateError(kNoProjectMessage);
    const QString target = managedDirectory(QStringLiteral("SessionQ&A"));
    // The older folders stay: the user may keep other things in them.
    for (const QString& older : {QStringLiteral("SessionQ&A"), QStringLiteral("Sessions")}) {
        const QString folder = join(*home, older);
        const QFileInfo folderInfo(folder);
        if (folderInfo.isDir() && !folderInfo.isSymLink())
            moveFilesInto(directFiles(folder), target);
    }
    return target;
}

QString
VexaHomeService::migrateRootFilesToDirectory(const std::function<bool(const QString& fileName)>& predicate) {
    const auto home = loadHomePath();
    if (!home)
        throw StateError(kNoProjectMessage);
    const QString target = managedDirectory(QStringLiteral("Traffic"));
    QFileInfoList accepted;
    for (const QFileInfo& file : directFiles(*home)) {
        if (predicate(file.fileName()))
            accepted.append(file);
    }
    moveFilesInto(accepted, target);
    return target;
}

// ---------------------------------------------------------------------------------------------
// Settings record

void VexaHomeService::writeSettings(const QString& appearance, const QString& assistantName,
                                    double fontScale) {
    const auto home = loadHomePath();
    if (!home)
        return;
    makeFolder(*home);
    const QString projectName = loadProjectName().value_or(QString());

    office::Workbook workbook = office::Workbook::create();
    const QString defaultSheet = workbook.sheetNames().value(0);
    office::Sheet& sheet = workbook.createSheet(QStringLiteral("Settings"));
    if (defaultSheet != sheet.name())
        workbook.deleteSheet(defaultSheet);

    using office::CellValue;
    const auto row = [&sheet](const QString& setting, const QString& value) {
        sheet.appendRow({CellValue::text(setting), CellValue::text(value)});
    };
    row(QStringLiteral("Setting"), QStringLiteral("Value"));
    row(QStringLiteral("Format Version"), QStringLiteral("1.0"));
    row(QStringLiteral("Project Name"), projectName);
    row(QStringLiteral("Project Location"), *home);
    row(QStringLiteral("VexaAI Name"), assistantName);
    row(QStringLiteral("Appearance"), appearance);
    row(QStringLiteral("Font Scale"), formatDecimal(fontScale));
    row(QStringLiteral("Last Updated"), formatLocalTimestamp(m_clock->now()));

    const QByteArray bytes = workbook.encode();
    if (bytes.isEmpty())
        return;
    // Replaced whole under its lock, so a crash while writing leaves the previous record readable
    // and the newest window's record is the one kept; behind a window that holds it past the
    // bound, it is kept beside it and written once it is free.
    platform::SharedFile record(managedFile(QStringLiteral("Settings.xlsx")), office::kMaxPackageSize,
                                *m_clock);
    const platform::SharedFileResult written = updateKeeping(record, kSettingsRecordKind, bytes, newestWhole);
    if (!written.settled())
        throw FileSystemError(written.message);
}

QString VexaHomeService::formatDecimal(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buffer[64];
    const double magnitude = std::fabs(value);
    const bool fixed = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    const auto result =
        fixed ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
              : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // "1.5e-07" -> "1.5e-7": no padding in the exponent.
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0) {
        while (text.size() > e + 3 && text.at(e + 2) == u'0')
            text.remove(e + 2, 1);
    }
    if (!text.contains(u'.'))
        text.insert(e < 0 ? text.size() : e, QStringLiteral(".0"));
    return text;
}

QString VexaHomeService::formatLocalTimestamp(const QDateTime& time, int microsecondsWithinMillisecond) {
    const QDate date = time.date();
    const QTime clock = time.time();
    const int year = date.year();
    const QString yearText = (year >= 0 && year <= 9999)
                                 ? QString::asprintf("%04d", year)
                                 : QString::asprintf("%c%06d", year < 0 ? '-' : '+', std::abs(year));
    QString text = yearText + QString::asprintf("-%02d-%02dT%02d:%02d:%02d.%03d", date.month(), date.day(),
                                                clock.hour(), clock.minute(), clock.second(), clock.msec());
    if (microsecondsWithinMillisecond != 0)
        text += QString::asprintf("%03d", microsecondsWithinMillisecond);
    return text;
}

}  // namespace vexa::app
