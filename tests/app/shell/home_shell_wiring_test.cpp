// The home shell with its window-management parts: processes, modes, the ToolBox page,
// DOS mode, the Clean Background sync and the Hot Keys, over fake processes and a scripted
// runner window.
#include "app/draft/reading_view_dialog.h"
#include "app/kit/app_desktop.h"
#include "app/kit/app_preferences.h"
#include "app/markup/quick_markup_dialog.h"
#include "app/shell/clean_background_sync.h"
#include "app/shell/dos_mode.h"
#include "app/shell/home_page.h"
#include "app/shell/hot_keys_menu.h"
#include "app/shell/hot_keys_reference_dialog.h"
#include "app/shell/toolbox_page.h"
#include "app/shell/window_modes.h"
#include "app/shell/window_processes.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_shell.h"
#include "tests/app/shell/home_shell_fakes.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace vexa::app;
using vexa::engine::EncodableMap;
using vexa::engine::MethodCall;
using vexa::engine::MethodResult;
using vexa::test::FakeShellDesktop;
using vexa::test::k;
using vexa::test::ScriptedRunner;
using vexa::test::spin;

namespace {

class HomeShellWiringTest : public vexa::test::HomeShellTest {
protected:
    HomeShellWiringTest() {
        AppPreferences::resetForTesting();
        // The runner's window: bounds and work area readable, every request succeeds.
        runner.answer = [this](const MethodCall& call, MethodResult& result) {
            if (call.method == QLatin1String("getBounds"))
                result.success(EncodableMap{{k("success"), true},
                                            {k("x"), 10.0},
                                            {k("y"), 10.0},
                                            {k("width"), 1500.0},
                                            {k("height"), 82.0}});
            else if (call.method == QLatin1String("getWorkArea"))
                result.success(EncodableMap{{k("success"), true},
                                            {k("x"), 0.0},
                                            {k("y"), 0.0},
                                            {k("width"), 1920.0},
                                            {k("height"), 1040.0}});
            else
                result.success(EncodableMap{{k("success"), true}});
        };
        AppDesktop::install(nullptr, &runner.app);
    }
    ~HomeShellWiringTest() override {
        AppDesktop::install(nullptr, nullptr);
        AppDesktop::installShell(nullptr);
        AppPreferences::resetForTesting();
    }

    std::unique_ptr<HomePage> launcher() { return make(args(0, false)); }
    std::unique_ptr<HomePage> toolBoxWindow() { return make(args(0, true, true)); }

    QStringList runnerMethods() const {
        QStringList methods;
        for (const MethodCall& call : runner.calls)
            methods << call.method;
        return methods;
    }

