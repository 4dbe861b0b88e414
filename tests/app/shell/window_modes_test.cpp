#include "app/shell/window_modes.h"

#include "app/kit/app_preferences.h"
#include "app/ui/vexa_theme.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/special_files.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace vexa::app;
using namespace std::chrono_literals;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::engine::MethodCall;
using vexa::engine::MethodResult;
using vexa::platform::ManualClock;
using vexa::platform::PreferenceStore;
using vexa::test::k;
using vexa::test::ManualTimers;
using vexa::test::ScriptedRunner;
using vexa::test::spin;

namespace {

double numberOf(const EncodableMap& map, const char* key) {
    const auto it = map.find(k(key));
    if (it == map.end())
        return -1;
    if (const auto* d = it->second.getIf<double>())
        return *d;
    return -2;
}

// The runner's window as the window channel shows it: setBounds moves it (a client height
// gets a 30-pixel caption on top), emergencyRestore centres 1100 x 720 in the work area.
class FakeWindow {
public:
    explicit FakeWindow(ScriptedRunner& runner) {
        runner.answer = [this](const MethodCall& call, MethodResult& result) { answer(call, result); };
    }

    struct SetBoundsCall {
        VexaWindowBounds bounds;
        std::optional<double> clientHeight;
    };

    void answer(const MethodCall& call, MethodResult& result) {
        const EncodableMap none;
        const EncodableMap& args = call.arguments.asMap() ? *call.arguments.asMap() : none;
        if (call.method == QLatin1String("getBounds")) {
            result.success(boundsReadable ? reply(current) : EncodableMap{{k("success"), false}});
        } else if (call.method == QLatin1String("getWorkArea")) {
            result.success(work ? reply(*work) : EncodableMap{{k("success"), false}});
        } else if (call.method == QLatin1String("setBounds")) {
            SetBoundsCall made{
                {numberOf(args, "x"), numberOf(args, "y"), numberOf(args, "width"), numberOf(args, "height")},
                std::nullopt};
            if (args.count(k("clientHeight")))
                made.clientHeight = numberOf(args, "clientHeight");
            setBoundsCalls.push_back(made);
            if (setSucceeds) {
                current = made.bounds;
                if (made.clientHeight)
                    current.height = *made.clientHeight + 30;
            }
            result.success(EncodableMap{{k("success"), setSucceeds}});
        } else if (call.method == QLatin1String("emergencyRestore")) {
            ++emergencyRestores;
            const VexaWindowBounds area = work.value_or(VexaWindowBounds{0, 0, 1920, 1040});
            current = {area.x + (area.width - 1100) / 2, area.y + (area.height - 720) / 2, 1100, 720};
            result.success(EncodableMap{{k("success"), true}});
        } else {
            others.push_back(call.method);
            result.success(EncodableMap{{k("success"), true}});
        }
    }

    static EncodableMap reply(const VexaWindowBounds& b) {
        return {{k("success"), true},
                {k("x"), b.x},
                {k("y"), b.y},
                {k("width"), b.width},
                {k("height"), b.height}};
    }

    VexaWindowBounds current{10, 10, 1280, 720};
    std::optional<VexaWindowBounds> work = VexaWindowBounds{0, 0, 1920, 1040};
    bool boundsReadable = true;
    bool setSucceeds = true;
    int emergencyRestores = 0;
    std::vector<SetBoundsCall> setBoundsCalls;
    std::vector<QString> others;
};

QCoro::Task<bool> recordOpen(std::vector<std::pair<int, bool>>* opened, int page, bool toolBox) {
    opened->push_back({page, toolBox});
    co_return true;
}

class WindowModesTest : public ::testing::Test {
protected:
    WindowModesTest() { AppPreferences::resetForTesting(); }
    ~WindowModesTest() override { AppPreferences::resetForTesting(); }

    PreferenceStore& prefs() { return AppPreferences::instance(); }

