#include "app/shell/clean_background_sync.h"

#include "tests/app/support/scripted_runner.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <cmath>
#include <limits>

using namespace vexa::app;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::engine::MethodCall;
using vexa::engine::MethodResult;
using vexa::platform::ManualClock;
using vexa::platform::PreferenceStore;
using vexa::test::k;
using vexa::test::ScriptedRunner;
using vexa::test::TestHome;
using Sync = CleanBackgroundSync;

namespace {

EncodableValue i32(int value) { return std::int32_t{value}; }

TEST(CleanBackgroundRect, ProposedRectangleFollowsTheLauncherAndTheStoredValues) {
    const VexaWindowBounds workArea{0, 0, 1920, 1040};
    const VexaWindowBounds launcher{100, 0, 900, 82};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        VexaWindowBounds workArea;
        std::optional<VexaWindowBounds> launcher;
        CleanBackgroundStoredRect stored;
        bool ignoreSaved;
        VexaWindowBounds expected;
    };
    const std::vector<Case> cases{
        {"nothing stored: the default height, 32 above the launcher's bottom",
         workArea,
         launcher,
         {},
         true,
         {100, 50, 900, 250.128}},
        {"no launcher bounds: 82 high at the top of the work area, as wide as it",
         workArea,
         std::nullopt,
         {},
         true,
         {0, 50, 1920, 250.128}},
        {"a smaller stored height is raised to the default",
         workArea,
         launcher,
         {{}, {}, {}, 200.0},
         true,
         {100, 50, 900, 250.128}},
        {"a taller stored height counts even when the position is ignored",
         workArea,
         launcher,
         {{}, {}, {}, 400.0},
         true,
         {100, 50, 900, 400}},
        {"a stored position is used once it may be",
         workArea,
         launcher,
         {300.0, 400.0, 700.0, 300.0},
         false,
         {300, 400, 700, 300}},
        {"and ignored while it may not",
         workArea,
         launcher,
         {300.0, 400.0, 700.0, 300.0},
         true,
         {100, 50, 900, 300}},
        {"kept inside the work area",
         workArea,
         launcher,
         {1800.0, 1000.0, 100.0, 5000.0},
         false,
         {1760, 0, 160, 1040}},
        {"a work area offset on a second monitor",
         {1920, 40, 1280, 984},
         VexaWindowBounds{2000, 40, 600, 100},
         {},
         true,
         {2000, 108, 600, (984.0 - 100) * 0.2 * 1.08 + 40 * 1.08}},
        {"stored values that are not numbers count as absent",
         workArea,
         launcher,
         {nan, nan, nan, nan},
         false,
         {100, 50, 900, 250.128}},
        {"a work area below the minimum still holds the rectangle",
         {0, 0, 150, 120},
         std::nullopt,
         {},
         true,
         {0, 0, 150, 120}},
    };
    for (const Case& c : cases) {
        const VexaWindowBounds rect =
            Sync::proposedCleanBackgroundRect(c.workArea, c.launcher, c.stored, c.ignoreSaved);
        EXPECT_NEAR(rect.x, c.expected.x, 1e-9) << c.what;
        EXPECT_NEAR(rect.y, c.expected.y, 1e-9) << c.what;
        EXPECT_NEAR(rect.width, c.expected.width, 1e-9) << c.what;
        EXPECT_NEAR(rect.height, c.expected.height, 1e-9) << c.what;
    }
}

class CleanBackgroundSyncTest : public ::testing::Test {
protected:
    CleanBackgroundSyncTest() {
        runner.answer = [this](const MethodCall& call, MethodResult& result) {
            if (call.method == k("getWorkArea"))
                result.success(workAreaReply);
            else if (call.method == k("getBounds"))
                result.success(boundsReply);
            else if (call.method == k("syncCleanBackground"))
                syncAnswer(call, result);
            else if (call.method == k("restoreCleanBackground"))
                result.success(EncodableMap{{k("success"), restored}});
            else
                result.notImplemented();
        };
        syncAnswer = [this](const MethodCall&, MethodResult& result) { result.success(syncReply); };
    }

    std::unique_ptr<Sync> makeSync(HomeWindowKind kind = HomeWindowKind::launcher) {
        CleanBackgroundSyncHooks hooks;
        hooks.kind = kind;
        hooks.mounted = [this] { return mounted; };
        hooks.appearance = [] { return QStringLiteral("Deep Blue"); };
        hooks.showNotice = [this](const QString& text, std::chrono::milliseconds duration) {
            notices.append(text);
            durations.append(duration);
        };
        return std::make_unique<Sync>(std::move(hooks), service, clock, timerFactory(), store);
    }

