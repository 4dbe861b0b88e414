// Tab selection, foreground forcing and the delayed refocus on the simulated desktop with
// the manual clock.
#include "platform/sim/sim_automation.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_window_system.h"
#include "runner/browser/browser_channel.h"
#include "runner/browser/step_log.h"
#include "runner/browser/tab_selection.h"
#include "tests/support/qt_test_helpers.h"
#include "window_method_harness.h"

#include <gtest/gtest.h>

using namespace vexa::runner;
using std::chrono::milliseconds;
using vexa::platform::AutomationStatus;
using vexa::platform::ManualClock;
using vexa::platform::Pattern;
using vexa::platform::Platform;
using vexa::platform::WindowId;
using vexa::platform::sim::SimBrowser;
using vexa::platform::sim::SimBrowserLayout;
using vexa::platform::sim::SimDesktop;
using vexa::platform::sim::SimTabSpec;
using vexa::platform::sim::SimWindow;

namespace {

QString entryResult(const StepLog& log, const QString& step, int occurrence = 0) {
    for (const LogEntry& entry : ReadLogEntries(log))
        if (entry.step == step && occurrence-- == 0)
            return entry.result;
    return QStringLiteral("<missing>");
}

class TabSelectionTest : public ::testing::Test {
protected:
    ManualClock clock;
    SimDesktop desktop{clock};
    Platform platform = desktop.platform();

    SimBrowser& browser(const QStringList& titles, int selected = 0) {
        SimBrowserLayout layout;
        for (const QString& title : titles)
            layout.tabs.append(SimTabSpec{.title = title, .address = QStringLiteral("example.com/") + title});
        layout.selectedTab = selected;
        return desktop.addBrowser(layout);
    }

    static ProviderCandidate record(const SimBrowser& in, const QString& title, int tabIndex,
                                    bool strict = false) {
        ProviderCandidate candidate;
        candidate.windowHandle = in.window();
        candidate.title = title;
        candidate.tabIndex = tabIndex;
        candidate.strictTitle = strict;
        return candidate;
    }

    WindowId plainWindow() {
        SimWindow window;
        window.title = QStringLiteral("Editor");
        return desktop.addWindow(window);
    }
};

}  // namespace