    std::unique_ptr<WindowModes> make(HomeWindowKind kind) {
        WindowModesHooks hooks;
        hooks.mounted = [this] { return mounted; };
        hooks.fontScale = [this] { return fontScale; };
        hooks.language = [this] { return language; };
        hooks.destinationLabel = [](int page) { return QStringLiteral("page %1").arg(page); };
        hooks.labelWidth = [this](const QString& label) {
            return label == QLatin1String("page 3") ? widest : 10;
        };
        hooks.openFirstLevelWindow = [this](int page, bool toolBox) {
            return recordOpen(&opened, page, toolBox);
        };
        hooks.rebuild = [this] { ++rebuilds; };
        hooks.afterNextFrame = [this](std::function<void()> work) { nextFrame.push_back(std::move(work)); };
        hooks.renderedPanel = [this] { return renderedPanel; };
        hooks.verticalDestination = [](int page, QWidget* parent) {
            auto* tile = new QLabel(QStringLiteral("page %1").arg(page), parent);
            tile->setObjectName(QStringLiteral("tile %1").arg(page));
            return tile;
        };
        hooks.hotKeysButton = [this](QWidget* parent) {
            ++hotKeysButtons;
            return new QToolButton(parent);
        };
        auto modes =
            std::make_unique<WindowModes>(kind, hooks, presentation, prefs(), clock, timers.factory());
        modes->loadExperimentalNavigation();
        return modes;
    }

    template <typename T> T await(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }
    void await(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }

    void givenPlacedBefore() {
        prefs().setBool(WindowModes::kTopLeftAppliedKey, true);
        prefs().setBool(WindowModes::kUpperLeftKey, true);
        prefs().setBool(WindowModes::kLeftKey, true);
    }
    std::optional<double> stored(const QString& key) { return prefs().getDouble(key); }
    const FakeWindow::SetBoundsCall& lastSet() const { return window.setBoundsCalls.back(); }

