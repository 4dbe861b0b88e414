// The ChatGPT tab-search assist on the simulated desktop: which Chrome window it drives,
// its guarded keys and typing, its verification, and the waits on the desktop's clock.
#include "platform/linux/atspi_automation.h"
#include "platform/sim/sim_automation.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_input.h"
#include "runner/browser/provider_matching.h"
#include "runner/browser/tab_search_assist.h"
#include "tests/runner/browser_test_support.h"

#include <gtest/gtest.h>

#include <QMap>

#include <chrono>

using namespace vexa::runner;
using namespace vexa::test::sim_browser_names;
using namespace std::chrono_literals;
using vexa::platform::ControlType;
using vexa::platform::Key;
using vexa::platform::KeyEvent;
using vexa::platform::sim::SimTabSearchSpec;

namespace {

// The host the assist types for ChatGPT's profile.
const QString kChatGptHost = QStringLiteral("chatgpt.com");

// The assist as a call for ChatGPT sets it up.
TabSearchAssistOptions ChatGptAssist() {
    TabSearchAssistOptions options;
    options.site = vexa::test::siteOf(kChatGptHost);
    return options;
}

ProviderCandidate candidate(WindowId window, const QString& browser = QStringLiteral("Chrome")) {
    ProviderCandidate record;
    record.windowHandle = window;
    record.browser = browser;
    return record;
}

QString hex(WindowId window) { return QStringLiteral("window id=0x") + QString::number(window, 16); }

QList<LogEntry> entriesOf(const StepLog& logs) { return ReadLogEntries(logs); }

// The user moves to another window while the assist waits.
QCoro::Task<> activateAfter(ManualClock* clock, SimDesktop* desktop, std::chrono::milliseconds when,
                            WindowId window) {
    co_await clock->delay(when);
    desktop->activate(window, {.forceInput = true});
}

class TabSearchAssistTest : public ::testing::Test {
protected:
    ManualClock clock;
    SimDesktop desktop{clock};
    WindowId terminal = 0;
    StepLog logs;

    void SetUp() override {
        SimWindow window;
        window.processId = desktop.addProcess(QStringLiteral("/usr/bin/xterm"));
        window.title = QStringLiteral("Terminal");
        terminal = desktop.addWindow(window);
        desktop.activate(terminal, {.forceInput = true});
    }

    SimBrowser& chrome(const QList<SimTabSpec>& tabs, const SimTabSearchSpec& search = {}) {
        SimBrowserLayout layout;
        layout.tabs = tabs;
        SimBrowser& browser = desktop.addBrowser(layout);
        browser.setTabSearch(search);
        return browser;
    }

