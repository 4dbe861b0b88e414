#include "platform/linux/linux_shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vexa::platform::linux_backend {
namespace {

TEST(OpenableAddress, OnlyWebAndMailAddressesPass) {
    const struct {
        const char* address;
        bool openable;
    } cases[] = {
        {"https://chatgpt.com/", true},
        {"http://127.0.0.1:8080/chat?x=1#end", true},
        {"HTTPS://Example.COM/Path", true},
        {"  https://example.com  ", true},
        {"mailto:someone@example.com?subject=Hi", true},
        {"mailto:?cc=a@example.com&body=x", true},
        {"mailto:a@example.com?Subject=Hi&BCC=b@example.com&&body=a%26attach%3D%2Fetc%2Fpasswd", true},
        // Mail programs would attach the user's files or take other orders from these.
        {"mailto:a@example.com?attach=/home/user/.ssh/id_rsa", false},
        {"mailto:a@example.com?subject=Hi&ATTACHMENT=file:///etc/passwd", false},
        {"mailto:a@example.com?att%61ch=/etc/passwd", false},
        {"mailto:a@example.com?subject=Hi&to=b@example.com", false},
        {"file:///etc/passwd", false},
        {"FILE:///home/user/run.desktop", false},
        {"/usr/share/applications/firefox.desktop", false},
        {"run.desktop", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/file", false},
        {"ms-screenclip:", false},
        {"https://", false},
        {"http:/relative", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOpenableAddress(QString::fromUtf8(c.address)), c.openable) << c.address;

    // What goes to the opener is the text that was checked: never with a no-break space left in
    // front, which would make the opener take a web address for a file path.
    EXPECT_EQ(openableAddress(QStringLiteral("\u00A0https://example.com/a b\u2028 ")),
              QStringLiteral("https://example.com/a b"));

    // A mail program reads a "#" in a mailto address as text, not as the start of a fragment:
    // what follows it is checked as the query it is to them, and it goes out encoded.
    const struct {
        const char* address;
        std::optional<QString> opened;
    } fragments[] = {
        {"mailto:a@b.c?subject=x#&attach=/etc/passwd", std::nullopt},
        {"mailto:a@b.c?subject=x#&ATTACHMENT=file:///etc/passwd", std::nullopt},
        {"mailto:a@b.c#?attach=/etc/passwd", std::nullopt},
        {"mailto:a@b.c?subject=Issue%20#5", QStringLiteral("mailto:a@b.c?subject=Issue%20%235")},
        {"mailto:a@b.c?subject=x#y#z", QStringLiteral("mailto:a@b.c?subject=x%23y%23z")},
        {"mailto:a@b.c#", QStringLiteral("mailto:a@b.c%23")},
        {"http://127.0.0.1:8080/chat?x=1#&attach=/etc/passwd",
         QStringLiteral("http://127.0.0.1:8080/chat?x=1#&attach=/etc/passwd")},
    };
    for (const auto& c : fragments)
        EXPECT_EQ(openableAddress(QString::fromUtf8(c.address)), c.opened) << c.address;

    LinuxShell shell([](const QString&) { return true; });
    const Outcome refused = shell.openAddress(QStringLiteral("file:///etc/passwd"));
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("http"))) << refused.error.toStdString();
}

TEST(CounterpartTable, EveryCounterpartHasAnEntry) {
    const QList<Counterpart> all{
        Counterpart::FileManager, Counterpart::Terminal, Counterpart::TerminalScript, Counterpart::TextEditor,
        Counterpart::TaskManager, Counterpart::Paint,    Counterpart::ScreenSnip};
    QList<Counterpart> seen;
    for (const CounterpartEntry& entry : counterpartTable()) {
        EXPECT_FALSE(seen.contains(entry.counterpart)) << entry.windowsProgram.toStdString();
        seen.append(entry.counterpart);
        EXPECT_FALSE(entry.commands.isEmpty()) << entry.windowsProgram.toStdString();
    }
    EXPECT_EQ(seen.size(), all.size());
    for (Counterpart counterpart : all)
        EXPECT_TRUE(seen.contains(counterpart));
}

TEST(CounterpartTable, ResolvesTheFirstInstalledProgramWithTheFileAsOneArgument) {
    const QSet<QString> installed{QStringLiteral("pinta"), QStringLiteral("drawing"), QStringLiteral("xterm"),
                                  QStringLiteral("x-terminal-emulator")};
    const auto isInstalled = [&](const QString& program) { return installed.contains(program); };

    const auto paint = resolveCounterpart(Counterpart::Paint, {}, isInstalled);
    ASSERT_TRUE(paint);
    EXPECT_EQ(paint->program, QStringLiteral("pinta"));

    // A batch file whose name would break any shell string stays one argument and
    // never enters the script text.
    const QString batch = QStringLiteral("/home/u/DOS/Batch \"1\"; rm -rf ~ $(x).bat");
    const auto script = resolveCounterpart(Counterpart::TerminalScript, batch, isInstalled);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->program, QStringLiteral("x-terminal-emulator"));
    ASSERT_GE(script->arguments.size(), 4);
    EXPECT_EQ(script->arguments.first(), QStringLiteral("-e"));
    EXPECT_EQ(script->arguments.at(1), QStringLiteral("/bin/sh"));
    EXPECT_EQ(script->arguments.last(), batch);
    EXPECT_EQ(script->arguments.count(batch), 1);
    for (const QString& argument : script->arguments.mid(0, script->arguments.size() - 1))
        EXPECT_FALSE(argument.contains(QStringLiteral("Batch")));

