// The activateProvider driver on the simulated desktop with the manual clock: its routes,
// its own step-log rows (exact step names and texts, the callees' traces left aside) and
// its replies.
#include "platform/sim/sim_automation.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_window_system.h"
#include "runner/browser/automation_readers.h"
#include "runner/browser/provider_activation.h"
#include "runner/browser/step_log.h"
#include "runner/browser/tab_selection.h"
#include "tests/runner/browser_test_support.h"

#include <gtest/gtest.h>

#include <limits>

#include <chrono>

using namespace vexa::runner;
using namespace vexa::test::sim_browser_names;
using std::chrono::milliseconds;
using vexa::platform::AutomationStatus;

namespace {

const QString kSafety =
    QStringLiteral("Discovery never types, pastes, sends, or changes the clipboard; ambiguous "
                   "ChatGPT tabs may be selected briefly and are restored on failure");
const QString kCleanup = QStringLiteral("By design, no accessibility element is cached after activation");

// A page whose prompt box is not ChatGPT's composer (every simulated chat page has one
// with ChatGPT's automation id).
void notChatGptComposer(SimBrowser& browser, int tab) {
    browser.promptBox(tab)->props.automationId = QStringLiteral("composer");
}

// The driver's own rows; the discovery, selection and assist traces are their Parts' tests.
QStringList driverRows(const EncodableMap& reply) {
    static const QStringList own{
        "Search ID",
        "Safety",
        "ChatGPT Method 1",
        "ChatGPT Method 2",
        "ChatGPT Diagnostic Summary",
        "ChatGPT destination priority",
        "Selected ChatGPT foreground",
        "Native accessibility",
        "Activation route",
        "Warm target",
        "Top-level windows",
        "Browser windows",
        "Accessibility roots",
        "Tab items",
        "Silent retries",
        "Visible probes",
        "Provider candidates",
        "Selected",
        "URL",
        "Fresh tab resolution",
        "Tab selection",
        "Company homepage safeguard",
        "Company homepage restoration",
        "ChatGPT final identity",
        "ChatGPT final restoration",
        "Claude final identity",
        "Claude final restoration",
        "Foreground",
        "Cleanup",
        "Result",
        "Timing activation total",
    };
    QStringList rows;
    const auto it = reply.find(QStringLiteral("logs"));
    if (it == reply.end() || !it->second.asList())
        return rows;
    for (const LogEntry& entry : ReadLogEntries(*it->second.asList()))
        if (own.contains(entry.step))
            rows.append(entry.step + QStringLiteral(": ") + entry.result);
    return rows;
}

QString rowOf(const QStringList& rows, const QString& step) {
    for (const QString& row : rows)
        if (row.startsWith(step + QStringLiteral(": ")))
            return row.mid(step.size() + 2);
    return QStringLiteral("<missing>");
}

QStringList keysOf(const EncodableMap& reply) {
    QStringList keys;
    for (const auto& [key, value] : reply)
        keys.append(key);
    keys.sort();
    return keys;
}

bool successOf(const EncodableMap& reply) {
    const auto it = reply.find(QStringLiteral("success"));
    return it != reply.end() && it->second.getIf<bool>() && *it->second.getIf<bool>();
}

QString textOf(const EncodableMap& reply, const char* key) {
    const auto it = reply.find(QString::fromUtf8(key));
    return it != reply.end() && it->second.asString() ? *it->second.asString() : QStringLiteral("<missing>");
}

std::optional<qint64> int64Of(const EncodableMap& reply, const char* key) {
    const auto it = reply.find(QString::fromUtf8(key));
    if (it == reply.end())
        return std::nullopt;
    if (const auto* value = it->second.getIf<std::int64_t>())
        return *value;
    return std::nullopt;
}

std::optional<int> int32Of(const EncodableMap& reply, const char* key) {
    const auto it = reply.find(QString::fromUtf8(key));
    if (it == reply.end())
        return std::nullopt;
    if (const auto* value = it->second.getIf<std::int32_t>())
        return *value;
    return std::nullopt;
}

const QStringList kSelectionKeys{"browser",       "logs",    "selectedAutomationId", "selectedTabIndex",
                                 "selectedTitle", "success", "windowHandle"};
const QStringList kBareKeys{"logs", "success"};

// A successful activation leaves its delayed refocus waiting on the clock: this lets it
// finish while the desktop still exists (declare it after the desktop).
struct ClockDrain {
    ManualClock& clock;
    ~ClockDrain() { clock.advance(std::chrono::seconds(2)); }
};

class ProviderActivationTest : public ::testing::Test {
protected:
    ManualClock clock;
    SimDesktop desktop{clock};
    Platform platform = desktop.platform();
    const ClockDrain drain{clock};

