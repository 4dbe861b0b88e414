#include "platform/sim/sim_clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_shell.h"
#include "platform/sim/sim_spell_checker.h"
#include "platform/sim/sim_window_system.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vexa::platform::sim {
namespace {

class RecordingObserver final : public WindowObserver {
public:
    void foregroundChanged(WindowId window) override { foregrounds.append(window); }
    void instanceMessageReceived(WindowId target, InstanceMessage message) override {
        messages.append({target, message});
    }

    QList<WindowId> foregrounds;
    QList<std::pair<WindowId, InstanceMessage>> messages;
};

class SimDesktopTest : public ::testing::Test {
protected:
    WindowId givenWindow(const QString& title, bool topmost = false) {
        SimWindow window;
        window.title = title;
        window.processId = desktop.addProcess(QStringLiteral("/usr/bin/") + title.toLower());
        window.topmost = topmost;
        return desktop.addWindow(window);
    }

    ManualClock clock;
    SimDesktop desktop{clock};
    WindowSystem& windows = desktop.windowSystem();
};

TEST_F(SimDesktopTest, ActivationRaisesWithinItsBandAndTellsObservers) {
    RecordingObserver observer;
    windows.addObserver(&observer);
    const WindowId a = givenWindow(QStringLiteral("A"));
    const WindowId b = givenWindow(QStringLiteral("B"));
    const WindowId pinned = givenWindow(QStringLiteral("Pinned"), true);
    const WindowId c = givenWindow(QStringLiteral("C"));
    EXPECT_EQ(windows.topLevelWindows(), (QList<WindowId>{pinned, c, b, a}));
    EXPECT_EQ(windows.foregroundWindow(), 0);

    EXPECT_TRUE(windows.activate(a));
    EXPECT_EQ(windows.foregroundWindow(), a);
    EXPECT_EQ(windows.topLevelWindows(), (QList<WindowId>{pinned, a, c, b}));

    EXPECT_TRUE(windows.placeBelow(a, b));
    EXPECT_EQ(windows.topLevelWindows(), (QList<WindowId>{pinned, c, b, a}));
    EXPECT_TRUE(windows.raise(b));
    EXPECT_EQ(windows.topLevelWindows(), (QList<WindowId>{pinned, b, c, a}));

    windows.activate(a);  // already in front: no second notification
    EXPECT_EQ(observer.foregrounds, (QList<WindowId>{a}));
    windows.removeObserver(&observer);
}

TEST_F(SimDesktopTest, MinimisingOrClosingTheForegroundWindowHandsTheInputOn) {
    const WindowId back = givenWindow(QStringLiteral("Back"));
    const WindowId front = givenWindow(QStringLiteral("Front"));
    windows.activate(front);

    EXPECT_TRUE(windows.show(front, ShowCommand::Minimize));
    EXPECT_EQ(windows.foregroundWindow(), back);
    EXPECT_EQ(windows.topLevelWindows().last(), front);
    const auto info = windows.windowInfo(front);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->minimized);
    EXPECT_TRUE(info->visible);

    EXPECT_TRUE(windows.show(front, ShowCommand::Restore));
    EXPECT_EQ(windows.foregroundWindow(), front);

    EXPECT_TRUE(windows.close(front));
    EXPECT_FALSE(windows.isWindow(front));
    EXPECT_FALSE(windows.windowInfo(front));
    EXPECT_EQ(windows.rootWindow(front), 0);
    EXPECT_EQ(windows.foregroundWindow(), back);
    EXPECT_FALSE(windows.activate(front));
}

TEST_F(SimDesktopTest, ActivationCanBeRefused) {
    const WindowId current = givenWindow(QStringLiteral("Current"));
    const WindowId stubborn = givenWindow(QStringLiteral("Stubborn"));
    const WindowId hidden = givenWindow(QStringLiteral("Hidden"));
    const WindowId other = givenWindow(QStringLiteral("Other"));
    windows.activate(current);
    desktop.window(stubborn)->acceptsActivation = false;
    windows.show(hidden, ShowCommand::Hide);

    EXPECT_FALSE(windows.activate(stubborn));
    EXPECT_FALSE(windows.activate(hidden));
    EXPECT_EQ(windows.foregroundWindow(), current);

    desktop.setForegroundLocked(true);
    EXPECT_FALSE(windows.activate(other));
    EXPECT_EQ(windows.foregroundWindow(), current);
    EXPECT_TRUE(windows.activate(other, {.forceInput = true}));
    EXPECT_EQ(windows.foregroundWindow(), other);
}