    PeriodicTimerFactory timerFactory() { return timers.factory(); }

    template <typename T> T await(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }
    void await(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }

    // A tick starts a pass without waiting; let it finish.
    void tick(Sync& sync) {
        timers.last().fire();
        for (int i = 0; i < 500 && sync.cleanBackgroundSyncBusy(); ++i)
            QCoreApplication::processEvents();
        ASSERT_FALSE(sync.cleanBackgroundSyncBusy());
    }

    // The arguments of the last syncCleanBackground call.
    EncodableMap lastSync() const {
        for (std::size_t i = runner.calls.size(); i-- > 0;)
            if (runner.calls[i].method == k("syncCleanBackground"))
                return runner.argumentsOf(i);
        return {};
    }
    int syncCalls() const {
        return int(std::count_if(runner.calls.begin(), runner.calls.end(),
                                 [](const MethodCall& c) { return c.method == k("syncCleanBackground"); }));
    }
    static EncodableMap flags(const EncodableMap& args) {
        return {{k("enabled"), args.at(k("enabled"))},
                {k("reopen"), args.at(k("reopen"))},
                {k("resetHeight"), args.at(k("resetHeight"))}};
    }
    static EncodableMap flagValues(int enabled, int reopen, int resetHeight) {
        return {
            {k("enabled"), i32(enabled)}, {k("reopen"), i32(reopen)}, {k("resetHeight"), i32(resetHeight)}};
    }

    TestHome home;
    QString storePath = QDir(home.configHome()).filePath(QStringLiteral("VexaAI/preferences.json"));
    ManualClock clock;
    PreferenceStore store{storePath, clock};
    // Another window process writing the same store.
    PreferenceStore otherProcess{storePath, clock};
    ScriptedRunner runner{QStringLiteral("vexa_ai/window")};
    WindowPresentationService service{&runner.app, nullptr};
    vexa::test::ManualTimers timers;
    bool mounted = true;
    bool restored = true;
    QStringList notices;
    QList<std::chrono::milliseconds> durations;

    EncodableValue workAreaReply = EncodableMap{
        {k("success"), true}, {k("x"), 0.0}, {k("y"), 0.0}, {k("width"), 1920.0}, {k("height"), 1040.0}};
    EncodableValue boundsReply = EncodableMap{
        {k("success"), true}, {k("x"), 100.0}, {k("y"), 0.0}, {k("width"), 900.0}, {k("height"), 82.0}};
    EncodableMap syncReply{{k("success"), true},
                           {k("errorCode"), i32(0)},
                           {k("temporarilyClosed"), false},
                           {k("visible"), false}};
    ScriptedRunner::Answer syncAnswer;
};

TEST_F(CleanBackgroundSyncTest, LauncherStartTurnsItOffSendsOneReopeningPassAndStartsTheTimer) {
    otherProcess.setBool(Sync::kEnabledKey, true);
    otherProcess.setBool(Sync::kTemporarilyClosedKey, true);
    auto sync = makeSync();

    await(sync->initializeCleanBackground());

    EXPECT_EQ(store.getBool(Sync::kEnabledKey), false);
    // The runner's value (false) equals the reset one, so nothing more is written.
    EXPECT_EQ(store.getBool(Sync::kTemporarilyClosedKey), false);
    ASSERT_EQ(syncCalls(), 1);
    const EncodableMap args = lastSync();
    EXPECT_EQ(flags(args), flagValues(0, 1, 1)) << "off, yet reopening and asking for the height";
    EXPECT_EQ(args.at(k("appearance")), EncodableValue("Deep Blue"))
        << "the shell's look when the store has none";
    EXPECT_EQ(args.at(k("x")), EncodableValue(100.0));
    EXPECT_EQ(args.at(k("y")), EncodableValue(50.0));
    EXPECT_EQ(args.at(k("width")), EncodableValue(900.0));
    EXPECT_NEAR(*args.at(k("height")).getIf<double>(), 250.128, 1e-9);
    EXPECT_EQ(sync->lastReopenRequest(), 0);

    ASSERT_EQ(timers.made.size(), 1u);
    EXPECT_TRUE(sync->timerRunning());
    EXPECT_EQ(timers.last().interval, std::chrono::milliseconds(1000));
    tick(*sync);
    EXPECT_EQ(flags(lastSync()), flagValues(0, 0, 1)) << "the same request is not a reopen";
    EXPECT_TRUE(notices.isEmpty());

    sync->dispose();
    EXPECT_FALSE(sync->timerRunning());
}