    ScriptedRunner runner{QStringLiteral("vexa_ai/window")};
};

TEST_F(HomeShellWiringTest, LauncherBarHoldsTheLayoutToggleAfterTheLogoAndTheHotKeysBeforeTheHistory) {
    auto page = launcher();
    QWidget* bar = page->pageBar();
    ASSERT_NE(bar, nullptr);
    auto* row = qobject_cast<QHBoxLayout*>(bar->layout());
    ASSERT_NE(row, nullptr);
    QStringList order;
    for (int i = 0; i < row->count(); ++i)
        if (QWidget* w = row->itemAt(i)->widget())
            order << w->objectName();
    EXPECT_EQ(order, (QStringList{"vexaai-logo-home", "layout-hv-toggle", "home-destinations",
                                  "home-hot-keys-slot", "home-page-navigation"}));
    auto* slot = bar->findChild<QWidget*>(QStringLiteral("home-hot-keys-slot"));
    EXPECT_NE(slot->findChild<QWidget*>(QStringLiteral("hot-keys-button")), nullptr);

    // Page windows have the Hot Keys but no layout toggle.
    auto settings = make(args(2, true));
    EXPECT_EQ(settings->findChild<QWidget*>(QStringLiteral("layout-hv-toggle")), nullptr);
    EXPECT_NE(settings->findChild<QWidget*>(QStringLiteral("hot-keys-button")), nullptr);
}

TEST_F(HomeShellWiringTest, TilesGoThroughTheWindowProcessesAndNavigateInPlaceOnlyWhenNotHandled) {
    auto page = launcher();
    desktop.launcher.failWith.clear();
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("home-destination-2")), Qt::LeftButton);
    spin();
    EXPECT_EQ(desktop.launcher.startedSwitches(), QStringList{"--vexa-content-page=2"});
    EXPECT_EQ(page->state().windowProcesses().firstLevelProcesses().at(2), 5001);
    EXPECT_EQ(page->state().currentPage(), 0) << "handled: nothing in place";

    // A window that already shows the page is brought forward instead of a second start.
    desktop.launcher.listed.append({777,
                                    FakeShellDesktop::kSelfExe,
                                    {QStringLiteral("--vexa-content-page=3")},
                                    vexa::platform::sim::SimDesktop::kSession});
    runner.calls.clear();
    page->findChild<QToolButton*>(QStringLiteral("home-destination-3"))->click();
    spin();
    EXPECT_EQ(desktop.launcher.starts.size(), 1u);
    ASSERT_EQ(runnerMethods(), QStringList{"activateContentProcess"});
    EXPECT_EQ(runner.argumentsOf(0).at(k("processId")), vexa::engine::EncodableValue(std::int32_t{777}));

    // The ToolBox tile starts the ToolBox window.
    page->findChild<QToolButton*>(QStringLiteral("home-destination-toolbox"))->click();
    spin();
    EXPECT_EQ(desktop.launcher.startedSwitches().last(), QStringLiteral("--vexa-open-toolbox"));

    // A start that fails falls back to the page, once.
    desktop.launcher.failWith = QStringLiteral("gone");
    QSignalSpy notices(&page->state(), &HomePageState::noticeRequested);
    page->findChild<QToolButton*>(QStringLiteral("home-destination-4"))->click();
    spin();
    EXPECT_EQ(page->state().currentPage(), 4);
    EXPECT_EQ(page->state().backPages(), QList<int>{0});
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Could not open VexaAI window: gone"));
}

TEST_F(HomeShellWiringTest, WithoutALauncherOfItsOwnTheShellStartsAndFindsWindowsThroughTheDesktopShell) {
    vexa::platform::sim::SimDesktop sim{clock};
    vexa::platform::sim::SimShell& shell = sim.shell();
    AppDesktop::installShell(&shell);
    HomeShellEnvironment env = desktop.environment();
    env.launcher = nullptr;
    auto page = std::make_unique<HomePage>(args(0, false), clock, timers.factory(), nullptr, env);
    spin();

    page->findChild<QToolButton*>(QStringLiteral("home-destination-2"))->click();
    spin();
    ASSERT_EQ(shell.requests().size(), 1);
    EXPECT_EQ(shell.requests()[0].kind, vexa::platform::sim::SimShellRequest::Kind::StartProcess);
    EXPECT_EQ(shell.requests()[0].target, FakeShellDesktop::kSelfExe);
    EXPECT_EQ(shell.requests()[0].arguments, QStringList{"--vexa-content-page=2"});
    const qint64 started = page->state().windowProcesses().firstLevelProcesses().at(2);

    // Listed by the desktop: brought forward, not started again.
    const qint64 settings =
        sim.addProcess(FakeShellDesktop::kSelfExe, {QStringLiteral("--vexa-content-page=3")});
    runner.calls.clear();
    page->findChild<QToolButton*>(QStringLiteral("home-destination-3"))->click();
    spin();
    EXPECT_EQ(shell.requests().size(), 1);
    ASSERT_EQ(runnerMethods(), QStringList{"activateContentProcess"});
    EXPECT_EQ(runner.argumentsOf(0).at(k("processId")), vexa::engine::EncodableValue(std::int32_t(settings)));

    // Its window closed by the user: no longer tracked.
    shell.endProcess(started);
    spin();
    EXPECT_TRUE(page->state().windowProcesses().firstLevelProcesses().empty());
}

