// The window channel's dispatcher and its own methods, driven against the real main
// window on a simulated desktop: reply keys and defaults, placement, other instances,
// the previous window and program launching.
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_input.h"
#include "platform/sim/sim_shell.h"
#include "platform/sim/sim_window_system.h"
#include "runner/instances.h"
#include "runner/program_launch.h"
#include "runner/runner_window.h"
#include "runner/window_channel.h"
#include "runner/window_placement.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWindow>

using namespace vexa::runner;
using namespace vexa::engine;
using vexa::platform::Counterpart;
using vexa::platform::FrameStyle;
using vexa::platform::InstanceMessage;
using vexa::platform::Key;
using vexa::platform::KeyEvent;
using vexa::platform::ManualClock;
using vexa::platform::ProcessId;
using vexa::platform::WindowId;
using vexa::platform::sim::SimDesktop;
using vexa::platform::sim::SimShellRequest;
using vexa::platform::sim::SimWindow;

namespace {

const QString kOwnImage = QStringLiteral("/opt/VexaAI/vexa_ai");

void spin(int rounds = 5) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

QStringList keysOf(const MethodReply& reply) {
    QStringList keys;
    if (const EncodableMap* map = reply.value().asMap())
        for (const auto& [key, value] : *map)
            keys.append(key);
    return keys;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

const EncodableValue& at(const MethodReply& reply, const char* key) {
    static const EncodableValue kMissing;
    const EncodableValue* value = reply.value().find(QString::fromUtf8(key));
    return value ? *value : kMissing;
}

bool succeeded(const MethodReply& reply) { return at(reply, "success") == EncodableValue(true); }

// One main window of our own process on a simulated 1920 x 1080 desktop, with the
// real application module behind it.
class WindowChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetPreviousWindow(0);
        window = std::make_unique<RunnerWindow>(project(), desktop.platform());
        ASSERT_TRUE(window->Create(kRunnerTitle, kOnScreenOrigin, kRunnerSize))
            << window->LastError().toStdString();
        mainId = addOurWindow(desktop.ownProcess(), QRect(10, 10, 1296, 759));
        ASSERT_EQ(mainId, WindowId(window->WindowHandle()));
        spin();
    }
    void TearDown() override { window.reset(); }

    static EngineProject project() { return EngineProject::fromDataFolder(QStringLiteral(VEXA_DATA_DIR)); }

    // A main window of `process`; the first one stands for the toolkit's own window.
    WindowId addOurWindow(ProcessId process, const QRect& rect) {
        SimWindow w;
        if (process == desktop.ownProcess())
            w.id = WindowId(window->WindowHandle());
        w.processId = process;
        w.title = kRunnerTitle;
        w.className = kRunnerWindowClass;
        w.resourceName = kRunnerWindowResource;
        w.rect = rect;
        return desktop.addWindow(w);
    }

    WindowId addForeignWindow(const QString& title) {
        SimWindow w;
        w.processId = desktop.addProcess(QStringLiteral("/usr/bin/gedit"));
        w.title = title;
        w.className = QStringLiteral("Gedit");
        return desktop.addWindow(w);
    }

    MethodReply call(RunnerWindow& target, const QString& method, EncodableValue args = {}) {
        std::optional<QByteArray> bytes;
        HandleWindowMethodCall(target, MethodCall{method, std::move(args)},
                               std::make_unique<MethodResult>([&bytes](const QByteArray& b) {
                                   EXPECT_FALSE(bytes) << "answered twice";
                                   bytes = b;
                               }));
        EXPECT_TRUE(bytes) << method.toStdString() << " did not answer";
        return bytes ? codec::decodeReply(*bytes).value_or(MethodReply::error("undecodable"))
                     : MethodReply::error("none");
    }
    MethodReply call(const QString& method, EncodableValue args = {}) {
        return call(*window, method, std::move(args));
    }

    SimWindow& main() { return *desktop.window(mainId); }

