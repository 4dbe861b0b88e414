#include "app/shell/window_cascade.h"
#include "app/shell/window_process_launcher.h"
#include "app/shell/window_process_table.h"
#include "app/shell/window_processes.h"

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_shell.h"
#include "platform/sim/sim_window_system.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

using namespace vexa::app;
using namespace std::chrono_literals;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::platform::ManualClock;
using vexa::test::k;
using vexa::test::ScriptedRunner;
using vexa::test::spin;

namespace {

int intOf(const EncodableValue& value) {
    if (const auto* small = value.getIf<std::int32_t>())
        return *small;
    if (const auto* large = value.getIf<std::int64_t>())
        return int(*large);
    return -1;
}

// ---------------------------------------------------------------- cascade geometry

TEST(CascadeGeometry, PlacesBelowTheStarterSteppingRightAndKeepsInsideTheWorkArea) {
    const QRect work(0, 0, 1920, 1040);
    const QRect bar(100, 10, 1500, 82);  // bottom edge 92
    const QRect child(-32000, -32000, 1280, 720);
    struct Case {
        const char* what;
        QRect starter, child, work;
        int ordinal;
        QRect expected;
    };
    const std::vector<Case> cases{
        {"first window: right below the bar, 12 apart", bar, child, work, 0, {100, 104, 1280, 720}},
        {"third window: two steps (76) to the right", bar, child, work, 2, {176, 104, 1280, 720}},
        {"eighth window: slot 0 again", bar, child, work, 7, {100, 104, 1280, 720}},
        {"a small window grows to 320 x 240", bar, {0, 0, 100, 100}, work, 0, {100, 104, 320, 240}},
        {"taller than the room below: cut to that room",
         {0, 0, 800, 500},
         {0, 0, 800, 900},
         work,
         1,
         {38, 512, 800, 528}},
        {"pulled back at the right edge", {1500, 10, 400, 82}, child, work, 3, {640, 104, 1280, 720}},
        {"little room below: starter's top + 72 + slot x 28, height kept",
         {0, 600, 800, 420},
         {0, 0, 800, 240},
         work,
         2,
         {76, 728, 800, 240}},
        {"little room below: not pushed under the work area",
         {0, 800, 1200, 200},
         child,
         work,
         1,
         {38, 320, 1280, 720}},
        {"work area offset by a panel",
         {200, 40, 1000, 82},
         child,
         QRect(200, 30, 1720, 1010),
         0,
         {200, 134, 1280, 720}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cascadeGeometry(c.starter, c.child, c.work, c.ordinal), c.expected) << c.what;
}

TEST(CascadeGeometry, AWorkAreaSmallerThanTheMinimumEndsAtItsTopLeft) {
    // The ranges of the edge clamps are empty here; the window lands on the work area's corner.
    EXPECT_EQ(cascadeGeometry({0, 0, 300, 50}, {0, 0, 800, 600}, {10, 20, 300, 200}, 3),
              QRect(10, 20, 300, 200));
    // A degenerate work area of no size still gives a defined, 1 x 1 answer at its corner.
    EXPECT_EQ(cascadeGeometry({0, 0, 300, 50}, {0, 0, 800, 600}, {5, 6, 0, 0}, 4), QRect(5, 6, 1, 1));
}

// ---------------------------------------------------------------- placement loop

class FakeCascadeDesktop final : public CascadeDesktop {
public:
    bool processExists(qint64 pid) const override { return alive.count(pid) > 0; }
    std::optional<QRect> mainWindowRect(qint64 pid) const override {
        const auto it = windows.find(pid);
        return it == windows.end() ? std::nullopt : std::optional<QRect>(it->second);
    }
    std::optional<QRect> workAreaNear(const QRect&) const override { return work; }
    bool moveMainWindow(qint64 pid, const QRect& rect) override {
        moves.push_back({pid, rect});
        return true;
    }
    QMargins mainWindowFrame(qint64 pid) const override { return windows.count(pid) ? frame : QMargins(); }

    QMargins frame;
    std::set<qint64> alive;
    std::map<qint64, QRect> windows;
    std::optional<QRect> work = QRect(0, 0, 1920, 1040);
    std::vector<std::pair<qint64, QRect>> moves;
};

TEST(CascadePlacement, WaitsForTheWindowAndASteadyRectangleThenMovesIt) {
    ManualClock clock;
    FakeCascadeDesktop desktop;
    desktop.alive = {10, 20};
    desktop.windows[10] = QRect(0, 10, 1500, 82);
    bool seen = false;
    QCoro::Task<bool> placing = placeBelowStarter(desktop, clock, 20, 10, 1, {}, [&seen] { seen = true; });
    // A slow start (a loaded machine): the window shows only after twenty seconds.
    clock.advance(20s);
    EXPECT_FALSE(seen);
    desktop.windows[20] = QRect(-32000, -32000, 1280, 720);
    clock.advance(100ms);
    EXPECT_TRUE(seen);
    // The window manager moves it once more before it settles.
    clock.advance(120ms);
    desktop.windows[20] = QRect(-31990, -31970, 1280, 720);
    clock.advance(240ms);
    EXPECT_TRUE(desktop.moves.empty()) << "two equal samples are not yet three";
    clock.advance(1000ms);
    ASSERT_TRUE(placing.isReady());
    EXPECT_TRUE(QCoro::waitFor(std::move(placing)));
    ASSERT_EQ(desktop.moves.size(), 1u);
    EXPECT_EQ(desktop.moves[0], std::make_pair(qint64(20), QRect(38, 104, 1280, 720)));
}

TEST(CascadePlacement, APlannedWindowThatAppearsInPlaceIsNotWaitedForAgain) {
    const QRect planned(38, 104, 1282, 741);
    const QRect elsewhere(300, 300, 1282, 741);
    const QRect undecorated = planned.marginsRemoved(QMargins(1, 20, 1, 1));
    struct Case {
        const char* what;
        QRect firstSeen, later;
        std::chrono::milliseconds settled;  // after the first sight
        bool moved;
    };
    const std::vector<Case> cases{
        {"in place at first sight: one look", planned, planned, 0ms, false},
        {"frame not drawn yet at first sight: in place at the next look", undecorated, planned, 120ms, false},
        {"the window manager put it elsewhere: placed as any other", elsewhere, elsewhere, 480ms, true},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        FakeCascadeDesktop desktop;
        desktop.alive = {10, 20};
        desktop.windows[10] = QRect(0, 10, 1500, 82);
        desktop.frame = QMargins(1, 20, 1, 1);
        // Planned before the child starts: its client size framed as the starter is.
        ASSERT_EQ(plannedCascade(desktop, 10, {1280, 720}, 1), planned) << c.what;
        QCoro::Task<bool> placing = placeBelowStarter(desktop, clock, 20, 10, 1, {}, {}, planned);
        clock.advance(300ms);
        desktop.windows[20] = c.firstSeen;
        clock.advance(100ms);
        desktop.windows[20] = c.later;
        if (c.settled > 0ms) {
            EXPECT_FALSE(placing.isReady()) << c.what;
            clock.advance(c.settled);
        }
        ASSERT_TRUE(placing.isReady()) << c.what;
        EXPECT_EQ(QCoro::waitFor(std::move(placing)), c.moved) << c.what;
        EXPECT_EQ(desktop.moves.size(), c.moved ? 1u : 0u) << c.what;
        if (c.moved) {
            EXPECT_EQ(desktop.moves[0].second, planned) << c.what;
        }
    }

    // No starter window or no work area: nothing planned, the window is placed once it appears.
    FakeCascadeDesktop desktop;
    EXPECT_EQ(plannedCascade(desktop, 10, {1280, 720}, 0), std::nullopt);
    desktop.windows[10] = QRect(0, 10, 1500, 82);
    desktop.work.reset();
    EXPECT_EQ(plannedCascade(desktop, 10, {1280, 720}, 0), std::nullopt);
}

TEST(CascadePlacement, GivesUpQuietly) {
    ManualClock clock;
    FakeCascadeDesktop desktop;
    desktop.alive = {10, 20};
    desktop.windows[10] = QRect(0, 10, 1500, 82);

    // No window within a minute (a slow start is still placed; see above).
    QCoro::Task<bool> noWindow = placeBelowStarter(desktop, clock, 20, 10, 0, {});
    clock.advance(59900ms);
    EXPECT_FALSE(noWindow.isReady());
    clock.advance(200ms);
    ASSERT_TRUE(noWindow.isReady());
    EXPECT_FALSE(QCoro::waitFor(std::move(noWindow)));

    // The starter went away (its window closed): nothing is asked of the desktop.
    desktop.alive.erase(10);
    EXPECT_FALSE(QCoro::waitFor(placeBelowStarter(desktop, clock, 20, 10, 0, {})));

    // No longer wanted (the shell is gone): stops at the next wait.
    desktop.alive.insert(10);
    bool wanted = true;
    QCoro::Task<bool> dropped = placeBelowStarter(desktop, clock, 20, 10, 0, [&wanted] { return wanted; });
    wanted = false;
    clock.advance(100ms);
    ASSERT_TRUE(dropped.isReady());
    EXPECT_FALSE(QCoro::waitFor(std::move(dropped)));
    EXPECT_TRUE(desktop.moves.empty());
}

// A desktop of a few windows, for the window-system side of the placement.
class FewWindows final : public vexa::platform::WindowSystem {
public:
    using WindowId = vexa::platform::WindowId;
    using WindowInfo = vexa::platform::WindowInfo;

    bool isWindow(WindowId window) const override { return infos.count(window) > 0; }
    QList<WindowId> topLevelWindows() const override { return order; }
    std::optional<WindowInfo> windowInfo(WindowId window) const override {
        const auto it = infos.find(window);
        return it == infos.end() ? std::nullopt : std::optional<WindowInfo>(it->second);
    }
    WindowId rootWindow(WindowId window) const override { return window; }
    WindowId foregroundWindow() const override { return 0; }
    bool activate(WindowId, vexa::platform::ActivationSteps) override { return false; }
    bool raise(WindowId) override { return false; }
    bool placeBelow(WindowId, WindowId) override { return false; }
    bool setGeometry(WindowId window, const QRect& rect) override {
        placed.push_back({window, rect});
        return true;
    }
    bool show(WindowId, vexa::platform::ShowCommand) override { return false; }
    bool setFrameStyle(WindowId, vexa::platform::FrameStyle) override { return false; }
    bool close(WindowId) override { return false; }
    std::optional<QRect> workArea(const QRect& area) const override {
        return area.left() < 1920 ? QRect(0, 0, 1920, 1040) : QRect(1920, 0, 1280, 1000);
    }
    int dpi(WindowId) const override { return 96; }
    std::optional<qint64> windowProperty(WindowId window, const QString& name) const override {
        return window == cleanBackground && name == QLatin1String("VexaAI.CleanBackground")
                   ? std::optional<qint64>(1)
                   : std::nullopt;
    }
    bool setWindowProperty(WindowId, const QString&, qint64) override { return false; }
    bool removeWindowProperty(WindowId, const QString&) override { return false; }
    bool postInstanceMessage(WindowId, vexa::platform::InstanceMessage) override { return false; }
    QString processImagePath(vexa::platform::ProcessId process) const override {
        return process == 10 || process == 20 ? QStringLiteral("/opt/vexa/bin/vexa_ai") : QString();
    }
    vexa::platform::ProcessId currentProcessId() const override { return 10; }
    QString currentImagePath() const override { return QStringLiteral("/opt/vexa/bin/vexa_ai"); }
    std::optional<vexa::platform::ProcessSession> processSession(vexa::platform::ProcessId) const override {
        return currentSession();
    }
    vexa::platform::ProcessSession currentSession() const override {
        return vexa::platform::sim::SimDesktop::kSession;
    }
    void addObserver(vexa::platform::WindowObserver*) override {}
    void removeObserver(vexa::platform::WindowObserver*) override {}

    void add(WindowId id, qint64 pid, const QString& className, bool visible, QRect rect) {
        WindowInfo info;
        info.id = id;
        info.processId = pid;
        info.className = className;
        info.resourceName = QStringLiteral("vexa_ai");
        info.visible = visible;
        info.rect = rect;
        infos[id] = info;
        order.append(id);
    }

    std::map<WindowId, WindowInfo> infos;
    QList<WindowId> order;
    WindowId cleanBackground = 0;
    std::vector<std::pair<WindowId, QRect>> placed;
};

TEST(CascadePlacement, OnTheWindowSystemFindsTheMainWindowOfAProcess) {
    FewWindows windows;
    // The child's Clean Background window, a hidden window and a dialog of another class come first.
    windows.add(1, 20, QStringLiteral("VexaAI"), true, {0, 100, 1300, 200});
    windows.cleanBackground = 1;
    windows.add(2, 20, QStringLiteral("VexaAI"), false, {0, 0, 10, 10});
    windows.add(3, 20, QStringLiteral("QFileDialog"), true, {0, 0, 10, 10});
    windows.add(4, 20, QStringLiteral("VexaAI"), true, {-32000, -32000, 1280, 720});
    windows.add(5, 10, QStringLiteral("VexaAI"), true, {2000, 10, 1000, 82});
    WindowSystemCascadeDesktop desktop(windows);

    EXPECT_TRUE(desktop.processExists(20));
    EXPECT_FALSE(desktop.processExists(30));
    EXPECT_EQ(desktop.mainWindowRect(20), QRect(-32000, -32000, 1280, 720));
    EXPECT_EQ(desktop.mainWindowRect(30), std::nullopt);
    EXPECT_EQ(desktop.workAreaNear(QRect(2000, 10, 1000, 82)), QRect(1920, 0, 1280, 1000));
    EXPECT_TRUE(desktop.moveMainWindow(20, QRect(2000, 104, 1280, 720)));
    EXPECT_FALSE(desktop.moveMainWindow(30, QRect(0, 0, 1, 1)));
    ASSERT_EQ(windows.placed.size(), 1u);
    EXPECT_EQ(windows.placed[0].first, 4);

    // The whole placement, on the starter's monitor (pulled back to its right edge).
    ManualClock clock;
    QCoro::Task<bool> placing = placeBelowStarter(desktop, clock, 20, 10, 0, {});
    clock.advance(1s);
    ASSERT_TRUE(placing.isReady());
    EXPECT_TRUE(QCoro::waitFor(std::move(placing)));
    EXPECT_EQ(windows.placed.back(), std::make_pair(qint64(4), QRect(1920, 104, 1280, 720)));
}

// ---------------------------------------------------------------- the process query

using vexa::platform::ProcessEntry;
using vexa::platform::ProcessSession;

// The session every process of these tests runs in unless a case says otherwise.
const ProcessSession kSession = vexa::platform::sim::SimDesktop::kSession;

ProcessEntry entry(qint64 pid, const QString& exe, const QStringList& arguments,
                   std::optional<ProcessSession> session = kSession) {
    return {pid, exe, arguments, std::move(session)};
}

TEST(ProcessQuery, FindsTheFirstOtherProcessOfTheSameExecutableWithTheSwitch) {
    const QString vexa = QStringLiteral("/opt/vexa/bin/vexa_ai");
    const QString quoted = QStringLiteral("/opt/vexa'ai/bin/vexa'ai");
    const QList<ProcessEntry> processes{
        entry(100, vexa, {"--vexa-content-page=3"}),                                    // ourselves
        entry(150, QStringLiteral("/home/u/vexa/vexa_ai"), {"--vexa-content-page=3"}),  // another install
        entry(160, QStringLiteral("/opt/vexa/bin/vexa_ai.new"), {"--vexa-content-page=3"}),
        entry(200, vexa, {"--VEXA-content-page=3"}),      // case differs
        entry(250, vexa, {}),                             // no arguments
        entry(300, quoted, {"", "--vexa-open-toolbox"}),  // an empty argument first
        entry(4120, vexa, {"--vexa-content-page=3"}),
        entry(5000, vexa, {"--vexa-open-toolbox"}),
        entry(5100, vexa, {"--vexa-toolbox-child=dos", "--vexa-parent-pid=5000"}),
    };
    const struct {
        const char* what;
        ProcessIdentity self;
        const char* switchText;
        std::optional<qint64> found;
    } cases[] = {
        {"a page window", {100, vexa, kSession}, "--vexa-content-page=3", 4120},
        {"the ToolBox window", {100, vexa, kSession}, "--vexa-open-toolbox", 5000},
        {"none shows the page", {100, vexa, kSession}, "--vexa-content-page=4", std::nullopt},
        {"seen from 4120, the first match is ourselves",
         {4120, vexa, kSession},
         "--vexa-content-page=3",
         100},
        {"a switch across two arguments, joined by one space",
         {100, vexa, kSession},
         "--vexa-toolbox-child=dos --vexa-parent-pid",
         5100},
        {"a quoted executable after an empty argument", {1, quoted, kSession}, "--vexa-open-toolbox", 300},
        {"our own executable unknown: nothing matches",
         {100, QString(), kSession},
         "--vexa-content-page=3",
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findWindowProcess(processes, c.self, QString::fromUtf8(c.switchText)), c.found) << c.what;
}

// Another login, display or home runs the same program with the same switches: its windows are
// never ours to bring forward or close.
TEST(ProcessQuery, OnlyProcessesOfTheSameUserDisplayAndSettingsFoldersAreOurWindows) {
    const QString vexa = QStringLiteral("/opt/vexa/bin/vexa_ai");
    const auto with = [](auto change) {
        ProcessSession session = kSession;
        change(session);
        return session;
    };
    const struct {
        const char* what;
        std::optional<ProcessSession> session;
        bool ours;
    } cases[] = {
        {"same user, display and folders", kSession, true},
        {"another screen of the same display", with([](ProcessSession& s) { s.display = ":0"; }), true},
        {"another user", with([](ProcessSession& s) { s.userId = 1001; }), false},
        {"another display", with([](ProcessSession& s) { s.display = ":1"; }), false},
        {"another Wayland display", with([](ProcessSession& s) { s.waylandDisplay = "wayland-1"; }), false},
        {"another home", with([](ProcessSession& s) { s.home = "/home/other"; }), false},
        {"another settings folder", with([](ProcessSession& s) { s.configFolder = "/srv/cfg"; }), false},
        {"another data folder", with([](ProcessSession& s) { s.dataFolder = "/srv/data"; }), false},
        {"environment unreadable (another user's, or ended)", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const QList<ProcessEntry> processes{entry(4120, vexa, {"--vexa-content-page=3"}, c.session)};
        const ProcessIdentity self{100, vexa, kSession};
        EXPECT_EQ(findWindowProcess(processes, self, "--vexa-content-page=3").has_value(), c.ours) << c.what;
        EXPECT_EQ(isOwnWindowProcess(processes.constFirst(), self), c.ours) << c.what;
    }
    // A session of our own we could not tell: nothing is ours.
    const ProcessIdentity unknown{100, vexa, ProcessSession{}};
    EXPECT_FALSE(findWindowProcess({entry(4120, vexa, {"--vexa-content-page=3"}, ProcessSession{})}, unknown,
                                   "--vexa-content-page=3"));
}

// ---------------------------------------------------------------- the window processes

class FakeLauncher final : public WindowProcessLauncher {
public:
    explicit FakeLauncher(ManualClock& clock) : m_clock(clock) {}

    struct Start {
        QString program;
        QStringList arguments;
        QString workingDirectory;
        qint64 pid;
    };

    QList<ProcessEntry> processes() const override { return listed; }
    QCoro::Task<LaunchResult> start(QString program, QStringList arguments, QString workingDirectory,
                                    std::function<void(qint64)> exited) override {
        if (startDelay > 0ms)
            co_await m_clock.delay(startDelay);
        if (!failWith.isEmpty())
            co_return LaunchResult{0, failWith};
        const qint64 pid = nextPid++;
        starts.push_back({program, arguments, workingDirectory, pid});
        running[pid] = std::move(exited);
        co_return LaunchResult{pid, {}};
    }
    void terminate(qint64 pid) override { terminated.push_back(pid); }
    void askToClose(qint64 pid) override { askedToClose.push_back(pid); }

    // The process ends: the launcher tells whoever started it.
    void exit(qint64 pid) {
        auto callback = std::move(running.at(pid));
        running.erase(pid);
        callback(pid);
    }

    QList<ProcessEntry> listed;
    std::chrono::milliseconds startDelay{0};
    QString failWith;
    qint64 nextPid = 5001;
    std::vector<Start> starts;
    std::map<qint64, std::function<void(qint64)>> running;
    std::vector<qint64> terminated;
    std::vector<qint64> askedToClose;

private:
    ManualClock& m_clock;
};

const QString kExe = QStringLiteral("/opt/vexa/bin/vexa_ai");
constexpr qint64 kOwnPid = 777;

class WindowProcessesTest : public ::testing::Test {
protected:
    WindowProcessesTest() {
        runner.answer = [this](const vexa::engine::MethodCall&, vexa::engine::MethodResult& r) {
            r.success(EncodableMap{{k("success"), activationSucceeds}});
        };
    }

    std::unique_ptr<WindowProcesses> make(WindowSwitches switches, CascadeDesktop* desktop = nullptr) {
        WindowProcessesHooks hooks;
        hooks.mounted = [this] { return mounted; };
        hooks.showNotice = [this](const QString& text, std::chrono::milliseconds duration) {
            notices.push_back(text);
            EXPECT_EQ(duration, 4000ms);
        };
        hooks.navigateTo = [this](int page) { log.push_back(QStringLiteral("navigateTo %1").arg(page)); };
        hooks.openHelp = [this](const QString& section) {
            log.push_back(QStringLiteral("openHelp ") + section);
        };
        hooks.cancelDosRefresh = [this] { log.push_back(QStringLiteral("cancelDosRefresh")); };
        hooks.showStartPage = [this] { log.push_back(QStringLiteral("showStartPage")); };
        return std::make_unique<WindowProcesses>(switches, hooks, presentation, launcher, desktop, clock,
                                                 ProcessIdentity{kOwnPid, kExe, kSession});
    }

    static WindowSwitches launcherSwitches() { return {}; }
    static WindowSwitches pageSwitches(int page) { return {page, true, false, std::nullopt}; }
    static WindowSwitches toolBoxSwitches() { return {0, true, true, std::nullopt}; }

    template <typename T> T await(QCoro::Task<T>&& task) {
        spin();
        return QCoro::waitFor(std::move(task));
    }
    void await(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }

    // The activations asked of the runner, as (process id, showToolBoxMenu).
    std::vector<std::pair<int, int>> activations() const {
        std::vector<std::pair<int, int>> result;
        for (std::size_t i = 0; i < runner.calls.size(); ++i) {
            if (runner.calls[i].method != QLatin1String("activateContentProcess"))
                continue;
            const EncodableMap& args = runner.argumentsOf(i);
            result.push_back({intOf(args.at(k("processId"))), intOf(args.at(k("showToolBoxMenu")))});
        }
        return result;
    }

    ManualClock clock;
    ScriptedRunner runner{QStringLiteral("vexa_ai/window")};
    WindowPresentationService presentation{&runner.app};
    FakeLauncher launcher{clock};
    bool mounted = true;
    bool activationSucceeds = true;
    std::vector<QString> notices;
    std::vector<QString> log;
};

TEST_F(WindowProcessesTest, OwnDestinationBringsThisWindowForwardAndStartsNothing) {
    auto settingsWindow = make(pageSwitches(2));
    EXPECT_TRUE(await(settingsWindow->openFirstLevelWindow(2)));
    EXPECT_EQ(activations(), (std::vector<std::pair<int, int>>{{kOwnPid, 0}}));
    EXPECT_TRUE(log.empty()) << "the page shown stays as it is";

    runner.calls.clear();
    auto toolBox = make(toolBoxSwitches());
    EXPECT_TRUE(await(toolBox->openFirstLevelWindow(0, true)));
    EXPECT_EQ(log, (std::vector<QString>{"cancelDosRefresh", "showStartPage"}));
    EXPECT_EQ(activations(), (std::vector<std::pair<int, int>>{{kOwnPid, 0}}));
    EXPECT_TRUE(launcher.starts.empty());
}

TEST_F(WindowProcessesTest, ARunningWindowFoundInTheProcessListIsBroughtForward) {
    launcher.listed = {entry(4120, kExe, {"--vexa-content-page=3"}),
                       entry(4200, kExe, {"--vexa-open-toolbox"})};
    auto launcherWindow = make(launcherSwitches());
    EXPECT_TRUE(await(launcherWindow->openFirstLevelWindow(3)));
    // ToolBox from another window: that window also returns to its ToolBox menu.
    EXPECT_TRUE(await(launcherWindow->openFirstLevelWindow(0, true)));
    EXPECT_EQ(activations(), (std::vector<std::pair<int, int>>{{4120, 0}, {4200, 1}}));
    EXPECT_TRUE(launcher.starts.empty());

    activationSucceeds = false;
    EXPECT_TRUE(await(launcherWindow->openFirstLevelWindow(3)));
    EXPECT_EQ(notices, (std::vector<QString>{"Could not bring the requested window forward."}));
}

TEST_F(WindowProcessesTest, AnotherSessionsWindowOfThePageIsLeftAloneAndOursIsStarted) {
    ProcessSession otherDisplay = kSession;
    otherDisplay.display = QStringLiteral(":7");
    launcher.listed = {entry(4120, kExe, {"--vexa-content-page=3"}, otherDisplay),
                       entry(4200, kExe, {"--vexa-open-toolbox"}, std::nullopt)};
    auto launcherWindow = make(launcherSwitches());
    EXPECT_TRUE(await(launcherWindow->openFirstLevelWindow(3)));
    EXPECT_TRUE(await(launcherWindow->openFirstLevelWindow(0, true)));
    EXPECT_TRUE(activations().empty()) << "nothing of theirs is brought forward";
    ASSERT_EQ(launcher.starts.size(), 2u);
    EXPECT_EQ(launcher.starts[0].arguments.value(0), QStringLiteral("--vexa-content-page=3"));
    EXPECT_EQ(launcher.starts[1].arguments.value(0), QStringLiteral("--vexa-open-toolbox"));
    EXPECT_TRUE(notices.empty());
}

TEST_F(WindowProcessesTest, StartsAMissingWindowAndForgetsItWhenItExits) {
    auto launcherWindow = make(launcherSwitches());
    EXPECT_TRUE(await(launcherWindow->openFirstLevelWindow(3)));
    EXPECT_TRUE(await(launcherWindow->openFirstLevelWindow(0, true)));
    ASSERT_EQ(launcher.starts.size(), 2u);
    EXPECT_EQ(launcher.starts[0].program, kExe);
    EXPECT_EQ(launcher.starts[0].arguments, QStringList{"--vexa-content-page=3"});
    EXPECT_EQ(launcher.starts[0].workingDirectory, QStringLiteral("/opt/vexa/bin"));
    EXPECT_EQ(launcher.starts[1].arguments, QStringList{"--vexa-open-toolbox"});
    EXPECT_EQ(launcherWindow->firstLevelProcesses(), (std::map<int, qint64>{{-1, 5002}, {3, 5001}}));
    EXPECT_TRUE(activations().empty()) << "a new window is not brought forward";

    // Not in the process list (yet): the tracked process is used.
    EXPECT_TRUE(await(launcherWindow->openFirstLevelWindow(3)));
    EXPECT_EQ(activations(), (std::vector<std::pair<int, int>>{{5001, 0}}));

    launcher.exit(5001);
    EXPECT_EQ(launcherWindow->firstLevelProcesses(), (std::map<int, qint64>{{-1, 5002}}));
    EXPECT_TRUE(await(launcherWindow->openFirstLevelWindow(3)));
    EXPECT_EQ(launcher.starts.size(), 3u);

    // Disposing the launcher's shell leaves its windows running.
    launcherWindow->dispose();
    EXPECT_TRUE(launcher.terminated.empty());
}

TEST_F(WindowProcessesTest, AFailedStartShowsTheErrorAndThePageInPlace) {
    launcher.failWith = QStringLiteral("No such file or directory");
    auto pageWindow = make(pageSwitches(0));
    EXPECT_FALSE(await(pageWindow->openFirstLevelWindow(4)));
    EXPECT_EQ(notices, (std::vector<QString>{"Could not open VexaAI window: No such file or directory"}));
    EXPECT_TRUE(pageWindow->firstLevelProcesses().empty());

    await(pageWindow->showHorizontalDestination(5));
    await(pageWindow->showHorizontalDestination(3));
    EXPECT_EQ(log, (std::vector<QString>{"openHelp top", "navigateTo 3"}));

    // Once the window is gone nothing is shown.
    mounted = false;
    notices.clear();
    log.clear();
    await(pageWindow->showHorizontalDestination(3));
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(log.empty());
}

TEST_F(WindowProcessesTest, TwoQuickRequestsForOneDestinationOpenOneWindow) {
    FakeCascadeDesktop desktop;  // the new window takes a while to appear
    desktop.alive = {kOwnPid, 5001};
    desktop.windows[kOwnPid] = QRect(0, 0, 1500, 82);
    auto launcherWindow = make(launcherSwitches(), &desktop);

    // Both arrive while the first start is still under way.
    launcher.startDelay = 50ms;
    QCoro::Task<bool> first = launcherWindow->openFirstLevelWindow(1);
    QCoro::Task<bool> second = launcherWindow->openFirstLevelWindow(1);
    clock.advance(50ms);
    EXPECT_TRUE(QCoro::waitFor(std::move(first)));
    EXPECT_TRUE(QCoro::waitFor(std::move(second)));
    EXPECT_EQ(launcher.starts.size(), 1u);

    // A third while its window has not appeared yet (the process list now shows it):
    // nothing to bring forward, and no failure notice.
    launcher.listed.append(entry(5001, kExe, {"--vexa-content-page=1"}));
    EXPECT_TRUE(await(launcherWindow->openFirstLevelWindow(1)));
    EXPECT_EQ(launcher.starts.size(), 1u);
    EXPECT_TRUE(activations().empty());
    EXPECT_TRUE(notices.empty());

    // Once it is there, the next request brings it forward.
    desktop.windows[5001] = QRect(-32000, -32000, 1280, 720);
    clock.advance(100ms);
    EXPECT_TRUE(await(launcherWindow->openFirstLevelWindow(1)));
    EXPECT_EQ(activations(), (std::vector<std::pair<int, int>>{{5001, 0}}));
    clock.advance(1s);
    ASSERT_EQ(desktop.moves.size(), 1u);
    EXPECT_EQ(desktop.moves[0].second, QRect(0, 94, 1280, 720));
}

TEST_F(WindowProcessesTest, ANewWindowIsToldItsPlaceAndShowsThereFromItsFirstFrame) {
    FakeCascadeDesktop desktop;
    desktop.alive = {kOwnPid, 5001, 5002};
    desktop.windows[kOwnPid] = QRect(0, 0, 1500, 82);
    desktop.frame = QMargins(2, 24, 2, 2);
    auto launcherWindow = make(launcherSwitches(), &desktop);
    EXPECT_TRUE(await(launcherWindow->openFirstLevelWindow(3)));
    EXPECT_TRUE(await(launcherWindow->openFirstLevelWindow(0, true)));
    ASSERT_EQ(launcher.starts.size(), 2u);
    // The frame's top-left corner and the client size; the second one step to the right.
    EXPECT_EQ(launcher.starts[0].arguments,
              (QStringList{"--vexa-content-page=3", "--vexa-window-geometry=0,94,1280,720"}));
    EXPECT_EQ(launcher.starts[1].arguments,
              (QStringList{"--vexa-open-toolbox", "--vexa-window-geometry=38,94,1280,720"}));

    // Both appear where they were told: one look each, no move, and they can be raised at once.
    desktop.windows[5001] = QRect(0, 94, 1284, 746);
    desktop.windows[5002] = QRect(38, 94, 1284, 746);
    clock.advance(100ms);
    EXPECT_TRUE(desktop.moves.empty());
    EXPECT_TRUE(await(launcherWindow->openFirstLevelWindow(3)));
    EXPECT_EQ(activations(), (std::vector<std::pair<int, int>>{{5001, 0}}));
    clock.advance(5s);
    EXPECT_TRUE(desktop.moves.empty());
}

TEST_F(WindowProcessesTest, ToolBoxAppsRunOneProcessEachAndEndWithTheToolBoxWindow) {
    auto toolBox = make(toolBoxSwitches());
    await(toolBox->openToolBoxChildWindow(QStringLiteral("vdraft")));
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(
        launcher.starts[0].arguments,
        (QStringList{"--vexa-toolbox-child=vdraft", QStringLiteral("--vexa-parent-pid=%1").arg(kOwnPid)}));

    // Open already: brought forward, and said so also when that fails.
    activationSucceeds = false;
    await(toolBox->openToolBoxChildWindow(QStringLiteral("vdraft")));
    EXPECT_EQ(activations(), (std::vector<std::pair<int, int>>{{5001, 0}}));
    EXPECT_EQ(notices,
              (std::vector<QString>{
                  "Could not bring the requested window forward.",
                  "This app is already open. Its existing window has been brought to the foreground."}));

    // A second press while its start is under way.
    notices.clear();
    launcher.startDelay = 50ms;
    QCoro::Task<> opening = toolBox->openToolBoxChildWindow(QStringLiteral("dos"));
    EXPECT_TRUE(toolBox->startingToolBoxChildren().contains(QStringLiteral("dos")));
    await(toolBox->openToolBoxChildWindow(QStringLiteral("dos")));
    EXPECT_EQ(notices, (std::vector<QString>{"This app is already opening."}));
    clock.advance(50ms);
    QCoro::waitFor(std::move(opening));
    EXPECT_EQ(launcher.starts.size(), 2u);
    EXPECT_TRUE(toolBox->startingToolBoxChildren().isEmpty());

    // Unknown ids are ignored; so is every id outside the ToolBox window.
    await(toolBox->openToolBoxChildWindow(QStringLiteral("paint")));
    await(make(pageSwitches(0))->openToolBoxChildWindow(QStringLiteral("vmarkup")));
    EXPECT_EQ(launcher.starts.size(), 2u);

    // The draft editor was closed by the user; the DOS window still runs.
    launcher.exit(5001);
    EXPECT_EQ(toolBox->toolBoxChildProcesses(), (std::map<QString, qint64>{{"dos", 5002}}));
    toolBox->dispose();
    EXPECT_EQ(launcher.terminated, std::vector<qint64>{5002});
    EXPECT_TRUE(toolBox->toolBoxChildProcesses().empty());
}

TEST_F(WindowProcessesTest, ClosingTheLauncherOrTheToolBoxWindowAsksTheWindowsItAnswersForToClose) {
    ProcessSession otherHome = kSession;
    otherHome.home = QStringLiteral("/home/other");
    launcher.listed = {entry(kOwnPid, kExe, {}),
                       entry(41, kExe, {"--vexa-content-page=3"}),  // opened from another page window
                       entry(42, kExe, {"--vexa-open-toolbox"}),
                       entry(43, kExe, {"--vexa-toolbox-child=vmarkup", "--vexa-parent-pid=42"}),
                       entry(44, QStringLiteral("/usr/bin/other"), {"--vexa-content-page=1"}),
                       // Another home's and another user's windows of the same program.
                       entry(45, kExe, {"--vexa-content-page=2"}, otherHome),
                       entry(46, kExe, {"--vexa-open-toolbox"}, std::nullopt)};
    auto launcherWindow = make(launcherSwitches());
    EXPECT_TRUE(await(launcherWindow->openFirstLevelWindow(0)));
    launcherWindow->closeDependentWindows();
    EXPECT_EQ(launcher.askedToClose, (std::vector<qint64>{41, 42, 5001}))
        << "every page window and the ToolBox window, not its apps, nobody else's, not itself";
    EXPECT_TRUE(launcher.terminated.empty()) << "asked, so unsaved work is asked about";

    // The ToolBox window asks its apps instead of ending them when it goes.
    launcher.askedToClose.clear();
    auto toolBox = make(toolBoxSwitches());
    await(toolBox->openToolBoxChildWindow(QStringLiteral("vmarkup")));
    toolBox->closeDependentWindows();
    toolBox->dispose();
    EXPECT_EQ(launcher.askedToClose, std::vector<qint64>{5002});
    EXPECT_TRUE(launcher.terminated.empty());

    // A page window closes alone.
    launcher.askedToClose.clear();
    make(pageSwitches(2))->closeDependentWindows();
    EXPECT_TRUE(launcher.askedToClose.empty());
}

TEST_F(WindowProcessesTest, AToolBoxAppStillStartingWhenTheWindowCloses) {
    auto toolBox = make(toolBoxSwitches());
    launcher.startDelay = 50ms;
    QCoro::Task<> opening = toolBox->openToolBoxChildWindow(QStringLiteral("vmarkup"));
    toolBox->dispose();
    clock.advance(50ms);
    QCoro::waitFor(std::move(opening));
    EXPECT_EQ(launcher.terminated, std::vector<qint64>{5001}) << "it must not outlive its ToolBox window";
    EXPECT_TRUE(toolBox->toolBoxChildProcesses().empty());
}

TEST_F(WindowProcessesTest, TheRunnersToolBoxMenuRequestReturnsTheToolBoxWindowToItsMenu) {
    auto toolBox = make(toolBoxSwitches());
    toolBox->installToolBoxMenuHandler();
    QCoro::waitFor(runner.runner.invokeMethod(QStringLiteral("showToolBoxMenu")));
    EXPECT_EQ(log, (std::vector<QString>{"cancelDosRefresh", "showStartPage"}));

    toolBox->dispose();
    log.clear();
    QCoro::waitFor(runner.runner.invokeMethod(QStringLiteral("showToolBoxMenu")));
    EXPECT_TRUE(log.empty());
}

// ---------------------------------------------------------------- the launcher over the shell

TEST(ShellProcessLauncher, StartsListsAndEndsWindowProcessesThroughTheShell) {
    ManualClock clock;
    vexa::platform::sim::SimDesktop desktop{clock};
    vexa::platform::sim::SimShell& shell = desktop.shell();
    const ProcessIdentity self{desktop.ownProcess(), kExe, kSession};
    std::vector<qint64> ended;
    const auto record = [&ended](qint64 pid) { ended.push_back(pid); };
    auto launcher = std::make_unique<ShellProcessLauncher>(&shell);

    const LaunchResult page =
        QCoro::waitFor(launcher->start(kExe, {"--vexa-content-page=3"}, "/opt/vexa/bin", record));
    ASSERT_TRUE(page.started()) << page.error.toStdString();
    ASSERT_EQ(shell.requests().size(), 1);
    EXPECT_EQ(shell.requests()[0].kind, vexa::platform::sim::SimShellRequest::Kind::StartProcess);
    EXPECT_EQ(shell.requests()[0].workingDirectory, QStringLiteral("/opt/vexa/bin"));
    EXPECT_EQ(findWindowProcess(launcher->processes(), self, "--vexa-content-page=3"), page.pid);

    // Ended by us: told once, on the event loop, and gone from the list.
    launcher->terminate(page.pid);
    EXPECT_TRUE(ended.empty());
    spin();
    EXPECT_EQ(ended, std::vector<qint64>{page.pid});
    EXPECT_EQ(findWindowProcess(launcher->processes(), self, "--vexa-content-page=3"), std::nullopt);

    // Only what it started and still runs is ended: the id may be another process's by now.
    const qint64 stranger = desktop.addProcess(kExe, {"--vexa-content-page=5"});
    launcher->terminate(stranger);
    launcher->terminate(page.pid);
    EXPECT_EQ(shell.processes().size(), 2) << "ourselves and the stranger";

    // Ended by its user after the launcher has gone: nobody is told.
    const LaunchResult toolBox = QCoro::waitFor(launcher->start(kExe, {"--vexa-open-toolbox"}, {}, record));
    ASSERT_TRUE(toolBox.started());
    launcher.reset();
    shell.endProcess(toolBox.pid);
    spin();
    EXPECT_EQ(ended, std::vector<qint64>{page.pid});

    shell.setFailing(true);
    const LaunchResult failed = QCoro::waitFor(ShellProcessLauncher(&shell).start(kExe, {}, {}, record));
    EXPECT_FALSE(failed.started());
    EXPECT_FALSE(failed.error.isEmpty());

    // Asked to close: every shown window of that process gets its close request.
    const qint64 asked = desktop.addProcess(kExe, {"--vexa-content-page=2"});
    const auto window = [&](qint64 pid, bool visible) {
        vexa::platform::sim::SimWindow w;
        w.processId = pid;
        w.visible = visible;
        return desktop.addWindow(w);
    };
    const auto main = window(asked, true), hidden = window(asked, false), other = window(stranger, true);
    ShellProcessLauncher(&shell, &desktop.windowSystem()).askToClose(asked);
    EXPECT_FALSE(desktop.windowSystem().isWindow(main));
    EXPECT_TRUE(desktop.windowSystem().isWindow(hidden));
    EXPECT_TRUE(desktop.windowSystem().isWindow(other));

    // No desktop installed: nothing is listed and nothing starts.
    ShellProcessLauncher none(nullptr);
    EXPECT_TRUE(none.processes().isEmpty());
    const LaunchResult noDesktop = QCoro::waitFor(none.start(kExe, {}, {}, record));
    EXPECT_FALSE(noDesktop.started());
    EXPECT_FALSE(noDesktop.error.isEmpty());
    none.terminate(toolBox.pid);
}

}  // namespace
