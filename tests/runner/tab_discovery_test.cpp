// Tab discovery over the simulated desktop: the inventory of every browser window, the
// decision and score of every tab, and the ranking of the accepted ones.
#include "platform/sim/sim_automation.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_desktop.h"
#include "runner/browser/provider_matching.h"
#include "runner/browser/tab_discovery.h"
#include "tests/runner/browser_test_support.h"

#include <gtest/gtest.h>

using namespace vexa::runner;
using namespace vexa::test::sim_browser_names;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;

namespace {

// The page of tab `index` keeps its prompt box but loses the ChatGPT composer's marks,
// as any other site's text box.
void plainPage(SimBrowser& browser, int index) {
    if (const auto prompt = browser.promptBox(index))
        prompt->props.automationId = QStringLiteral("site-search");
}

QString hex(WindowId window) { return QStringLiteral("window id=0x") + QString::number(window, 16); }

EncodableMap patternArgs(const QStringList& patterns) {
    EncodableList list;
    for (const QString& pattern : patterns)
        list.push_back(pattern);
    return EncodableMap{{QStringLiteral("patterns"), list}};
}

QStringList resultsOf(const StepLog& logs, const QString& step) {
    QStringList results;
    for (const LogEntry& entry : ReadLogEntries(logs))
        if (entry.step == step)
            results.append(entry.result);
    return results;
}

// "ACCEPT; score=450", "NO_MATCH" ... of every "Trace tab" entry, in order.
QStringList decisionsOf(const StepLog& logs) {
    QStringList decisions;
    for (const QString& result : resultsOf(logs, QStringLiteral("Trace tab")))
        decisions.append(result.mid(result.indexOf(QStringLiteral("; decision=")) + 11));
    return decisions;
}

struct Remembered {
    QString title{};
    QString browser{};
    QString automationId{};
    int tabIndex = -1;  // with the first browser's window as the remembered window
};

class TabDiscoveryTest : public ::testing::Test {
protected:
    ManualClock clock;
    SimDesktop desktop{clock};
    int pass = 0;
    QList<ProviderCandidate> inventory;
    QList<ProviderCandidate> candidates;
    StepLog logs;

    SimBrowser& chromium(const QList<SimTabSpec>& tabs, int selected = 0) {
        SimBrowserLayout layout;
        layout.tabs = tabs;
        layout.selectedTab = selected;
        return desktop.addBrowser(layout);
    }

