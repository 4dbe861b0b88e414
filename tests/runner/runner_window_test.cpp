// The runner's window, channels and the real application module, wired as vexa_ai
// wires them, driven in-process on the offscreen platform.
#include "platform/sim/sim_desktop.h"
#include "runner/runner_window.h"
#include "runner/window_channel.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include <chrono>
#include <optional>

using namespace vexa::runner;
using namespace vexa::engine;

namespace {

// The real module reads and writes per-user files: keep them in a temporary home.
class TemporaryHome : public ::testing::Environment {
public:
    void SetUp() override { m_home = std::make_unique<vexa::test::TestHome>(); }
    void TearDown() override { m_home.reset(); }

private:
    std::unique_ptr<vexa::test::TestHome> m_home;
};
const auto* const kTemporaryHome = ::testing::AddGlobalTestEnvironment(new TemporaryHome);

EngineProject builtProject(QStringList args = {}) {
    auto project = EngineProject::fromDataFolder(QStringLiteral(VEXA_DATA_DIR));
    project.entrypointArguments = std::move(args);
    return project;
}

MethodReply callFromModule(RunnerWindow& window, const QString& method, EncodableValue args = {}) {
    return QCoro::waitFor(window.Host()->appWindowChannel().invokeMethod(method, std::move(args)));
}

// The simulated desktop every window of these tests drives.
vexa::platform::sim::SimDesktop& desktop() {
    static vexa::platform::ManualClock clock;
    static vexa::platform::sim::SimDesktop desktop(clock);
    return desktop;
}
vexa::platform::Platform simDesktop() { return desktop().platform(); }

// The window channel serves only while the desktop knows the main window.
void showOnDesktop(RunnerWindow& window) {
    vexa::platform::sim::SimWindow w;
    w.id = vexa::platform::WindowId(window.WindowHandle());
    w.processId = desktop().ownProcess();
    desktop().addWindow(w);
}

void spin(int rounds = 5) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

}  // namespace

TEST(RunnerWindow, LoadsTheModuleAndShowsAfterFirstLayout) {
    RunnerWindow window(builtProject(), simDesktop());
    ASSERT_TRUE(window.Create(kRunnerTitle, kOffScreenOrigin, kRunnerSize))
        << window.LastError().toStdString();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("VexaAI: The AI-Powered Work Center"));
    EXPECT_EQ(window.size(), kRunnerSize);
    EXPECT_EQ(window.pos(), kOffScreenOrigin);
    EXPECT_FALSE(window.isVisible()) << "hidden until the module's first layout is done";
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("vexa-app")), nullptr)
        << "the module filled the view";
    spin();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Content()->size(), window.ClientArea().size());
}

TEST(RunnerWindow, MissingModuleFailsCreationWithAPlainReason) {
    RunnerWindow window(EngineProject::fromDataFolder(QStringLiteral("/nonexistent/data")), simDesktop());
    EXPECT_FALSE(window.Create(kRunnerTitle, kOnScreenOrigin, kRunnerSize));
    EXPECT_TRUE(window.LastError().contains(QStringLiteral("application module is missing")));
}

TEST(RunnerWindow, ModuleCallsWindowChannelThroughRunnerPlumbing) {
    WindowMethods().add(QStringLiteral("testBounds"),
                        {[](RunnerWindow& w, const MethodCall& call, std::unique_ptr<MethodResult> result) {
                            const EncodableMap* args = RequireMapArguments(call, result);
                            if (!args)
                                return;
                            result->success(EncodableMap{{"success", true},
                                                         {"width", std::int32_t(w.width())},
                                                         {"echo", args->count(QStringLiteral("tag"))
                                                                      ? args->at(QStringLiteral("tag"))
                                                                      : EncodableValue()}});
                        }});
    RunnerWindow window(builtProject(), simDesktop());
    ASSERT_TRUE(window.Create(kRunnerTitle, kOnScreenOrigin, kRunnerSize));
    showOnDesktop(window);

    MethodReply ok = callFromModule(window, QStringLiteral("testBounds"), EncodableMap{{"tag", "é"}});
    ASSERT_TRUE(ok.isSuccess());
    EXPECT_EQ(*ok.value().find(QStringLiteral("width")), EncodableValue(std::int32_t{1280}));
    EXPECT_EQ(*ok.value().find(QStringLiteral("echo")), EncodableValue("é"));

    MethodReply bad = callFromModule(window, QStringLiteral("testBounds"), EncodableValue("not a map"));
    ASSERT_TRUE(bad.isError());
    EXPECT_EQ(bad.error().code, QStringLiteral("bad_arguments"));

    EXPECT_TRUE(callFromModule(window, QStringLiteral("getBoundsNotYetServed")).isNotImplemented());
    // The browser channel reaches the runner's handler too: its one map-only method
    // refuses a call without arguments, and an unknown method is not implemented.
    const MethodReply refused =
        QCoro::waitFor(window.Host()->appBrowserChannel().invokeMethod(QStringLiteral("activateProvider")));
    ASSERT_TRUE(refused.isError());
    EXPECT_EQ(refused.error().code, QStringLiteral("bad_arguments"));
    EXPECT_TRUE(
        QCoro::waitFor(window.Host()->appBrowserChannel().invokeMethod(QStringLiteral("ActivateProvider")))
            .isNotImplemented());
}