    vexa::test::TestHome home;
    ManualClock clock;
    ScriptedRunner runner{QStringLiteral("vexa_ai/window")};
    FakeWindow window{runner};
    WindowPresentationService presentation{&runner.app};
    ManualTimers timers;
    bool mounted = true;
    double fontScale = 1.0;
    double widest = 100;
    QString language = QStringLiteral("English");
    int rebuilds = 0;
    int hotKeysButtons = 0;
    std::vector<std::pair<int, bool>> opened;
    std::vector<std::function<void()>> nextFrame;
    std::optional<QRectF> renderedPanel;
};

// ---------------------------------------------------------------- the horizontal bar

TEST_F(WindowModesTest, FirstStartPlacesTheBarAtTheTopLeftOfTheWorkArea) {
    auto launcher = make(HomeWindowKind::launcher);
    EXPECT_TRUE(await(launcher->showHorizontalLauncherWindow()));

    ASSERT_EQ(window.setBoundsCalls.size(), 1u);
    EXPECT_EQ(lastSet().bounds, (VexaWindowBounds{0, 4, 1280, 82}));
    EXPECT_EQ(lastSet().clientHeight, 52.0);
    EXPECT_EQ(prefs().getBool(WindowModes::kTopLeftAppliedKey), true);
    EXPECT_EQ(prefs().getBool(WindowModes::kUpperLeftKey), true);
    EXPECT_EQ(prefs().getBool(WindowModes::kLeftKey), true);
    EXPECT_EQ(stored(WindowModes::kLauncherXKey), 0.0);
    EXPECT_EQ(stored(WindowModes::kLauncherYKey), 4.0);
    EXPECT_EQ(stored(WindowModes::kLauncherWidthKey), 1280.0);
    EXPECT_EQ(stored(WindowModes::kLauncherHeightKey), 82.0);
    EXPECT_EQ(
        prefs().getString(WindowModes::kSizingTraceKey),
        QStringLiteral("2026-01-05T09:00:00.000 | RC298 Launcher Trace | before=1280.0x720.0 | "
                       "requested=1280.0x82.0 @ 0.0,4.0 | actual=1280.0 x 82.0 @ 0.0,4.0 | success=true"));

    // Other windows leave their place alone.
    EXPECT_TRUE(await(make(HomeWindowKind::pageWindow)->showHorizontalLauncherWindow()));
    EXPECT_EQ(window.setBoundsCalls.size(), 1u);
}

TEST_F(WindowModesTest, LaterStartsUseTheStoredBarWithinTheWorkArea) {
    struct Case {
        const char* what;
        std::optional<double> x, y, width;
        std::optional<VexaWindowBounds> work;
        VexaWindowBounds expected;
        bool leftPending = false;
    };
    const VexaWindowBounds screen{0, 0, 1920, 1040};
    const std::vector<Case> cases{
        {"a stored width below 900 becomes 1500", 100, 300, 700, screen, {100, 300, 1500, 82}},
        {"a stored width of 950 stays", 100, 300, 950, screen, {100, 300, 950, 82}},
        {"pulled back to end at the right edge; y as stored",
         5000,
         5000,
         1200,
         screen,
         {720, 5000, 1200, 82}},
        {"no work area: at most 1500 wide, x at least 0", -50, 20, 1600, std::nullopt, {0, 20, 1500, 82}},
        {"a work area narrower than the bar: 160 wide at its left edge",
         400,
         20,
         1200,
         VexaWindowBounds{30, 0, 100, 600},
         {30, 20, 160, 82}},
        {"the left edge still pending", 300, 200, 1200, screen, {0, 200, 1200, 82}, true},
    };
    for (const Case& c : cases) {
        AppPreferences::resetForTesting();
        QFile::remove(prefs().filePath());
        AppPreferences::resetForTesting();
        givenPlacedBefore();
        if (c.leftPending)
            prefs().setBool(WindowModes::kLeftKey, false);
        prefs().setDouble(WindowModes::kLauncherXKey, *c.x);
        prefs().setDouble(WindowModes::kLauncherYKey, *c.y);
        prefs().setDouble(WindowModes::kLauncherWidthKey, *c.width);
        window.work = c.work;
        EXPECT_TRUE(await(make(HomeWindowKind::launcher)->showHorizontalLauncherWindow())) << c.what;
        EXPECT_EQ(lastSet().bounds, c.expected) << c.what;
    }
}

TEST_F(WindowModesTest, AFailedPlacementLeavesTheFlagsUnsetAndSaysSoInTheTrace) {
    auto launcher = make(HomeWindowKind::launcher);
    window.setSucceeds = false;
    EXPECT_FALSE(await(launcher->showHorizontalLauncherWindow()));
    EXPECT_EQ(prefs().getBool(WindowModes::kTopLeftAppliedKey), std::nullopt);
    EXPECT_EQ(stored(WindowModes::kLauncherXKey), std::nullopt);
    EXPECT_TRUE(prefs()
                    .getString(WindowModes::kSizingTraceKey)
                    ->endsWith(QStringLiteral(" | actual=1280.0 x 720.0 @ 10.0,10.0 | success=false")));

    // Bounds that cannot be read: the bar is still placed, but nothing is recorded as done.
    window.setSucceeds = true;
    window.boundsReadable = false;
    EXPECT_TRUE(await(launcher->showHorizontalLauncherWindow()));
    EXPECT_EQ(prefs().getBool(WindowModes::kLeftKey), std::nullopt);
    EXPECT_EQ(prefs().getString(WindowModes::kSizingTraceKey),
              QStringLiteral("2026-01-05T09:00:00.000 | RC298 Launcher Trace | before=unavailable | "
                             "requested=1280.0x82.0 @ 0.0,4.0 | actual=unavailable | success=true"));
}

// ---------------------------------------------------------------- vertical geometry

TEST_F(WindowModesTest, VerticalGeometryFollowsTheFontScale) {
    auto launcher = make(HomeWindowKind::launcher);
    EXPECT_EQ(launcher->verticalNavigationLabels(),
              (QStringList{"page 0", "page 2", "page 1", "page 3", "page 4", "page -1", "page 5"}));

    fontScale = 1.2;
    EXPECT_DOUBLE_EQ(launcher->verticalPanelWidth(), 140);
    EXPECT_DOUBLE_EQ(launcher->compactHorizontalMarginTotal(), 40.8);
    EXPECT_DOUBLE_EQ(launcher->compactWindowWidth(), 180.8);
    EXPECT_DOUBLE_EQ(launcher->verticalPanelHeight() + 94, 298);

    fontScale = 1.0;
    EXPECT_DOUBLE_EQ(launcher->compactWindowWidth(), 171.2);
    EXPECT_DOUBLE_EQ(launcher->compactPanelInset(), 15.6);
    EXPECT_DOUBLE_EQ(launcher->verticalPanelHeight(), 170);

    struct Step {
        double scale, margin, minimum;
    };
    for (const Step& s : std::vector<Step>{{0.8, 24, 150},
                                           {0.85, 24, 150},
                                           {0.9, 26.4, 155},
                                           {1.0, 31.2, 165},
                                           {1.1, 39.6, 180},
                                           {1.3, 40.8, 180}}) {
        EXPECT_NEAR(WindowModes::marginTotalFor(s.scale), s.margin, 1e-9) << s.scale;
        EXPECT_EQ(WindowModes::minimumWidthFor(s.scale), s.minimum) << s.scale;
    }
    EXPECT_EQ(WindowModes::panelWidthFor(50), 112);
    EXPECT_EQ(WindowModes::panelWidthFor(300), 210);
    EXPECT_DOUBLE_EQ(WindowModes::panelHeightFor(0.5), 144.5);
    EXPECT_DOUBLE_EQ(WindowModes::panelHeightFor(2), 204);
}

TEST_F(WindowModesTest, TheVerticalWindowStartsAtItsAnchorOrAStoredPositionOrTheCorner) {
    fontScale = 1.2;  // W 180.8, H 298, inset 20.4
    auto launcher = make(HomeWindowKind::launcher);

    // A compact position within 8 of the full window's is a leftover: the corner + 8.
    prefs().setDouble(WindowModes::kCompactXKey, 45);
    prefs().setDouble(WindowModes::kCompactYKey, 33);
    prefs().setDouble(WindowModes::kFullXKey, 40);
    prefs().setDouble(WindowModes::kFullYKey, 40);
    window.work = VexaWindowBounds{100, 50, 1820, 990};
    EXPECT_TRUE(await(launcher->showCompactWindow()));
    EXPECT_EQ(lastSet().bounds, (VexaWindowBounds{108, 58, 180.8, 298}));
    EXPECT_EQ(lastSet().clientHeight, std::nullopt);
    EXPECT_NEAR(*stored(WindowModes::kPanelAnchorXKey), 128.4, 1e-9);
    EXPECT_EQ(stored(WindowModes::kPanelAnchorYKey), 76.0);
    EXPECT_EQ(nextFrame.size(), 1u) << "the fit to the rendered panel follows";

    // With the anchor: the panel stays where it was on the desktop.
    prefs().setDouble(WindowModes::kPanelAnchorXKey, 500);
    prefs().setDouble(WindowModes::kPanelAnchorYKey, 300);
    EXPECT_TRUE(await(launcher->showCompactWindow()));
    EXPECT_NEAR(lastSet().bounds.x, 479.6, 1e-9);
    EXPECT_EQ(lastSet().bounds.y, 282);

    // A compact position away from the full window's counts.
    prefs().remove(WindowModes::kPanelAnchorXKey);
    prefs().setDouble(WindowModes::kCompactXKey, 600);
    EXPECT_TRUE(await(launcher->showCompactWindow()));
    EXPECT_EQ(lastSet().bounds, (VexaWindowBounds{600, 33, 180.8, 298}));

    window.setSucceeds = false;
    nextFrame.clear();
    EXPECT_FALSE(await(launcher->showCompactWindow()));
    EXPECT_TRUE(nextFrame.empty());
}

// ---------------------------------------------------------------- switching the form

TEST_F(WindowModesTest, SwitchingToVerticalAndBackKeepsEachFormsPlace) {
    auto launcher = make(HomeWindowKind::launcher);
    await(launcher->showHorizontalLauncherWindow());  // the bar at (0, 4), 1280 wide
    launcher->startWindowPositionTracking();

    await(launcher->setVerticalNavigation(true));
    EXPECT_TRUE(launcher->verticalNavigation());
    EXPECT_FALSE(launcher->navigationSwitchInProgress());
    EXPECT_GE(rebuilds, 1);
    EXPECT_EQ(lastSet().bounds, (VexaWindowBounds{8, 8, 171.2, 264}));
    EXPECT_TRUE(launcher->positionTrackingActive());

    // After the next frame the window is fitted to the panel as it was laid out.
    renderedPanel = QRectF(15.6, 102, 140, 230);
    ASSERT_EQ(nextFrame.size(), 1u);
    nextFrame.front()();
    spin();
    EXPECT_EQ(lastSet().bounds, (VexaWindowBounds{8, 8, 171.2, 340}));
    EXPECT_EQ(lastSet().clientHeight, 340.0);

    // The user moves the vertical window; back to horizontal.
    window.current = {300, 200, 171.2, 370};
    await(launcher->setVerticalNavigation(false));
    EXPECT_FALSE(launcher->verticalNavigation());
    EXPECT_EQ(stored(WindowModes::kCompactXKey), 300.0);
    EXPECT_EQ(stored(WindowModes::kCompactYKey), 200.0);
    const auto n = window.setBoundsCalls.size();
    EXPECT_EQ(window.setBoundsCalls[n - 2].bounds, (VexaWindowBounds{40, 40, 1280, 820}))
        << "the full window";
    EXPECT_EQ(window.setBoundsCalls[n - 1].bounds, (VexaWindowBounds{0, 4, 1280, 82})) << "the stored bar";
    EXPECT_TRUE(launcher->positionTrackingActive());
}

TEST_F(WindowModesTest, AFailedSwitchFallsBackToTheHorizontalFormAndTheEmergencyRestore) {
    auto launcher = make(HomeWindowKind::launcher);
    launcher->startWindowPositionTracking();
    window.setSucceeds = false;
    await(launcher->setVerticalNavigation(true));
    EXPECT_FALSE(launcher->verticalNavigation());
    EXPECT_EQ(window.emergencyRestores, 1);
    EXPECT_FALSE(launcher->positionTrackingActive());
    EXPECT_FALSE(launcher->navigationSwitchInProgress());

    // Later requests are not blocked.
    window.setSucceeds = true;
    await(launcher->setVerticalNavigation(true));
    EXPECT_TRUE(launcher->verticalNavigation());
}

TEST_F(WindowModesTest, ClicksDuringASwitchCollapseIntoOnePendingRequest) {
    auto launcher = make(HomeWindowKind::launcher);
    // The first switch waits for the runner; two more clicks arrive meanwhile.
    QCoro::Task<> first = launcher->setVerticalNavigation(true);
    EXPECT_TRUE(launcher->navigationSwitchInProgress());
    await(launcher->setVerticalNavigation(false));
    await(launcher->setVerticalNavigation(true));
    EXPECT_EQ(launcher->pendingNavigationRequest(), true);
    const auto before = window.setBoundsCalls.size();
    QCoro::waitFor(std::move(first));
    EXPECT_TRUE(launcher->verticalNavigation());
    EXPECT_EQ(launcher->pendingNavigationRequest(), std::nullopt);
    EXPECT_EQ(window.setBoundsCalls.size(), before + 1) << "the pending form was reached already";

    // A pending request for the other form runs after the switch.
    QCoro::Task<> second = launcher->setVerticalNavigation(false);
    await(launcher->setVerticalNavigation(true));
    QCoro::waitFor(std::move(second));
    EXPECT_TRUE(launcher->verticalNavigation());
    EXPECT_FALSE(launcher->navigationSwitchInProgress());
    EXPECT_EQ(launcher->pendingNavigationRequest(), std::nullopt);
}

TEST_F(WindowModesTest, EmergencyRestoreRecordsTheRestoredWindowAsTheFullWindow) {
    auto page = make(HomeWindowKind::pageWindow);
    window.current = {-32000, -32000, 200, 100};
    await(page->emergencyRestoreWindow());
    EXPECT_EQ(window.emergencyRestores, 1);
    EXPECT_EQ(stored(WindowModes::kFullXKey), 410.0);
    EXPECT_EQ(stored(WindowModes::kFullYKey), 160.0);
    EXPECT_EQ(stored(WindowModes::kFullWidthKey), 1100.0);
    EXPECT_EQ(stored(WindowModes::kFullHeightKey), 720.0);

    // In the vertical launcher it also returns to the horizontal form and the panel's default place.
    prefs().setDouble(WindowModes::kNavigationXKey, 30);
    prefs().setDouble(WindowModes::kNavigationYKey, 60);
    auto launcher = make(HomeWindowKind::launcher);
    EXPECT_EQ(launcher->verticalNavigationOffset(), QPointF(30, 60));
    await(launcher->setVerticalNavigation(true));
    launcher->startWindowPositionTracking();
    await(launcher->emergencyRestoreWindow());
    EXPECT_FALSE(launcher->verticalNavigation());
    EXPECT_EQ(launcher->verticalNavigationOffset(), QPointF(18, 18));
    EXPECT_TRUE(launcher->positionTrackingActive()) << "the next tick stores the restored bar";
}

TEST_F(WindowModesTest, EmergencyRestoreOfTheLauncherGivesTheBarBackInItsDefaultPlace) {
    // Lost in either form, with saved bar bounds that are themselves broken (a restored window
    // once stored as the bar).
    for (const bool vertical : {false, true}) {
        AppPreferences::resetForTesting();
        givenPlacedBefore();
        prefs().setDouble(WindowModes::kLauncherXKey, 410);
        prefs().setDouble(WindowModes::kLauncherYKey, 160);
        prefs().setDouble(WindowModes::kLauncherWidthKey, 1098);
        prefs().setDouble(WindowModes::kLauncherHeightKey, 720);
        auto launcher = make(HomeWindowKind::launcher);
        if (vertical)
            await(launcher->setVerticalNavigation(true));
        launcher->startWindowPositionTracking();
        window.current = {-32000, -32000, 200, 100};

        await(launcher->emergencyRestoreWindow());
        EXPECT_FALSE(launcher->verticalNavigation()) << vertical;
        ASSERT_FALSE(window.setBoundsCalls.empty()) << vertical << ": the bar is placed again";
        EXPECT_EQ(lastSet().bounds, (VexaWindowBounds{0, 4, 1500, 82})) << vertical;
        EXPECT_EQ(lastSet().clientHeight, 52.0) << vertical;
        EXPECT_EQ(window.current.height, 82.0) << vertical << ": a bar, not the restored large window";
        EXPECT_EQ(stored(WindowModes::kFullWidthKey), std::nullopt) << vertical << ": not a full window";

        // What the tracking keeps from now on, and the next start, is the bar.
        timers.elapse();
        spin();
        EXPECT_EQ(stored(WindowModes::kLauncherWidthKey), 1500.0) << vertical;
        EXPECT_TRUE(await(make(HomeWindowKind::launcher)->showHorizontalLauncherWindow()));
        EXPECT_EQ(lastSet().bounds, (VexaWindowBounds{0, 4, 1500, 82})) << vertical;
    }
}

// ---------------------------------------------------------------- position tracking

TEST_F(WindowModesTest, TrackingSavesTheLauncherEverySecondWithoutErasingOtherProcessesKeys) {
    auto launcher = make(HomeWindowKind::launcher);
    launcher->startWindowPositionTracking();
    ASSERT_EQ(timers.made.size(), 1u);
    EXPECT_EQ(timers.made[0]->interval, 1000ms);

    // Another window process writes the same store meanwhile.
    PreferenceStore other(prefs().filePath());
    other.setString(QStringLiteral("otherProcessKey"), QStringLiteral("kept"));
    other.setDouble(WindowModes::kFullWidthKey, 1400);

    window.current = {200, 10, 1400, 82};
    timers.elapse();
    spin();
    PreferenceStore reread(prefs().filePath());
    EXPECT_EQ(reread.getDouble(WindowModes::kLauncherXKey), 200.0);
    EXPECT_EQ(reread.getDouble(WindowModes::kLauncherWidthKey), 1400.0);
    EXPECT_EQ(reread.getString(QStringLiteral("otherProcessKey")), QStringLiteral("kept"));
    EXPECT_EQ(reread.getDouble(WindowModes::kFullWidthKey), 1400.0);

    // A bar too small to be a real placement is not kept.
    window.current = {5, 5, 400, 82};
    timers.elapse();
    spin();
    EXPECT_EQ(stored(WindowModes::kLauncherXKey), 200.0);

    // In the vertical form the tick keeps the panel's offset, anchor and window position.
    await(launcher->setVerticalNavigation(true));
    window.current = {700, 300, 171.2, 300};
    timers.elapse();
    spin();
    EXPECT_EQ(stored(WindowModes::kCompactXKey), 700.0);
    EXPECT_EQ(stored(WindowModes::kNavigationYKey), 18.0);
    EXPECT_DOUBLE_EQ(*stored(WindowModes::kPanelAnchorXKey), 700 + 15.6);
    EXPECT_EQ(stored(WindowModes::kPanelAnchorYKey), 318.0);
    EXPECT_EQ(stored(WindowModes::kLauncherXKey), 200.0) << "the bar's place is not overwritten";

    launcher->stopWindowPositionTracking();
    EXPECT_FALSE(launcher->positionTrackingActive());
    // Other windows never track.
    auto page = make(HomeWindowKind::pageWindow);
    page->startWindowPositionTracking();
    EXPECT_FALSE(page->positionTrackingActive());
}

// A launcher that has not moved saves nothing: no lock, no read of the shared file. A folder in the
// way of the lock shows it, as any write through it is refused and remembered for the user.
TEST_F(WindowModesTest, TrackingWritesNothingWhileTheLauncherStaysWhereItIs) {
    auto launcher = make(HomeWindowKind::launcher);
    launcher->startWindowPositionTracking();
    window.current = {200, 10, 1400, 82};
    timers.elapse();
    spin();
    ASSERT_EQ(stored(WindowModes::kLauncherXKey), 200.0);
    ASSERT_TRUE(vexa::test::plantSpecialFile(prefs().filePath() + QStringLiteral(".lock"),
                                             vexa::test::SpecialFile::FolderWithContent));

    for (int tick = 0; tick < 3; ++tick) {
        timers.elapse();
        spin();
    }
    EXPECT_EQ(prefs().takeWriteFailure(), std::nullopt) << "an unchanged place was written";

    window.current = {260, 10, 1400, 82};
    timers.elapse();
    spin();
    EXPECT_NE(prefs().takeWriteFailure(), std::nullopt) << "a move is written";
    EXPECT_EQ(stored(WindowModes::kLauncherXKey), 260.0);
}

// ---------------------------------------------------------------- vertical actions

TEST_F(WindowModesTest, VerticalDestinationsOpenTheirOwnWindowsAndKeepThePanelsPlace) {
    auto launcher = make(HomeWindowKind::launcher);
    await(launcher->setVerticalNavigation(true));
    window.current = {400, 100, 171.2, 300};

    await(launcher->showVerticalDestination(3));
    EXPECT_DOUBLE_EQ(*stored(WindowModes::kPanelAnchorXKey), 415.6);
    await(launcher->showVerticalToolBoxWindow());
    await(launcher->showVerticalLogoDestination());
    EXPECT_EQ(opened, (std::vector<std::pair<int, bool>>{{3, false}, {0, true}, {7, false}}));

    // The action runs after the panel's place has been captured; the pauses follow.
    window.current = {480, 120, 171.2, 300};
    std::optional<double> anchorSeenByAction;
    QCoro::Task<> preserving = launcher->preserveVerticalMenuPosition(
        [&] { anchorSeenByAction = stored(WindowModes::kPanelAnchorXKey); });
    spin();
    EXPECT_DOUBLE_EQ(anchorSeenByAction.value_or(0), 495.6);
    clock.advance(149ms);
    EXPECT_FALSE(preserving.isReady());
    clock.advance(501ms);
    EXPECT_TRUE(preserving.isReady());

    // Horizontal: only the action.
    await(launcher->setVerticalNavigation(false));
    bool ran = false;
    QCoro::Task<> direct = launcher->preserveVerticalMenuPosition([&ran] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(direct.isReady());
}

// ---------------------------------------------------------------- controls

TEST_F(WindowModesTest, TheLayoutSwitchNamesTheOtherFormAndSwitches) {
    language = QStringLiteral("Español");
    auto launcher = make(HomeWindowKind::launcher);
    QWidget parent;
    auto* toggle = qobject_cast<QPushButton*>(launcher->layoutToggle(&parent));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->objectName(), QStringLiteral("layout-hv-toggle"));
    EXPECT_EQ(toggle->size(), QSize(42, 27));
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Cambiar a navegación vertical"));
    EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("H"));
    auto* gap = toggle->findChild<QWidget*>(QStringLiteral("layout-hv-gap"));
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(gap->maximumWidth(), 2);