TEST_F(HomeShellWiringTest, ToolBoxWindowShowsItsPageAtTheStartPageAndItsCardsReachTheParts) {
    auto page = toolBoxWindow();
    ASSERT_NE(page->state().toolBox(), nullptr);
    ASSERT_EQ(page->bodyWidget()->objectName(), QStringLiteral("toolbox-page"));
    desktop.launcher.failWith.clear();

    page->findChild<QPushButton*>(QStringLiteral("toolbox-dos-mode"))->click();
    spin();
    EXPECT_EQ(desktop.launcher.startedSwitches(),
              QStringList{"--vexa-toolbox-child=dos --vexa-parent-pid=4242"});
    EXPECT_EQ(page->state().windowProcesses().toolBoxChildProcesses().at(ToolBoxApps::dos), 5001);

    page->findChild<QPushButton*>(QStringLiteral("toolbox-clean-background"))->click();
    spin();
    EXPECT_EQ(AppPreferences::instance().getBool(CleanBackgroundSync::kEnabledKey), true);
    EXPECT_TRUE(AppPreferences::instance().getInt(CleanBackgroundSync::kReopenRequestKey).has_value());
    EXPECT_TRUE(runnerMethods().contains(QStringLiteral("restoreCleanBackground")));

    ToolBoxCard* hotKeyTools = nullptr;
    for (auto* card : page->findChildren<ToolBoxCard*>())
        if (card->title() == QStringLiteral("Hot Key Tools"))
            hotKeyTools = card;
    ASSERT_NE(hotKeyTools, nullptr);
    hotKeyTools->click();
    spin();
    ASSERT_NE(page->state().hotKeys()->referenceDialog(), nullptr);
    page->state().hotKeys()->referenceDialog()->reject();
    spin();
    clock.advance(HotKeysMenu::kReferenceReleaseDelay);
    spin();
    EXPECT_EQ(page->state().hotKeys()->referenceDialog(), nullptr);

    // Away from the start page the pages show; the runner's ToolBox-menu request comes back.
    page->state().navigateTo(HomePages::files);
    EXPECT_EQ(page->bodyWidget()->objectName(), QStringLiteral("home-pages"));
    page->state().windowProcesses().restoreToolBoxMenu();
    EXPECT_EQ(page->state().currentPage(), 0);
    EXPECT_EQ(page->bodyWidget()->objectName(), QStringLiteral("toolbox-page"));
}

TEST_F(HomeShellWiringTest, DosAppWindowShowsTheDosPageAndItsGuide) {
    auto page = make(args(0, true, false, ToolBoxApps::dos));
    ASSERT_NE(page->state().dos(), nullptr);
    EXPECT_TRUE(page->state().dosMode());
    EXPECT_TRUE(page->state().dosRefreshRunning());
    EXPECT_EQ(page->bodyWidget()->objectName(), QStringLiteral("dos-mode-page"));

    page->state().dos()->openDosCommandGuide();
    EXPECT_EQ(page->bodyWidget()->objectName(), QStringLiteral("dos-command-guide-page"));
    EXPECT_FALSE(page->state().dosRefreshRunning());
    page->findChild<QPushButton*>(QStringLiteral("dos-guide-back-button"))->click();
    spin();
    EXPECT_EQ(page->bodyWidget()->objectName(), QStringLiteral("dos-mode-page"));
    EXPECT_TRUE(page->state().dosRefreshRunning());

    // Back to ToolBox asks for the ToolBox window; the app window keeps its DOS page.
    desktop.launcher.failWith.clear();
    page->findChild<QAbstractButton*>(QStringLiteral("dos-back-button"))->click();
    spin();
    EXPECT_FALSE(page->state().dosMode());
    EXPECT_EQ(desktop.launcher.startedSwitches(), QStringList{"--vexa-open-toolbox"});
    EXPECT_EQ(page->bodyWidget()->objectName(), QStringLiteral("dos-mode-page"));

    // Other windows have no DOS mode.
    auto settings = make(args(2, true));
    EXPECT_EQ(settings->state().dos(), nullptr);
    EXPECT_FALSE(settings->state().dosMode());
}