TEST(RunnerWindow, ToolBoxMenuRequestReachesTheModuleOnlyWhileTheChannelExists) {
    RunnerWindow window(builtProject(), simDesktop());
    ASSERT_TRUE(window.Create(kRunnerTitle, kOnScreenOrigin, kRunnerSize));
    int shown = 0;
    window.Host()->appWindowChannel().setMethodCallHandler(
        [&shown](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            if (call.method == QLatin1String("showToolBoxMenu"))
                ++shown;
            result->success();
        });
    window.RequestToolBoxMenu();
    spin();
    EXPECT_EQ(shown, 1);

    window.close();  // channels released with the window
    window.RequestToolBoxMenu();
    spin();
    EXPECT_EQ(shown, 1);
}

// The user closes the window while the module waits for a browser step (a paste): the window
// leaves the screen at once, the module hears the step's answer while its view still lives (to
// record it), and only then does the view go. A step that never answers is waited for only as long
// as the close allows.
TEST(RunnerWindow, AClosedWindowHidesAtOnceAndItsModuleHearsTheBrowserStepInFlight) {
    for (const bool answered : {true, false}) {
        RunnerWindow window(builtProject(), simDesktop());
        ASSERT_TRUE(window.Create(kRunnerTitle, kOnScreenOrigin, kRunnerSize));
        spin();
        ASSERT_TRUE(window.isVisible());
        if (!answered)
            window.SetCloseWait(std::chrono::milliseconds(0));
        std::unique_ptr<MethodResult> step;
        window.BrowserChannel()->setMethodCallHandler(
            [&step](const MethodCall&, std::unique_ptr<MethodResult> result) { step = std::move(result); });
        const QPointer<QWidget> view = window.Content();
        std::optional<bool> viewLivedWhenHeard;
        window.Host()->appBrowserChannel().invokeMethod(
            QStringLiteral("pasteAndSubmit"), EncodableMap{},
            [&](const MethodReply&) { viewLivedWhenHeard = !view.isNull(); });
        for (int i = 0; i < 100 && !step; ++i)
            spin(1);
        ASSERT_TRUE(step);

        window.close();
        EXPECT_FALSE(window.isVisible()) << "the closed window stays on the screen";
        if (answered) {
            spin();
            EXPECT_TRUE(view) << "the module's view went before the step answered";
            step->success(EncodableMap{{"success", true}});
            for (int i = 0; i < 100 && !viewLivedWhenHeard; ++i)
                spin(1);
            EXPECT_EQ(viewLivedWhenHeard, std::optional<bool>(true));
        } else {
            for (int i = 0; i < 100 && view; ++i)
                spin(1);
        }
        spin();
        EXPECT_FALSE(view) << (answered ? "answered" : "never answered");
        EXPECT_FALSE(window.isVisible());
        // A step left unanswered answers as it goes; its caller hears it while this loop's values last.
        step.reset();
        spin();
    }
}

TEST(RunnerWindow, CompactModeSetsTheMinimumSize) {
    RunnerWindow window(builtProject(), simDesktop());
    ASSERT_TRUE(window.Create(kRunnerTitle, kOnScreenOrigin, kRunnerSize));
    EXPECT_FALSE(window.compactMode());
    window.setCompactMode(true);
    EXPECT_EQ(window.minimumSize(), QSize(150, 160));
    window.setCompactMode(false);
    EXPECT_EQ(window.minimumSize(), QSize(0, 0));
}
