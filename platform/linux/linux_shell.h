#pragma once

#include "platform/shell.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vexa::platform::linux_backend {

// One way to start a counterpart: a program and its arguments. An argument that is
// exactly "{file}" stands for the file or folder the counterpart works on and is
// replaced by it as one whole argument (never spliced into a longer text).
struct CounterpartCommand {
    QString program;
    QStringList arguments;
};

struct CounterpartEntry {
    Counterpart counterpart;
    QString windowsProgram;              // what VexaAI would start on Windows, for messages
    QList<CounterpartCommand> commands;  // in order of preference
};

// The Linux counterparts of the Windows programs VexaAI starts.
const QList<CounterpartEntry>& counterpartTable();

// The first command of the counterpart whose program is installed, with "{file}"
// replaced; nullopt when none is installed.
std::optional<CounterpartCommand> resolveCounterpart(Counterpart counterpart, const QString& file,
                                                     const std::function<bool(const QString&)>& isInstalled);

// How `file` opens in a text editor: the desktop's own editor for plain text (`desktopEntry`, a
// desktop entry id, through gtk-launch), else the first installed editor of the table, else the
// first installed of `terminalEditors` (command lines such as $VISUAL) in the first installed
// terminal. nullopt when there is none.
std::optional<CounterpartCommand> resolveTextEditor(const QString& file, const QString& desktopEntry,
                                                    const QStringList& terminalEditors,
                                                    const std::function<bool(const QString&)>& isInstalled);
// The desktop entry id of the desktop's default program for plain text when it is a text editor
// (xdg-mime), else empty.
QString desktopPlainTextEditor();
// The user's terminal editors, best first: $VISUAL, $EDITOR, the system's `editor`, nano, vim, vi.
QStringList terminalEditors();
// The program a terminal editor's command names: its file name, or for the system's `editor` the
// file name of the program it leads to ("nano"), found on `searchPaths` (PATH when empty).
QString editorProgramName(const QString& program, const QStringList& searchPaths = {});
// The program name of the first installed of `terminalEditors`, else empty.
QString installedTerminalEditor(const QStringList& terminalEditors,
                                const std::function<bool(const QString&)>& isInstalled);
// Why a text file cannot be opened when only a terminal editor is installed.
QString terminalMissingForEditorText(const QString& editor);

// Whether the counterpart needs a file or folder to work on.
bool counterpartNeedsFile(Counterpart counterpart);

// Opening and starting through xdg-open and the programs of the counterpart table.
// Programs and counterparts start detached, with argument lists; a counterpart with
// nothing installed fails with a message naming what was looked for. Addresses (see
// isOpenableAddress) go to xdg-open, whose failure is waited for briefly (setOpenerGrace).
// The process list is read from /proc. The end of a process started with startProcess
// is seen through a pidfd on the event loop; where the kernel has none, the process is
// looked for once a second.
class LinuxShell final : public Shell {
public:
    LinuxShell();
    // `isInstalled` tells whether a program can be found; the default searches PATH.
    explicit LinuxShell(std::function<bool(const QString&)> isInstalled);
    ~LinuxShell() override;
    LinuxShell(const LinuxShell&) = delete;
    LinuxShell& operator=(const LinuxShell&) = delete;

    // Where the desktop's own text editor is found (desktopPlainTextEditor unless replaced).
    void setPlainTextEditorLookup(std::function<QString()> lookup) { m_plainTextEditor = std::move(lookup); }
    // How long openAddress waits for the opener to fail before it counts the address as opened.
    void setOpenerGrace(std::chrono::milliseconds grace) { m_openerGrace = grace; }

    Outcome openAddress(const QString& address) override;
    Outcome openPath(const QString& path) override;
    Outcome showInFileManager(const QString& file) override;
    Outcome startProgram(const QString& program, const QStringList& arguments,
                         const QString& workingDirectory = {}) override;
    Outcome startCounterpart(Counterpart counterpart, const QString& file = {},
                             const QString& workingDirectory = {}) override;
    QList<ProcessEntry> processes() const override;
    StartedProcess startProcess(const QString& program, const QStringList& arguments,
                                const QString& workingDirectory,
                                std::function<void(ProcessId)> ended) override;
    // A process asked to end (endProcess) stays watched until it has ended or been killed: only
    // its `ended` is dropped.
    void forgetProcess(ProcessId pid) override;
    bool killProcess(ProcessId pid) override;
    // Sends the termination signal, and the kill once `grace` has passed (on the event loop, or
    // in finishEndingProcesses when this process exits first).
    bool endProcess(ProcessId pid, std::chrono::milliseconds grace) override;
    // For this process's exit, when the event loop has stopped: waits for each process asked to
    // end until its grace is over, then kills those still running.
    void finishEndingProcesses();

private:
    struct Watch;
    void finish(ProcessId pid);

    std::function<bool(const QString&)> m_isInstalled;
    std::function<QString()> m_plainTextEditor;
    std::chrono::milliseconds m_openerGrace{2000};
    // The processes started with startProcess that have not been seen to end.
    std::map<ProcessId, std::unique_ptr<Watch>> m_watches;
};

}  // namespace vexa::platform::linux_backend