    ManualClock clock;
    SimDesktop desktop{clock};
    std::unique_ptr<RunnerWindow> window;
    WindowId mainId = 0;
};

TEST_F(WindowChannelTest, OwnMethodsAnswerWithTheirKeysAndDefaults) {
    const QStringList bounds{"height", "success", "width", "x", "y"};
    const struct {
        const char* method;
        QStringList keys;
        bool success;
    } cases[] = {
        {"getBounds", bounds, true},
        {"getWorkArea", bounds, true},
        {"clipboardSequenceNumber", {"sequence", "success"}, true},
        {"activateContentProcess", {"success"}, false},  // processId 0
        {"sendNewLineToPreviousWindow", {"success"}, false},
        {"openScreenCapture", {"success"}, true},
        {"openTaskManager", {"success"}, true},
        {"openCommandPromptAt", {"success"}, true},
        {"openCommandWindow", {"success"}, true},
        {"runBatchFile", {"errorCode", "success"}, false},  // no batch path
        {"openTextFile", {"errorCode", "success"}, false},  // no file path
        {"beginWindowDrag", {"success"}, false},            // no pointer on this platform
        {"setBounds", {"success"}, true},
        {"emergencyRestore", {"success"}, true},
    };
    for (const auto& c : cases) {
        // A non-map argument reads as an empty map: the same defaults.
        for (const EncodableValue& args : {EncodableValue(), EncodableValue("not a map")}) {
            const MethodReply reply = call(QString::fromUtf8(c.method), args);
            ASSERT_TRUE(reply.isSuccess()) << c.method;
            EXPECT_EQ(sorted(keysOf(reply)), c.keys) << c.method;
            EXPECT_EQ(succeeded(reply), c.success) << c.method;
        }
    }
    EXPECT_EQ(at(call("runBatchFile"), "errorCode"), EncodableValue(std::int32_t{2}));
    EXPECT_EQ(at(call("openTextFile"), "errorCode"), EncodableValue(std::int32_t{2}));
    EXPECT_TRUE(at(call("clipboardSequenceNumber"), "sequence").getIf<std::int64_t>());
}

TEST_F(WindowChannelTest, EveryNameIsServedAndUnknownNamesAreNotImplemented) {
    ASSERT_EQ(WindowMethodNames().size(), 24);
    for (const QString& name : WindowMethodNames())
        EXPECT_NE(WindowMethods().find(name), nullptr) << name.toStdString();
    EXPECT_TRUE(call("getbounds").isNotImplemented()) << "names compare with case";
    EXPECT_TRUE(call("noSuchMethod", EncodableMap{{"x", 1}}).isNotImplemented());
}

TEST_F(WindowChannelTest, ServicesNotRegisteredYetAnswerWithTheirFailureShape) {
    ChannelMethodTable standIns;
    RegisterWindowChannelMethods(standIns);
    const auto dispatch = [&](const QString& method) {
        std::optional<QByteArray> bytes;
        standIns.dispatch(*window, MethodCall{method, {}},
                          std::make_unique<MethodResult>([&bytes](const QByteArray& b) { bytes = b; }));
        return codec::decodeReply(bytes.value_or(QByteArray())).value_or(MethodReply::error("none"));
    };
    const struct {
        const char* method;
        QStringList keys;
    } cases[] = {
        {"readVDraftClipboard", {"success"}},
        {"writeVDraftClipboard", {"success"}},
        {"checkSpelling", {"misspelled", "suggestions", "supported"}},
        {"restoreCleanBackground", {"success"}},
        {"syncCleanBackground", {"errorCode", "success", "temporarilyClosed", "visible"}},
        {"readClipboardImage", {"success"}},
        {"sendWindowsHotKey", {"success"}},
        {"showNativeHotKeysMenu", {"action", "success"}},
    };
    for (const auto& c : cases) {
        const MethodReply reply = dispatch(QString::fromUtf8(c.method));
        EXPECT_EQ(sorted(keysOf(reply)), c.keys) << c.method;
        EXPECT_FALSE(succeeded(reply)) << c.method;
    }
    EXPECT_EQ(at(dispatch("syncCleanBackground"), "errorCode"), EncodableValue(std::int64_t{0}));
    EXPECT_EQ(at(dispatch("showNativeHotKeysMenu"), "action"), EncodableValue(QString()));
}