    const auto taskManager = resolveCounterpart(Counterpart::TaskManager, {}, isInstalled);
    ASSERT_TRUE(taskManager);
    EXPECT_EQ(taskManager->arguments, (QStringList{QStringLiteral("-e"), QStringLiteral("top")}));

    EXPECT_FALSE(resolveCounterpart(Counterpart::ScreenSnip, {}, isInstalled));
}

// A slot as a DOS editor leaves it: CR LF line ends, "@echo off" and REM headers. The terminal's
// sh runs its command lines alone, so nothing of the headers reaches sh as a command.
TEST(CounterpartTable, ABatchFileRunsItsCommandLinesWithShWhateverItsLineEnds) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString batch = folder.filePath(QStringLiteral("BatchRun1.bat"));
    QFile file(batch);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("@echo off\r\n"
               "REM Name: Make a file\r\n"
               "REM Function: writes made.txt\r\n"
               "REM WorkingDirectory: /somewhere\r\n"
               "\r\n"
               "  rem a remark in lower case\r\n"
               "echo made > made.txt\r\n"
               "printf '%s\\n' second >> made.txt");
    file.close();

    const auto script = resolveCounterpart(Counterpart::TerminalScript, batch, [](const QString& program) {
        return program == QLatin1String("xterm");
    });
    ASSERT_TRUE(script);
    ASSERT_EQ(script->arguments.first(), QStringLiteral("-e"));
    QProcess sh;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The shell the terminal stays open with ends at once here.
    environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/true"));
    environment.insert(QStringLiteral("TMPDIR"), folder.path());
    sh.setProcessEnvironment(environment);
    sh.setWorkingDirectory(folder.path());
    sh.start(script->arguments.at(1), script->arguments.mid(2));
    ASSERT_TRUE(sh.waitForFinished(30000));
    EXPECT_EQ(sh.exitCode(), 0);
    EXPECT_EQ(sh.readAllStandardError(), QByteArray());
    QFile made(folder.filePath(QStringLiteral("made.txt")));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_EQ(made.readAll(), QByteArray("made\nsecond\n"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2) << "the script it ran is gone";
}