TEST_F(HomeShellWiringTest, CtrlShiftRReachesTheWindowModes) {
    AppPreferences::instance().setDouble(WindowModes::kNavigationXKey, 50);
    AppPreferences::instance().setDouble(WindowModes::kNavigationYKey, 60);
    auto page = launcher();
    EXPECT_EQ(page->state().verticalPanelPosition(), QPointF(50, 60));
    page->show();
    QApplication::setActiveWindow(page.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    runner.calls.clear();
    QTest::keyClick(page.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    spin();
    EXPECT_TRUE(runnerMethods().contains(QStringLiteral("emergencyRestore")));
    EXPECT_EQ(page->state().verticalPanelPosition(), WindowModes::kDefaultNavigationOffset);
}

TEST_F(HomeShellWiringTest, DisposeEndsStartedToolBoxAppsAndStopsTheTimers) {
    auto box = toolBoxWindow();
    desktop.launcher.failWith.clear();
    box->findChild<QPushButton*>(QStringLiteral("toolbox-dos-mode"))->click();
    spin();
    ASSERT_EQ(desktop.launcher.starts.size(), 1u);
    box.reset();
    EXPECT_EQ(desktop.launcher.terminated, std::vector<qint64>{5001});

    auto page = launcher();
    // After its first frame the launcher tracks its place and syncs Clean Background.
    EXPECT_TRUE(page->state().windowModes().positionTrackingActive());
    EXPECT_TRUE(page->state().cleanBackground()->timerRunning());
    int running = 0;
    for (const auto& slot : timers.made)
        running += slot->active ? 1 : 0;
    EXPECT_EQ(running, 2);
    page.reset();
    for (const auto& slot : timers.made)
        EXPECT_FALSE(slot->active);
}

TEST_F(HomeShellWiringTest, VerticalFormShowsTheCompactHeaderAndThePanelInsideTheBorder) {
    auto page = launcher();
    page->resize(320, 420);
    page->show();
    spin();
    auto* toggle = page->findChild<QPushButton*>(QStringLiteral("layout-hv-toggle"));
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    spin();
    ASSERT_TRUE(page->state().verticalForm());
    ASSERT_NE(page->pageBar(), nullptr);
    EXPECT_EQ(page->pageBar()->objectName(), QStringLiteral("compact-vertical-header"));
    EXPECT_EQ(page->pageBar()->height(), 84);
    EXPECT_NE(page->pageBar()->findChild<QWidget*>(QStringLiteral("hot-keys-button")), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("home-page-bar")), nullptr);

    auto* panel = page->findChild<QWidget*>(WindowModes::verticalPanelKey);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_NE(panel->findChild<QToolButton*>(QStringLiteral("home-destination-2")), nullptr);
    EXPECT_NE(panel->findChild<QToolButton*>(QStringLiteral("home-destination-toolbox")), nullptr);

    // A vertical tile opens its window too.
    desktop.launcher.failWith.clear();
    panel->findChild<QToolButton*>(QStringLiteral("home-destination-3"))->click();
    spin();
    EXPECT_EQ(desktop.launcher.startedSwitches(), QStringList{"--vexa-content-page=3"});

    // The border: two pixels on the left, right and bottom edges of the body.
    QWidget* body = page->findChild<QWidget*>(QStringLiteral("home-body"));
    const QImage image = body->grab().toImage();
    const QColor border = QColor::fromRgba(HomePage::kVerticalBorder);
    const int w = image.width(), h = image.height();
    const int midY = h / 2;
    EXPECT_EQ(image.pixelColor(0, midY), border);
    EXPECT_EQ(image.pixelColor(1, midY), border);
    EXPECT_NE(image.pixelColor(2, midY), border);
    EXPECT_EQ(image.pixelColor(w - 1, midY), border);
    EXPECT_EQ(image.pixelColor(w - 2, midY), border);
    EXPECT_NE(image.pixelColor(w - 3, midY), border);
    EXPECT_EQ(image.pixelColor(w / 2, h - 2), border);
    EXPECT_NE(image.pixelColor(w / 2, h - 3), border);

    // And back.
    page->findChild<QPushButton*>(QStringLiteral("layout-hv-toggle"))->click();
    spin();
    EXPECT_FALSE(page->state().verticalForm());
    EXPECT_EQ(page->pageBar()->objectName(), QStringLiteral("home-page-bar"));
    EXPECT_EQ(page->findChild<QWidget*>(WindowModes::verticalPanelKey), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("home-vertical-border")), nullptr);
}

