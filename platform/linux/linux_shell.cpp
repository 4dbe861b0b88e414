#include "platform/linux/linux_shell.h"

#include "platform/linux/procfs.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace vexa::platform::linux_backend {

namespace {

const QString kFile = QStringLiteral("{file}");

// Runs the script given as $1 with /bin/sh, then keeps the terminal open with an
// interactive shell. The script's path travels as an argument, never inside this text.
const QString kRunScriptThenStay = QStringLiteral("/bin/sh \"$1\"; exec \"${SHELL:-/bin/sh}\"");


}  // namespace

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
            {Counterpart::TextEditor, QStringLiteral("notepad.exe"), {{QStringLiteral("xdg-open"), {kFile}}}},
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

bool counterpartNeedsFile(Counterpart counterpart) {
    const CounterpartEntry* entry = entryFor(counterpart);
    return entry && !entry->commands.isEmpty() && entry->commands.first().arguments.contains(kFile);
}

LinuxShell::LinuxShell()
    : LinuxShell([](const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }) {}

LinuxShell::LinuxShell(std::function<bool(const QString&)> isInstalled)
    : m_isInstalled(std::move(isInstalled)) {}

Outcome LinuxShell::openAddress(const QString& address) {
    if (!isOpenableAddress(address))
        return Outcome::failure(QStringLiteral("Only http, https and mailto addresses are opened"));
    return startProgram(QStringLiteral("xdg-open"), {address});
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
        ask.start(dbusSend, {QStringLiteral("--session"), QStringLiteral("--print-reply"),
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
    const std::optional<CounterpartCommand> command = resolveCounterpart(counterpart, file, m_isInstalled);
    if (!command) {
        QStringList tried;
        for (const CounterpartCommand& candidate : entry->commands)
            if (!tried.contains(candidate.program))
                tried.append(candidate.program);
        return Outcome::failure(
            QStringLiteral("No program that stands in for %1 is installed (looked for %2)")
                .arg(entry->windowsProgram, tried.join(QStringLiteral(", "))));
    }
    return startProgram(command->program, command->arguments, workingDirectory);
}

QList<ProcessEntry> LinuxShell::processes() const {
    QList<ProcessEntry> entries;
    for (ProcessId pid : processIds())
        entries.append({pid, processImagePath(pid), processArguments(pid)});
    return entries;
}

}  // namespace vexa::platform::linux_backend