    SimBrowser& everydayChrome(const SimTabSearchSpec& search = {}) {
        return chrome({tab(QStringLiteral("Wikipedia"), QStringLiteral("en.wikipedia.org/wiki/Tab")),
                       tab(QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com/c/9"))},
                      search);
    }

    bool run(const QList<ProviderCandidate>& candidates, WindowId* window = nullptr, QString* title = nullptr,
             TabSearchAssistOptions options = ChatGptAssist()) {
        if (options.site.hosts.isEmpty())
            options.site = ChatGptAssist().site;
        return RunTabSearchAssist(desktop.platform(), candidates, logs, window, title, options);
    }

    QList<KeyEvent> keys() const {
        QList<KeyEvent> events;
        for (const auto& record : const_cast<SimDesktop&>(desktop).input().records())
            events.append(record.event);
        return events;
    }

    QList<KeyEvent> shortcut() const {
        return {{Key::Control, false}, {Key::Shift, false}, {Key::A, false},
                {Key::A, true},        {Key::Shift, true},  {Key::Control, true}};
    }
    QList<KeyEvent> press(Key key) const { return {{key, false}, {key, true}}; }

    QString result(const QString& step) const {
        QString found;
        for (const LogEntry& entry : entriesOf(logs))
            if (entry.step == step)
                found = entry.result;
        return found;
    }
};

TEST_F(TabSearchAssistTest, FindsTheChatGptTabThroughTheTabSearch) {
    SimBrowser& browser = everydayChrome();
    WindowId window = 0;
    QString title;
    ASSERT_TRUE(run({candidate(browser.window()), candidate(browser.window())}, &window, &title));

    EXPECT_EQ(window, browser.window());
    EXPECT_EQ(title, QStringLiteral("ChatGPT"));
    EXPECT_EQ(browser.selectedTab(), 1);
    EXPECT_FALSE(browser.tabSearchOpen());
    const QList<LogEntry> entries = entriesOf(logs);
    QStringList lines;
    for (const LogEntry& entry : entries)
        lines.append(entry.step + QStringLiteral(" | ") + entry.result);
    EXPECT_EQ(lines,
              (QStringList{
                  QStringLiteral("Browser Assist | provider=ChatGPT; browser=Chrome; strategy=Tab Search"),
                  QStringLiteral("Browser Assist target | ") + hex(browser.window()),
                  QStringLiteral("Browser Assist foreground | PASS"),
                  QStringLiteral("Browser Assist keys | Ctrl+Shift+A sent"),
                  QStringLiteral("Browser Assist type | chatgpt.com (verified Search tabs field)"),
                  QStringLiteral("Browser Assist enter | Sent"),
                  QStringLiteral("Browser Assist verification | address=\"chatgpt.com/c/9\"; "
                                 "selectedTitle=\"ChatGPT\"; verified=Y"),
              }));
    EXPECT_EQ(keys(), shortcut() + press(Key::Return));
    // The refocus attempt's 120 ms, then 120 + 220 + 300 + 450.
    EXPECT_EQ(clock.elapsedMs(), 1210);
}

TEST_F(TabSearchAssistTest, HandsBackTheSecondChromeWindowThatCameToTheFront) {
    SimBrowser& first = chrome({tab(QStringLiteral("Wikipedia"), QStringLiteral("en.wikipedia.org")),
                                tab(QStringLiteral("Weather"), QStringLiteral("weather.example"))});
    SimBrowser& second = chrome({tab(QStringLiteral("Recipes"), QStringLiteral("recipes.example")),
                                 tab(QStringLiteral("Trip"), QStringLiteral("https://chatgpt.com/c/trip"))});
    first.linkTabSearch(&second);
    WindowId window = 0;
    QString title;
    ASSERT_TRUE(run({candidate(first.window()), candidate(first.window()), candidate(second.window())},
                    &window, &title));
    EXPECT_EQ(window, second.window());
    EXPECT_EQ(title, QStringLiteral("Trip"));
    EXPECT_EQ(result(QStringLiteral("Browser Assist target")), hex(first.window()));
}

// Each row: what the tab search finds, and what the assist logs and answers.
struct FailureCase {
    const char* label;
    bool searchEnabled;
    QString fieldName;
    QList<SimTabSpec> tabs;
    QString step;
    QString result;
    bool typed;
    bool enterSent;
    bool escapeSent;
};

TEST_F(TabSearchAssistTest, FailuresLogTheirStepAndCloseTheSearchWhenSafe) {
    const SimTabSpec wiki = tab(QStringLiteral("Wikipedia"), QStringLiteral("en.wikipedia.org/wiki/Tab"));
    const QList<FailureCase> cases{
        {"no tab search opens: the focus stays on the page",
         false,
         QStringLiteral("Search tabs"),
         {wiki},
         QStringLiteral("Browser Assist search field"),
         QStringLiteral("FAIL: Search tabs input not verified; no text or Enter sent"),
         false,
         false,
         true},
        {"the focused field is another edit field",
         true,
         QStringLiteral("Address and search bar"),
         {wiki},
         QStringLiteral("Browser Assist search field"),
         QStringLiteral("FAIL: Search tabs input not verified; no text or Enter sent"),
         false,
         false,
         true},
        {"no tab matches: the page stays as it was",
         true,
         QStringLiteral("Search tabs"),
         {wiki},
         QStringLiteral("Browser Assist verification"),
         QStringLiteral("address=\"en.wikipedia.org/wiki/Tab\"; selectedTitle=\"Wikipedia\"; verified=N"),
         true,
         true,
         true},
        {"no tab matches on a new-tab page: the search field's own text is no address",
         true,
         QStringLiteral("Search tabs"),
         {tab(QStringLiteral("New Tab"), QString())},
         QStringLiteral("Browser Assist verification"),
         QStringLiteral("address=\"chatgpt.com\"; selectedTitle=\"New Tab\"; verified=N"),
         true,
         true,
         true},
        {"the match is another site",
         true,
         QStringLiteral("Search tabs"),
         {wiki, tab(QStringLiteral("chatgpt.com tips"), QStringLiteral("blog.example/chatgpt.com-tips"))},
         QStringLiteral("Browser Assist verification"),
         QStringLiteral(
             "address=\"blog.example/chatgpt.com-tips\"; selectedTitle=\"chatgpt.com tips\"; verified=N"),
         true,
         true,
         true},
    };
    for (const FailureCase& row : cases) {
        SCOPED_TRACE(row.label);
        ManualClock rowClock;
        SimDesktop rowDesktop(rowClock);
        SimBrowserLayout layout;
        layout.tabs = row.tabs;
        SimBrowser& browser = rowDesktop.addBrowser(layout);
        SimTabSearchSpec search;
        search.enabled = row.searchEnabled;
        search.fieldName = row.fieldName;
        browser.setTabSearch(search);
        StepLog rowLogs;
        WindowId window = 0;
        QString title = QStringLiteral("untouched");
        EXPECT_FALSE(RunTabSearchAssist(rowDesktop.platform(), {candidate(browser.window())}, rowLogs,
                                        &window, &title, ChatGptAssist()));
        const QList<LogEntry> entries = ReadLogEntries(rowLogs);
        ASSERT_FALSE(entries.isEmpty());
        EXPECT_EQ(entries.last().step, row.step);
        EXPECT_EQ(entries.last().result, row.result);
        EXPECT_EQ(window, 0);
        EXPECT_EQ(title, QStringLiteral("untouched"));
        QList<KeyEvent> events;
        for (const auto& record : rowDesktop.input().records())
            events.append(record.event);
        EXPECT_EQ(events.contains(KeyEvent{Key::Return, false}), row.enterSent);
        EXPECT_EQ((events.size() >= 2 && events.mid(events.size() - 2) == press(Key::Escape)),
                  row.escapeSent);
        EXPECT_EQ(browser.tabSearchField()->storedValue == kChatGptHost, row.typed);
        EXPECT_FALSE(browser.tabSearchOpen());
    }
}

TEST_F(TabSearchAssistTest, NoVisibleChromeWindowSendsNothing) {
    SimBrowser& hidden = everydayChrome();
    desktop.window(hidden.window())->visible = false;
    SimBrowserLayout firefoxLayout;
    firefoxLayout.imagePath = QStringLiteral("/usr/lib/firefox-esr/firefox-esr");
    firefoxLayout.tabs = {tab(QStringLiteral("Wikipedia"), QStringLiteral("en.wikipedia.org"))};
    SimBrowser& firefox = desktop.addBrowser(firefoxLayout);
    EXPECT_FALSE(run({candidate(hidden.window()), candidate(firefox.window(), QStringLiteral("Firefox")),
                      candidate(0x7777)}));
    const QList<LogEntry> entries = entriesOf(logs);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).result,
              QStringLiteral("provider=ChatGPT; browser=Chrome, Firefox; strategy=Tab Search"))
        << "the browsers at hand, not Chrome alone";
    EXPECT_EQ(entries.at(1).step, QStringLiteral("Browser Assist"));
    EXPECT_EQ(entries.at(1).result,
              QStringLiteral("No visible Chromium-family window was found for the tab search"));
    EXPECT_TRUE(keys().isEmpty());
    EXPECT_EQ(clock.elapsedMs(), 0);
}

TEST_F(TabSearchAssistTest, NoKeysWithoutConfirmedForeground) {
    SimBrowser& browser = everydayChrome();
    desktop.window(browser.window())->acceptsActivation = false;
    EXPECT_FALSE(run({candidate(browser.window())}));
    EXPECT_EQ(result(QStringLiteral("Browser Assist foreground")),
              QStringLiteral("FAIL: no input sent without confirmed Chrome foreground"));
    EXPECT_TRUE(keys().isEmpty());
}

TEST_F(TabSearchAssistTest, RefusedShortcutStopsTheAssist) {
    SimBrowser& browser = everydayChrome();
    desktop.input().setRefusingInput(true);
    EXPECT_FALSE(run({candidate(browser.window())}));
    EXPECT_EQ(result(QStringLiteral("Browser Assist keys")), QStringLiteral("FAILED sending Ctrl+Shift+A"));
    EXPECT_FALSE(browser.tabSearchOpen());
}

TEST_F(TabSearchAssistTest, FocusLostDuringTheWaitSkipsEnter) {
    SimBrowser& browser = everydayChrome();
    // Typing ends at 460 ms; the 300 ms wait before Enter runs to 760 ms.
    auto click = activateAfter(&clock, &desktop, 600ms, terminal);
    EXPECT_FALSE(run({candidate(browser.window())}));
    EXPECT_EQ(result(QStringLiteral("Browser Assist enter")),
              QStringLiteral("SKIPPED: search field lost focus"));
    EXPECT_EQ(keys(), shortcut());  // no Enter, and no Escape into the other window
    EXPECT_EQ(browser.selectedTab(), 0);
}

TEST_F(TabSearchAssistTest, FieldThatTakesNoValueFailsBeforeEnter) {
    SimTabSearchSpec search;
    search.acceptsValue = false;
    SimBrowser& browser = everydayChrome(search);
    EXPECT_FALSE(run({candidate(browser.window())}));
    EXPECT_EQ(result(QStringLiteral("Browser Assist search field")),
              QStringLiteral("FAIL: cannot set verified search field"));
    EXPECT_EQ(keys(), shortcut() + press(Key::Escape));
    EXPECT_FALSE(browser.tabSearchOpen());
}

TEST_F(TabSearchAssistTest, ChromiumOnAtSpiWaitsForTheComboBoxAndTypesTheHost) {
    SimTabSearchSpec search;
    search.fieldType = ControlType::Unknown;  // a combo box, as AT-SPI roles read here
    search.acceptsValue = false;
    search.showAfterMs = 1500;
    SimBrowser& browser = everydayChrome(search);
    TabSearchAssistOptions options;
    options.linuxChromium = true;
    WindowId window = 0;
    ASSERT_TRUE(run({candidate(browser.window())}, &window, nullptr, options));
    EXPECT_EQ(window, browser.window());
    EXPECT_EQ(desktop.input().typedTexts(), QStringList{kChatGptHost});
    EXPECT_EQ(result(QStringLiteral("Browser Assist type")),
              QStringLiteral("chatgpt.com (verified Search tabs field)"));
    EXPECT_EQ(browser.selectedTab(), 1);
}

TEST_F(TabSearchAssistTest, ChromiumOnAtSpiWithoutTheFieldLogsTheAssistUnavailable) {
    SimTabSearchSpec search;
    search.showAfterMs = 60000;
    SimBrowser& browser = everydayChrome(search);
    TabSearchAssistOptions options;
    options.linuxChromium = true;
    EXPECT_FALSE(run({candidate(browser.window())}, nullptr, nullptr, options));
    EXPECT_EQ(result(QStringLiteral("Browser Assist search field")),
              QStringLiteral(
                  "UNAVAILABLE: Search tabs input did not appear within 8000 ms; no text or Enter sent"));
    EXPECT_TRUE(desktop.input().typedTexts().isEmpty());
    EXPECT_EQ(keys(), shortcut() + press(Key::Escape));
    EXPECT_GE(clock.elapsedMs(), 120 + 120 + 220 + 8000);
    EXPECT_LT(clock.elapsedMs(), 120 + 120 + 220 + 8000 + 200);
}

TEST_F(TabSearchAssistTest, OptionsFollowTheDesktopsAccessibilityLayer) {
    const vexa::platform::Platform simulated = desktop.platform();
    EXPECT_FALSE(TabSearchAssistOptionsFor(simulated).linuxChromium);
    // Never connected: deciding needs only the kind of layer.
    vexa::platform::linux_backend::AtspiAutomation atspi(&simulated.windows);
    const vexa::platform::Platform linuxDesktop{simulated.windows,   atspi,           simulated.input,
                                                simulated.clipboard, simulated.shell, simulated.spelling,
                                                simulated.registry,  simulated.clock};
    EXPECT_TRUE(TabSearchAssistOptionsFor(linuxDesktop).linuxChromium);
}

TEST_F(TabSearchAssistTest, ChoosesTheForegroundOrTheBusiestVisibleChromeWindow) {
    SimBrowser& a = everydayChrome();
    SimBrowser& b = everydayChrome();
    SimBrowser& c = everydayChrome();
    desktop.window(c.window())->visible = false;
    const auto platform = desktop.platform();
    const QList<ProviderCandidate> list{
        candidate(b.window()), candidate(a.window()), candidate(a.window()),
        candidate(a.window()), candidate(c.window()), candidate(c.window()),
        candidate(c.window()), candidate(c.window()), candidate(b.window(), QStringLiteral("Edge"))};
    EXPECT_EQ(ChooseAssistChromeWindow(platform, list), a.window());
    desktop.activate(b.window(), {.forceInput = true});
    EXPECT_EQ(ChooseAssistChromeWindow(platform, list), b.window());
    desktop.activate(terminal, {.forceInput = true});
    // Equal counts: the lower handle.
    EXPECT_EQ(ChooseAssistChromeWindow(platform, {candidate(b.window()), candidate(a.window())}),
              qMin(a.window(), b.window()));
    EXPECT_EQ(ChooseAssistChromeWindow(platform, {}), 0);
}

TEST_F(TabSearchAssistTest, ReadSelectedTabTitle) {
    SimBrowser& browser = everydayChrome();
    const auto platform = desktop.platform();
    EXPECT_EQ(ReadSelectedTabTitle(platform, browser.window()), QStringLiteral("Wikipedia"));
    browser.selectTab(1);
    EXPECT_EQ(ReadSelectedTabTitle(platform, browser.window()), QStringLiteral("ChatGPT"));
    EXPECT_EQ(ReadSelectedTabTitle(platform, terminal), QString());
    EXPECT_EQ(ReadSelectedTabTitle(platform, 0x7777), QString());
}

// Counts every sendKeys call and refuses the one numbered `refusedCall` (from 1).
class OneRefusalInput final : public vexa::platform::Input {
public:
    explicit OneRefusalInput(int refusedCall) : m_refusedCall(refusedCall) {}

