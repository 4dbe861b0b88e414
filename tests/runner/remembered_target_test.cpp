// The warm path to the remembered window and tab, and the ChatGPT destination choice,
// on the simulated desktop with the manual clock.
#include "platform/sim/sim_automation.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_window_system.h"
#include "runner/browser/remembered_target.h"
#include "runner/browser/step_log.h"
#include "tests/runner/browser_test_support.h"

#include <gtest/gtest.h>

using namespace vexa::runner;
using namespace vexa::test::sim_browser_names;

namespace {

QString entryResult(const StepLog& log, const QString& step) {
    for (const LogEntry& entry : ReadLogEntries(log))
        if (entry.step == step)
            return entry.result;
    return QStringLiteral("<missing>");
}

struct World {
    ManualClock clock;
    SimDesktop desktop{clock};
    Platform platform = desktop.platform();

    SimBrowser& browser(QList<SimTabSpec> tabs, int selected,
                        const QString& image = QStringLiteral("/usr/lib/chromium/chromium")) {
        return vexa::test::addBrowser(desktop, std::move(tabs), selected, image);
    }
};

}  // namespace

TEST(RememberedTargetTest, InspectionListsNamedTabsWithTheirPositions) {
    World world;
    SimBrowser& b = world.browser(
        {tab("Notes", "notes.example.com"), tab("", "about:blank"), tab("Gemini", "gemini.google.com/app")},
        2);
    b.tabItem(2)->props.automationId = QStringLiteral("tab-3");
    QList<ProviderCandidate> records{ProviderCandidate{}};
    StepLog log;
    ASSERT_TRUE(InspectRememberedWindow(world.platform, b.window(), &records, &log));
    ASSERT_EQ(records.size(), 2);  // the unnamed tab gets no record but keeps its place
    EXPECT_EQ(records.at(0).title, QStringLiteral("Notes"));
    EXPECT_EQ(records.at(0).tabIndex, 0);
    EXPECT_FALSE(records.at(0).selected);
    EXPECT_EQ(records.at(1).title, QStringLiteral("Gemini"));
    EXPECT_EQ(records.at(1).tabIndex, 2);
    EXPECT_TRUE(records.at(1).selected);
    EXPECT_EQ(records.at(1).automationId, QStringLiteral("tab-3"));
    EXPECT_EQ(records.at(1).browser, QStringLiteral("Chrome"));
    EXPECT_EQ(records.at(1).windowHandle, b.window());
    EXPECT_EQ(records.at(1).processId, b.processId());
    EXPECT_TRUE(records.at(1).url.isEmpty());
    EXPECT_EQ(entryResult(log, QStringLiteral("Warm target inspection")),
              QStringLiteral("window id=0x") + QString::number(b.window(), 16) +
                  QStringLiteral("; browser=Chrome; tabs=2"));

    // Not a browser, gone, or no accessibility layer.
    SimWindow editor;
    editor.processId = world.desktop.addProcess(QStringLiteral("/usr/bin/gedit"));
    EXPECT_FALSE(InspectRememberedWindow(world.platform, world.desktop.addWindow(editor), &records, nullptr));
    EXPECT_FALSE(InspectRememberedWindow(world.platform, 0x7777, &records, nullptr));
    EXPECT_FALSE(InspectRememberedWindow(world.platform, b.window(), nullptr, nullptr));
    world.desktop.automation().setAvailable(false);
    EXPECT_FALSE(InspectRememberedWindow(world.platform, b.window(), &records, nullptr));
}