TEST_F(CleanBackgroundSyncTest, ARequestFromAnotherWindowIsSeenAtTheNextPassAndTheReplyIsRecorded) {
    otherProcess.setString(k("appearance"), QStringLiteral("White"));
    auto sync = makeSync();
    await(sync->initializeCleanBackground());

    // The ToolBox window of another process asks for the window.
    Sync toolBox({HomeWindowKind::toolBoxWindow, {}, {}, {}}, service, clock, timerFactory(), otherProcess);
    otherProcess.setString(k("someoneElsesKey"), QStringLiteral("kept"));
    await(toolBox.openCleanBackground());
    const qint64 request = clock.now().toMSecsSinceEpoch() * 1000;
    EXPECT_EQ(otherProcess.getInt(Sync::kReopenRequestKey), request);

    syncReply = {{k("success"), true}, {k("errorCode"), i32(0)}, {k("temporarilyClosed"), false},
                 {k("visible"), true}, {k("x"), 100.0},          {k("y"), 76.0},
                 {k("width"), 912.0},  {k("height"), 260.0}};
    tick(*sync);
    EXPECT_EQ(flags(lastSync()), flagValues(1, 1, 1));
    EXPECT_EQ(lastSync().at(k("appearance")), EncodableValue("White"));
    EXPECT_EQ(sync->lastReopenRequest(), request);
    EXPECT_EQ(store.getBool(Sync::kVisibleKey), true);
    for (const QString& flag : Sync::kHeightFlagKeys)
        EXPECT_EQ(store.getBool(flag), true) << flag.toStdString();
    EXPECT_EQ(store.getDouble(Sync::kXKey), 100.0);
    EXPECT_EQ(store.getDouble(Sync::kYKey), 76.0);
    EXPECT_EQ(store.getDouble(Sync::kWidthKey), 912.0);
    EXPECT_EQ(store.getDouble(Sync::kHeightKey), 260.0);

    // Both processes wrote the store; neither erased the other's keys.
    otherProcess.reload();
    EXPECT_EQ(otherProcess.getString(k("someoneElsesKey")), QStringLiteral("kept"));
    EXPECT_EQ(otherProcess.getBool(Sync::kVisibleKey), true);

    // The user moved the window; from now on the stored rectangle is proposed and kept.
    syncReply[k("x")] = 300.0;
    syncReply[k("y")] = 500.0;
    tick(*sync);
    EXPECT_EQ(flags(lastSync()), flagValues(1, 0, 0));
    EXPECT_EQ(lastSync().at(k("x")), EncodableValue(100.0)) << "proposed before the reply of this pass";
    tick(*sync);
    EXPECT_EQ(lastSync().at(k("x")), EncodableValue(300.0));
    EXPECT_EQ(lastSync().at(k("y")), EncodableValue(500.0));
    EXPECT_EQ(lastSync().at(k("height")), EncodableValue(260.0));
}

TEST_F(CleanBackgroundSyncTest, ClosedByTheUserIsRecordedAndOnlyANewRequestReopensIt) {
    auto sync = makeSync();
    await(sync->initializeCleanBackground());
    otherProcess.setBool(Sync::kEnabledKey, true);

    syncReply[k("temporarilyClosed")] = true;
    tick(*sync);
    EXPECT_EQ(store.getBool(Sync::kTemporarilyClosedKey), true);
    tick(*sync);
    EXPECT_EQ(flags(lastSync()), flagValues(1, 0, 1)) << "enabled, yet no reopen: the runner keeps it hidden";

    otherProcess.setInt(Sync::kReopenRequestKey, 42);
    syncReply[k("temporarilyClosed")] = false;
    tick(*sync);
    EXPECT_EQ(flags(lastSync()), flagValues(1, 1, 1));
    EXPECT_EQ(store.getBool(Sync::kTemporarilyClosedKey), false);
}