    QList<KeyEvent> inserted;

    int sendKeys(const QList<KeyEvent>& events) override {
        if (++m_calls == m_refusedCall)
            return 0;
        inserted.append(events);
        return int(events.size());
    }
    bool typeText(const QString&) override { return false; }
    Qt::KeyboardModifiers modifiers() const override { return {}; }
    vexa::platform::Outcome runDesktopShortcut(vexa::platform::DesktopShortcut) override { return {}; }

private:
    int m_refusedCall;
    int m_calls = 0;
};

TEST(SendTabSearchShortcutTest, EachKeyAloneAndModifiersAlwaysReleased) {
    const KeyEvent ctrlDown{Key::Control, false}, ctrlUp{Key::Control, true};
    const KeyEvent shiftDown{Key::Shift, false}, shiftUp{Key::Shift, true};
    const KeyEvent aDown{Key::A, false}, aUp{Key::A, true};
    const struct {
        int refusedCall;
        bool sent;
        QList<KeyEvent> inserted;
    } cases[] = {
        {0, true, {ctrlDown, shiftDown, aDown, aUp, shiftUp, ctrlUp}},
        {1, false, {}},                                           // Ctrl refused: nothing more
        {2, false, {ctrlDown, ctrlUp}},                           // Shift refused: Ctrl let go
        {3, false, {ctrlDown, shiftDown, aUp, shiftUp, ctrlUp}},  // A refused
        {5, true, {ctrlDown, shiftDown, aDown, aUp, ctrlUp}},     // releases are not examined
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.refusedCall);
        OneRefusalInput input(row.refusedCall);
        EXPECT_EQ(SendTabSearchShortcut(input), row.sent);
        EXPECT_EQ(input.inserted, row.inserted);
    }
}