    SimBrowser& browser(QList<SimTabSpec> tabs, int selected,
                        const QString& image = QStringLiteral("/usr/lib/chromium/chromium")) {
        return vexa::test::addBrowser(desktop, std::move(tabs), selected, image);
    }

    // As the application calls: the AI's name and domain, and its site's profile.
    static EncodableMap args(const QString& name, const QString& domain) {
        return vexa::test::withSiteNamed(
            EncodableMap{{QStringLiteral("name"), name}, {QStringLiteral("domain"), domain}}, name);
    }

    // The next call's "Search ID".
    static QString nextSearchId() { return QString::number(ActivationSearchCount() + 1); }

    EncodableMap activate(const EncodableMap& arguments) { return ActivateProviderTab(platform, arguments); }
};

TEST(BrowserArgumentsTest, RememberedNumbersAreReadAsTheCLibraryReadsDecimalText) {
    const struct {
        const char* text;
        qint64 value;
    } cases[] = {
        {"262160", 262160},
        {"  \t-42", -42},
        {"+7", 7},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"0x1F", 0},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"99999999999999999999", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"-99999999999999999999", std::numeric_limits<qint64>::min()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecimalTextValue(QString::fromUtf8(c.text)), c.value) << c.text;

    EXPECT_EQ(RememberedTabIndex(QString()), -1);
    EXPECT_EQ(RememberedTabIndex(QStringLiteral("3")), 3);
    EXPECT_EQ(RememberedTabIndex(QStringLiteral("x")), 0);
    EXPECT_EQ(RememberedTabIndex(QStringLiteral("-1")), -1);
    EXPECT_EQ(RememberedTabIndex(QStringLiteral("5000000000")), std::numeric_limits<int>::max());
}

}  // namespace

TEST_F(ProviderActivationTest, FullDiscoveryOfAnInactiveTabRowByRow) {
    SimBrowser& b =
        browser({tab("Notes", "notes.example.com"), tab("Google Gemini", "gemini.google.com/app")}, 0);
    const QString id = nextSearchId();
    const EncodableMap reply = activate(args(QStringLiteral("Gemini"), QStringLiteral("gemini.google.com")));

    EXPECT_EQ(driverRows(reply),
              (QStringList{
                  "Search ID: " + id,
                  "Safety: " + kSafety,
                  "Activation route: WARM TARGETED: remembered browser first",
                  "Warm target: INFO: no window remembered yet for this AI; every browser window is searched",
                  "Activation route: FULL DISCOVERY: warm path unavailable",
                  "Top-level windows: 1",
                  "Browser windows: 1",
                  "Accessibility roots: 1",
                  "Tab items: 2",
                  "Silent retries: 0",
                  "Visible probes: 0",
                  "Provider candidates: 1",
                  "Selected: Google Gemini [score 200]",
                  "Fresh tab resolution: attempt=1; result=ok; title=\"Google Gemini\"; "
                  "automationId=\"\"",
                  "Tab selection: PASS",
                  "Foreground: PASS",
                  "Cleanup: " + kCleanup,
                  "Result: Ready",
                  // selection 100, identity 120, foreground 100, refocus 120
                  "Timing activation total: 440 ms",
              }));
    EXPECT_TRUE(successOf(reply));
    EXPECT_EQ(keysOf(reply), kSelectionKeys);
    EXPECT_EQ(textOf(reply, "browser"), QStringLiteral("Chrome"));
    EXPECT_EQ(int64Of(reply, "windowHandle"), b.window());
    EXPECT_EQ(textOf(reply, "selectedTitle"), QStringLiteral("Google Gemini"));
    EXPECT_EQ(int32Of(reply, "selectedTabIndex"), 1);
    EXPECT_EQ(textOf(reply, "selectedAutomationId"), QString());
    EXPECT_EQ(b.selectedTab(), 1);
    EXPECT_EQ(desktop.foreground(), b.window());
}