TEST_F(SimDesktopTest, WorkAreaAndDpiComeFromTheNearestMonitor) {
    desktop.monitors().append({QRect(1920, 0, 2560, 1440), QRect(1920, 30, 2560, 1410), 144});
    EXPECT_EQ(windows.workArea(QRect(100, 100, 400, 300)), QRect(0, 0, 1920, 1040));
    // Mostly on the second monitor.
    EXPECT_EQ(windows.workArea(QRect(1800, 100, 400, 300)), QRect(1920, 30, 2560, 1410));
    // Off every monitor: the closest one.
    EXPECT_EQ(windows.workArea(QRect(5000, 200, 100, 100)), QRect(1920, 30, 2560, 1410));

    SimWindow window;
    window.rect = QRect(2000, 100, 800, 600);
    const WindowId id = desktop.addWindow(window);
    EXPECT_EQ(windows.dpi(id), 144);
    EXPECT_EQ(windows.dpi(id + 1), 0);
}

TEST_F(SimDesktopTest, PropertiesInstanceMessagesAndProcesses) {
    RecordingObserver observer;
    windows.addObserver(&observer);
    const WindowId window = givenWindow(QStringLiteral("Clean"));
    const QString name = QStringLiteral("VexaAI.CleanBackground");

    EXPECT_FALSE(windows.windowProperty(window, name));
    EXPECT_TRUE(windows.setWindowProperty(window, name, 1));
    EXPECT_EQ(windows.windowProperty(window, name), 1);
    EXPECT_TRUE(windows.removeWindowProperty(window, name));
    EXPECT_FALSE(windows.windowProperty(window, name));

    EXPECT_TRUE(windows.postInstanceMessage(window, InstanceMessage::RestoreCleanBackground));
    ASSERT_EQ(observer.messages.size(), 1);
    EXPECT_EQ(observer.messages.first().first, window);
    EXPECT_EQ(observer.messages.first().second, InstanceMessage::RestoreCleanBackground);
    windows.close(window);
    EXPECT_FALSE(windows.postInstanceMessage(window, InstanceMessage::ShowToolBoxMenu));
    EXPECT_EQ(desktop.instanceMessages().size(), 1);

    EXPECT_EQ(windows.currentImagePath(), QStringLiteral("/opt/VexaAI/vexa_ai"));
    EXPECT_EQ(windows.processImagePath(windows.currentProcessId()), windows.currentImagePath());
    EXPECT_TRUE(windows.processImagePath(99999).isEmpty());
    windows.removeObserver(&observer);
}

TEST_F(SimDesktopTest, ClipboardSequenceMovesOnEveryChangeOnly) {
    SimClipboard& clipboard = desktop.clipboard();
    const qint64 start = clipboard.sequenceNumber();

    EXPECT_TRUE(clipboard.writeText(QStringLiteral("prompt")));
    EXPECT_TRUE(clipboard.writeHtmlAndText("Version:1.0\r\n", QStringLiteral("rich")));
    EXPECT_EQ(clipboard.sequenceNumber(), start + 2);
    const auto content = clipboard.read();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->htmlDocument, QByteArray("Version:1.0\r\n"));
    EXPECT_EQ(content->text, QStringLiteral("rich"));
    EXPECT_FALSE(clipboard.readImage());
    EXPECT_EQ(clipboard.sequenceNumber(), start + 2);

    clipboard.putImage({ClipboardImage::Format::Png, QByteArray("\x89PNG", 4)});
    EXPECT_EQ(clipboard.sequenceNumber(), start + 3);
    EXPECT_EQ(clipboard.read()->text, QString());
    ASSERT_TRUE(clipboard.readImage());
    EXPECT_EQ(clipboard.readImage()->format, ClipboardImage::Format::Png);

    // Another program holds the clipboard open.
    clipboard.setLocked(true);
    EXPECT_FALSE(clipboard.read());
    EXPECT_FALSE(clipboard.readImage());
    EXPECT_FALSE(clipboard.writeText(QStringLiteral("late")));
    EXPECT_EQ(clipboard.sequenceNumber(), start + 3);
}