TEST_F(WindowChannelTest, WithoutAMainWindowEveryCallAnswersFailure) {
    const EncodableMap failure{{"success", false}};
    RunnerWindow notCreated(project(), desktop.platform());
    QStringList names = WindowMethodNames();
    names << QStringLiteral("noSuchMethod");
    for (const QString& name : names) {
        const MethodReply reply = call(notCreated, name);
        ASSERT_TRUE(reply.isSuccess()) << name.toStdString();
        EXPECT_EQ(reply.value(), EncodableValue(failure)) << name.toStdString();
    }
    // The window system no longer knows the window.
    desktop.removeWindow(mainId);
    EXPECT_EQ(call("getBounds").value(), EncodableValue(failure));
    EXPECT_EQ(call("noSuchMethod").value(), EncodableValue(failure));
}

TEST_F(WindowChannelTest, ReadOnlyMethodsAnswerAtOnceAndTheRestQueueOnTheWorker) {
    for (const char* name : {"getBounds", "getWorkArea", "clipboardSequenceNumber", "beginWindowDrag"})
        EXPECT_EQ(WindowMethodPlacement(QString::fromUtf8(name)), ServeOn::GuiThread) << name;
    for (const char* name :
         {"setBounds", "emergencyRestore", "activateContentProcess", "sendNewLineToPreviousWindow",
          "minimizeWindow", "closeWindow", "openScreenCapture", "openTaskManager", "openCommandPromptAt",
          "openCommandWindow", "runBatchFile", "openTextFile"})
        EXPECT_EQ(WindowMethodPlacement(QString::fromUtf8(name)), ServeOn::Worker) << name;
}

TEST_F(WindowChannelTest, BoundsAndWorkAreaAreLogicalPixels) {
    for (const int dpi : {96, 144}) {
        desktop.monitors()[0].dpi = dpi;
        const double scale = dpi / 96.0;
        const MethodReply bounds = call("getBounds");
        EXPECT_EQ(at(bounds, "x"), EncodableValue(10 / scale)) << dpi;
        EXPECT_EQ(at(bounds, "width"), EncodableValue(1296 / scale)) << dpi;
        EXPECT_EQ(at(bounds, "height"), EncodableValue(759 / scale)) << dpi;
        const MethodReply work = call("getWorkArea");
        EXPECT_EQ(at(work, "y"), EncodableValue(0.0));
        EXPECT_EQ(at(work, "width"), EncodableValue(1920 / scale)) << dpi;
        EXPECT_EQ(at(work, "height"), EncodableValue(1040 / scale)) << dpi;
    }
}

TEST_F(WindowChannelTest, SetBoundsWithoutArgumentsMakesACompactWindowInFront) {
    for (const int dpi : {96, 144}) {
        desktop.monitors()[0].dpi = dpi;
        const double scale = dpi / 96.0;
        ASSERT_TRUE(succeeded(call("setBounds")));
        EXPECT_EQ(main().rect, QRect(int(20 * scale), int(20 * scale), int(200 * scale), int(470 * scale)))
            << dpi;
        EXPECT_EQ(main().frameStyle, FrameStyle::Compact);
        EXPECT_TRUE(window->compactMode());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("VexaAI"));
        EXPECT_EQ(window->minimumSize(), kCompactMinimumSize);
        EXPECT_EQ(desktop.foreground(), mainId);
        EXPECT_EQ(desktop.zOrder().value(0), mainId);
    }
}