    toggle->click();
    EXPECT_TRUE(launcher->navigationSwitchInProgress());
    spin(60);
    EXPECT_TRUE(launcher->verticalNavigation());
    EXPECT_EQ(make(HomeWindowKind::pageWindow)->layoutToggle(&parent), nullptr);

    EXPECT_EQ(WindowModes::layoutToggleText(QStringLiteral("English"), true),
              QStringLiteral("Switch to Horizontal navigation"));
    EXPECT_EQ(WindowModes::layoutToggleText(QStringLiteral("اردو"), false),
              QStringLiteral("عمودی نیویگیشن پر جائیں"));
}

TEST_F(WindowModesTest, TheVerticalHeaderShowsBothLogosInEveryAppearance) {
    // The logos' own greens and blues (tools/logos/make_logos.py), as a user sees them drawn.
    const auto isLogoColour = [](QColor c) {
        const auto near = [&c](int r, int g, int b) {
            return std::abs(c.red() - r) + std::abs(c.green() - g) + std::abs(c.blue() - b) < 60;
        };
        return c.alpha() > 0 && (near(0x2F, 0xAE, 0x7E) || near(0x19, 0x76, 0xC9));
    };
    auto launcher = make(HomeWindowKind::launcher);
    await(launcher->setVerticalNavigation(true));
    for (const char* appearance : {"White", "Black", "Deep Green", "Deep Blue"}) {
        QWidget root;
        applyVexaTheme(&root, vexaThemeFor(QString::fromLatin1(appearance)));
        auto* layout = new QVBoxLayout(&root);
        QWidget* header = launcher->compactVerticalHeader(&root);
        layout->addWidget(header);
        root.resize(260, 120);
        root.show();
        spin();
        for (const char* key : {"compact-window-v", "vexaai-logo-home"}) {
            auto* logo = header->findChild<QToolButton*>(QString::fromLatin1(key));
            ASSERT_NE(logo, nullptr) << key;
            ASSERT_FALSE(logo->icon().isNull()) << key << ": the packaged picture was found";
            const QImage shown = logo->grab().toImage();
            int logoPixels = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    logoPixels += isLogoColour(shown.pixelColor(x, y)) ? 1 : 0;
            EXPECT_GT(logoPixels, shown.width() * shown.height() / 10)
                << appearance << " " << key << ": the logo is drawn, not an empty box";
        }
    }
}