TEST_F(SimDesktopTest, ShellRecordsWhatItStartsAndRefusesOtherSchemes) {
    SimShell& shell = desktop.shell();
    const Outcome refused = shell.openAddress(QStringLiteral("file:///etc/passwd"));
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_TRUE(shell.openAddress(QStringLiteral("https://chatgpt.com/")));
    EXPECT_TRUE(shell.startCounterpart(Counterpart::TerminalScript, QStringLiteral("/w/DOS/BatchRun1.bat"),
                                       QStringLiteral("/w/DOS")));
    ASSERT_EQ(shell.requests().size(), 2);
    EXPECT_EQ(shell.requests().at(0).target, QStringLiteral("https://chatgpt.com/"));
    EXPECT_EQ(shell.requests().at(1).counterpart, Counterpart::TerminalScript);
    EXPECT_EQ(shell.requests().at(1).workingDirectory, QStringLiteral("/w/DOS"));

    shell.setFailing(true);
    EXPECT_FALSE(shell.startCounterpart(Counterpart::Paint));
    EXPECT_EQ(shell.requests().size(), 2);
}

TEST_F(SimDesktopTest, ShellKeepsTrackOfTheProcessesItStartsUntilTheyEnd) {
    SimShell& shell = desktop.shell();
    QList<ProcessId> ended;
    const auto record = [&ended](ProcessId pid) { ended.append(pid); };
    const QStringList arguments{QStringLiteral("--vexa-content-page=3"), QString()};
    const StartedProcess first = shell.startProcess(QStringLiteral("/opt/VexaAI/vexa_ai"), arguments,
                                                    QStringLiteral("/opt/VexaAI"), record);
    const StartedProcess second = shell.startProcess(QStringLiteral("/opt/VexaAI/vexa_ai"), {}, {}, record);
    const StartedProcess third = shell.startProcess(QStringLiteral("/opt/VexaAI/vexa_ai"), {}, {}, record);
    ASSERT_TRUE(first.started() && second.started() && third.started());
    ASSERT_EQ(shell.requests().size(), 3);
    EXPECT_EQ(shell.requests()[0].kind, SimShellRequest::Kind::StartProcess);
    EXPECT_EQ(shell.requests()[0].workingDirectory, QStringLiteral("/opt/VexaAI"));
    const QList<ProcessEntry> running = shell.processes();
    ASSERT_EQ(running.size(), 4);  // ourselves first, then in the order started
    EXPECT_EQ(running[1].pid, first.pid);
    EXPECT_EQ(running[1].imagePath, QStringLiteral("/opt/VexaAI/vexa_ai"));
    EXPECT_EQ(running[1].arguments, arguments);

    // Killed, ended by its user, forgotten: each leaves the list, only the first two are
    // told, and only on the event loop.
    EXPECT_TRUE(shell.killProcess(first.pid));
    EXPECT_FALSE(shell.killProcess(first.pid)) << "ended already";
    shell.endProcess(second.pid);
    shell.forgetProcess(third.pid);
    EXPECT_FALSE(shell.killProcess(third.pid)) << "no longer ours to end";
    shell.endProcess(third.pid);
    EXPECT_FALSE(shell.killProcess(desktop.ownProcess())) << "never ours";
    EXPECT_TRUE(ended.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, (QList<ProcessId>{first.pid, second.pid}));
    EXPECT_EQ(shell.processes().size(), 1);

    // Forgotten between its end and the telling: nobody is told.
    const StartedProcess late = shell.startProcess(QStringLiteral("/opt/VexaAI/vexa_ai"), {}, {}, record);
    shell.endProcess(late.pid);
    shell.forgetProcess(late.pid);
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.size(), 2);

    shell.setFailing(true);
    const StartedProcess refused = shell.startProcess(QStringLiteral("/opt/VexaAI/vexa_ai"), {}, {}, record);
    EXPECT_FALSE(refused.started());
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_EQ(shell.processes().size(), 1);
}

TEST_F(SimDesktopTest, SpellCheckerKnowsItsWords) {
    SimSpellChecker& spelling = desktop.spelling();
    EXPECT_TRUE(spelling.supports(QStringLiteral("en-US")));
    EXPECT_FALSE(spelling.supports(QStringLiteral("fr-FR")));
    EXPECT_FALSE(spelling.check(QStringLiteral("fr-FR"), QStringLiteral("bonjour")));

    EXPECT_FALSE(spelling.check(QStringLiteral("en-US"), QStringLiteral("hello"))->misspelled);
    EXPECT_FALSE(spelling.check(QStringLiteral("en-US"), QStringLiteral("Hello"))->misspelled);
    const auto wrong = spelling.check(QStringLiteral("en-US"), QStringLiteral("helo"));
    ASSERT_TRUE(wrong);
    EXPECT_TRUE(wrong->misspelled);
    EXPECT_EQ(wrong->suggestions, (QStringList{QStringLiteral("hello"), QStringLiteral("help")}));
}

}  // namespace
}  // namespace vexa::platform::sim