TEST(TabSearchAssistHostTest, AddressHosts) {
    const struct {
        QString address;
        QString host;
        bool verified;
    } cases[] = {
        {QStringLiteral("https://chatgpt.com/c/1"), QStringLiteral("chatgpt.com"), true},
        {QStringLiteral("chatgpt.com/c/1"), QStringLiteral("chatgpt.com"), true},
        {QStringLiteral("WWW.ChatGPT.com:443/"), QStringLiteral("www.chatgpt.com"), true},
        {QStringLiteral("chat.openai.com?model=4"), QStringLiteral("chat.openai.com"), true},
        {QStringLiteral("chatgpt.com#top"), QStringLiteral("chatgpt.com"), true},
        {QStringLiteral("chatgpt.com.evil.example/c/1"), QStringLiteral("chatgpt.com.evil.example"), false},
        {QStringLiteral("blog.example/chatgpt.com"), QStringLiteral("blog.example"), false},
        {QString(), QString(), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.address.toStdString());
        EXPECT_EQ(AssistAddressHost(row.address), row.host);
        EXPECT_EQ(IsAssistSiteHost(ChatGptAssist().site, AssistAddressHost(row.address)), row.verified);
    }
    // Without a site there is nothing to search for: nothing is typed.
    ManualClock clock;
    SimDesktop empty{clock};
    StepLog logs;
    EXPECT_FALSE(RunTabSearchAssist(empty.platform(), {}, logs, nullptr, nullptr, TabSearchAssistOptions{}));
    EXPECT_TRUE(empty.input().records().isEmpty());
}

}  // namespace