TEST_F(HomeShellWiringTest, CloseInAToolBoxAppWindowEndsTheWindowAfterTheEditorsTearDown) {
    auto page = make(args(0, true, false, QStringLiteral("vdraft")));
    auto* draft = qobject_cast<ReadingViewDialog*>(page->bodyWidget());
    ASSERT_NE(draft, nullptr);
    runner.calls.clear();
    draft->findChild<QToolButton*>(QStringLiteral("vdraft-close"))->click();
    spin();
    EXPECT_FALSE(draft->state().isShown()) << "the draft is kept before the window goes";
    EXPECT_EQ(runnerMethods(), QStringList{"closeWindow"});

    // Escape does the same.
    auto again = make(args(0, true, false, QStringLiteral("vdraft")));
    runner.calls.clear();
    QTest::keyClick(qobject_cast<ReadingViewDialog*>(again->bodyWidget())->textField(), Qt::Key_Escape);
    spin();
    EXPECT_EQ(runnerMethods(), QStringList{"closeWindow"});
}

TEST_F(HomeShellWiringTest, ClosingTheLauncherWindowAsksItsPageWindowsToCloseAndNothingElseDoes) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* page = new HomePage(args(0, false), clock, timers.factory(), &window, desktop.environment());
    layout->addWidget(page);
    window.show();
    spin();
    desktop.launcher.failWith.clear();
    QCoro::waitFor(page->state().windowProcesses().openFirstLevelWindow(HomePages::settings));
    ASSERT_EQ(desktop.launcher.starts.size(), 1u);

    EXPECT_TRUE(desktop.launcher.askedToClose.empty());
    window.close();
    EXPECT_EQ(desktop.launcher.askedToClose, std::vector<qint64>{5001});
    EXPECT_TRUE(desktop.launcher.terminated.empty());
}

TEST_F(HomeShellWiringTest, TheMarkupAppWindowsOwnCloseAsksBeforeUnsavedWorkIsLost) {
    auto page = make(args(0, true, false, QStringLiteral("vmarkup")));
    auto* markup = qobject_cast<QuickMarkupDialog*>(page->bodyWidget());
    ASSERT_NE(markup, nullptr);
    page->show();
    spin();
    markup->state().recordEdit();
    runner.calls.clear();
    EXPECT_FALSE(page->close()) << "held for the question";
    spin();
    auto* question = markup->findChild<QDialog*>(QStringLiteral("vmarkup-close-prompt"));
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(runnerMethods().isEmpty());
    for (QPushButton* b : question->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Don't Save"))
            b->click();
    spin();
    EXPECT_EQ(runnerMethods(), QStringList{"closeWindow"});
    EXPECT_TRUE(page->close()) << "the editor has let go";
}

}  // namespace