    DiscoveryContext discover(const QString& name, const QString& domain, const QStringList& patterns = {},
                              const Remembered& remembered = {}, WindowId rememberedWindow = 0) {
        return DiscoverProviderTabs(desktop.platform(), pass, inventory, candidates, name, domain,
                                    remembered.title, vexa::test::withSiteNamed(patternArgs(patterns), name),
                                    logs, remembered.automationId, remembered.browser, rememberedWindow,
                                    remembered.tabIndex);
    }
};

TEST_F(TabDiscoveryTest, InventoryTracesEveryBrowserWindowAndTab) {
    SimWindow editor;
    editor.processId = desktop.addProcess(QStringLiteral("/usr/bin/gedit"));
    editor.title = QStringLiteral("notes.txt");
    desktop.addWindow(editor);
    SimBrowser& chrome = chromium({tab(QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com/c/1")),
                                   tab(QStringLiteral("Weather"), QStringLiteral("weather.example")),
                                   tab(QStringLiteral("Unnamed"))});
    chrome.tabItem(1)->props.automationId = QStringLiteral("tab-2");
    chrome.tabItem(1)->props.offscreen = true;  // scrolled out of an overflowing strip
    chrome.tabItem(2)->props.name.clear();
    SimBrowserLayout popupLayout;
    popupLayout.imagePath = QStringLiteral("/usr/lib/firefox-esr/firefox-esr");
    SimBrowser& popup = desktop.addBrowser(popupLayout);  // a pop-up: no tab items
    desktop.activate(chrome.window(), {.forceInput = true});

    const DiscoveryContext context = discover(QStringLiteral("Gemini"), QStringLiteral("gemini.google.com"));

    EXPECT_EQ(context.topLevelWindows, 3u);
    EXPECT_EQ(context.browserWindows, 2u);
    EXPECT_EQ(context.uiaRoots, 2u);
    EXPECT_EQ(context.tabItems, 3u);
    EXPECT_EQ(context.pass, 1);
    const QString c = hex(chrome.window());
    const QString pid = QString::number(chrome.processId());
    // z-order from the top: Chromium was raised when it was activated.
    EXPECT_EQ(
        resultsOf(logs, QStringLiteral("X-Ray window")),
        (QStringList{QStringLiteral("pass=1; browser#=1; ") + c + QStringLiteral("; pid=") + pid +
                         QStringLiteral("; process=chromium; browser=Chrome; visible=Y; minimized=N; "
                                        "foreground=Y; windowTitle=\"ChatGPT - Chromium\""),
                     QStringLiteral("pass=1; browser#=2; ") + hex(popup.window()) + QStringLiteral("; pid=") +
                         QString::number(popup.processId()) +
                         QStringLiteral("; process=firefox-esr; browser=Firefox; visible=Y; minimized=N; "
                                        "foreground=N; windowTitle=\"\"")}));
    EXPECT_EQ(resultsOf(logs, QStringLiteral("X-Ray tabs")),
              (QStringList{QStringLiteral("pass=1; browser#=1; ") + c +
                               QStringLiteral("; tabControls=1; tabItems=3; address=\"chatgpt.com/c/1\""),
                           QStringLiteral("pass=1; browser#=2; ") + hex(popup.window()) +
                               QStringLiteral("; tabControls=1; tabItems=0; address=\"\"")}));
    const QStringList tabs = resultsOf(logs, QStringLiteral("X-Ray tab"));
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_EQ(tabs.at(1), QStringLiteral("pass=1; browser#=1; ") + c +
                              QStringLiteral("; index=1; selected=N; uiaSelected=N; windowTitleSelected=N; "
                                             "offscreen=Y; title=\"Weather\"; automationId=\"tab-2\"; "
                                             "class=\"Tab\"; framework=\"Chrome\"; bounds=342,68,562,100"));
    EXPECT_TRUE(tabs.at(2).contains(QStringLiteral("index=2; selected=N")));

    // The unnamed tab is traced but not inventoried; only the selected tab has the address.
    ASSERT_EQ(inventory.size(), 2);
    ProviderCandidate first;
    first.windowHandle = chrome.window();
    first.processId = chrome.processId();
    first.browser = QStringLiteral("Chrome");
    first.title = QStringLiteral("ChatGPT");
    first.url = QStringLiteral("chatgpt.com/c/1");
    first.tabIndex = 0;
    first.selected = true;
    EXPECT_EQ(inventory.at(0), first);
    EXPECT_EQ(inventory.at(1).url, QString());
    EXPECT_EQ(inventory.at(1).automationId, QStringLiteral("tab-2"));
    EXPECT_EQ(inventory.at(1).tabIndex, 1);
}

TEST_F(TabDiscoveryTest, WindowTitleCanMarkTwoTabsSelected) {
    SimBrowser& chrome = chromium({tab(QStringLiteral("Chat notes"), QStringLiteral("notes.example/chat")),
                                   tab(QStringLiteral("Chat"), QStringLiteral("chat.example"))});
    discover(QStringLiteral("Grok"), QString());
    ASSERT_EQ(inventory.size(), 2);
    EXPECT_TRUE(inventory.at(1).selected);  // "Chat notes - Chromium" contains "Chat"
    EXPECT_EQ(inventory.at(1).url, QStringLiteral("notes.example/chat"));
    EXPECT_TRUE(resultsOf(logs, QStringLiteral("X-Ray tab"))
                    .at(1)
                    .contains(QStringLiteral("selected=Y; uiaSelected=N; windowTitleSelected=Y")));
    EXPECT_EQ(chrome.selectedTab(), 0);
}

TEST_F(TabDiscoveryTest, ComposerCheckRunsOnlyForChatGpt) {
    chromium({tab(QStringLiteral("Chat"), QStringLiteral("chat.example"))});
    discover(QStringLiteral("Grok"), QString());
    EXPECT_FALSE(inventory.at(0).contentVerified);
    discover(QStringLiteral("ChatGPT"), QString());
    EXPECT_TRUE(inventory.at(0).contentVerified);
}

TEST_F(TabDiscoveryTest, WindowWithoutAccessibilityTreeIsTracedAndSkipped) {
    SimBrowser& chrome = chromium({tab(QStringLiteral("Gemini"), QStringLiteral("gemini.google.com/app"))});
    desktop.automation().setAvailable(false);
    const DiscoveryContext context = discover(QStringLiteral("Gemini"), QStringLiteral("gemini.google.com"));
    EXPECT_EQ(context.browserWindows, 1u);
    EXPECT_EQ(context.uiaRoots, 0u);
    EXPECT_EQ(
        resultsOf(logs, QStringLiteral("X-Ray root")),
        QStringList{QStringLiteral("") + hex(chrome.window()) + QStringLiteral("; FAILED result=failed")});
    EXPECT_TRUE(inventory.isEmpty());
    EXPECT_TRUE(candidates.isEmpty());
}

struct DecisionCase {
    const char* label;
    QString provider;
    QString domain;
    QStringList patterns;
    Remembered remembered;
    QList<SimTabSpec> tabs;  // the first is the selected tab
    QStringList automationIds;
    QStringList expected;
};

TEST_F(TabDiscoveryTest, DecisionsAndScores) {
    const QString wiki = QStringLiteral("Wikipedia");
    const QString wikiAddress = QStringLiteral("en.wikipedia.org/wiki/Tab");
    const QList<DecisionCase> cases{
        {"ChatGPT: selected on its address with its composer; inactive by an explicit title",
         QStringLiteral("ChatGPT"),
         QStringLiteral("chatgpt.com"),
         {},
         {},
         {tab(QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com/c/1")),
          tab(QStringLiteral("Trip - ChatGPT"))},
         {},
         {QStringLiteral("ACCEPT; score=800"), QStringLiteral("ACCEPT; score=450")}},
        {"ChatGPT: exactly the remembered title in the remembered browser",
         QStringLiteral("ChatGPT"),
         QStringLiteral("chatgpt.com"),
         {},
         {QStringLiteral("Trip planning"), QStringLiteral("Chrome")},
         {tab(wiki, wikiAddress), tab(QStringLiteral("Trip planning"))},
         {},
         {QStringLiteral("NO_MATCH"), QStringLiteral("ACCEPT; score=510")}},
        {"ChatGPT: a resembling title, the name in a title or another browser never count",
         QStringLiteral("ChatGPT"),
         QStringLiteral("chatgpt.com"),
         {QStringLiteral("GPT")},
         {QStringLiteral("Trip planning"), QStringLiteral("Firefox")},
         {tab(wiki, wikiAddress), tab(QStringLiteral("Trip planning")),
          tab(QStringLiteral("My ChatGPT tips")), tab(QStringLiteral("GPT prices"))},
         {},
         {QStringLiteral("NO_MATCH"), QStringLiteral("NO_MATCH"), QStringLiteral("NO_MATCH"),
          QStringLiteral("NO_MATCH")}},
        {"ChatGPT: the remembered window and position",
         QStringLiteral("ChatGPT"),
         QStringLiteral("chatgpt.com"),
         {},
         {{}, QStringLiteral("chrome"), {}, 1},
         {tab(wiki, wikiAddress), tab(QStringLiteral("Project notes")), tab(QStringLiteral("New Tab"))},
         {},
         {QStringLiteral("NO_MATCH"), QStringLiteral("ACCEPT; score=320"), QStringLiteral("NO_MATCH")}},
        {"Gemini: the selected tab on its domain; Google Gemini is explicit",
         QStringLiteral("Gemini"),
         QStringLiteral("gemini.google.com"),
         {},
         {},
         {tab(QStringLiteral("Gemini"), QStringLiteral("gemini.google.com/app")),
          tab(QStringLiteral("Google Gemini"))},
         {},
         {QStringLiteral("ACCEPT; score=520"), QStringLiteral("ACCEPT; score=200")}},
        {"a company homepage is rejected even under the provider's name",
         QStringLiteral("Claude"),
         QStringLiteral("claude.ai"),
         {},
         {},
         {tab(QStringLiteral("Claude"), QStringLiteral("www.anthropic.com"))},
         {},
         {QStringLiteral("REJECT_COMPANY_HOMEPAGE")}},
        {"Claude: a selected settings page is no chat; an inactive Claude tab is",
         QStringLiteral("Claude"),
         QStringLiteral("claude.ai"),
         {},
         {},
         {tab(QStringLiteral("Settings - Claude"), QStringLiteral("claude.ai/settings")),
          tab(QStringLiteral("New chat - Claude"))},
         {},
         {QStringLiteral("REJECT_NON_CHAT_CLAUDE_PAGE"), QStringLiteral("ACCEPT; score=200")}},
        {"another provider's address outside the domain, whatever the title",
         QStringLiteral("Gemini"),
         QStringLiteral("gemini.google.com"),
         {},
         {},
         {tab(QStringLiteral("Gemini notes"), QStringLiteral("chatgpt.com/c/1"))},
         {},
         {QStringLiteral("REJECT_OTHER_PROVIDER")}},
        {"another provider's title form",
         QStringLiteral("Claude"),
         QStringLiteral("claude.ai"),
         {},
         {},
         {tab(wiki, wikiAddress), tab(QStringLiteral("Poems - ChatGPT"))},
         {},
         {QStringLiteral("REJECT_NON_CHAT_CLAUDE_PAGE"), QStringLiteral("REJECT_OTHER_PROVIDER")}},
        {"the name as the whole title, a pattern in a title",
         QStringLiteral("DeepSeek"),
         QStringLiteral("chat.deepseek.com"),
         {QStringLiteral("into the unknown")},
         {},
         {tab(wiki, wikiAddress), tab(QStringLiteral("DeepSeek")),
          tab(QStringLiteral("Into the Unknown - home")), tab(QStringLiteral("DeepSeek tricks"))},
         {},
         {QStringLiteral("NO_MATCH"), QStringLiteral("ACCEPT; score=200"), QStringLiteral("ACCEPT; score=60"),
          QStringLiteral("ACCEPT; score=60")}},
        {"the remembered title and automation id in the remembered browser",
         QStringLiteral("Grok"),
         QStringLiteral("grok.com"),
         {},
         {QStringLiteral("Grok conversation about rust"), QStringLiteral("CHROME"), QStringLiteral("tab-7")},
         {tab(wiki, wikiAddress), tab(QStringLiteral("Grok conversation about rust")),
          tab(QStringLiteral("Grok conversation about rust, part 2"))},
         {QString(), QStringLiteral("tab-7"), QStringLiteral("tab-8")},
         {QStringLiteral("NO_MATCH"), QStringLiteral("ACCEPT; score=360"),
          QStringLiteral("ACCEPT; score=320")}},
        {"a remembered title of another provider gives no remembered points",
         QStringLiteral("Claude"),
         QStringLiteral("claude.ai"),
         {},
         {QStringLiteral("Long poem about the sea - ChatGPT")},
         {tab(wiki, wikiAddress), tab(QStringLiteral("Long poem about the sea"))},
         {},
         {QStringLiteral("REJECT_NON_CHAT_CLAUDE_PAGE"), QStringLiteral("NO_MATCH")}},
        // A signed-out Claude shows its sign-in page: still its tab, so the send finds it and the
        // page's signs name the turn; its settings are no chat.
        {"claude's sign-in page is its tab",
         QStringLiteral("Claude"),
         QStringLiteral("claude.ai"),
         {},
         {},
         {tab(QStringLiteral("Claude"), QStringLiteral("claude.ai/login?returnTo=%2Fnew"))},
         {},
         {QStringLiteral("ACCEPT; score=520")}},
        {"claude's settings page is not",
         QStringLiteral("Claude"),
         QStringLiteral("claude.ai"),
         {},
         {},
         {tab(QStringLiteral("Claude"), QStringLiteral("claude.ai/settings"))},
         {},
         {QStringLiteral("REJECT_NON_CHAT_CLAUDE_PAGE")}},
        {"an empty domain never matches an address",
         QStringLiteral("Perplexity"),
         QString(),
         {},
         {},
         {tab(QStringLiteral("Answers"), QStringLiteral("www.perplexity.ai/search/1"))},
         {},
         {QStringLiteral("NO_MATCH")}},
        {"another site's page is refused",
         QStringLiteral("Perplexity"),
         QString(),
         {},
         {},
         {tab(QStringLiteral("Answers"), QStringLiteral("chatgpt.com/c/1"))},
         {},
         {QStringLiteral("REJECT_OTHER_PROVIDER")}},
    };
    for (const DecisionCase& row : cases) {
        SCOPED_TRACE(row.label);
        ManualClock rowClock;
        SimDesktop rowDesktop(rowClock);
        SimBrowserLayout layout;
        layout.tabs = row.tabs;
        SimBrowser& chrome = rowDesktop.addBrowser(layout);
        for (int i = 0; i < row.automationIds.size(); ++i)
            chrome.tabItem(i)->props.automationId = row.automationIds.at(i);
        for (int i = 0; i < row.tabs.size(); ++i)
            if (!row.tabs.at(i).title.contains(QStringLiteral("ChatGPT")))
                plainPage(chrome, i);
        int rowPass = 0;
        QList<ProviderCandidate> rowInventory;
        QList<ProviderCandidate> rowCandidates;
        StepLog rowLogs;
        DiscoverProviderTabs(rowDesktop.platform(), rowPass, rowInventory, rowCandidates, row.provider,
                             row.domain, row.remembered.title,
                             vexa::test::withSiteNamed(patternArgs(row.patterns), row.provider), rowLogs,
                             row.remembered.automationId, row.remembered.browser,
                             row.remembered.tabIndex >= 0 ? chrome.window() : 0, row.remembered.tabIndex);
        EXPECT_EQ(decisionsOf(rowLogs), row.expected);
        // The candidates are the accepted records, in inventory order.
        QList<ProviderCandidate> accepted;
        for (const ProviderCandidate& record : rowInventory)
            if (record.accepted)
                accepted.append(record);
        EXPECT_EQ(rowCandidates, accepted);
    }
}

TEST_F(TabDiscoveryTest, TraceLineAndFlagsOfAcceptedChatGptTabs) {
    SimBrowser& chrome = chromium({tab(QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com/c/1")),
                                   tab(QStringLiteral("Trip - ChatGPT"))});
    chrome.tabItem(1)->props.automationId = QStringLiteral("tab-2");
    discover(QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com"));
    EXPECT_EQ(resultsOf(logs, QStringLiteral("Trace tab")).at(1),
              QStringLiteral("#2 ") + hex(chrome.window()) +
                  QStringLiteral(
                      "; selected=N; title=\"Trip - ChatGPT\"; url=\"\"; domain=N; automationId=\"tab-2\"; "
                      "tabIndex=1; remembered=N; rememberedAutomationId=N; rememberedPosition=N; "
                      "anchoredTitle=Y; verifiedContent=N; rawTitle=Y; decision=ACCEPT; score=450"));
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_TRUE(candidates.at(0).explicitMatch);
    EXPECT_FALSE(candidates.at(0).strictTitle);
    EXPECT_TRUE(candidates.at(0).contentVerified);
    EXPECT_FALSE(candidates.at(1).explicitMatch);
    EXPECT_TRUE(candidates.at(1).strictTitle);
    // Nothing was found wanting, so no fallback entries.
    EXPECT_TRUE(resultsOf(logs, QStringLiteral("ChatGPT fallback")).isEmpty());
}

TEST_F(TabDiscoveryTest, RejectionsLeaveFlagsAndScoreUntouched) {
    chromium({tab(QStringLiteral("Claude"), QStringLiteral("www.anthropic.com"))});
    discover(QStringLiteral("Claude"), QStringLiteral("claude.ai"));
    ASSERT_EQ(inventory.size(), 1);
    EXPECT_FALSE(inventory.at(0).accepted);
    EXPECT_EQ(inventory.at(0).score, 0);
    EXPECT_TRUE(candidates.isEmpty());
}

TEST_F(TabDiscoveryTest, ClosingEntriesOfAPass) {
    plainPage(chromium({tab(QStringLiteral("Wikipedia"), QStringLiteral("en.wikipedia.org"))}), 0);
    discover(QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com"), {},
             {QStringLiteral("Trip planning"), QStringLiteral("Chrome"), QStringLiteral("tab-\"7\"")});
    const QList<LogEntry> entries = ReadLogEntries(logs);
    ASSERT_GE(entries.size(), 5);
    const QList<LogEntry> closing = entries.mid(entries.size() - 5);
    const QStringList steps{closing.at(0).step, closing.at(1).step, closing.at(2).step, closing.at(3).step,
                            closing.at(4).step};
    EXPECT_EQ(steps,
              (QStringList{QStringLiteral("ChatGPT inactive-tab probes"), QStringLiteral("ChatGPT fallback"),
                           QStringLiteral("Remembered AutomationId"), QStringLiteral("Remembered title"),
                           QStringLiteral("Timing discovery pass 1")}));
    EXPECT_EQ(closing.at(0).result, QStringLiteral("DISABLED: provider isolation safeguard"));
    EXPECT_EQ(closing.at(1).result,
              QStringLiteral("No explicit candidate or verified session tab was found"));
    EXPECT_EQ(closing.at(2).result, QStringLiteral("tab-\"7\""));
    EXPECT_EQ(closing.at(3).result, QStringLiteral("Trip planning"));
    EXPECT_EQ(closing.at(4).result, QStringLiteral("0 ms"));

    logs.clear();
    discover(QStringLiteral("Claude"), QStringLiteral("claude.ai"), {},
             {QStringLiteral("Sea poem - ChatGPT")});
    EXPECT_EQ(resultsOf(logs, QStringLiteral("Remembered title")),
              QStringList{QStringLiteral("Ignored because it belongs to another provider")});
    EXPECT_TRUE(resultsOf(logs, QStringLiteral("ChatGPT fallback")).isEmpty());
    EXPECT_EQ(resultsOf(logs, QStringLiteral("Timing discovery pass 2")),
              QStringList{QStringLiteral("0 ms")});
}

TEST_F(TabDiscoveryTest, EachPassStartsAfreshAndCountsOn) {
    SimBrowser& chrome = chromium({tab(QStringLiteral("Gemini"), QStringLiteral("gemini.google.com/app"))});
    discover(QStringLiteral("Gemini"), QStringLiteral("gemini.google.com"));
    ASSERT_EQ(candidates.size(), 1);
    chrome.tabItem(0)->props.name = QStringLiteral("Recipes");
    desktop.window(chrome.window())->title = QStringLiteral("Recipes - Chromium");
    const DiscoveryContext second = discover(QStringLiteral("Gemini"), QStringLiteral("gemini.google.com"));
    EXPECT_EQ(second.pass, 2);
    EXPECT_EQ(pass, 2);
    ASSERT_EQ(inventory.size(), 1);
    EXPECT_EQ(inventory.at(0).title, QStringLiteral("Recipes"));
    // Still on the domain: accepted by its address, with fresh flags and score.
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates.at(0).score, 320);
    EXPECT_EQ(resultsOf(logs, QStringLiteral("X-Ray window")).at(1).left(7), QStringLiteral("pass=2;"));
}

TEST(RankCandidatesTest, HighestScoreFirstAndTiesKeepTheirOrder) {
    auto record = [](const QString& title, int score) {
        ProviderCandidate candidate;
        candidate.title = title;
        candidate.score = score;
        return candidate;
    };
    QList<ProviderCandidate> list{record(QStringLiteral("a"), 200), record(QStringLiteral("b"), 450),
                                  record(QStringLiteral("c"), 200), record(QStringLiteral("d"), 800),
                                  record(QStringLiteral("e"), 450)};
    RankCandidates(list);
    QStringList order;
    for (const ProviderCandidate& candidate : list)
        order.append(candidate.title);
    EXPECT_EQ(order, (QStringList{QStringLiteral("d"), QStringLiteral("b"), QStringLiteral("e"),
                                  QStringLiteral("a"), QStringLiteral("c")}));
}

TEST_F(TabDiscoveryTest, TiedTabsOfTwoWindowsRankInEnumerationOrder) {
    SimBrowser& lower = chromium({tab(QStringLiteral("Wikipedia")), tab(QStringLiteral("Google Gemini"))});
    SimBrowser& upper = chromium({tab(QStringLiteral("Recipes")), tab(QStringLiteral("Google Gemini"))});
    discover(QStringLiteral("Gemini"), QStringLiteral("gemini.google.com"));
    RankCandidates(candidates);
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates.at(0).windowHandle, upper.window());  // top of the z-order first
    EXPECT_EQ(candidates.at(1).windowHandle, lower.window());
    EXPECT_EQ(candidates.at(0).score, candidates.at(1).score);
}

TEST(XRayEnumWindowsProcTest, WithoutContextOrInventoryNothingIsCounted) {
    ManualClock clock;
    SimDesktop desktop(clock);
    const auto platform = desktop.platform();
    EXPECT_TRUE(XRayEnumWindowsProc(1, nullptr));
    DiscoveryContext context;
    context.desktop = &platform;
    EXPECT_TRUE(XRayEnumWindowsProc(1, &context));
    EXPECT_EQ(context.topLevelWindows, 0u);
}

}  // namespace

// A real Chromium on a private X display and accessibility bus, with pages served on
// 127.0.0.1: its tab items, their selected state and the address bar as discovery reads
// them.
TEST(TabDiscoveryChromiumTest, InventoriesTheTabsOfARealWindow) {
    vexa::test::RealBrowserDesktop real(vexa::test::TestBrowser::Chromium);
    const auto opened =
        vexa::test::OpenRealChatWindow(real, {QStringLiteral("Alpha Chat"), QStringLiteral("Beta notes")});
    if (opened.skip)
        GTEST_SKIP() << opened.problem.toStdString();
    ASSERT_NE(opened.window, 0) << opened.problem.toStdString();

    int pass = 0;
    QList<ProviderCandidate> inventory;
    QList<ProviderCandidate> candidates;
    StepLog logs;
    const DiscoveryContext context =
        DiscoverProviderTabs(real.platform(), pass, inventory, candidates, QStringLiteral("Alpha"),
                             QStringLiteral("127.0.0.1"), QString(), {}, logs, QString(), QString(), 0, -1);
    std::string trace;
    for (const LogEntry& entry : ReadLogEntries(logs))
        trace += (entry.step + QStringLiteral(" | ") + entry.result + u'\n').toStdString();
    SCOPED_TRACE(trace);

    EXPECT_EQ(context.browserWindows, 1u);
    EXPECT_EQ(context.uiaRoots, 1u);
    ASSERT_EQ(inventory.size(), 2);
    EXPECT_EQ(StripTabStateSuffixes(inventory.at(0).title), QStringLiteral("alpha chat"));
    EXPECT_TRUE(inventory.at(0).selected);
    EXPECT_TRUE(inventory.at(0).url.startsWith(QStringLiteral("127.0.0.1:")));
    EXPECT_EQ(inventory.at(0).browser, QStringLiteral("Chrome"));
    EXPECT_EQ(StripTabStateSuffixes(inventory.at(1).title), QStringLiteral("beta notes"));
    EXPECT_FALSE(inventory.at(1).selected);
    EXPECT_TRUE(inventory.at(1).url.isEmpty());
    // On the domain, the name in the title, and the selected tab.
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates.at(0).score, 300 + 60 + 20);
}