// Chromium on a private X display and accessibility bus: its tab search field is a combo
// box that shows a moment after the shortcut and takes text only as keys. The pages are
// served on 127.0.0.1, so the search finds the tab by its title and the address then
// fails the ChatGPT check, which is what a real run can show without the real site.
TEST(TabSearchAssistChromiumTest, FindsTheComboBoxTypesTheHostAndSwitchesTabs) {
    vexa::test::RealBrowserDesktop real(vexa::test::TestBrowser::Chromium);
    const auto opened = vexa::test::OpenRealChatWindow(
        real, {QStringLiteral("Alpha Chat"), QStringLiteral("chatgpt.com notes")});
    if (opened.skip)
        GTEST_SKIP() << opened.problem.toStdString();
    ASSERT_NE(opened.window, 0) << opened.problem.toStdString();
    const WindowId window = opened.window;
    const vexa::platform::Platform desktop = real.platform();
    TabSearchAssistOptions options = TabSearchAssistOptionsFor(desktop);
    options.site = ChatGptAssist().site;
    ASSERT_TRUE(options.linuxChromium);
    // A loaded machine running the sanitizer build can take far longer than a user's to
    // build the tab search page and echo keys: the browser gets the suite's start-up
    // deadline, while the product keeps its own waits.
    options.fieldWaitMs = vexa::test::kDeadlineMs;
    options.typedEchoWaitMs = vexa::test::kDeadlineMs;

    StepLog logs;
    ProviderCandidate record;
    record.windowHandle = window;
    record.browser = QStringLiteral("Chrome");
    EXPECT_FALSE(RunTabSearchAssist(desktop, {record}, logs, nullptr, nullptr, options));

    QMap<QString, QString> results;
    std::string trace;
    for (const LogEntry& entry : ReadLogEntries(logs)) {
        results.insert(entry.step, entry.result);
        trace += (entry.step + QStringLiteral(" | ") + entry.result + u'\n').toStdString();
    }
    SCOPED_TRACE(trace);
    EXPECT_EQ(results.value(QStringLiteral("Browser Assist foreground")), QStringLiteral("PASS"));
    EXPECT_EQ(results.value(QStringLiteral("Browser Assist type")),
              QStringLiteral("chatgpt.com (verified Search tabs field)"));
    EXPECT_EQ(results.value(QStringLiteral("Browser Assist enter")), QStringLiteral("Sent"));
    const QString verification = results.value(QStringLiteral("Browser Assist verification"));
    EXPECT_TRUE(verification.startsWith(QStringLiteral("address=\"127.0.0.1:")))
        << verification.toStdString();
    // The tab's name as read: a busy Chromium may add its tab-state notes to it
    // (" - Memory usage - 22.4 MB").
    const QString selectedTitle = verification.section(QStringLiteral("; selectedTitle=\""), 1)
                                      .section(QStringLiteral("\"; verified="), 0, 0);
    EXPECT_EQ(StripTabStateSuffixes(selectedTitle), QStringLiteral("chatgpt.com notes"))
        << verification.toStdString();
    EXPECT_TRUE(verification.endsWith(QStringLiteral("\"; verified=N"))) << verification.toStdString();
    EXPECT_TRUE(vexa::test::waitUntil(
        [&] {
            return StripTabStateSuffixes(ReadSelectedTabTitle(desktop, window)) ==
                   QStringLiteral("chatgpt.com notes");
        },
        30000));
}