TEST_F(ProviderActivationTest, AnAlreadySelectedTabIsNotSelectedAgainButStillChecked) {
    SimBrowser& b = browser({tab("Notes", "notes.example.com"), tab("Claude", "claude.ai/chat/42")}, 1);
    b.tabItem(1)->props.automationId = QStringLiteral("tab-claude");
    const EncodableMap reply = activate(args(QStringLiteral("Claude"), QStringLiteral("claude.ai")));
    const QStringList rows = driverRows(reply);
    // domain 300, explicit title 200, selected 20
    EXPECT_EQ(rowOf(rows, "Selected"), QStringLiteral("Claude [score 520]"));
    EXPECT_EQ(rowOf(rows, "URL"), QStringLiteral("claude.ai/chat/42"));
    EXPECT_EQ(rowOf(rows, "Fresh tab resolution"),
              QStringLiteral("Skipped because target tab is already selected"));
    EXPECT_EQ(rowOf(rows, "Tab selection"), QStringLiteral("PASS"));
    EXPECT_EQ(rowOf(rows, "Claude final identity"),
              QStringLiteral("PASS: selected URL is a usable Claude chat/composer page"));
    EXPECT_TRUE(b.tabItemControl(1)->selectRequests.isEmpty());
    EXPECT_TRUE(successOf(reply));
    // An explicit match hands back the tab's automation id.
    EXPECT_EQ(textOf(reply, "selectedAutomationId"), QStringLiteral("tab-claude"));
}