TEST_F(WindowChannelTest, SetBoundsSwitchesModesAndMeasuresTheClientWithTheFrameItHad) {
    // Full to compact: the full frame (31 + 8) is added to the client height.
    ASSERT_TRUE(succeeded(call("setBounds", EncodableMap{{"width", 300}, {"clientHeight", 400}})));
    EXPECT_EQ(main().rect, QRect(20, 20, 300, 439));
    EXPECT_EQ(main().frameStyle, FrameStyle::Compact);
    EXPECT_TRUE(window->compactMode());
    // Compact to full: now the compact frame (8 + 8) counts.
    ASSERT_TRUE(
        succeeded(call("setBounds", EncodableMap{{"x", 100}, {"width", 301}, {"clientHeight", 400}})));
    EXPECT_EQ(main().rect, QRect(100, 20, 301, 416));
    EXPECT_EQ(main().frameStyle, FrameStyle::Full);
    EXPECT_FALSE(window->compactMode());
    EXPECT_EQ(window->windowTitle(), kRunnerTitle);
    EXPECT_EQ(window->minimumSize(), QSize(0, 0));
}

TEST_F(WindowChannelTest, SetBoundsRestoresAMinimisedWindow) {
    ASSERT_TRUE(succeeded(call("minimizeWindow")));
    EXPECT_TRUE(main().minimized);
    ASSERT_TRUE(succeeded(
        call("setBounds", EncodableMap{{"x", 5000}, {"y", 5000}, {"width", 800}, {"height", 600}})));
    EXPECT_FALSE(main().minimized);
    EXPECT_EQ(main().rect, QRect(1872, 992, 800, 600)) << "loose: still reachable";
    EXPECT_EQ(desktop.foreground(), mainId);
}

TEST_F(WindowChannelTest, EmergencyRestoreGivesACompactWindowItsTitleBarBack) {
    ASSERT_TRUE(succeeded(call("setBounds")));
    ASSERT_EQ(main().frameStyle, FrameStyle::Compact);
    for (const int dpi : {96, 144}) {
        desktop.monitors()[0].dpi = dpi;
        ASSERT_TRUE(succeeded(call("emergencyRestore")));
        EXPECT_EQ(main().rect, dpi == 96 ? QRect(410, 160, 1100, 720) : QRect(135, 0, 1650, 1040)) << dpi;
        EXPECT_EQ(main().frameStyle, FrameStyle::Full);
        EXPECT_FALSE(window->compactMode());
        EXPECT_EQ(window->windowTitle(), kRunnerTitle);
        EXPECT_EQ(desktop.foreground(), mainId);
    }
    desktop.monitors().clear();  // no work area to be read: nothing changes
    EXPECT_FALSE(succeeded(call("emergencyRestore")));
    EXPECT_EQ(main().rect, QRect(135, 0, 1650, 1040));
}

TEST_F(WindowChannelTest, MinimizeAndCloseActOnTheMainWindow) {
    window->Show();
    ASSERT_TRUE(succeeded(call("minimizeWindow")));
    EXPECT_TRUE(main().minimized);
    ASSERT_TRUE(succeeded(call("closeWindow")));
    EXPECT_TRUE(window->WindowChannel()) << "closed after the reply, not during the call";
    spin();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->WindowChannel()) << "closed along the normal path";
}