TEST_F(CleanBackgroundSyncTest, FailuresShowOneNoticeUntilAPassSucceedsAndKeepAPendingReopen) {
    auto sync = makeSync();
    workAreaReply = EncodableMap{{k("success"), false}};
    await(sync->initializeCleanBackground());
    EXPECT_EQ(notices, QStringList{"Clean Background could not open: The desktop work area is unavailable"});
    EXPECT_EQ(durations.value(0), std::chrono::milliseconds(10000));
    EXPECT_EQ(syncCalls(), 0);
    EXPECT_TRUE(sync->timerRunning()) << "the timer keeps trying";

    // A runner without the method: the pass fails again, silently.
    workAreaReply = EncodableMap{
        {k("success"), true}, {k("x"), 0.0}, {k("y"), 0.0}, {k("width"), 1920.0}, {k("height"), 1040.0}};
    syncAnswer = [](const MethodCall&, MethodResult& result) { result.notImplemented(); };
    tick(*sync);
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(flags(lastSync()), flagValues(0, 1, 1));
    EXPECT_EQ(sync->lastReopenRequest(), std::nullopt) << "the reopen is repeated at the next pass";

    syncAnswer = [this](const MethodCall&, MethodResult& result) { result.success(syncReply); };
    tick(*sync);
    EXPECT_EQ(sync->lastReopenRequest(), 0);
    EXPECT_FALSE(sync->cleanBackgroundErrorShown());

    // After a success the next failure is shown again, with the runner's error code.
    syncAnswer = [](const MethodCall&, MethodResult& result) {
        result.success(EncodableMap{{k("success"), false}, {k("errorCode"), i32(1400)}});
    };
    tick(*sync);
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[1], QStringLiteral("Clean Background could not open: Window system error: 1400"));
    EXPECT_TRUE(sync->cleanBackgroundErrorShown());
}

TEST_F(CleanBackgroundSyncTest, AMissingMethodNamesTheErrorInItsNotice) {
    syncAnswer = [](const MethodCall&, MethodResult& result) { result.notImplemented(); };
    auto sync = makeSync();
    await(sync->initializeCleanBackground());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Clean Background could not open: Window system error: ")));
    EXPECT_GT(notices[0].size(), QStringLiteral("Clean Background could not open: Window system error: ").size());
}

TEST_F(CleanBackgroundSyncTest, OnlyAMountedLauncherSyncsAndPassesNeverOverlap) {
    for (HomeWindowKind kind :
         {HomeWindowKind::pageWindow, HomeWindowKind::toolBoxWindow, HomeWindowKind::toolBoxApp}) {
        auto other = makeSync(kind);
        await(other->initializeCleanBackground());
        await(other->syncCleanBackground());
        EXPECT_FALSE(other->timerRunning());
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_TRUE(timers.made.empty());

    auto sync = makeSync();
    mounted = false;
    await(sync->syncCleanBackground());
    QCoreApplication::processEvents();
    EXPECT_TRUE(runner.calls.empty());

    mounted = true;
    runner.holdReplies = true;
    QCoro::Task<> first = sync->syncCleanBackground();
    runner.waitForCalls(1);
    EXPECT_TRUE(sync->cleanBackgroundSyncBusy());
    await(sync->syncCleanBackground());  // skipped at once
    EXPECT_EQ(runner.calls.size(), 1u);

    // Unmounted while the pass runs: it ends without a notice.
    mounted = false;
    runner.held.back()->success(EncodableMap{{k("success"), false}});
    runner.held.clear();
    await(std::move(first));
    EXPECT_FALSE(sync->cleanBackgroundSyncBusy());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(CleanBackgroundSyncTest, TheToolBoxCardRequestsAndSaysWhetherTheWindowWasRestored) {
    Sync toolBox({HomeWindowKind::toolBoxWindow,
                  {},
                  {},
                  [this](const QString& text, std::chrono::milliseconds d) {
                      notices.append(text);
                      durations.append(d);
                  }},
                 service, clock, timerFactory(), store);
    otherProcess.setBool(Sync::kTemporarilyClosedKey, true);
    await(toolBox.openCleanBackground());
    otherProcess.reload();
    EXPECT_EQ(otherProcess.getBool(Sync::kEnabledKey), true);
    EXPECT_EQ(otherProcess.getBool(Sync::kTemporarilyClosedKey), false);
    EXPECT_EQ(otherProcess.getInt(Sync::kReopenRequestKey), clock.now().toMSecsSinceEpoch() * 1000);
    EXPECT_EQ(runner.calls.back().method, k("restoreCleanBackground"));

    restored = false;
    clock.advance(std::chrono::milliseconds(5));
    await(toolBox.openCleanBackground());
    otherProcess.reload();
    EXPECT_EQ(otherProcess.getInt(Sync::kReopenRequestKey), clock.now().toMSecsSinceEpoch() * 1000);

    EXPECT_EQ(notices, (QStringList{"Clean Background opened.",
                                    "Clean Background requested from the main VexaAI window."}));
    EXPECT_EQ(durations, (QList<std::chrono::milliseconds>{std::chrono::milliseconds(2000),
                                                           std::chrono::milliseconds(2000)}));
}

}  // namespace