TEST(RememberedTargetTest, WarmPathChoicesAndOutcomes) {
    enum class Handle { Real, Zero, Gone };
    struct Case {
        const char* label = "";
        QString name{};
        QList<SimTabSpec> tabs{};
        int selected = 0;
        QString title{};
        int index = -1;
        Handle handle = Handle::Real;
        QString browser = QStringLiteral("Chrome");
        bool noTabSelected = false;
        bool expected = false;
        QString step{};    // one entry to check ...
        QString result{};  // ... and its text
        int selectedAfter = 0;
        QString timing{};  // the end of "Timing warm targeted"; empty: not logged
    };
    const QList<Case> cases{
        {.label = "no tab index",
         .name = "Gemini",
         .tabs = {tab("Gemini", "gemini.google.com/app")},
         .selected = 0,
         .title = "Gemini",
         .index = -1,
         .step = "Warm target",
         .result = "SKIP: remembered target is incomplete"},
        {.label = "no handle",
         .name = "Gemini",
         .tabs = {tab("Gemini", "gemini.google.com/app")},
         .selected = 0,
         .title = "Gemini",
         .index = 0,
         .handle = Handle::Zero,
         .step = "Warm target",
         .result = "SKIP: remembered target is incomplete"},
        {.label = "no browser",
         .name = "Gemini",
         .tabs = {tab("Gemini", "gemini.google.com/app")},
         .selected = 0,
         .title = "Gemini",
         .index = 0,
         .browser = "",
         .step = "Warm target",
         .result = "SKIP: remembered target is incomplete"},
        {.label = "window gone",
         .name = "Gemini",
         .tabs = {tab("Gemini", "gemini.google.com/app")},
         .selected = 0,
         .title = "Gemini",
         .index = 0,
         .handle = Handle::Gone,
         .step = "Warm target",
         .result = "MISS: remembered window no longer exists"},
        {.label = "other browser now",
         .name = "Gemini",
         .tabs = {tab("Gemini", "gemini.google.com/app")},
         .selected = 0,
         .title = "Gemini",
         .index = 0,
         .browser = "firefox",
         .step = "Warm target",
         .result = "MISS: remembered window browser changed"},
        {.label = "index and title",
         .name = "Gemini",
         .tabs = {tab("Notes", "notes.example.com"), tab("Gemini", "gemini.google.com/app")},
         .selected = 0,
         .title = "Gemini",
         .index = 1,
         .expected = true,
         .step = "Warm target choice",
         .result = "REMEMBERED_INDEX_AND_TITLE; title=\"Gemini\"",
         .selectedAfter = 1,
         .timing = " ms; fallback=NO"},
        {.label = "browser label compared without case",
         .name = "Gemini",
         .tabs = {tab("Gemini", "gemini.google.com/app")},
         .selected = 0,
         .title = "Gemini",
         .index = 0,
         .browser = "CHROME",
         .expected = true,
         .step = "Warm tab selection",
         .result = "PASS: target was already selected",
         .selectedAfter = 0,
         .timing = " ms; fallback=NO"},
        {.label = "tab moved, title unique",
         .name = "Gemini",
         .tabs = {tab("Gemini", "gemini.google.com/app"), tab("Notes", "notes.example.com")},
         .selected = 1,
         .title = "Gemini",
         .index = 1,
         .expected = true,
         .step = "Warm target choice",
         .result = "UNIQUE_REMEMBERED_TITLE; title=\"Gemini\"",
         .selectedAfter = 0,
         .timing = " ms; fallback=NO"},
        {.label = "title changed, verified by address",
         .name = "Gemini",
         .tabs = {tab("Notes", "notes.example.com"), tab("Trip ideas", "gemini.google.com/app/42")},
         .selected = 0,
         .title = "Gemini",
         .index = 1,
         .expected = true,
         .step = "Warm target choice",
         .result = "REMEMBERED_INDEX_PENDING_PROVIDER_VERIFICATION; title=\"Trip ideas\"",
         .selectedAfter = 1,
         .timing = " ms; fallback=NO"},
        {.label = "new-tab page at the index",
         .name = "Gemini",
         .tabs = {tab("Notes", "notes.example.com"), tab("New Tab", "chrome://newtab")},
         .selected = 0,
         .title = "Gemini",
         .index = 1,
         .step = "Warm target",
         .result = "MISS: remembered tab cannot be resolved safely"},
        {.label = "title twice, nothing at the index",
         .name = "Gemini",
         .tabs = {tab("Gemini", "gemini.google.com/app"), tab("Gemini", "gemini.google.com/app/2")},
         .selected = 0,
         .title = "Gemini",
         .index = 5,
         .step = "Warm target",
         .result = "MISS: remembered tab cannot be resolved safely"},
        {.label = "no tab reports itself selected",
         .name = "Gemini",
         .tabs = {tab("Notes", "notes.example.com"), tab("Gemini", "gemini.google.com/app")},
         .selected = 0,
         .title = "Gemini",
         .index = 1,
         .noTabSelected = true,
         .step = "Warm target",
         .result = "MISS: current tab is unknown, so warm selection was not attempted"},
        {.label = "provider unknown to the host table",
         .name = "Mistral",
         .tabs = {tab("Notes", "notes.example.com"), tab("Mistral", "chat.mistral.ai/chat")},
         .selected = 0,
         .title = "Mistral",
         .index = 1,
         .step = "Warm restoration",
         .result = "PASS: original tab restored",
         .selectedAfter = 0,
         .timing = " ms; fallback=YES"},
        {.label = "Claude settings page",
         .name = "Claude",
         .tabs = {tab("Notes", "notes.example.com"), tab("Claude", "claude.ai/settings")},
         .selected = 0,
         .title = "Claude",
         .index = 1,
         .step = "Warm provider verification",
         .result = "FAIL; provider=Claude; address=\"claude.ai/settings\"",
         .selectedAfter = 0,
         .timing = " ms; fallback=YES"},
        {.label = "the tab put back is the chat",
         .name = "Claude",
         .tabs = {tab("Claude", "claude.ai/new"), tab("Docs", "docs.example.com")},
         .selected = 0,
         .title = "Docs",
         .index = 1,
         .expected = true,
         .step = "Warm restored-provider verification",
         .result = "PASS; provider=Claude; address=\"claude.ai/new\"",
         .selectedAfter = 0,
         .timing = " ms; fallback=NO; recovered=RESTORED_TARGET"},
        {.label = "ChatGPT without a readable address: composer",
         .name = "ChatGPT",
         .tabs = {tab("Notes", "notes.example.com"), tab("ChatGPT", "")},
         .selected = 0,
         .title = "ChatGPT",
         .index = 1,
         .expected = true,
         .step = "Warm provider verification",
         .result = "PASS; provider=ChatGPT; address=\"\"",
         .selectedAfter = 1,
         .timing = " ms; fallback=NO"},
        {.label = "Gemini without a readable address",
         .name = "Gemini",
         .tabs = {tab("Notes", "notes.example.com"), tab("Gemini", "")},
         .selected = 0,
         .title = "Gemini",
         .index = 1,
         .step = "Warm provider verification",
         .result = "FAIL; provider=Gemini; address=\"\"",
         .selectedAfter = 0,
         .timing = " ms; fallback=YES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        World world;
        SimBrowser& b = world.browser(c.tabs, c.selected);
        if (c.noTabSelected)
            for (int i = 0; i < b.tabCount(); ++i)
                b.tabItem(i)->selected = false;
        WindowId handle = b.window();
        if (c.handle == Handle::Zero)
            handle = 0;
        if (c.handle == Handle::Gone)
            world.desktop.removeWindow(b.window());

        StepLog log;
        ProviderCandidate target;
        target.title = QStringLiteral("untouched");
        QString freshTitle;
        QString freshId;
        EXPECT_EQ(ActivateRememberedTarget(world.platform, c.name, vexa::test::catalogueNamed(c.name),
                                           c.title, c.browser, handle, c.index, log, target, freshTitle,
                                           freshId),
                  c.expected);
        const QList<LogEntry> entries = ReadLogEntries(log);
        ASSERT_FALSE(entries.isEmpty());
        EXPECT_EQ(entries.first().step, QStringLiteral("Activation route"));
        EXPECT_EQ(entries.first().result, QStringLiteral("WARM TARGETED: remembered browser first"));
        EXPECT_EQ(entryResult(log, c.step), c.result);
        if (c.handle != Handle::Gone) {
            EXPECT_EQ(b.selectedTab(), c.selectedAfter);
        }
        const QString timing = entryResult(log, QStringLiteral("Timing warm targeted"));
        if (c.timing.isEmpty()) {
            EXPECT_EQ(timing, QStringLiteral("<missing>"));
        } else {
            EXPECT_TRUE(timing.endsWith(c.timing)) << timing.toStdString();
        }
        if (c.expected) {
            EXPECT_EQ(target.windowHandle, b.window());
            EXPECT_EQ(target.tabIndex, c.selectedAfter);
            EXPECT_EQ(freshTitle, c.tabs.at(c.selectedAfter).title);
            EXPECT_EQ(world.desktop.foreground(), b.window());
            EXPECT_EQ(entryResult(log, QStringLiteral("Warm foreground")), QStringLiteral("PASS"));
        } else {
            EXPECT_EQ(target.title, QStringLiteral("untouched"));
        }
    }
}

TEST(RememberedTargetTest, WarmSuccessLogInOrder) {
    World world;
    SimBrowser& b =
        world.browser({tab("Notes", "notes.example.com"), tab("Gemini", "gemini.google.com/app")}, 0);
    StepLog log;
    ProviderCandidate target;
    QString freshTitle;
    QString freshId;
    ASSERT_TRUE(ActivateRememberedTarget(
        world.platform, QStringLiteral("Gemini"), vexa::test::catalogueNamed(QStringLiteral("Gemini")),
        QStringLiteral("Gemini"), QStringLiteral("Chrome"), b.window(), 1, log, target, freshTitle, freshId));
    QStringList steps;
    for (const LogEntry& entry : ReadLogEntries(log))
        steps.append(entry.step);
    EXPECT_EQ(steps, (QStringList{"Activation route", "Warm target inspection", "Warm target choice",
                                  "Activation target", "Activation tab", "Activation tab",
                                  "Activation choice", "Activation verification", "Warm tab selection",
                                  "Warm provider verification", "Warm foreground", "Timing warm targeted"}));
    // Selection settles 100 ms, the refocus waits 120 ms; the address is right at once.
    EXPECT_EQ(entryResult(log, QStringLiteral("Timing warm targeted")),
              QStringLiteral("220 ms; fallback=NO"));
}

TEST(RememberedTargetTest, VerificationReadsTheAddress25TimesBeforeGivingUp) {
    World world;
    SimBrowser& b = world.browser({tab("Gemini", "notes.example.com")}, 0);
    StepLog log;
    ProviderCandidate target;
    QString freshTitle;
    QString freshId;
    EXPECT_FALSE(ActivateRememberedTarget(
        world.platform, QStringLiteral("Gemini"), vexa::test::catalogueNamed(QStringLiteral("Gemini")),
        QStringLiteral("Gemini"), QStringLiteral("Chrome"), b.window(), 0, log, target, freshTitle, freshId));
    // 24 gaps of 20 ms; nothing to put back, since the target already was the selected tab.
    EXPECT_EQ(world.clock.elapsedMs(), 480);
    EXPECT_EQ(entryResult(log, QStringLiteral("Warm restoration")), QStringLiteral("<missing>"));
    EXPECT_EQ(entryResult(log, QStringLiteral("Timing warm targeted")),
              QStringLiteral("480 ms; fallback=YES"));
}

TEST(RememberedTargetTest, WarmForegroundMustBeConfirmedOnlyForChatGpt) {
    for (const QString& name : {QStringLiteral("ChatGPT"), QStringLiteral("Gemini")}) {
        SCOPED_TRACE(name.toStdString());
        World world;
        SimBrowser& b =
            world.browser({tab("ChatGPT", "chatgpt.com/c/1"), tab("Gemini", "gemini.google.com/app")},
                          name == u"ChatGPT" ? 0 : 1);
        world.desktop.window(b.window())->acceptsActivation = false;
        StepLog log;
        ProviderCandidate target;
        QString freshTitle;
        QString freshId;
        const int index = name == u"ChatGPT" ? 0 : 1;
        EXPECT_EQ(ActivateRememberedTarget(world.platform, name, vexa::test::catalogueNamed(name), name,
                                           QStringLiteral("Chrome"), b.window(), index, log, target,
                                           freshTitle, freshId),
                  name != u"ChatGPT");
        EXPECT_EQ(entryResult(log, QStringLiteral("Warm foreground")), QStringLiteral("REQUESTED"));
        EXPECT_EQ(entryResult(log, QStringLiteral("Timing warm targeted")).section(u';', 1),
                  QStringLiteral(" fallback=NO"));
    }
}

TEST(RememberedTargetTest, ChatGptDestinationPriority) {
    enum class Front { None, First, Second };
    struct Case {
        const char* label = "";
        bool secondWindow = true;
        Front front = Front::None;
        bool rememberFirstByPosition = false;
        QString rememberedTitle{};
        bool secondHidden = false;
        bool refuseForeground = false;
        bool expected = true;
        QString decision{};  // "ChatGPT destination priority"
        int chosen = 0;      // 1: first window, 2: second window
    };
    const QList<Case> cases{
        {.label = "one window",
         .secondWindow = false,
         .decision = "ONLY_SELECTED_CHATGPT_WINDOW; selectedCandidates=1; title=\"Trip plan\"",
         .chosen = 1},
        {.label = "the one in front",
         .front = Front::First,
         .decision = "ALREADY_FOREGROUND_CHATGPT_WINDOW; selectedCandidates=2; title=\"Trip plan\"",
         .chosen = 1},
        {.label = "remembered by window and position",
         .rememberFirstByPosition = true,
         .decision = "REMEMBERED_VALID_CHATGPT_WINDOW; selectedCandidates=2; title=\"Trip plan\"",
         .chosen = 1},
        {.label = "remembered by title",
         .rememberedTitle = "Trip plan - ChatGPT",
         .decision = "REMEMBERED_VALID_CHATGPT_WINDOW; selectedCandidates=2; title=\"Trip plan\"",
         .chosen = 1},
        // The window added last is on top, so enumeration meets it first.
        {.label = "first in enumeration order",
         .decision = "FIRST_VERIFIED_CHATGPT_WINDOW; selectedCandidates=2; title=\"Recipes\"",
         .chosen = 2},
        {.label = "a hidden window does not count",
         .secondHidden = true,
         .decision = "ONLY_SELECTED_CHATGPT_WINDOW; selectedCandidates=1; title=\"Trip plan\"",
         .chosen = 1},
        {.label = "cannot be brought forward",
         .secondWindow = false,
         .refuseForeground = true,
         .expected = false,
         .decision = "ONLY_SELECTED_CHATGPT_WINDOW; selectedCandidates=1; title=\"Trip plan\"",
         .chosen = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        World world;
        SimBrowser& first =
            world.browser({tab("Notes", "notes.example.com"), tab("Trip plan", "chatgpt.com/c/1")}, 1);
        SimBrowser* second = nullptr;
        if (c.secondWindow)
            second = &world.browser({tab("Recipes", "chatgpt.com/c/2")}, 0);
        // Not the user's current tab: inactive ChatGPT tabs are not destinations.
        world.browser({tab("Gemini", "gemini.google.com/app"), tab("Later", "chatgpt.com/c/3")}, 0);
        if (c.front == Front::First)
            world.desktop.activate(first.window(), {});
        if (c.secondHidden)
            world.desktop.window(second->window())->visible = false;
        if (c.refuseForeground)
            world.desktop.window(first.window())->acceptsActivation = false;

        StepLog log;
        ProviderCandidate target;
        EXPECT_EQ(ChooseStrictSiteDestination(
                      world.platform, vexa::test::catalogueNamed(QStringLiteral("ChatGPT")), log,
                      c.rememberedTitle, c.rememberFirstByPosition ? first.window() : 0,
                      c.rememberFirstByPosition ? 1 : -1, target),
                  c.expected);
        EXPECT_EQ(entryResult(log, QStringLiteral("ChatGPT destination priority")), c.decision);
        const WindowId chosen = c.chosen == 1 ? first.window() : second->window();
        EXPECT_EQ(entryResult(log, QStringLiteral("Selected ChatGPT foreground")),
                  c.expected ? QStringLiteral("PASS") : QStringLiteral("FAIL: foreground not confirmed"));
        if (c.expected) {
            EXPECT_EQ(world.desktop.foreground(), chosen);
            EXPECT_EQ(target.windowHandle, chosen);
            EXPECT_TRUE(target.selected);
        }
        // No tab is ever selected here.
        EXPECT_EQ(first.selectedTab(), 1);
        EXPECT_TRUE(first.tabItemControl(0)->selectRequests.isEmpty());
    }
}

TEST(RememberedTargetTest, NoChatGptPageInFrontLeavesTheRouteToTheWarmPath) {
    World world;
    world.browser({tab("Gemini", "gemini.google.com/app"), tab("ChatGPT", "chatgpt.com/")}, 0);
    StepLog log;
    ProviderCandidate target;
    EXPECT_FALSE(ChooseStrictSiteDestination(world.platform,
                                             vexa::test::catalogueNamed(QStringLiteral("ChatGPT")), log,
                                             QString(), 0, -1, target));
    const QList<LogEntry> entries = ReadLogEntries(log);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().step, QStringLiteral("ChatGPT destination priority"));
    EXPECT_EQ(entries.first().result,
              QStringLiteral("No verified selected ChatGPT tab; remembered target may be used"));
}