// The toolkit makes the native window anew when content first needs another kind of surface
// (the draft editor's web view does): the methods then act on the new window, not the gone one.
TEST_F(WindowChannelTest, MethodsFollowTheWindowWhenTheToolkitMakesItAnew) {
    window->Show();
    spin();
    // Changing a window flag of a shown window replaces its native window, as a texture child does.
    // (The offscreen platform may give the new window the old number; X11 never does.)
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    window->show();
    spin();
    const WindowId now = WindowId(window->windowHandle()->winId());
    EXPECT_EQ(WindowId(window->WindowHandle()), now);
    desktop.removeWindow(mainId);
    SimWindow renewed;
    renewed.id = now;
    renewed.processId = desktop.ownProcess();
    renewed.title = kRunnerTitle;
    renewed.className = kRunnerWindowClass;
    renewed.resourceName = kRunnerWindowResource;
    renewed.rect = QRect(10, 10, 1296, 759);
    mainId = desktop.addWindow(renewed);
    ASSERT_TRUE(succeeded(call("closeWindow")));
    spin();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowChannelTest, ActivateContentProcessFindsTheOtherInstancesMainWindow) {
    const ProcessId other = desktop.addProcess(kOwnImage, {QStringLiteral("--vexa-content-page=2")});
    const WindowId otherMain = addOurWindow(other, QRect(300, 300, 800, 600));
    // Its Clean Background window lies above it and must be passed over.
    SimWindow clean;
    clean.processId = other;
    clean.className = kRunnerWindowClass;
    clean.resourceName = kRunnerWindowResource;
    clean.properties.insert(kCleanBackgroundProperty, 1);
    desktop.addWindow(clean);
    desktop.show(otherMain, vexa::platform::ShowCommand::Minimize);

    // A flag sent as a boolean is absent: no menu is asked for.
    EncodableMap args{{"processId", std::int32_t(other)}, {"showToolBoxMenu", true}};
    ASSERT_TRUE(succeeded(call("activateContentProcess", args)));
    EXPECT_TRUE(desktop.instanceMessages().isEmpty());
    EXPECT_EQ(desktop.foreground(), otherMain);
    EXPECT_FALSE(desktop.window(otherMain)->minimized);

    // As a number, and with the id in the low 32 bits of a larger one.
    args = {{"processId", double((std::int64_t{1} << 32) + other)}, {"showToolBoxMenu", 1}};
    desktop.activate(mainId, {});
    ASSERT_TRUE(succeeded(call("activateContentProcess", args)));
    ASSERT_EQ(desktop.instanceMessages().size(), 1);
    EXPECT_EQ(desktop.instanceMessages().first().target, otherMain);
    EXPECT_EQ(desktop.instanceMessages().first().message, InstanceMessage::ShowToolBoxMenu);
    EXPECT_EQ(desktop.foreground(), otherMain);

    // The window is there, but the desktop does not let it come forward.
    desktop.activate(mainId, {});
    desktop.window(otherMain)->acceptsActivation = false;
    EXPECT_FALSE(succeeded(call("activateContentProcess", args)));
    EXPECT_EQ(desktop.instanceMessages().size(), 2) << "posted before the activation";
}

TEST_F(WindowChannelTest, ActivateContentProcessRefusesOtherProgramsAndMissingProcesses) {
    const ProcessId impostor = desktop.addProcess(QStringLiteral("/home/u/vexa_ai"));
    addOurWindow(impostor, QRect(300, 300, 800, 600));
    const ProcessId upper = desktop.addProcess(QStringLiteral("/opt/VexaAI/VEXA_AI"));
    addOurWindow(upper, QRect(300, 300, 800, 600));
    const ProcessId hidden = desktop.addProcess(kOwnImage);
    desktop.window(addOurWindow(hidden, QRect(300, 300, 800, 600)))->visible = false;
    // The same program on this display for another home, and another user's copy.
    const ProcessId otherHome = desktop.addProcess(kOwnImage);
    vexa::platform::ProcessSession elsewhere = vexa::platform::sim::SimDesktop::kSession;
    elsewhere.home = QStringLiteral("/home/other");
    elsewhere.configFolder = QStringLiteral("/home/other/.config");
    desktop.setProcessSession(otherHome, elsewhere);
    const WindowId otherHomeWindow = addOurWindow(otherHome, QRect(300, 300, 800, 600));
    const ProcessId otherUser = desktop.addProcess(kOwnImage);
    desktop.setProcessSession(otherUser, std::nullopt);
    addOurWindow(otherUser, QRect(300, 300, 800, 600));
    EXPECT_FALSE(IsOwnInstanceWindow(desktop.windowSystem(), otherHomeWindow));
    for (const ProcessId pid : {impostor, upper, hidden, otherHome, otherUser, ProcessId(999999)})
        EXPECT_FALSE(succeeded(call("activateContentProcess",
                                    EncodableMap{{"processId", std::int64_t(pid)}, {"showToolBoxMenu", 1}})))
            << pid;
    EXPECT_TRUE(desktop.instanceMessages().isEmpty());
    EXPECT_EQ(FindInstanceWindow(desktop.windowSystem(), desktop.ownProcess()), mainId);
    EXPECT_TRUE(IsOwnInstanceWindow(desktop.windowSystem(), mainId)) << "our own windows count as ours";
}