TEST_F(ProviderActivationTest, SelectionRetriesAt0And120And280Ms) {
    struct Case {
        const char* label;
        int failures;
        AutomationStatus status;
        QList<qint64> requestOffsets;  // each Select request, from the first
        bool success;
        QString tabSelection;
    };
    const QList<Case> cases{
        {"gone twice, then there", 2, AutomationStatus::ElementNotAvailable, {0, 120, 400}, true, "PASS"},
        {"gone three times",
         3,
         AutomationStatus::ElementNotAvailable,
         {0, 120, 400},
         false,
         "FAILED (element no longer available)"},
        {"disconnected once", 1, AutomationStatus::Disconnected, {0, 120}, true, "PASS"},
        {"any other failure stops at once", 1, AutomationStatus::Failed, {0}, false, "FAILED (failed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ManualClock localClock;
        SimDesktop local{localClock};
        const ClockDrain drain{localClock};
        SimBrowserLayout layout;
        layout.tabs = {tab("Notes", "notes.example.com"), tab("Google Gemini", "gemini.google.com/app")};
        SimBrowser& b = local.addBrowser(layout);
        b.tabItemControl(1)->failingSelects = c.failures;
        b.tabItemControl(1)->failStatus = c.status;

        const EncodableMap reply = ActivateProviderTab(
            local.platform(), args(QStringLiteral("Gemini"), QStringLiteral("gemini.google.com")));
        const QList<qint64> times = b.tabItemControl(1)->selectRequests;
        ASSERT_FALSE(times.isEmpty());
        QList<qint64> offsets;
        for (qint64 t : times)
            offsets.append(t - times.first());
        EXPECT_EQ(offsets, c.requestOffsets);

        const QStringList rows = driverRows(reply);
        QStringList attempts;
        for (const QString& row : rows)
            if (row.startsWith(u"Fresh tab resolution: "))
                attempts.append(row);
        ASSERT_EQ(attempts.size(), c.requestOffsets.size());
        for (int i = 0; i < attempts.size(); ++i) {
            const bool last = i + 1 == attempts.size();
            const QString hr = StatusWords(last && c.success ? AutomationStatus::Ok : c.status);
            EXPECT_EQ(attempts.at(i), QStringLiteral("Fresh tab resolution: attempt=") +
                                          QString::number(i + 1) + QStringLiteral("; result=") + hr +
                                          QStringLiteral("; title=\"Google Gemini\"; automationId=\"\""));
        }
        EXPECT_EQ(rowOf(rows, "Tab selection"), c.tabSelection);
        EXPECT_EQ(successOf(reply), c.success);
        EXPECT_EQ(rowOf(rows, "Foreground"),
                  c.success ? QStringLiteral("PASS")
                            : QStringLiteral("BLOCKED: provider identity was not verified"));
        EXPECT_EQ(rowOf(rows, "Result"),
                  c.success ? QStringLiteral("Ready") : QStringLiteral("Activation failed"));
        // The chosen candidate's keys come back also when its activation failed.
        EXPECT_EQ(keysOf(reply), kSelectionKeys);
        EXPECT_EQ(int32Of(reply, "selectedTabIndex"), 1);
        EXPECT_EQ(textOf(reply, "selectedTitle"), QStringLiteral("Google Gemini"));
    }
}

TEST_F(ProviderActivationTest, IdentityChecksAfterSelection) {
    struct Case {
        const char* label;
        QString name;
        SimTabSpec target;
        bool success;
        QStringList expectedRows;  // rows that must appear, in this order, among the driver's rows
        int addressLagMs = 0;      // how late the address bar follows the switch
    };
    const QString restored = QStringLiteral("PASS: original tab restored");
    const QList<Case> cases{
        {"ChatGPT on its host",
         "ChatGPT",
         tab("ChatGPT", "chatgpt.com/c/9"),
         true,
         {"ChatGPT final identity: PASS: selected tab verified before foreground", "Foreground: PASS",
          "ChatGPT Method 1: PASS: accessibility candidate activated successfully",
          "ChatGPT Method 2: DISABLED: standard activation succeeded",
          "ChatGPT Diagnostic Summary: Method 1=PASS; Method 2=DISABLED; overall=PASS", "Result: Ready",
          // selection 100, identity 120 + 180, foreground 100, forced 120
          "Timing activation total: 620 ms"}},
        {"ChatGPT with an unreadable address: composer",
         "ChatGPT",
         tab("ChatGPT", ""),
         true,
         {"ChatGPT final identity: PASS: selected tab verified before foreground", "Result: Ready"}},
        {"ChatGPT title on another site",
         "ChatGPT",
         tab("ChatGPT", "example.com/chatgpt"),
         false,
         {"ChatGPT final identity: FAIL: selected tab is not verified ChatGPT",
          "ChatGPT final restoration: " + restored, "Foreground: BLOCKED: provider identity was not verified",
          "ChatGPT Method 1: FAIL: accessibility candidate activation failed",
          "ChatGPT Method 2: DISABLED: no visible browser fallback is allowed",
          "ChatGPT Diagnostic Summary: Method 1=FAIL; Method 2=DISABLED; overall=FAIL",
          "Result: Activation failed"}},
        {"company homepage",
         "ChatGPT",
         tab("ChatGPT", "openai.com/chatgpt"),
         false,
         {"Company homepage safeguard: BLOCKED: selected page is provider information, not an AI session",
          "Company homepage restoration: " + restored,
          "Foreground: BLOCKED: provider identity was not verified", "Result: Activation failed"}},
        {"Claude settings",
         "Claude",
         tab("Claude", "claude.ai/settings"),
         false,
         {"Claude final identity: FAIL: selected Claude page is not a usable chat/composer URL",
          "Claude final restoration: " + restored, "Foreground: BLOCKED: provider identity was not verified",
          "Result: Activation failed"}},
        {"Claude new chat",
         "Claude",
         tab("Claude", "claude.ai/new"),
         true,
         {"Claude final identity: PASS: selected URL is a usable Claude chat/composer page",
          "Foreground: PASS", "Result: Ready"}},
        // A loaded machine: the page is judged by its own address, not the one shown before.
        {"Claude in a browser slow to show the switch",
         "Claude",
         tab("Claude", "claude.ai/new"),
         true,
         {"Claude final identity: PASS: selected URL is a usable Claude chat/composer page", "Result: Ready"},
         1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ManualClock localClock;
        SimDesktop local{localClock};
        const ClockDrain drain{localClock};
        SimBrowserLayout layout;
        layout.tabs = {tab("Notes", "notes.example.com"), c.target};
        layout.addressLagMs = c.addressLagMs;
        SimBrowser& b = local.addBrowser(layout);
        notChatGptComposer(b, 0);
        const EncodableMap reply = ActivateProviderTab(local.platform(), args(c.name, QString()));
        const QStringList rows = driverRows(reply);
        qsizetype from = 0;
        for (const QString& expected : c.expectedRows) {
            const qsizetype at = rows.indexOf(expected, from);
            EXPECT_GE(at, 0) << expected.toStdString() << "\n" << rows.join(u'\n').toStdString();
            from = at < 0 ? from : at + 1;
        }
        EXPECT_EQ(successOf(reply), c.success);
        EXPECT_EQ(b.selectedTab(), c.success ? 1 : 0);
        EXPECT_EQ(keysOf(reply), kSelectionKeys);
    }
}

TEST_F(ProviderActivationTest, ForegroundMustBeConfirmedOnlyForChatGpt) {
    for (const char* name : {"ChatGPT", "Gemini"}) {
        SCOPED_TRACE(name);
        ManualClock localClock;
        SimDesktop local{localClock};
        const ClockDrain drain{localClock};
        SimBrowserLayout layout;
        layout.tabs = {tab("Notes", "notes.example.com"), name == QStringLiteral("ChatGPT")
                                                              ? tab("ChatGPT", "chatgpt.com/")
                                                              : tab("Gemini", "gemini.google.com/app")};
        SimBrowser& b = local.addBrowser(layout);
        local.window(b.window())->acceptsActivation = false;
        const EncodableMap reply =
            ActivateProviderTab(local.platform(), args(QString::fromUtf8(name), QString()));
        const bool chatGpt = name == QStringLiteral("ChatGPT");
        EXPECT_EQ(rowOf(driverRows(reply), "Foreground"),
                  chatGpt ? QStringLiteral("FAIL: foreground not confirmed") : QStringLiteral("REQUESTED"));
        EXPECT_EQ(successOf(reply), !chatGpt);
        EXPECT_EQ(keysOf(reply), kSelectionKeys);
        EXPECT_EQ(int64Of(reply, "windowHandle"), b.window());
    }
}

// The user may take the desktop back the moment a step has returned (the Chat Center brought
// forward right after a send): no activation route leaves anything behind that raises or
// focuses the browser afterwards.
TEST_F(ProviderActivationTest, NothingRaisesTheBrowserOnceTheActivationHasReturned) {
    struct Case {
        const char* route;
        const char* name;
        int selected;
        bool remembered;
    };
    for (const Case& c :
         {Case{"ChatGPT destination (the post-send title look)", "ChatGPT", 1, false},
          Case{"full discovery", "Gemini", 0, false}, Case{"warm remembered tab", "Gemini", 1, true}}) {
        SCOPED_TRACE(c.route);
        ManualClock localClock;
        SimDesktop local{localClock};
        const ClockDrain drain{localClock};
        SimBrowserLayout layout;
        layout.tabs = {tab("Notes", "notes.example.com"), QString::fromUtf8(c.name) == u"ChatGPT"
                                                              ? tab("ChatGPT", "chatgpt.com/")
                                                              : tab("Gemini", "gemini.google.com/app")};
        layout.selectedTab = c.selected;
        SimBrowser& b = local.addBrowser(layout);
        SimWindow own;
        own.title = QStringLiteral("VexaAI");
        const WindowId chatCenter = local.addWindow(own);
        EncodableMap arguments = args(QString::fromUtf8(c.name), QString());
        if (c.remembered) {
            arguments[QStringLiteral("rememberedWindowHandle")] = QString::number(b.window());
            arguments[QStringLiteral("rememberedTabIndex")] = QStringLiteral("1");
            arguments[QStringLiteral("rememberedTitle")] = QStringLiteral("Gemini");
            arguments[QStringLiteral("rememberedBrowser")] = QStringLiteral("Chrome");
        }
        const EncodableMap reply = ActivateProviderTab(local.platform(), arguments);
        ASSERT_TRUE(successOf(reply)) << driverRows(reply).join(u'\n').toStdString();
        ASSERT_EQ(local.foreground(), b.window());

        const auto browserRequests = [&] {
            int count = 0;
            for (const auto& request : local.windowSystem().activationRequests())
                count += request.window == b.window();
            return count;
        };
        const int requests = browserRequests();
        local.activate(chatCenter, {.raise = true, .setActive = true, .setFocus = true});
        localClock.advance(std::chrono::seconds(3));
        EXPECT_EQ(local.foreground(), chatCenter);
        EXPECT_EQ(browserRequests(), requests);
    }
}

// The look after a send at ChatGPT's new conversation name is made only while its window is still in
// front: once the user has brought another window forward, nothing is activated over it.
TEST_F(ProviderActivationTest, ALookWhileInFrontDeclinesOnceTheUserHasMovedOn) {
    SimBrowser& b = browser({tab("ChatGPT", "chatgpt.com/")}, 0);
    SimWindow own;
    own.title = QStringLiteral("VexaAI");
    const WindowId chatCenter = desktop.addWindow(own);
    EncodableMap arguments = args(QStringLiteral("ChatGPT"), QString());
    arguments[QStringLiteral("whileInFront")] = std::int64_t(b.window());

    desktop.activate(b.window(), {.raise = true, .setActive = true, .setFocus = true});
    EXPECT_TRUE(successOf(activate(arguments)));

    desktop.activate(chatCenter, {.raise = true, .setActive = true, .setFocus = true});
    const qsizetype requests = desktop.windowSystem().activationRequests().size();
    const EncodableMap reply = activate(arguments);
    EXPECT_FALSE(successOf(reply));
    EXPECT_TRUE(driverRows(reply).join(u'\n').contains(QStringLiteral("SKIPPED: another window is in front")))
        << driverRows(reply).join(u'\n').toStdString();
    EXPECT_EQ(desktop.windowSystem().activationRequests().size(), requests);
    EXPECT_EQ(desktop.foreground(), chatCenter);
}

TEST_F(ProviderActivationTest, NothingFoundAfterThreePasses) {
    struct Case {
        const char* name;
        QString result;
    };
    for (const Case& c :
         {Case{"Gemini", "No ongoing Gemini session found."}, Case{"", "No ongoing AI session found."}}) {
        SCOPED_TRACE(c.name);
        ManualClock localClock;
        SimDesktop local{localClock};
        const ClockDrain drain{localClock};
        SimBrowserLayout layout;
        layout.tabs = {tab("Notes", "notes.example.com")};
        local.addBrowser(layout);
        const EncodableMap reply =
            ActivateProviderTab(local.platform(), args(QString::fromUtf8(c.name), QString()));
        const QStringList rows = driverRows(reply);
        EXPECT_EQ(rowOf(rows, "Silent retries"), QStringLiteral("2"));
        EXPECT_EQ(rowOf(rows, "Provider candidates"), QStringLiteral("0"));
        EXPECT_EQ(rows.at(rows.size() - 2), QStringLiteral("Result: ") + c.result);
        // 150 ms before the second pass and 300 before the third.
        EXPECT_EQ(rows.last(), QStringLiteral("Timing activation total: 450 ms"));
        EXPECT_FALSE(successOf(reply));
        EXPECT_EQ(keysOf(reply), kBareKeys);
    }
}

TEST_F(ProviderActivationTest, ChatGptWithoutCandidateTriesTheTabSearchAssist) {
    notChatGptComposer(
        browser({tab("Notes", "notes.example.com")}, 0, QStringLiteral("/usr/lib/firefox-esr/firefox-esr")),
        0);
    const QString id = nextSearchId();
    const EncodableMap reply = activate(args(QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com")));
    EXPECT_EQ(
        driverRows(reply),
        (QStringList{
            "Search ID: " + id,
            "Safety: " + kSafety,
            "ChatGPT Method 1: Standard accessibility discovery started",
            "ChatGPT destination priority: No verified selected ChatGPT tab; remembered target may be used",
            "Activation route: WARM TARGETED: remembered browser first",
            "Warm target: INFO: no window remembered yet for this AI; every browser window is searched",
            "Activation route: FULL DISCOVERY: warm path unavailable",
            "Top-level windows: 1",
            "Browser windows: 1",
            "Accessibility roots: 1",
            "Tab items: 1",
            "Silent retries: 2",
            "Visible probes: 0",
            "Provider candidates: 0",
            "ChatGPT Method 1: FAIL: standard accessibility found no explicit or verified candidate",
            "ChatGPT Method 2: FAIL: bounded Tab Search did not verify ChatGPT",
            "ChatGPT Diagnostic Summary: Method 1=FAIL; Method 2=FAIL; overall=FAIL",
            "Result: No ongoing ChatGPT session found.",
            "Timing activation total: 450 ms",
        }));
    EXPECT_EQ(keysOf(reply), kBareKeys);
}

TEST_F(ProviderActivationTest, TabSearchAssistSuccessAnswersChromeWithoutTabIndex) {
    // Discovery cannot tell this inactive tab is ChatGPT; Chrome's tab search finds it by address.
    SimBrowser& b = browser({tab("Notes", "notes.example.com"), tab("Holiday plans", "chatgpt.com/c/77")}, 0);
    notChatGptComposer(b, 0);
    b.setTabSearch({});
    const EncodableMap reply = activate(args(QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com")));
    const QStringList rows = driverRows(reply);
    EXPECT_EQ(rowOf(rows, "ChatGPT Method 2"),
              QStringLiteral("PASS: bounded Tab Search selected a verified ChatGPT page"));
    EXPECT_EQ(rowOf(rows, "ChatGPT Diagnostic Summary"),
              QStringLiteral("Method 1=FAIL; Method 2=PASS; overall=PASS"));
    EXPECT_EQ(rows.at(rows.size() - 2), QStringLiteral("Result: Ready"));
    EXPECT_TRUE(successOf(reply));
    EXPECT_EQ(keysOf(reply), kSelectionKeys);
    EXPECT_EQ(textOf(reply, "browser"), QStringLiteral("Chrome"));
    EXPECT_EQ(int64Of(reply, "windowHandle"), b.window());
    EXPECT_EQ(textOf(reply, "selectedTitle"), QStringLiteral("Holiday plans"));
    EXPECT_EQ(int32Of(reply, "selectedTabIndex"), -1);
    EXPECT_EQ(textOf(reply, "selectedAutomationId"), QString());
}

TEST_F(ProviderActivationTest, ChatGptPageAlreadyShownIsTheDestination) {
    SimBrowser& b = browser({tab("Notes", "notes.example.com"), tab("Trip plan", "chatgpt.com/c/1")}, 1);
    const QString id = nextSearchId();
    const EncodableMap reply = activate(args(QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com")));
    EXPECT_EQ(driverRows(reply),
              (QStringList{
                  "Search ID: " + id,
                  "Safety: " + kSafety,
                  "ChatGPT Method 1: Standard accessibility discovery started",
                  "ChatGPT destination priority: ONLY_SELECTED_CHATGPT_WINDOW; selectedCandidates=1; "
                  "title=\"Trip plan\"",
                  "Selected ChatGPT foreground: PASS",
                  "Activation route: SELECTED CHATGPT: PASS",
                  "Timing activation total: 120 ms",
                  "Result: Ready",
              }));
    EXPECT_TRUE(successOf(reply));
    EXPECT_EQ(int64Of(reply, "windowHandle"), b.window());
    EXPECT_EQ(textOf(reply, "selectedTitle"), QStringLiteral("Trip plan"));
    EXPECT_EQ(int32Of(reply, "selectedTabIndex"), 1);
    EXPECT_EQ(textOf(reply, "browser"), QStringLiteral("Chrome"));
}

TEST_F(ProviderActivationTest, TheRememberedWindowAndTabServeTheNextCallUntilTheyAreStale) {
    SimBrowser& first =
        browser({tab("Notes", "notes.example.com"), tab("Gemini", "gemini.google.com/app")}, 0);
    const EncodableMap found = activate(args(QStringLiteral("Gemini"), QStringLiteral("gemini.google.com")));
    ASSERT_TRUE(successOf(found));

    // What the application remembers from that success.
    EncodableMap next = args(QStringLiteral("Gemini"), QStringLiteral("gemini.google.com"));
    next[QStringLiteral("rememberedTitle")] = textOf(found, "selectedTitle");
    next[QStringLiteral("rememberedBrowser")] = textOf(found, "browser");
    next[QStringLiteral("rememberedAutomationId")] = textOf(found, "selectedAutomationId");
    next[QStringLiteral("rememberedWindowHandle")] = QString::number(*int64Of(found, "windowHandle"));
    next[QStringLiteral("rememberedTabIndex")] = QString::number(*int32Of(found, "selectedTabIndex"));

    // The user went back to the notes; the warm path selects the chat again.
    first.selectTab(0);
    const EncodableMap warm = activate(next);
    QStringList rows = driverRows(warm);
    EXPECT_EQ(rows.mid(2), (QStringList{
                               "Activation route: WARM TARGETED: remembered browser first",
                               "Activation route: WARM TARGETED: PASS",
                               "Timing activation total: 220 ms",
                               "Result: Ready",
                           }));
    EXPECT_TRUE(successOf(warm));
    EXPECT_EQ(first.selectedTab(), 1);
    EXPECT_EQ(int64Of(warm, "windowHandle"), first.window());
    EXPECT_EQ(int32Of(warm, "selectedTabIndex"), 1);
    EXPECT_EQ(textOf(warm, "selectedTitle"), QStringLiteral("Gemini"));

    // That window is closed; another one shows Gemini: full discovery finds it.
    SimBrowser& second = browser({tab("Gemini", "gemini.google.com/app")}, 0);
    desktop.removeWindow(first.window());
    const EncodableMap stale = activate(next);
    rows = driverRows(stale);
    EXPECT_EQ(rowOf(rows, "Warm target"), QStringLiteral("MISS: remembered window no longer exists"));
    EXPECT_TRUE(rows.contains(QStringLiteral("Activation route: FULL DISCOVERY: warm path unavailable")));
    EXPECT_TRUE(successOf(stale));
    EXPECT_EQ(int64Of(stale, "windowHandle"), second.window());
}

TEST_F(ProviderActivationTest, ArgumentsAndProviderNames) {
    browser({tab("Notes", "notes.example.com")}, 0);

    // Each call logs the next search id.
    const QString id = nextSearchId();
    EncodableMap reply = activate(args(QStringLiteral("ChatGPT "), QString()));
    EXPECT_EQ(rowOf(driverRows(reply), "Search ID"), id);
    EXPECT_EQ(rowOf(driverRows(activate(EncodableMap{})), "Search ID"),
              QString::number(id.toULongLong() + 1));

    // Only the exact name takes the ChatGPT rules.
    EXPECT_EQ(rowOf(driverRows(reply), "ChatGPT Method 1"), QStringLiteral("<missing>"));
    EXPECT_EQ(rowOf(driverRows(reply), "Result"), QStringLiteral("No ongoing ChatGPT  session found."));
    reply = activate(args(QStringLiteral("chatgpt"), QString()));
    EXPECT_EQ(rowOf(driverRows(reply), "ChatGPT Method 1"),
              QStringLiteral("Standard accessibility discovery started"));

    // A handle that is not decimal text names no window; an empty index none.
    EncodableMap odd = args(QStringLiteral("Gemini"), QString());
    odd[QStringLiteral("rememberedTitle")] = QStringLiteral("Gemini");
    odd[QStringLiteral("rememberedBrowser")] = QStringLiteral("Chrome");
    odd[QStringLiteral("rememberedWindowHandle")] = QStringLiteral("window");
    odd[QStringLiteral("rememberedTabIndex")] = QStringLiteral("0");
    EXPECT_EQ(rowOf(driverRows(activate(odd)), "Warm target"),
              QStringLiteral("SKIP: remembered target is incomplete"));
    odd[QStringLiteral("rememberedWindowHandle")] = QStringLiteral("12345");
    odd[QStringLiteral("rememberedTabIndex")] = QString();
    EXPECT_EQ(rowOf(driverRows(activate(odd)), "Warm target"),
              QStringLiteral("SKIP: remembered target is incomplete"));
    // Values of another type read as empty text.
    odd[QStringLiteral("rememberedTabIndex")] = std::int32_t(0);
    EXPECT_EQ(rowOf(driverRows(activate(odd)), "Warm target"),
              QStringLiteral("SKIP: remembered target is incomplete"));
}

TEST_F(ProviderActivationTest, WithoutAnAccessibilityLayer) {
    desktop.automation().setAvailable(false);
    const QString id = nextSearchId();
    const EncodableMap reply = activate(args(QStringLiteral("Gemini"), QString()));
    EXPECT_EQ(driverRows(reply),
              (QStringList{"Search ID: " + id, "Safety: " + kSafety,
                           "Native accessibility: Initialization failed", "Timing activation total: 0 ms"}));
    EXPECT_EQ(keysOf(reply), kBareKeys);
    EXPECT_FALSE(successOf(reply));
}