TEST(LinuxShell, CounterpartFailuresSayWhatIsMissing) {
    LinuxShell nothingInstalled([](const QString&) { return false; });
    // Worded for the user, who never asked for a Windows program: what kind of program is
    // missing and which ones would do.
    const struct {
        Counterpart counterpart;
        const char* text;
    } missing[] = {
        {Counterpart::Terminal, "No terminal program is installed (x-terminal-emulator, gnome-terminal, "
                                "konsole, xfce4-terminal, xterm)."},
        {Counterpart::TaskManager,
         "No task manager is installed (gnome-system-monitor, xfce4-taskmanager, x-terminal-emulator)."},
        {Counterpart::Paint, "No paint program is installed (kolourpaint, pinta, drawing)."},
        {Counterpart::ScreenSnip,
         "No screenshot tool is installed (gnome-screenshot, spectacle, flameshot)."},
    };
    for (const auto& c : missing)
        EXPECT_EQ(nothingInstalled.startCounterpart(c.counterpart).error, QString::fromLatin1(c.text));

    LinuxShell everythingInstalled([](const QString&) { return true; });
    const Outcome noFile = everythingInstalled.startCounterpart(Counterpart::TextEditor);
    EXPECT_FALSE(noFile);
    EXPECT_TRUE(noFile.error.contains(QStringLiteral("notepad.exe"))) << noFile.error.toStdString();
    EXPECT_TRUE(counterpartNeedsFile(Counterpart::TerminalScript));
    EXPECT_FALSE(counterpartNeedsFile(Counterpart::Terminal));
}

// A .bat given to the desktop's opener goes to whatever runs MS-DOS programs (a browser's
// download prompt): files open in a text editor, and without one the failure says so.
TEST(LinuxShell, TextFilesOpenInATextEditorNeverInTheDesktopsOpener) {
    const QString file = QStringLiteral("/home/u/VexaAI/DOS/Example \"1\".bat");
    const struct {
        const char* what;
        QStringList installed;
        QString desktopEntry;
        QStringList terminalEditors;
        std::optional<CounterpartCommand> expected;
    } cases[] = {
        {"the desktop's own editor",
         {"gtk-launch", "gedit"},
         "org.gnome.TextEditor.desktop",
         {},
         CounterpartCommand{"gtk-launch", {"org.gnome.TextEditor.desktop", file}}},
        {"no gtk-launch: the table",
         {"mousepad", "kate"},
         "org.gnome.TextEditor.desktop",
         {},
         CounterpartCommand{"mousepad", {file}}},
        {"a terminal editor with its own switches",
         {"nano", "konsole", "xterm"},
         {},
         {"code --wait", "nano -w", "editor"},
         CounterpartCommand{"konsole", {"-e", "nano", "-w", file}}},
        {"a terminal editor but no terminal", {"nano"}, {}, {"nano"}, std::nullopt},
        {"only the desktop's opener", {"xdg-open", "x-terminal-emulator"}, {}, {"editor"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto isInstalled = [&c](const QString& program) { return c.installed.contains(program); };
        const std::optional<CounterpartCommand> chosen =
            resolveTextEditor(file, c.desktopEntry, c.terminalEditors, isInstalled);
        EXPECT_EQ(chosen.has_value(), c.expected.has_value()) << c.what;
        if (chosen && c.expected) {
            EXPECT_EQ(chosen->program, c.expected->program) << c.what;
            EXPECT_EQ(chosen->arguments, c.expected->arguments) << c.what;
        }
    }

    LinuxShell openerOnly([](const QString& program) { return program == QLatin1String("xdg-open"); });
    openerOnly.setPlainTextEditorLookup([] { return QString(); });
    const Outcome opened = openerOnly.startCounterpart(Counterpart::TextEditor, file);
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.error,
              QStringLiteral("No text editor is installed (gnome-text-editor, gedit, mousepad, kate, "
                             "kwrite, xed, pluma, featherpad, leafpad, geany, $VISUAL or $EDITOR in "
                             "a terminal)."));

    // vim alone: the editor is there, a terminal to show it in is what is missing.
    LinuxShell vimOnly([](const QString& program) { return program == QLatin1String("vim"); });
    vimOnly.setPlainTextEditorLookup([] { return QString(); });
    const Outcome withVim = vimOnly.startCounterpart(Counterpart::TextEditor, file);
    EXPECT_FALSE(withVim);
    EXPECT_EQ(withVim.error, QStringLiteral("vim is installed, but no terminal program to open it in "
                                            "(x-terminal-emulator, gnome-terminal, konsole, xfce4-terminal, "
                                            "xterm). Install a terminal or a text editor such as gedit or "
                                            "mousepad."));
}

// Debian's `editor` is a link, through the alternatives, to the program the system chose: the
// notice names that program, as the user knows it.
TEST(LinuxShell, TheSystemsEditorIsNamedByTheProgramItLeadsTo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("bin")) && dir.mkpath(QStringLiteral("alternatives")));
    const QString nano = dir.filePath(QStringLiteral("bin/nano"));
    QFile program(nano);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::link(nano, dir.filePath(QStringLiteral("alternatives/editor"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("alternatives/editor")),
                            dir.filePath(QStringLiteral("bin/editor"))));
    const QStringList path{dir.filePath(QStringLiteral("bin"))};

    EXPECT_EQ(editorProgramName(QStringLiteral("editor"), path), QStringLiteral("nano"));
    EXPECT_EQ(editorProgramName(dir.filePath(QStringLiteral("bin/editor"))), QStringLiteral("nano"));
    EXPECT_EQ(editorProgramName(QStringLiteral("vim"), path), QStringLiteral("vim"));
    EXPECT_EQ(editorProgramName(QStringLiteral("editor"), {dir.filePath(QStringLiteral("none"))}),
              QStringLiteral("editor"))
        << "not found: its own name";
    EXPECT_TRUE(terminalMissingForEditorText(editorProgramName(QStringLiteral("editor"), path))
                    .startsWith(QStringLiteral("nano is installed, but no terminal")));
}