TEST_F(TabSelectionTest, IdentifiesTheTabByPositionAndTitle) {
    struct Case {
        const char* label;
        QStringList tabs;
        QString title;
        int index;
        bool strict;
        AutomationStatus status;
        QString choice;
        int selectedAfter;  // -1: the window's selection stays as it was (tab 0)
    };
    const QString tooMany =
        QStringLiteral("FAILED: recorded tab index no longer exists and title was not unique");
    const QString strictFail = QStringLiteral("FAILED: strict ChatGPT title no longer identifies one tab");
    const QList<Case> cases{
        {"index and title",
         {"Home", "Gemini", "Notes"},
         "Gemini",
         1,
         false,
         AutomationStatus::Ok,
         "reason=INDEX_AND_TITLE; resolvedTitle=\"Gemini\"; resolvedAutomationId=\"\"",
         1},
        {"tab moved, title unique",
         {"Home", "Notes", "Gemini"},
         "Gemini",
         1,
         false,
         AutomationStatus::Ok,
         "reason=UNIQUE_TITLE; resolvedTitle=\"Gemini\"; resolvedAutomationId=\"\"",
         2},
        {"title changed, position kept",
         {"Home", "Gemini - new chat"},
         "Gemini",
         1,
         false,
         AutomationStatus::Ok,
         "reason=INDEX_FALLBACK; resolvedTitle=\"Gemini - new chat\"; resolvedAutomationId=\"\"",
         1},
        {"memory note and case",
         {"Home", "GEMINI - Memory usage - 22.7 MB"},
         "gemini",
         1,
         false,
         AutomationStatus::Ok,
         "reason=INDEX_AND_TITLE; resolvedTitle=\"GEMINI - Memory usage - 22.7 MB\"; "
         "resolvedAutomationId=\"\"",
         1},
        {"no index, title twice",
         {"Home", "Gemini", "Gemini"},
         "Gemini",
         -1,
         false,
         AutomationStatus::ElementNotAvailable,
         tooMany,
         -1},
        {"index beyond the strip",
         {"Home", "Notes"},
         "Gemini",
         5,
         false,
         AutomationStatus::ElementNotAvailable,
         tooMany,
         -1},
        {"strict, title twice even at the index",
         {"Home", "ChatGPT", "ChatGPT"},
         "ChatGPT",
         1,
         true,
         AutomationStatus::ElementNotAvailable,
         strictFail,
         -1},
        {"strict, unique title",
         {"Home", "Notes", "ChatGPT"},
         "ChatGPT",
         1,
         true,
         AutomationStatus::Ok,
         "reason=UNIQUE_TITLE; resolvedTitle=\"ChatGPT\"; resolvedAutomationId=\"\"",
         2},
        {"strict never falls back to the index",
         {"Home", "Notes"},
         "ChatGPT",
         1,
         true,
         AutomationStatus::ElementNotAvailable,
         strictFail,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SimBrowser& b = browser(c.tabs);
        StepLog log;
        QString title = QStringLiteral("untouched");
        QString automationId = QStringLiteral("untouched");
        const qint64 before = clock.elapsedMs();
        EXPECT_EQ(
            SelectActivationTab(platform, record(b, c.title, c.index, c.strict), &title, &automationId, &log),
            c.status);
        EXPECT_EQ(entryResult(log, QStringLiteral("Activation choice")), c.choice);
        EXPECT_EQ(b.selectedTab(), c.selectedAfter < 0 ? 0 : c.selectedAfter);
        if (c.status == AutomationStatus::Ok) {
            EXPECT_EQ(title, c.tabs.at(c.selectedAfter));
            EXPECT_EQ(automationId, QString());
            // Checked 100 ms after the selection.
            EXPECT_EQ(clock.elapsedMs() - before, 100);
            EXPECT_EQ(entryResult(log, QStringLiteral("Activation verification")),
                      QStringLiteral("PASS: resolved tab is selected"));
        } else {
            EXPECT_EQ(title, QStringLiteral("untouched"));
            EXPECT_EQ(automationId, QStringLiteral("untouched"));
            EXPECT_EQ(clock.elapsedMs(), before);
        }
    }
}

TEST_F(TabSelectionTest, TracesTheRequestAndEveryTabItem) {
    SimBrowser& b = browser({QStringLiteral("Home"), QStringLiteral("Gemini")});
    b.tabItem(1)->props.automationId = QStringLiteral("tab-7");
    ProviderCandidate candidate = record(b, QStringLiteral("Gemini"), 1);
    candidate.automationId = QStringLiteral("tab-7");
    StepLog log;
    ASSERT_EQ(SelectActivationTab(platform, candidate, nullptr, nullptr, &log), AutomationStatus::Ok);

    const QList<LogEntry> entries = ReadLogEntries(log);
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries.at(0).step, QStringLiteral("Activation target"));
    EXPECT_EQ(entries.at(0).result, QStringLiteral("requestedIndex=1; requestedTitle=\"Gemini\"; "
                                                   "requestedAutomationId=\"tab-7\"; enumeratedTabs=2"));
    EXPECT_EQ(entries.at(1).result, QStringLiteral("index=0; title=\"Home\"; automationId=\"\"; selected=Y; "
                                                   "indexMatch=N; titleMatch=N; automationMatch=N"));
    EXPECT_EQ(entries.at(2).result,
              QStringLiteral("index=1; title=\"Gemini\"; automationId=\"tab-7\"; "
                             "selected=N; indexMatch=Y; titleMatch=Y; automationMatch=Y"));
    EXPECT_EQ(
        entries.at(3).result,
        QStringLiteral("reason=INDEX_AND_TITLE; resolvedTitle=\"Gemini\"; resolvedAutomationId=\"tab-7\""));
    EXPECT_EQ(entries.at(4).step, QStringLiteral("Activation verification"));

    // Without a log nothing is written and the result is the same.
    b.selectTab(0);
    EXPECT_EQ(SelectActivationTab(platform, candidate, nullptr, nullptr, nullptr), AutomationStatus::Ok);
    EXPECT_EQ(b.selectedTab(), 1);
}

TEST_F(TabSelectionTest, SelectionFailuresComeBackAsTheirCodes) {
    SimBrowser& b = browser({QStringLiteral("Home"), QStringLiteral("Gemini")});
    const ProviderCandidate candidate = record(b, QStringLiteral("Gemini"), 1);

    // Select answers success but the browser stays on its tab.
    b.tabItemControl(1)->failingSelects = 1;
    b.tabItemControl(1)->failStatus = AutomationStatus::Ok;
    StepLog log;
    QString title;
    EXPECT_EQ(SelectActivationTab(platform, candidate, &title, nullptr, &log),
              AutomationStatus::ElementNotAvailable);
    EXPECT_EQ(entryResult(log, QStringLiteral("Activation verification")),
              QStringLiteral("FAILED: Select returned success but resolved tab is not selected"));
    EXPECT_EQ(title, QStringLiteral("Gemini"));  // filled although the selection failed

    // A failing Select is the answer, with no verification entry.
    b.tabItemControl(1)->failingSelects = 1;
    b.tabItemControl(1)->failStatus = AutomationStatus::Disconnected;
    StepLog second;
    EXPECT_EQ(SelectActivationTab(platform, candidate, nullptr, nullptr, &second),
              AutomationStatus::Disconnected);
    EXPECT_EQ(entryResult(second, QStringLiteral("Activation verification")), QStringLiteral("<missing>"));

    // A window that has gone, or no accessibility layer at all.
    EXPECT_EQ(
        SelectActivationTab(platform, record(b, QStringLiteral("Gemini"), 1), nullptr, nullptr, nullptr),
        AutomationStatus::Ok);
    ProviderCandidate gone = candidate;
    gone.windowHandle = 0x7777;
    EXPECT_EQ(SelectActivationTab(platform, gone, nullptr, nullptr, nullptr),
              AutomationStatus::InvalidArgument);
    desktop.automation().setAvailable(false);
    EXPECT_EQ(SelectActivationTab(platform, candidate, nullptr, nullptr, nullptr),
              AutomationStatus::InvalidArgument);
}

