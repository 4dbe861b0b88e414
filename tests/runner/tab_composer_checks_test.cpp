// The tab-selected check and the site composer check (ChatGPT's profile) on the simulated desktop.
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_desktop.h"
#include "runner/browser/tab_composer_checks.h"
#include "tests/runner/browser_test_support.h"

#include <gtest/gtest.h>

using namespace vexa::runner;
using vexa::platform::ControlType;
using vexa::platform::ElementPtr;
using vexa::platform::ManualClock;
using vexa::platform::Pattern;
using vexa::platform::WindowId;
using vexa::platform::sim::SimBrowser;
using vexa::platform::sim::SimBrowserLayout;
using vexa::platform::sim::SimDesktop;
using vexa::platform::sim::SimElement;
using vexa::platform::sim::SimElementProps;
using vexa::platform::sim::SimTabSpec;
using vexa::platform::sim::SimWindow;

namespace {

const QString kPassStep = QStringLiteral("ChatGPT content verification");
const QString kPassResult =
    QStringLiteral("PASS: selected tab exposes a verified lower-page ChatGPT composer");
SimTabSpec tab(const QString& title, const QString& address) {
    SimTabSpec spec;
    spec.title = title;
    spec.address = address;
    return spec;
}

const QString kWorkTitle = QStringLiteral(u"ChatGPT \u00B7 Work - Chromium");

class TabComposerChecksTest : public ::testing::Test {
protected:
    ManualClock clock;
    SimDesktop desktop{clock};

    // A window at (100, 200), 1200 x 1000: the composer line (45 %) lies at y = 650.
    WindowId plainWindow(QRect rect = QRect(100, 200, 1200, 1000)) {
        SimWindow window;
        window.rect = rect;
        return desktop.addWindow(window);
    }

    // An on-screen, focusable candidate; `rect` is relative to the window.
    std::shared_ptr<SimElement> addCandidate(WindowId window, SimElementProps props) {
        if (props.type == ControlType::Unknown)
            props.type = ControlType::Edit;
        return desktop.window(window)->automationRoot->addChild(props);
    }

    ElementPtr root(WindowId window) { return desktop.automation().elementFromWindow(window).value; }

    const SiteProfile chatGpt = vexa::test::siteOf(QStringLiteral("chatgpt.com"));

    bool verify(WindowId window, const QString& title, StepLog* log = nullptr) {
        return VerifySiteComposer(&desktop.automation(), root(window).get(), title, chatGpt, log);
    }
};

}  // namespace