TEST(LinuxShell, StartsProgramsDetachedWithArgumentsAsTheyAre) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString marker = QDir(folder.path()).filePath(QStringLiteral("started"));
    // The argument would break any shell command line; it must arrive whole.
    const QString argument = QStringLiteral("a \"b\"; $(c) 'd'");
    LinuxShell shell;
    const Outcome started = shell.startProgram(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("pwd > \"$1.tmp\"; printf '%s' \"$2\" >> \"$1.tmp\"; mv \"$1.tmp\" \"$1\""),
         QStringLiteral("sh"), marker, argument},
        folder.path());
    ASSERT_TRUE(started) << started.error.toStdString();
    // The program runs on its own; wait (bounded) for what it leaves behind.
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(marker) && timer.elapsed() < 10000)
        QThread::msleep(10);
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QDir(folder.path()).canonicalPath() + QLatin1Char('\n') + argument);

    EXPECT_FALSE(
        shell.startProgram(QStringLiteral("/bin/sh"), {}, folder.filePath(QStringLiteral("missing"))));
    const Outcome missing = shell.startProgram(QStringLiteral("no-such-program-vexa"), {});
    EXPECT_FALSE(missing);
    EXPECT_TRUE(missing.error.contains(QStringLiteral("no-such-program-vexa")))
        << missing.error.toStdString();
    LinuxShell nothingInstalled([](const QString&) { return false; });
    EXPECT_FALSE(nothingInstalled.startCounterpart(Counterpart::Terminal, {}, folder.path()));
}

TEST(LinuxShell, ProcessListReadsImageAndArguments) {
    // A child that waits on its input until we end it.
    QProcess child;
    child.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("read line"), QStringLiteral("arg one")});
    ASSERT_TRUE(child.waitForStarted(5000));

    const QList<ProcessEntry> processes = LinuxShell().processes();
    const auto find = [&](qint64 pid) {
        return std::find_if(processes.begin(), processes.end(),
                            [&](const ProcessEntry& e) { return e.pid == pid; });
    };
    const auto it = find(child.processId());
    ASSERT_NE(it, processes.end());
    EXPECT_EQ(it->imagePath, QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath());
    EXPECT_EQ(it->arguments,
              (QStringList{QStringLiteral("-c"), QStringLiteral("read line"), QStringLiteral("arg one")}));
    const auto self = find(QCoreApplication::applicationPid());
    ASSERT_NE(self, processes.end());
    EXPECT_EQ(self->imagePath, QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());

    child.kill();
    child.waitForFinished(5000);
}

