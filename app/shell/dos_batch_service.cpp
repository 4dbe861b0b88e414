#include "app/shell/dos_batch_service.h"

#include "app/kit/channel_reply.h"
#include "app/kit/file_io.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/service_error.h"
#include "app/kit/utf8_text.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/shared_file_write.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>
#include <optional>

namespace vexa::app {

using engine::EncodableMap;
using engine::MethodChannel;
using engine::MethodReply;

namespace {

const QString kLf = QStringLiteral("\n");

// The runner starts batch files with the desktop's terminal, not the Windows shell, so
// the failure texts name what is really at work.
QString couldNotStartWithCode(const QString& name, const QString& code, const QString& path) {
    return QStringLiteral("Linux could not start %1 (start error %2). BAT: %3").arg(name, code, path);
}
QString couldNotStartBecause(const QString& name, const QString& why, const QString& path) {
    return QStringLiteral("Linux could not start %1: %2. BAT: %3").arg(name, why, path);
}

void checkSlot(int slot) {
    if (slot < 1 || slot > DosBatchService::kSlotCount)
        throw ServiceError(QStringLiteral("DOS batch slots are numbered 1 to 16, not %1.").arg(slot));
}

// CR LF, CR and LF each end a line; a terminator at the very end starts no further line.
QStringList splitLines(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Compares only the prefix's own length: upper-casing may change the length of the rest.
bool startsWithUpper(const QString& trimmed, const QString& upperPrefix) {
    return trimmed.left(upperPrefix.size()).toUpper() == upperPrefix;
}

// The value of the first "REM <key>:" line, trimmed; none when no line carries the key.
std::optional<QString> headerValue(const QStringList& lines, const QString& key) {
    const QString prefix = QStringLiteral("REM ") + key.toUpper() + QLatin1Char(':');
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (startsWithUpper(trimmed, prefix))
            return trimmed.mid(prefix.size()).trimmed();
    }
    return std::nullopt;
}

// What the terminal's sh runs of a slot is these lines alone (platform/linux/linux_shell.cpp).
bool hasCommandLine(const QStringList& lines) {
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.toLower() == QLatin1String("@echo off") ||
            startsWithUpper(trimmed, QStringLiteral("REM ")))
            continue;
        return true;
    }
    return false;
}

QString readUtf8File(const QString& path) {
    const platform::FileContent content = platform::SharedFile(path, office::kMaxPackageSize).read();
    if (!content.ok())
        throw FileSystemError(QStringLiteral("Could not read %1: %2").arg(path, content.reason));
    const std::optional<QString> text = decodeUtf8(content.bytes);
    if (!text)
        throw FileSystemError(QStringLiteral("Could not read %1: the file is not valid UTF-8").arg(path));
    return *text;
}

QString folderRefusal(const QString& folder) {
    return QStringLiteral("Could not create the folder %1").arg(folder);
}

void makeFolder(const QString& folder) {
    if (!platform::makeSharedFolder(folder).isEmpty())
        throw FileSystemError(folderRefusal(folder));
}

// A slot's file replaced whole in one rename under its lock (`onlyNew`: only when no other window
// made it meanwhile); the facility makes its folder.
void writeSlotFile(const QString& path, const QByteArray& bytes, bool onlyNew) {
    platform::SharedFile file(path, office::kMaxPackageSize);
    const platform::SharedFileResult result = platform::writeWholeSharedFile(file, bytes, onlyNew);
    if (result.ok())
        return;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        throw FileSystemError(folderRefusal(folder));
    throw FileSystemError(result.message);
}

// Every line ended by `lineEnd`. The files we write end their lines in LF, which an editor and
// sh on this system read as they are; a file rewritten keeps the line ends it had.
QByteArray joinLines(const QStringList& lines, const QString& lineEnd = kLf) {
    return (lines.join(lineEnd) + lineEnd).toUtf8();
}

// The first line end of `text`: CR LF, CR or LF (LF when it has none).
QString firstLineEnd(const QString& text) {
    const qsizetype cr = text.indexOf(u'\r');
    const qsizetype lf = text.indexOf(u'\n');
    if (cr < 0 || (lf >= 0 && lf < cr))
        return kLf;
    return text.mid(cr, 2) == QStringLiteral("\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\r");
}

// Slot 3 once shipped as "BackupFiles" with nothing in it; such an untouched file is shown
// and saved under the slot's default name.
bool isUntouchedBackupFiles(int slot, const QString& name, const QStringList& lines) {
    if (slot != 3 || name.toLower() != QLatin1String("backupfiles"))
        return false;
    return headerValue(lines, QStringLiteral("Function")).value_or(QString()).isEmpty() &&
           !hasCommandLine(lines);
}