TEST_F(TabComposerChecksTest, TabItemSelectedFollowsTheTabStrip) {
    SimBrowserLayout layout;
    layout.tabs = {tab(QStringLiteral("Mail"), QStringLiteral("mail.example.com")),
                   tab(QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com"))};
    SimBrowser& browser = desktop.addBrowser(layout);
    EXPECT_TRUE(IsTabItemSelected(browser.tabItem(0).get()));
    EXPECT_FALSE(IsTabItemSelected(browser.tabItem(1).get()));
    browser.selectTab(1);
    EXPECT_FALSE(IsTabItemSelected(browser.tabItem(0).get()));
    EXPECT_TRUE(IsTabItemSelected(browser.tabItem(1).get()));

    EXPECT_FALSE(IsTabItemSelected(nullptr));
    // Without the selection pattern the state cannot be known: not selected.
    browser.tabItem(1)->patterns = {Pattern::LegacyAccessible};
    EXPECT_FALSE(IsTabItemSelected(browser.tabItem(1).get()));
    // A tab whose window has gone.
    desktop.removeWindow(browser.window());
    EXPECT_FALSE(IsTabItemSelected(browser.tabItem(0).get()));
}

TEST_F(TabComposerChecksTest, ChatPageComposerPassesAndLogsOnce) {
    SimBrowserLayout layout;
    layout.tabs = {tab(QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com"))};
    SimBrowser& browser = desktop.addBrowser(layout);
    // A second qualifying element after the prompt box: still one entry.
    browser.document(0)->addChild({.type = ControlType::Edit,
                                   .name = QStringLiteral("Message ChatGPT"),
                                   .rect = QRect(300, 700, 600, 60),
                                   .focusable = true});
    StepLog log;
    EXPECT_TRUE(verify(browser.window(), QStringLiteral("ChatGPT - Chromium"), &log));
    const auto entries = ReadLogEntries(log);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].step, kPassStep);
    EXPECT_EQ(entries[0].result, kPassResult);

    // Without a log the answer is the same.
    EXPECT_TRUE(verify(browser.window(), QStringLiteral("ChatGPT - Chromium")));
}

TEST_F(TabComposerChecksTest, CandidateRules) {
    struct Case {
        const char* what;
        SimElementProps props;
        bool work;
        bool expected;
    };
    const QRect low(300, 700, 600, 60);
    const Case cases[] = {
        {"automation id",
         {.automationId = QStringLiteral("Prompt-TextArea"), .rect = low, .focusable = true},
         false,
         true},
        {"message chatgpt",
         {.name = QStringLiteral("Message ChatGPT"), .rect = low, .focusable = true},
         false,
         true},
        {"document type",
         {.type = ControlType::Document,
          .name = QStringLiteral("Message ChatGPT"),
          .rect = low,
          .focusable = true},
         false,
         true},
        {"button type",
         {.type = ControlType::Button,
          .name = QStringLiteral("Message ChatGPT"),
          .rect = low,
          .focusable = true},
         true,
         false},
        {"message outside work",
         {.name = QStringLiteral("Message"), .rect = low, .focusable = true},
         false,
         false},
        {"message in work", {.name = QStringLiteral("Message"), .rect = low, .focusable = true}, true, true},
        {"ask anything outside work",
         {.name = QStringLiteral("Ask anything"), .rect = low, .focusable = true},
         false,
         false},
        {"ask anything in work",
         {.name = QStringLiteral("Ask anything"), .rect = low, .focusable = true},
         true,
         true},
        {"prompt in work", {.name = QStringLiteral("Prompt"), .rect = low, .focusable = true}, true, true},
        {"prompt box in work",
         {.name = QStringLiteral("Prompt box"), .rect = low, .focusable = true},
         true,
         false},
        {"other name", {.name = QStringLiteral("Search"), .rect = low, .focusable = true}, true, false},
        {"top on the 45% line",
         {.name = QStringLiteral("Message ChatGPT"), .rect = QRect(300, 450, 600, 60), .focusable = true},
         false,
         true},
        {"top above the 45% line",
         {.name = QStringLiteral("Message ChatGPT"), .rect = QRect(300, 449, 600, 60), .focusable = true},
         false,
         false},
        {"250 wide",
         {.name = QStringLiteral("Message ChatGPT"), .rect = QRect(300, 700, 250, 60), .focusable = true},
         false,
         true},
        {"249 wide",
         {.name = QStringLiteral("Message ChatGPT"), .rect = QRect(300, 700, 249, 60), .focusable = true},
         false,
         false},
        {"off-screen",
         {.automationId = QStringLiteral("prompt-textarea"),
          .rect = low,
          .offscreen = true,
          .focusable = true},
         true,
         false},
        {"not focusable",
         {.automationId = QStringLiteral("prompt-textarea"), .rect = low, .focusable = false},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowId window = plainWindow();
        addCandidate(window, c.props);
        StepLog log;
        EXPECT_EQ(verify(window, c.work ? kWorkTitle : QStringLiteral("ChatGPT - Chromium"), &log),
                  c.expected);
        EXPECT_EQ(ReadLogEntries(log).size(), c.expected ? 1 : 0);
        desktop.removeWindow(window);
    }
}

TEST_F(TabComposerChecksTest, WorkTitleIgnoresCaseButNeedsTheMiddleDot) {
    const WindowId window = plainWindow();
    addCandidate(window,
                 {.name = QStringLiteral("Message"), .rect = QRect(300, 700, 600, 60), .focusable = true});
    EXPECT_TRUE(verify(window, QStringLiteral(u"chatgpt \u00B7 WORK")));
    EXPECT_FALSE(verify(window, QStringLiteral("ChatGPT - Work")));
    EXPECT_FALSE(verify(window, QStringLiteral(u"ChatGPT \u00B7Work")));
}

TEST_F(TabComposerChecksTest, NothingToCheckAnswersFalse) {
    const WindowId window = plainWindow();
    addCandidate(window, {.automationId = QStringLiteral("prompt-textarea"),
                          .rect = QRect(300, 700, 600, 60),
                          .focusable = true});
    StepLog log;
    EXPECT_FALSE(VerifySiteComposer(nullptr, root(window).get(), kWorkTitle, chatGpt, &log));
    EXPECT_FALSE(VerifySiteComposer(&desktop.automation(), nullptr, kWorkTitle, chatGpt, &log));

    // A window without height has no lower part.
    const WindowId flat = plainWindow(QRect(100, 200, 1200, 0));
    addCandidate(flat, {.automationId = QStringLiteral("prompt-textarea"),
                        .rect = QRect(300, 0, 600, 60),
                        .focusable = true});
    EXPECT_FALSE(verify(flat, kWorkTitle, &log));

    // A window that has gone: the search fails.
    const ElementPtr gone = root(window);
    desktop.removeWindow(window);
    EXPECT_FALSE(VerifySiteComposer(&desktop.automation(), gone.get(), kWorkTitle, chatGpt, &log));
    EXPECT_TRUE(log.empty());
}