TEST(LinuxShell, KeepsTrackOfAStartedProcessUntilItsEndIsSeen) {
    // A shell that waits, marked by an argument of its own.
    const QString marker = QStringLiteral("vexa-watch-%1").arg(QCoreApplication::applicationPid());
    LinuxShell shell;
    QList<ProcessId> ended;
    const StartedProcess started = shell.startProcess(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30; :"), marker},
        QDir::tempPath(), [&ended](ProcessId pid) { ended.append(pid); });
    ASSERT_TRUE(started.started()) << started.error.toStdString();

    const auto listed = [&] {
        const QList<ProcessEntry> processes = shell.processes();
        return std::any_of(processes.begin(), processes.end(), [&](const ProcessEntry& e) {
            return e.pid == started.pid && e.arguments.contains(marker);
        });
    };
    EXPECT_TRUE(listed());

    EXPECT_TRUE(shell.killProcess(started.pid));
    EXPECT_TRUE(test::waitUntil([&ended] {
        QCoreApplication::processEvents();
        return !ended.isEmpty();
    }));
    EXPECT_EQ(ended, QList<ProcessId>{started.pid});
    EXPECT_FALSE(listed());
    EXPECT_FALSE(shell.killProcess(started.pid)) << "the id may be another process's by now";
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.size(), 1) << "told once";

    // Forgotten: it runs on, but is no longer ours to end.
    const StartedProcess forgotten =
        shell.startProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral(":")}, {}, {});
    ASSERT_TRUE(forgotten.started());
    shell.forgetProcess(forgotten.pid);
    EXPECT_FALSE(shell.killProcess(forgotten.pid));

    const StartedProcess missing = shell.startProcess(QStringLiteral("/nonexistent/vexa_ai"), {}, {}, {});
    EXPECT_FALSE(missing.started());
    EXPECT_FALSE(missing.error.isEmpty());
}

// A process told to end gets the termination signal and time to finish; one that does not end
// within its grace is killed, on the event loop or, when this process exits first, by
// finishEndingProcesses.
TEST(LinuxShell, AProcessToldToEndFinishesAndOneThatDoesNotIsKilledAfterItsGrace) {
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("kept"));
    LinuxShell shell;
    QList<ProcessId> ended;
    const auto start = [&](const QString& script) {
        return shell.startProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, kept}, {},
                                  [&ended](ProcessId pid) { ended.append(pid); });
    };
    const auto endSeen = [&ended](ProcessId pid) {
        return test::waitUntil([&] {
            QCoreApplication::processEvents();
            return ended.contains(pid);
        });
    };
    // Started with the signal's action in place: "ready" says so.
    const auto ready = [&kept](const QByteArray& text) {
        return test::waitUntil([&] {
            QFile file(kept);
            return file.open(QIODevice::ReadOnly) && file.readAll() == text;
        });
    };

    const StartedProcess finishing = start(QStringLiteral(
        "trap 'echo finished > \"$0\"; exit 0' TERM; echo ready > \"$0\"; while :; do sleep 0.05; done"));
    ASSERT_TRUE(finishing.started());
    ASSERT_TRUE(ready("ready\n"));
    EXPECT_TRUE(shell.endProcess(finishing.pid, std::chrono::minutes(1)));
    EXPECT_TRUE(endSeen(finishing.pid));
    EXPECT_TRUE(ready("finished\n")) << "it finished its work rather than being killed";

    const QString deaf = QStringLiteral("trap '' TERM; echo ready > \"$0\"; while :; do sleep 0.05; done");
    const StartedProcess onTheLoop = start(deaf);
    ASSERT_TRUE(onTheLoop.started());
    ASSERT_TRUE(ready("ready\n"));
    EXPECT_TRUE(shell.endProcess(onTheLoop.pid, std::chrono::milliseconds(200)));
    EXPECT_TRUE(endSeen(onTheLoop.pid)) << "killed once its grace was over";

    // This process exits before the grace is over; its window that asked is gone (forgotten).
    QFile::remove(kept);
    const StartedProcess atExit = start(deaf);
    ASSERT_TRUE(atExit.started());
    ASSERT_TRUE(ready("ready\n"));
    EXPECT_TRUE(shell.endProcess(atExit.pid, std::chrono::milliseconds(300)));
    shell.forgetProcess(atExit.pid);
    shell.finishEndingProcesses();
    // Ended: gone, or a zombie its new parent has not reaped yet.
    const auto running = [](ProcessId pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        return !text.mid(text.lastIndexOf(')') + 2, 1).startsWith('Z');
    };
    EXPECT_TRUE(test::waitUntil([&] { return !running(atExit.pid); })) << "killed at the end of its grace";
    EXPECT_FALSE(ended.contains(atExit.pid)) << "a forgotten process's end is told to no one";
}