DosBatchEntry readSlot(const QString& projectFolder, int slot) {
    const QString path = DosBatchService::batchFile(projectFolder, slot);
    if (!QFileInfo(path).isFile())
        return DosBatchEntry{slot, DosBatchService::defaultBatchName(slot), QString(), projectFolder,
                             QString()};
    const QString text = readUtf8File(path);
    QStringList lines = splitLines(text);
    QString name = headerValue(lines, QStringLiteral("Name")).value_or(QString());
    if (isUntouchedBackupFiles(slot, name, lines)) {
        name = DosBatchService::defaultBatchName(slot);
        for (QString& line : lines)
            if (startsWithUpper(line.trimmed(), QStringLiteral("REM NAME:")))
                line = QStringLiteral("REM Name: ") + name;
        refuseLinks(path, projectFolder);
        writeSlotFile(path, joinLines(lines, firstLineEnd(text)), false);
    }
    const QString workingDirectory =
        headerValue(lines, QStringLiteral("WorkingDirectory")).value_or(QString());
    return DosBatchEntry{slot, name.isEmpty() ? DosBatchService::defaultBatchName(slot) : name, path,
                         workingDirectory.isEmpty() ? projectFolder : workingDirectory,
                         headerValue(lines, QStringLiteral("Function")).value_or(QString())};
}

QCoro::Task<bool> runEntry(MethodChannel* channel, std::shared_ptr<QString> status, DosBatchEntry entry,
                           QString projectFolder) {
    const QString name = entry.displayName();
    if (entry.batchPath.trimmed().isEmpty()) {
        *status = name + QStringLiteral(" is not configured.");
        co_return false;
    }
    const QString path = QFileInfo(entry.batchPath).absoluteFilePath();
    if (!QFileInfo(path).isFile()) {
        *status = QStringLiteral("BAT file not found: ") + path;
        co_return false;
    }
    QString workingDirectory;
    try {
        workingDirectory = DosBatchService::resolveWorkingDirectory(entry, projectFolder);
    } catch (const std::exception& e) {
        *status = couldNotStartBecause(name, serviceErrorText(e), path);
        co_return false;
    }

    const QString method = QStringLiteral("runBatchFile");
    EncodableMap arguments{{QStringLiteral("batchPath"), path},
                           {QStringLiteral("workingDirectory"), workingDirectory}};
    QCoro::Task<MethodReply> pending = callRunner(channel, method, std::move(arguments));
    const MethodReply reply = co_await pending;
    const RunnerReply read(reply, method, engine::kWindowChannel);
    if (read.kind() == RunnerReply::Kind::MissingHandler || read.kind() == RunnerReply::Kind::Failure) {
        *status = couldNotStartBecause(name, read.failureText(), path);
        co_return false;
    }
    if (read.isTrue(QStringLiteral("success"))) {
        *status =
            QStringLiteral("Started %1. BAT: %2 | Working directory: %3").arg(name, path, workingDirectory);
        co_return true;
    }
    const engine::EncodableValue* code = read.value(QStringLiteral("errorCode"));
    *status =
        couldNotStartWithCode(name, code && !code->isNull() ? valueText(code) : QStringLiteral("null"), path);
    co_return false;
}

QCoro::Task<platform::Outcome> openFileInEditor(MethodChannel* channel, QString file) {
    const QString method = QStringLiteral("openTextFile");
    const QString absolute = QFileInfo(file).absoluteFilePath();
    QCoro::Task<MethodReply> pending =
        callRunner(channel, method, EncodableMap{{QStringLiteral("filePath"), absolute}});
    const MethodReply reply = co_await pending;
    const RunnerReply read(reply, method, engine::kWindowChannel);
    if (read.kind() == RunnerReply::Kind::MissingHandler || read.kind() == RunnerReply::Kind::Failure)
        throw ServiceError(read.failureText());
    if (read.isTrue(QStringLiteral("success")))
        co_return platform::Outcome::success();
    co_return platform::Outcome::failure(read.text(QStringLiteral("message")));
}

}  // namespace

DosBatchService::DosBatchService(MethodChannel* channel, platform::Shell* shell)
    : m_channel(channel), m_shell(shell) {}

QString DosBatchService::dosDirectory(const QString& projectFolder) {
    return VexaHomeService::join(VexaHomeService::join(projectFolder, QStringLiteral("VexaAI")),
                                 QStringLiteral("DOS"));
}

QString DosBatchService::batchFile(const QString& projectFolder, int slot) {
    return VexaHomeService::join(dosDirectory(projectFolder),
                                 defaultBatchName(slot) + QStringLiteral(".bat"));
}

QString DosBatchService::exampleFile(const QString& projectFolder) {
    return VexaHomeService::join(dosDirectory(projectFolder), QStringLiteral("Example.bat"));
}

QString DosBatchService::defaultBatchName(int slot) {
    return QStringLiteral("BatchRun") + QString::number(slot);
}

