#pragma once

#include "app/kit/app_desktop.h"
#include "app/shell/dos_batch_entry.h"
#include "engine/method_channel.h"
#include "platform/shell.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vexa::app {

// The project's sixteen DOS batch slots, BatchRun1.bat to BatchRun16.bat, and the example
// file Example.bat, all in <project>/VexaAI/DOS. The project folder always comes from the
// caller; paths are built from it directly.
//
// The slot files belong to the user: a slot file is written only when it is missing
// (the template), and an existing one is rewritten only by the BackupFiles repair of
// slot 3 while loading. Running a slot and opening a file in the text editor go through
// the runner's window channel.
class DosBatchService {
public:
    static constexpr int kSlotCount = 16;

    // A null channel behaves as a runner without a handler. The shell starts the file
    // manager for openExplorer; without one that answers false.
    explicit DosBatchService(engine::MethodChannel* channel = AppDesktop::window(),
                             platform::Shell* shell = AppDesktop::shell());

    // The status message of the last run; empty before the first.
    const QString& statusMessage() const { return *m_statusMessage; }

    // The sixteen slots, slot 1 first. Creates nothing; may rewrite slot 3 (see above).
    // Throws FileSystemError when a slot file cannot be read, is not valid UTF-8, or the
    // slot-3 rewrite fails.
    static QList<DosBatchEntry> loadEntries(const QString& projectFolder);
    // The same load on a background worker; the
    // task completes on the caller's thread and rethrows the load's failure.
    static QCoro::Task<QList<DosBatchEntry>> loadEntriesInBackground(QString projectFolder);

    // Runs the slot's file in a new terminal window through the runner; sets the status
    // message. Never throws.
    QCoro::Task<bool> run(DosBatchEntry entry, QString projectFolder);
    // Creates the slot file from the template when missing, then opens it in the text
    // editor. A failure carries the desktop's reason when there is one ("No text editor is
    // installed (…)."). Never throws.
    QCoro::Task<platform::Outcome> editBatch(int slot, QString projectFolder);
    // Writes the example file when missing (never rewrites it), then opens it in the
    // text editor, as editBatch. Never throws.
    QCoro::Task<platform::Outcome> openExample(QString projectFolder);
    // Starts the file manager on `folder`, detached. Never throws.
    bool openExplorer(const QString& folder);

    // The entry's working directory when it is an existing folder, else the project
    // folder when it exists, else the DOS folder (created). Throws FileSystemError.
    static QString resolveWorkingDirectory(const DosBatchEntry& entry, const QString& projectFolder);
    // Write the file when it is missing and answer its path. Throw FileSystemError
    // (ServiceError for a slot outside 1..16).
    static QString ensureBatchTemplate(const QString& projectFolder, int slot);
    static QString ensureExample(const QString& projectFolder);
    // Asks the runner to open the file in the text editor; a success only when it reports
    // one, else a failure with the runner's reason. A failed call (no handler, an error reply)
    // throws ServiceError.
    QCoro::Task<platform::Outcome> openInNotepad(QString file);

    static QString dosDirectory(const QString& projectFolder);
    static QString batchFile(const QString& projectFolder, int slot);
    static QString exampleFile(const QString& projectFolder);
    static QString defaultBatchName(int slot);

    // The files' exact bytes: UTF-8, every line ended by LF (sh runs their command lines). The
    // example works in `homeFolder`.
    static QByteArray templateBytes(const QString& projectFolder, int slot);
    static QByteArray exampleBytes(const QString& homeFolder);

private:
    engine::MethodChannel* m_channel;
    platform::Shell* m_shell;
    // Shared with a run in progress, which sets it after the runner answers.
    std::shared_ptr<QString> m_statusMessage = std::make_shared<QString>();
};

}  // namespace vexa::app