TEST_F(WindowChannelTest, PreviousWindowFollowsTheForeground) {
    const WindowId editor = addForeignWindow(QStringLiteral("notes.txt - gedit"));
    const WindowId browser = addForeignWindow(QStringLiteral("Chromium"));
    const ProcessId other = desktop.addProcess(kOwnImage);
    const WindowId otherMain = addOurWindow(other, QRect(300, 300, 800, 600));
    SimWindow clean;
    clean.processId = desktop.addProcess(kOwnImage);
    clean.properties.insert(kCleanBackgroundProperty, 1);
    const WindowId cleanId = desktop.addWindow(clean);

    EXPECT_EQ(PreviousWindow(), 0);
    desktop.activate(editor, {});
    EXPECT_EQ(PreviousWindow(), editor);
    // Windows of our program, another instance's included, do not count on their own...
    desktop.activate(otherMain, {});
    desktop.activate(cleanId, {});
    EXPECT_EQ(PreviousWindow(), editor);
    // ...but the window the main window takes over from does.
    desktop.activate(mainId, {});
    EXPECT_EQ(PreviousWindow(), cleanId);
    desktop.activate(browser, {});
    desktop.activate(mainId, {});
    EXPECT_EQ(PreviousWindow(), browser);
}

TEST_F(WindowChannelTest, NewLineGoesToThePreviousWindowOnlyWhenItComesForward) {
    const WindowId editor = addForeignWindow(QStringLiteral("notes.txt - gedit"));
    desktop.activate(editor, {});
    desktop.show(editor, vexa::platform::ShowCommand::Minimize);
    desktop.activate(mainId, {});
    ASSERT_EQ(PreviousWindow(), editor);

    const qint64 before = clock.elapsedMs();
    ASSERT_TRUE(succeeded(call("sendNewLineToPreviousWindow")));
    EXPECT_FALSE(desktop.window(editor)->minimized);
    EXPECT_EQ(desktop.foreground(), editor);
    EXPECT_GE(clock.elapsedMs() - before, 150) << "the window settles before the keys";
    QList<KeyEvent> sent;
    for (const auto& record : desktop.input().records()) {
        sent.append(record.event);
        EXPECT_EQ(record.foreground, editor);
    }
    EXPECT_EQ(sent, vexa::platform::chordEvents({Key::Shift, Key::Return}));

    desktop.input().clearRecords();
    desktop.activate(mainId, {});
    desktop.window(editor)->acceptsActivation = false;
    EXPECT_FALSE(succeeded(call("sendNewLineToPreviousWindow")));
    EXPECT_TRUE(desktop.input().records().isEmpty());

    desktop.removeWindow(editor);
    EXPECT_FALSE(succeeded(call("sendNewLineToPreviousWindow")));
    SetPreviousWindow(mainId);
    EXPECT_FALSE(succeeded(call("sendNewLineToPreviousWindow")));
}