QByteArray DosBatchService::templateBytes(const QString& projectFolder, int slot) {
    return joinLines({
        QStringLiteral("@echo off"),
        QStringLiteral("REM Name: ") + defaultBatchName(slot),
        QStringLiteral("REM Function:"),
        QStringLiteral("REM WorkingDirectory: ") + projectFolder,
    });
}

QByteArray DosBatchService::exampleBytes(const QString& homeFolder) {
    // The home folder stands where a DOS example would name drive D:; the commands are sh's.
    const QString project = QDir(homeFolder).filePath(QStringLiteral("MyProject"));
    return joinLines({
        QStringLiteral("@echo off"),
        QStringLiteral("REM File: Example.bat"),
        QStringLiteral("REM Name: DailyBackup"),
        QStringLiteral("REM Function: Back up two important files"),
        QStringLiteral("REM WorkingDirectory: ") + project,
        QStringLiteral("REM Edit the folders, file names and backup location as needed."),
        QStringLiteral("REM The destination directory must already exist."),
        QStringLiteral("REM Remove this example information after creating your own BAT file."),
        QStringLiteral("cd \"$HOME/MyProject\" || exit 1"),
        QStringLiteral("cp ImportantFile1.docx \"$HOME/Backup/\""),
        QStringLiteral("cp ImportantFile2.xlsx \"$HOME/Backup/\""),
    });
}

QList<DosBatchEntry> DosBatchService::loadEntries(const QString& projectFolder) {
    QList<DosBatchEntry> entries;
    for (int slot = 1; slot <= kSlotCount; ++slot)
        entries.append(readSlot(projectFolder, slot));
    return entries;
}

QCoro::Task<QList<DosBatchEntry>> DosBatchService::loadEntriesInBackground(QString projectFolder) {
    // The worker only reads the files (and may repair slot 3), in the DOS folder's queue: after a
    // repair this window queued before.
    // The task is made before the await: g++ 12 may destroy the temporaries of an awaited
    // expression twice, here the worker's lambda and the folder it holds.
    QCoro::Task<QList<DosBatchEntry>> loading =
        runFileWork(dosDirectory(projectFolder), FileWork::OnWorkerThread,
                    [projectFolder] { return loadEntries(projectFolder); });
    co_return co_await std::move(loading);
}

QString DosBatchService::resolveWorkingDirectory(const DosBatchEntry& entry, const QString& projectFolder) {
    const QString wanted = entry.workingDirectory.trimmed();
    if (!wanted.isEmpty() && QFileInfo(wanted).isDir())
        return wanted;
    if (!projectFolder.isEmpty() && QFileInfo(projectFolder).isDir())
        return projectFolder;
    const QString dos = dosDirectory(projectFolder);
    refuseLinks(dos, projectFolder);
    makeFolder(dos);
    return dos;
}

QString DosBatchService::ensureBatchTemplate(const QString& projectFolder, int slot) {
    checkSlot(slot);
    const QString path = batchFile(projectFolder, slot);
    if (!QFileInfo(path).isFile()) {
        refuseLinks(path, projectFolder);
        writeSlotFile(path, templateBytes(projectFolder, slot), true);
    }
    return path;
}

QString DosBatchService::ensureExample(const QString& projectFolder) {
    const QString path = exampleFile(projectFolder);
    if (!QFileInfo(path).isFile()) {
        refuseLinks(path, projectFolder);
        writeSlotFile(path, exampleBytes(QDir::homePath()), true);
    }
    return path;
}

QCoro::Task<platform::Outcome> DosBatchService::openInNotepad(QString file) {
    return openFileInEditor(m_channel, std::move(file));
}

QCoro::Task<bool> DosBatchService::run(DosBatchEntry entry, QString projectFolder) {
    return runEntry(m_channel, m_statusMessage, std::move(entry), std::move(projectFolder));
}

QCoro::Task<platform::Outcome> DosBatchService::editBatch(int slot, QString projectFolder) {
    try {
        const QString file = ensureBatchTemplate(projectFolder, slot);
        QCoro::Task<platform::Outcome> opening = openInNotepad(file);
        co_return co_await opening;
    } catch (const std::exception&) {
        co_return platform::Outcome::failure({});
    }
}

QCoro::Task<platform::Outcome> DosBatchService::openExample(QString projectFolder) {
    try {
        const QString file = ensureExample(projectFolder);
        QCoro::Task<platform::Outcome> opening = openInNotepad(file);
        co_return co_await opening;
    } catch (const std::exception&) {
        co_return platform::Outcome::failure({});
    }
}

bool DosBatchService::openExplorer(const QString& folder) {
    try {
        return m_shell && m_shell->startCounterpart(platform::Counterpart::FileManager, folder).ok;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace vexa::app