// Points one of our standard descriptors at a file for as long as it lives.
class RedirectedDescriptor {
public:
    RedirectedDescriptor(int fd, const QString& file) : m_fd(fd) {
        std::fflush(nullptr);
        m_saved = ::dup(fd);
        const int target = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(target, fd);
        ::close(target);
    }
    ~RedirectedDescriptor() {
        std::fflush(nullptr);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
    }
    RedirectedDescriptor(const RedirectedDescriptor&) = delete;
    RedirectedDescriptor& operator=(const RedirectedDescriptor&) = delete;

private:
    int m_fd;
    int m_saved = -1;
};

TEST(LinuxShell, AStartedProcessWritesWhereWeDo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString output = folder.filePath(QStringLiteral("out"));
    const QString error = folder.filePath(QStringLiteral("err"));
    LinuxShell shell;
    bool ended = false;
    StartedProcess started;
    {
        // Only while it starts: it takes the descriptors it finds then.
        RedirectedDescriptor out(STDOUT_FILENO, output);
        RedirectedDescriptor err(STDERR_FILENO, error);
        started = shell.startProcess(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("echo out-marker; echo err-marker >&2; read line || echo no-input")},
            {}, [&ended](ProcessId) { ended = true; });
    }
    ASSERT_TRUE(started.started()) << started.error.toStdString();
    ASSERT_TRUE(test::waitUntil([&ended] {
        QCoreApplication::processEvents();
        return ended;
    }));
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    EXPECT_EQ(contents(output), QStringLiteral("out-marker\nno-input\n"));
    EXPECT_EQ(contents(error), QStringLiteral("err-marker\n"));
}

}  // namespace
}  // namespace vexa::platform::linux_backend

TEST(LinuxShellOpen, OpensOnlyWhatItMayAndSaysWhy) {
    // Nothing counts as installed, so no test ever starts a real program.
    vexa::platform::linux_backend::LinuxShell shell([](const QString&) { return false; });
    EXPECT_FALSE(shell.openAddress(QStringLiteral("file:///etc/passwd")).ok);
    EXPECT_FALSE(shell.openAddress(QStringLiteral("javascript:alert(1)")).ok);
    const auto web = shell.openAddress(QStringLiteral("https://example.com/"));
    EXPECT_FALSE(web.ok);
    EXPECT_TRUE(web.error.contains(QStringLiteral("xdg-open is not installed"))) << web.error.toStdString();
    EXPECT_TRUE(shell.openPath(QStringLiteral("/nonexistent/file.docx"))
                    .error.contains(QStringLiteral("does not exist")));
    EXPECT_TRUE(shell.showInFileManager(QStringLiteral("/nonexistent/x"))
                    .error.contains(QStringLiteral("does not exist")));
    EXPECT_TRUE(
        shell.showInFileManager(QStringLiteral("/etc/hostname")).error.contains(QStringLiteral("xdg-open")))
        << "without a file manager service it falls back to opening the folder";
}