TEST_F(TabSelectionTest, SelectTabItemSelectsOnceAndNeedsTheSelectionPattern) {
    SimBrowser& b = browser({QStringLiteral("Home"), QStringLiteral("Gemini")});
    // A tab that also offers the default action is not pressed a second time after Select.
    EXPECT_EQ(SelectTabItem(b.tabItem(1).get()), AutomationStatus::Ok);
    EXPECT_EQ(b.tabItemControl(1)->selectRequests.size(), 1);
    EXPECT_EQ(b.selectedTab(), 1);

    // Select alone is enough without the default action.
    b.tabItem(0)->patterns = {Pattern::SelectionItem};
    EXPECT_EQ(SelectTabItem(b.tabItem(0).get()), AutomationStatus::Ok);
    EXPECT_EQ(b.selectedTab(), 0);

    b.tabItem(1)->patterns = {Pattern::LegacyAccessible, Pattern::Invoke};
    EXPECT_EQ(SelectTabItem(b.tabItem(1).get()), AutomationStatus::NotSupported);
    EXPECT_EQ(b.selectedTab(), 0);
    EXPECT_EQ(SelectTabItem(nullptr), AutomationStatus::NullPointer);
}

TEST_F(TabSelectionTest, ForceForegroundRetriesWithGrowingWaits) {
    struct Case {
        const char* label;
        int refusals;
        bool minimized;
        bool locked;
        bool expected;
        qint64 elapsed;
        int requests;
    };
    const QList<Case> cases{
        {"accepted at once", 0, false, false, true, 120, 1},
        {"refused once", 1, false, false, true, 120 + 200, 2},
        {"refused twice", 2, false, false, true, 120 + 200 + 280, 3},
        {"refused three times", 3, false, false, false, 120 + 200 + 280, 3},
        // Restoring brings it forward; the first test already finds it in front.
        {"minimised", 0, true, false, true, 60, 0},
        // Restored, but the desktop lets only a forced request through.
        {"minimised behind a locked foreground", 0, true, true, true, 60 + 120, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ManualClock localClock;
        SimDesktop local{localClock};
        const Platform on = local.platform();
        SimWindow w;
        w.minimized = c.minimized;
        const WindowId target = local.addWindow(w);
        local.activate(local.addWindow(SimWindow{}), {});
        local.setForegroundLocked(c.locked);
        local.windowSystem().refuseActivations(target, c.refusals);

        EXPECT_EQ(ForceForegroundWindow(on, target), c.expected);
        EXPECT_EQ(localClock.elapsedMs(), c.elapsed);
        const auto& requests = local.windowSystem().activationRequests();
        ASSERT_EQ(requests.size(), c.requests);
        for (const auto& request : requests) {
            EXPECT_TRUE(request.steps.forceInput && request.steps.raise && request.steps.setActive &&
                        request.steps.setFocus);
        }
        EXPECT_FALSE(local.window(target)->minimized);
    }

    // Already in front: nothing to do. Gone: false without a wait.
    const WindowId front = plainWindow();
    desktop.activate(front, {});
    EXPECT_TRUE(ForceForegroundWindow(platform, front));
    EXPECT_FALSE(ForceForegroundWindow(platform, 0x7777));
    EXPECT_EQ(clock.elapsedMs(), 0);
    EXPECT_TRUE(desktop.windowSystem().activationRequests().isEmpty());
}

TEST_F(TabSelectionTest, RefocusTriesOnceAndAnswersAfter120Ms) {
    const WindowId other = plainWindow();
    const WindowId target = plainWindow();
    desktop.activate(other, {});
    desktop.setForegroundLocked(true);
    EXPECT_TRUE(RefocusWindow(platform, target));
    EXPECT_EQ(clock.elapsedMs(), 120);
    ASSERT_EQ(desktop.windowSystem().activationRequests().size(), 1);
    const auto steps = desktop.windowSystem().activationRequests().first().steps;
    EXPECT_TRUE(steps.forceInput && steps.raise && steps.setFocus);
    EXPECT_FALSE(steps.setActive);

    desktop.activate(other, {.forceInput = true});
    desktop.windowSystem().refuseActivations(target, 1);
    EXPECT_FALSE(RefocusWindow(platform, target));
    EXPECT_EQ(clock.elapsedMs(), 240);
    EXPECT_EQ(desktop.windowSystem().activationRequests().size(), 2);
    EXPECT_FALSE(RefocusWindow(platform, 0x7777));
    EXPECT_EQ(clock.elapsedMs(), 240);
}