TEST_F(WindowChannelTest, ProgramsStartThroughTheirCounterparts) {
    const auto& requests = desktop.shell().requests();
    ASSERT_TRUE(succeeded(call("runBatchFile", EncodableMap{{"batchPath", "/home/u/DOS/Batch 1.bat"}})));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.last().counterpart, Counterpart::TerminalScript);
    EXPECT_EQ(requests.last().target, QStringLiteral("/home/u/DOS/Batch 1.bat"));
    EXPECT_TRUE(requests.last().workingDirectory.isEmpty()) << "the runner's own folder";
    EXPECT_EQ(at(call("openTextFile", EncodableMap{{"filePath", "/tmp/a b.txt"}}), "errorCode"),
              EncodableValue(kLaunchStarted));
    EXPECT_EQ(requests.last().counterpart, Counterpart::TextEditor);

    ASSERT_TRUE(succeeded(call("openCommandWindow", EncodableMap{{"workingDirectory", "/home/u/work"}})));
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests.at(2).counterpart, Counterpart::Terminal);
    EXPECT_EQ(requests.at(2).workingDirectory, QStringLiteral("/home/u/work"));
    EXPECT_EQ(requests.at(3).counterpart, Counterpart::FileManager);
    EXPECT_EQ(requests.at(3).target, QStringLiteral("/home/u/work"));

    ASSERT_TRUE(succeeded(call("openScreenCapture")));
    EXPECT_EQ(requests.last().counterpart, Counterpart::ScreenSnip);

    desktop.shell().setFailing(true);
    const MethodReply failed = call("runBatchFile", EncodableMap{{"batchPath", "/home/u/DOS/Batch 1.bat"}});
    EXPECT_FALSE(succeeded(failed));
    EXPECT_EQ(at(failed, "errorCode"), EncodableValue(std::int32_t{2}));
    const MethodReply noTaskManager = call("openTaskManager");
    EXPECT_FALSE(succeeded(noTaskManager));
    EXPECT_EQ(at(noTaskManager, "message"), EncodableValue(QStringLiteral("No task manager is installed.")))
        << "the shell's words reach the module";
}

TEST_F(WindowChannelTest, MessagesOfOtherInstancesReachTheModuleAndTheCleanBackground) {
    int menus = 0;
    window->Host()->appWindowChannel().setMethodCallHandler(
        [&menus](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            if (call.method == QLatin1String("showToolBoxMenu") && call.arguments.isNull())
                ++menus;
            result->success();
        });
    int restores = 0;
    SetCleanBackgroundRestoreHandler([&restores] { ++restores; });
    SimWindow clean;
    clean.processId = desktop.ownProcess();
    clean.properties.insert(kCleanBackgroundProperty, 1);
    const WindowId cleanId = desktop.addWindow(clean);
    const WindowId elsewhere = addOurWindow(desktop.addProcess(kOwnImage), QRect(0, 0, 500, 500));

    auto& windows = desktop.windowSystem();
    windows.postInstanceMessage(mainId, InstanceMessage::ShowToolBoxMenu);
    windows.postInstanceMessage(elsewhere, InstanceMessage::ShowToolBoxMenu);  // another process's
    windows.postInstanceMessage(cleanId, InstanceMessage::RestoreCleanBackground);
    windows.postInstanceMessage(elsewhere, InstanceMessage::RestoreCleanBackground);
    spin();
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(restores, 1);
    SetCleanBackgroundRestoreHandler({});
}

TEST_F(WindowChannelTest, WorkerMethodsRunOffTheGuiThreadThroughTheChannel) {
    const MethodReply reply = QCoro::waitFor(window->Host()->appWindowChannel().invokeMethod(
        QStringLiteral("setBounds"), EncodableMap{{"x", 40}, {"y", 50}, {"width", 640}, {"height", 480}}));
    ASSERT_TRUE(reply.isSuccess());
    EXPECT_TRUE(succeeded(reply));
    EXPECT_EQ(main().rect, QRect(40, 50, 640, 480));
    EXPECT_EQ(window->windowTitle(), kRunnerTitle);
}

}  // namespace
