#include "platform/linux/linux_shell.h"

#include "platform/linux/procfs.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vexa::platform::linux_backend {

namespace {

const QString kFile = QStringLiteral("{file}");

// Runs the command lines of the batch file given as $1 with /bin/sh, then keeps the terminal open
// with an interactive shell. A batch file's "REM " lines and "@echo off" are no commands, and it
// may end its lines in CR LF: its lines go without CRs, less those, into a script of their own
// that sh runs and that goes afterwards. The file's path travels as an argument, never inside
// this text.
const QString kRunScriptThenStay = QStringLiteral(
    "if script=$(mktemp \"${TMPDIR:-/tmp}/vexa-batch.XXXXXX\"); then "
    "tr -d '\\r' < \"$1\" | grep -v -i -e '^[[:space:]]*rem ' -e '^[[:space:]]*@echo off[[:space:]]*$' "
    "> \"$script\"; /bin/sh \"$script\"; rm -f \"$script\"; fi; exec \"${SHELL:-/bin/sh}\"");

bool processAlive(ProcessId pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

// Through syscall(): the C library's own wrappers are not declared for C++ in every version.
int openPidFd(ProcessId pid) { return int(::syscall(SYS_pidfd_open, pid_t(pid), 0u)); }

void signalPidFd(int pidfd, int signal) { ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u); }

int waitForChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Runs the desktop's opener on `address` and reports what became of it. xdg-open ends at
// once, with an error, when nothing on the desktop can open the address; without a desktop
// environment it stays for as long as the browser it started runs. So an opener that has
// not ended within `grace` counts as opened, and is reaped whenever it ends; an early end
// counts only with exit code 0.
Outcome runOpener(const QString& opener, const QString& address, std::chrono::milliseconds grace) {
    QByteArray program = QFile::encodeName(opener);
    QByteArray argument = address.toUtf8();
    char* argv[] = {program.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, program.constData(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return Outcome::failure(QStringLiteral("%1 could not be started").arg(opener));

    std::optional<int> status;
    const int pidfd = openPidFd(ProcessId(pid));
    if (pidfd >= 0) {
        pollfd watch{pidfd, POLLIN, 0};
        int ready = 0;
        while ((ready = ::poll(&watch, 1, int(grace.count()))) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
        if (ready > 0)
            status = waitForChild(pid);
    } else {
        // Kernels without pidfds: looked at every 20 ms.
        for (auto waited = std::chrono::milliseconds(0); !status && waited <= grace;
             waited += std::chrono::milliseconds(20)) {
            int ended = 0;
            if (::waitpid(pid, &ended, WNOHANG) == pid)
                status = ended;
            else
                ::usleep(20000);
        }
    }
    if (!status) {
        std::thread([pid] { waitForChild(pid); }).detach();
        return Outcome::success();
    }
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        return Outcome::success();
    return Outcome::failure(
        QStringLiteral("Nothing on this desktop could open %1 (%2 failed)").arg(address, opener));
}

}  // namespace

struct LinuxShell::Watch {
    int pidfd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> poll;
    std::function<void(ProcessId)> ended;
    // Asked to end: killed when this deadline passes.
    std::optional<QDeadlineTimer> killAt;
    std::unique_ptr<QTimer> grace;

    ~Watch() {
        // None may be deleted from inside its own signal; the event loop does it.
        if (notifier) {
            notifier->setEnabled(false);
            notifier.release()->deleteLater();
        }
        for (std::unique_ptr<QTimer>* timer : {&poll, &grace}) {
            if (*timer) {
                (*timer)->stop();
                timer->release()->deleteLater();
            }
        }
        if (pidfd >= 0)
            ::close(pidfd);
    }
};

const QList<CounterpartEntry>& counterpartTable() {
    static const QList<CounterpartEntry> table = [] {
        const QString sh = QStringLiteral("/bin/sh");
        const QString c = QStringLiteral("-c");
        const QStringList runScript{sh, c, kRunScriptThenStay, QStringLiteral("sh"), kFile};
        return QList<CounterpartEntry>{
            {Counterpart::FileManager,
             QStringLiteral("explorer.exe"),
             {{QStringLiteral("xdg-open"), {kFile}}}},
            {Counterpart::Terminal,
             QStringLiteral("cmd.exe"),
             {{QStringLiteral("x-terminal-emulator"), {}},
              {QStringLiteral("gnome-terminal"), {}},
              {QStringLiteral("konsole"), {}},
              {QStringLiteral("xfce4-terminal"), {}},
              {QStringLiteral("xterm"), {}}}},
            {Counterpart::TerminalScript,
             QStringLiteral("cmd.exe"),
             {{QStringLiteral("x-terminal-emulator"), QStringList{QStringLiteral("-e")} + runScript},
              {QStringLiteral("gnome-terminal"), QStringList{QStringLiteral("--")} + runScript},
              {QStringLiteral("konsole"), QStringList{QStringLiteral("-e")} + runScript},
              {QStringLiteral("xfce4-terminal"), QStringList{QStringLiteral("-x")} + runScript},
              {QStringLiteral("xterm"), QStringList{QStringLiteral("-e")} + runScript}}},
            // Never the desktop's opener: it hands a .bat to whatever runs MS-DOS programs (a
            // browser offers to download it). Before these comes the desktop's own editor for
            // plain text, after them a terminal editor (resolveTextEditor).
            {Counterpart::TextEditor,
             QStringLiteral("notepad.exe"),
             {{QStringLiteral("gnome-text-editor"), {kFile}},
              {QStringLiteral("gedit"), {kFile}},
              {QStringLiteral("mousepad"), {kFile}},
              {QStringLiteral("kate"), {kFile}},
              {QStringLiteral("kwrite"), {kFile}},
              {QStringLiteral("xed"), {kFile}},
              {QStringLiteral("pluma"), {kFile}},
              {QStringLiteral("featherpad"), {kFile}},
              {QStringLiteral("leafpad"), {kFile}},
              {QStringLiteral("geany"), {kFile}}}},
            {Counterpart::TaskManager,
             QStringLiteral("taskmgr.exe"),
             {{QStringLiteral("gnome-system-monitor"), {}},
              {QStringLiteral("xfce4-taskmanager"), {}},
              {QStringLiteral("x-terminal-emulator"), {QStringLiteral("-e"), QStringLiteral("top")}}}},
            {Counterpart::Paint,
             QStringLiteral("mspaint.exe"),
             {{QStringLiteral("kolourpaint"), {}},
              {QStringLiteral("pinta"), {}},
              {QStringLiteral("drawing"), {}}}},
            {Counterpart::ScreenSnip,
             QStringLiteral("ms-screenclip:"),
             {{QStringLiteral("gnome-screenshot"), {QStringLiteral("-a"), QStringLiteral("-c")}},
              {QStringLiteral("spectacle"), {QStringLiteral("-brc")}},
              {QStringLiteral("flameshot"), {QStringLiteral("gui"), QStringLiteral("-c")}}}},
        };
    }();
    return table;
}

namespace {

const CounterpartEntry* entryFor(Counterpart counterpart) {
    for (const CounterpartEntry& entry : counterpartTable())
        if (entry.counterpart == counterpart)
            return &entry;
    return nullptr;
}

}  // namespace

std::optional<CounterpartCommand> resolveCounterpart(Counterpart counterpart, const QString& file,
                                                     const std::function<bool(const QString&)>& isInstalled) {
    const CounterpartEntry* entry = entryFor(counterpart);
    if (!entry)
        return std::nullopt;
    for (CounterpartCommand command : entry->commands) {
        if (!isInstalled(command.program))
            continue;
        for (QString& argument : command.arguments)
            if (argument == kFile)
                argument = file;
        return command;
    }
    return std::nullopt;
}

std::optional<CounterpartCommand> resolveTextEditor(const QString& file, const QString& desktopEntry,
                                                    const QStringList& terminalEditors,
                                                    const std::function<bool(const QString&)>& isInstalled) {
    const QString launch = QStringLiteral("gtk-launch");
    if (!desktopEntry.isEmpty() && isInstalled(launch))
        return CounterpartCommand{launch, {desktopEntry, file}};
    if (std::optional<CounterpartCommand> editor =
            resolveCounterpart(Counterpart::TextEditor, file, isInstalled))
        return editor;
    // A terminal editor ($VISUAL "-n", say) in the first terminal, after that terminal's own
    // switch for a command to run.
    for (const QString& line : terminalEditors) {
        const QStringList editor = QProcess::splitCommand(line);
        if (editor.isEmpty() || !isInstalled(editor.first()))
            continue;
        const CounterpartEntry* terminals = entryFor(Counterpart::TerminalScript);
        for (const CounterpartCommand& terminal : terminals->commands)
            if (isInstalled(terminal.program))
                return CounterpartCommand{terminal.program, QStringList{terminal.arguments.first()} + editor +
                                                                QStringList{file}};
        return std::nullopt;
    }
    return std::nullopt;
}

QString editorProgramName(const QString& program, const QStringList& searchPaths) {
    const QString name = QFileInfo(program).fileName();
    // Debian's `editor` is only a name for whichever program the system chose: say which.
    if (name != QLatin1String("editor"))
        return name;
    const QString found =
        program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program, searchPaths);
    const QString target = found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
    return target.isEmpty() ? name : QFileInfo(target).fileName();
}

QString installedTerminalEditor(const QStringList& terminalEditors,
                                const std::function<bool(const QString&)>& isInstalled) {
    for (const QString& line : terminalEditors) {
        const QStringList editor = QProcess::splitCommand(line);
        if (!editor.isEmpty() && isInstalled(editor.first()))
            return editorProgramName(editor.first());
    }
    return {};
}

QString terminalMissingForEditorText(const QString& editor) {
    QStringList terminals;
    for (const CounterpartCommand& terminal : entryFor(Counterpart::TerminalScript)->commands)
        terminals.append(terminal.program);
    return QStringLiteral(
               "%1 is installed, but no terminal program to open it in (%2). Install a terminal or a "
               "text editor such as gedit or mousepad.")
        .arg(editor, terminals.join(QStringLiteral(", ")));
}

bool counterpartNeedsFile(Counterpart counterpart) {
    const CounterpartEntry* entry = entryFor(counterpart);
    return entry && !entry->commands.isEmpty() && entry->commands.first().arguments.contains(kFile);
}

LinuxShell::LinuxShell()
    : LinuxShell([](const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }) {}

LinuxShell::LinuxShell(std::function<bool(const QString&)> isInstalled)
    : m_isInstalled(std::move(isInstalled)), m_plainTextEditor(desktopPlainTextEditor) {}

QString desktopPlainTextEditor() {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
    if (!query.waitForFinished(2000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    const QString id = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    QFile entry(path);
    if (id.isEmpty() || path.isEmpty() || !entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Only an editor: the default for plain text may as well be a browser or a word processor.
    bool main = false;
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            main = line == QLatin1String("[Desktop Entry]");
        else if (main && line.startsWith(QLatin1String("Categories=")))
            return line.mid(11).split(QLatin1Char(';')).contains(QLatin1String("TextEditor")) ? id
                                                                                              : QString();
    }
    return {};
}

QStringList terminalEditors() {
    QStringList editors;
    for (const char* variable : {"VISUAL", "EDITOR"})
        if (const QString value = qEnvironmentVariable(variable).trimmed(); !value.isEmpty())
            editors.append(value);
    // Debian's choice of the system's terminal editor, then the usual ones by name.
    for (const char* editor : {"editor", "nano", "vim", "vi"})
        editors.append(QString::fromLatin1(editor));
    return editors;
}

LinuxShell::~LinuxShell() = default;

Outcome LinuxShell::openAddress(const QString& address) {
    const std::optional<QString> checked = openableAddress(address);
    if (!checked)
        return Outcome::failure(QStringLiteral("Only http, https and mailto addresses are opened"));
    const QString opener = QStringLiteral("xdg-open");
    if (!m_isInstalled(opener))
        return Outcome::failure(QStringLiteral("%1 is not installed").arg(opener));
    // Seen, not assumed: a detached start would count an opener that found no browser.
    return runOpener(opener, *checked, m_openerGrace);
}

Outcome LinuxShell::openPath(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return Outcome::failure(QStringLiteral("%1 does not exist").arg(path));
    return startProgram(QStringLiteral("xdg-open"), {info.absoluteFilePath()});
}

Outcome LinuxShell::showInFileManager(const QString& file) {
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists())
        return Outcome::failure(QStringLiteral("%1 does not exist").arg(file));
    // File managers that implement the freedesktop FileManager1 interface select the
    // file in its folder; any other opens the folder.
    const QString dbusSend = QStringLiteral("dbus-send");
    if (m_isInstalled(dbusSend)) {
        QProcess ask;
        ask.start(dbusSend,
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.FileManager1"),
                   QStringLiteral("--type=method_call"), QStringLiteral("/org/freedesktop/FileManager1"),
                   QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                   QStringLiteral("array:string:") +
                       QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded),
                   QStringLiteral("string:")});
        if (ask.waitForFinished(2000) && ask.exitStatus() == QProcess::NormalExit && ask.exitCode() == 0)
            return Outcome::success();
        if (ask.state() != QProcess::NotRunning) {
            ask.kill();
            ask.waitForFinished(1000);
        }
    }
    return openPath(info.absolutePath());
}

Outcome LinuxShell::startProgram(const QString& program, const QStringList& arguments,
                                 const QString& workingDirectory) {
    if (program.isEmpty())
        return Outcome::failure(QStringLiteral("No program was given"));
    if (!m_isInstalled(program))
        return Outcome::failure(QStringLiteral("%1 is not installed").arg(program));
    if (!workingDirectory.isEmpty() && !QFileInfo(workingDirectory).isDir())
        return Outcome::failure(QStringLiteral("The folder %1 does not exist").arg(workingDirectory));
    // Detached: the program outlives us and is never waited for; its arguments go to it
    // as they are, without a shell in between.
    if (!QProcess::startDetached(program, arguments, workingDirectory))
        return Outcome::failure(QStringLiteral("%1 could not be started").arg(program));
    return Outcome::success();
}

Outcome LinuxShell::startCounterpart(Counterpart counterpart, const QString& file,
                                     const QString& workingDirectory) {
    const CounterpartEntry* entry = entryFor(counterpart);
    if (!entry)
        return Outcome::failure(QStringLiteral("No Linux counterpart is known for this program"));
    if (counterpartNeedsFile(counterpart) && file.isEmpty())
        return Outcome::failure(QStringLiteral("No file was given for %1").arg(entry->windowsProgram));
    const std::optional<CounterpartCommand> command =
        counterpart == Counterpart::TextEditor
            ? resolveTextEditor(file, m_plainTextEditor ? m_plainTextEditor() : QString(), terminalEditors(),
                                m_isInstalled)
            : resolveCounterpart(counterpart, file, m_isInstalled);
    if (!command) {
        QStringList tried;
        for (const CounterpartCommand& candidate : entry->commands)
            if (!tried.contains(candidate.program))
                tried.append(candidate.program);
        if (counterpart == Counterpart::TextEditor) {
            // A terminal editor alone cannot open a window: say that the terminal is what is missing.
            if (const QString editor = installedTerminalEditor(terminalEditors(), m_isInstalled);
                !editor.isEmpty())
                return Outcome::failure(terminalMissingForEditorText(editor));
            tried.append(QStringLiteral("$VISUAL or $EDITOR in a terminal"));
        }
        return Outcome::failure(counterpartMissingText(counterpart, tried));
    }
    return startProgram(command->program, command->arguments, workingDirectory);
}

QList<ProcessEntry> LinuxShell::processes() const { return processEntries(); }

StartedProcess LinuxShell::startProcess(const QString& program, const QStringList& arguments,
                                        const QString& workingDirectory,
                                        std::function<void(ProcessId)> ended) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    // Nothing is ever typed into it. Output and error stay ours, so that what any of our
    // processes reports ends up where the first one's does. They are the descriptors we
    // were given, not a pipe that we read: our end does not leave it writing into a
    // closed pipe (SIGPIPE).
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0) {
        QString error = process.errorString();
        if (error.isEmpty() || error == QLatin1String("Unknown error"))
            error = QStringLiteral("%1 could not be started.").arg(program);
        return {0, error};
    }

    auto watch = std::make_unique<Watch>();
    watch->ended = std::move(ended);
    watch->pidfd = openPidFd(pid);
    if (watch->pidfd >= 0) {
        watch->notifier = std::make_unique<QSocketNotifier>(watch->pidfd, QSocketNotifier::Read);
        QObject::connect(watch->notifier.get(), &QSocketNotifier::activated, watch->notifier.get(),
                         [this, pid] { finish(pid); });
    } else if (errno == ESRCH) {
        // Already gone: told on the event loop, as for any other end.
        watch->poll = std::make_unique<QTimer>();
        watch->poll->setSingleShot(true);
        QObject::connect(watch->poll.get(), &QTimer::timeout, watch->poll.get(),
                         [this, pid] { finish(pid); });
        watch->poll->start(0);
    } else {
        watch->poll = std::make_unique<QTimer>();
        QObject::connect(watch->poll.get(), &QTimer::timeout, watch->poll.get(), [this, pid] {
            if (!processAlive(pid))
                finish(pid);
        });
        watch->poll->start(1000);
    }
    m_watches[pid] = std::move(watch);
    return {pid, {}};
}