TEST_F(WindowModesTest, TheVerticalHeaderAndPanelHoldTheirControls) {
    auto launcher = make(HomeWindowKind::launcher);
    await(launcher->setVerticalNavigation(true));
    QWidget parent;
    QWidget* header = launcher->compactVerticalHeader(&parent);
    for (const char* key : {"compact-window-v", "compact-window-title-drag", "compact-window-minimize",
                            "compact-window-close", "vexaai-logo-home"})
        EXPECT_NE(header->findChild<QWidget*>(QString::fromLatin1(key)), nullptr) << key;
    auto* toggle = header->findChild<QWidget*>(QStringLiteral("layout-hv-toggle"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->width(), 28);
    EXPECT_EQ(hotKeysButtons, 1);
    EXPECT_EQ(header->findChild<QWidget*>(QStringLiteral("vexaai-logo-home"))->toolTip(),
              QStringLiteral("About VexaAI"));

    header->findChild<QToolButton*>(QStringLiteral("compact-window-minimize"))->click();
    header->findChild<QToolButton*>(QStringLiteral("vexaai-logo-home"))->click();
    spin();
    EXPECT_EQ(window.others, std::vector<QString>{"minimizeWindow"});
    EXPECT_EQ(opened, (std::vector<std::pair<int, bool>>{{7, false}}));

    QWidget* host = launcher->verticalNavigationPanel(&parent, QSize(200, 150));
    auto* panel = host->findChild<QWidget*>(WindowModes::verticalPanelKey);
    ASSERT_NE(panel, nullptr);
    QStringList tiles;
    for (QLabel* tile : panel->findChildren<QLabel*>())
        tiles << tile->objectName();
    EXPECT_EQ(tiles, (QStringList{"tile 0", "tile 2", "tile 1", "tile 3", "tile 4", "tile -1", "tile 5"}));
    EXPECT_EQ(panel->width(), 140);
    EXPECT_EQ(panel->x(), 30);
    // 150 high leaves no room under a 170-high panel: it sits at the top.
    EXPECT_EQ(panel->y(), 0);
}

}  // namespace