void LinuxShell::forgetProcess(ProcessId pid) {
    const auto it = m_watches.find(pid);
    if (it == m_watches.end())
        return;
    // One asked to end is still ours to kill when its grace is over.
    if (it->second->killAt)
        it->second->ended = {};
    else
        m_watches.erase(it);
}

bool LinuxShell::killProcess(ProcessId pid) {
    const auto it = m_watches.find(pid);
    if (it == m_watches.end())
        return false;  // not ours, or already ended: the id may belong to another process by now
    // Through the pidfd where there is one: it names our process even if the id is reused.
    if (it->second->pidfd >= 0)
        signalPidFd(it->second->pidfd, SIGKILL);
    else
        ::kill(pid_t(pid), SIGKILL);
    return true;
}

bool LinuxShell::endProcess(ProcessId pid, std::chrono::milliseconds grace) {
    const auto it = m_watches.find(pid);
    if (it == m_watches.end())
        return false;
    Watch& watch = *it->second;
    if (watch.pidfd >= 0)
        signalPidFd(watch.pidfd, SIGTERM);
    else
        ::kill(pid_t(pid), SIGTERM);
    watch.killAt = QDeadlineTimer(grace);
    watch.grace = std::make_unique<QTimer>();
    watch.grace->setSingleShot(true);
    QObject::connect(watch.grace.get(), &QTimer::timeout, watch.grace.get(),
                     [this, pid] { killProcess(pid); });
    watch.grace->start(grace);
    return true;
}

void LinuxShell::finishEndingProcesses() {
    for (const auto& [pid, watch] : m_watches) {
        if (!watch->killAt)
            continue;
        bool ended = false;
        while (!ended && !watch->killAt->hasExpired()) {
            if (watch->pidfd >= 0) {
                pollfd readable{watch->pidfd, POLLIN, 0};
                const int ready =
                    ::poll(&readable, 1, int(std::max<qint64>(1, watch->killAt->remainingTime())));
                ended = ready > 0;
            } else {
                ended = !processAlive(pid);
                if (!ended)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (!ended)
            killProcess(pid);
    }
}

void LinuxShell::finish(ProcessId pid) {
    const auto it = m_watches.find(pid);
    if (it == m_watches.end())
        return;
    std::function<void(ProcessId)> ended = std::move(it->second->ended);
    m_watches.erase(it);
    if (ended)
        ended(pid);
}

}  // namespace vexa::platform::linux_backend
