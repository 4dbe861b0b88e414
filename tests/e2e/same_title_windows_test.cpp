// Two windows of one real browser whose selected pages have the same title: one holds
// the provider's page in a background tab, the other (where the user is) an unrelated
// page with a text field low on it, which reports every key that reaches it. For each
// rule set the prompt reaches the provider's page exactly once, or the call fails
// clearly, and no key reaches either unrelated page: from VexaAI's window the two
// windows' trees cannot be told apart and the activation finds nothing; from the user's
// window the browser's active frame tells them apart and the prompt is delivered; a send
// aimed at the user's window is refused by its address.
#include "tests/e2e/browser_channel_driver.h"
#include "tests/e2e/browser_delivery_support.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace vexa::runner {
namespace {

using platform::WindowId;
using test::StepLog;
using test::StepResult;
using test::TestBrowser;

const QString kPrompt = QStringLiteral("Draft the reply to the landlord, politely");
const QString kNotes = QStringLiteral("Notes");

struct SameTitleCase {
    const char* label;  // test name
    TestBrowser browser;
    QString page;    // chat_page_server provider page
    QString name;    // the provider's display name
    QString domain;  // its chat host, under which the page is served
    QString title;   // the page's title (for the generic rules one that no other test's page has)
    bool https = false;
};

void PrintTo(const SameTitleCase& c, std::ostream* os) { *os << c.label; }

using SameTitleWindowsTest = test::ProviderBrowserTest<SameTitleCase>;

TEST_P(SameTitleWindowsTest, ThePromptReachesTheProvidersPageOnceOrNoKeyIsSent) {
    const SameTitleCase& c = GetParam();
    const QString label = QStringLiteral("twins-%1").arg(QString::fromLatin1(c.label));
    const QString notesA = label + QStringLiteral("-notes-a");
    const QString notesB = label + QStringLiteral("-notes-b");

    // Window A: notes selected, the provider's page behind them. Window B, of the same
    // browser and in front: notes of the same title.
    QString problem;
    QUrl providerPage(browsers.pageUrl(c.page, c.domain, label, c.https));
    QUrlQuery query(providerPage);
    query.addQueryItem(QStringLiteral("title"), c.title);
    providerPage.setQuery(query);
    const WindowId providerWindow =
        browsers.openWindow({real.server.notesUrl(kNotes, notesA), providerPage.toString(QUrl::FullyEncoded)},
                            kNotes, kNotes, problem, /*moreWindows=*/true);
    ASSERT_NE(providerWindow, 0) << problem.toStdString();
    ASSERT_TRUE(browsers.awaitTabTitles(providerWindow, {kNotes, c.title}));
    const WindowId userWindow =
        browsers.openAnotherWindow(real.server.notesUrl(kNotes, notesB), kNotes, kNotes, problem);
    ASSERT_NE(userWindow, 0) << problem.toStdString();

    test::BrowserChannelDriver runner;
    ASSERT_TRUE(runner.start(real.a11y.environment())) << runner.error().toStdString();
    ASSERT_TRUE(runner.setClipboard(kPrompt));
    ASSERT_TRUE(real.bringToFront(runner.mainWindow));

    // With the input elsewhere, the windows' places alone tell their trees apart: apart,
    // each window gets its own (the provider's has two tabs); in the same place, as two
    // maximised windows are, neither is read.
    platform::Automation& automation = real.platform().automation;
    // The named tabs of the tree found for `window`; -1 when it is ambiguous, below that
    // when it cannot be read for another reason.
    const auto tabCount = [&](WindowId window) {
        const auto frame = automation.elementFromWindow(window);
        if (!frame.ok())
            return frame.status == platform::AutomationStatus::Ambiguous ? -1 : -2;
        const auto tabs =
            frame.value->findAll(platform::AutomationCondition::ofType(platform::ControlType::TabItem));
        return tabs.ok() ? int(std::count_if(
                               tabs.value.begin(), tabs.value.end(),
                               [](const auto& tab) { return !tab->name().value_or(QString()).isEmpty(); }))
                         : -3;
    };
    const QRect place = real.windows().windowInfo(providerWindow)->rect;
    real.windows().setGeometry(userWindow, place.translated(200, 60).adjusted(0, 0, -300, -200));
    EXPECT_TRUE(test::waitUntil([&] { return tabCount(providerWindow) == 2 && tabCount(userWindow) == 1; }))
        << tabCount(providerWindow) << " " << tabCount(userWindow) << " "
        << automation.lastErrorText().toStdString();
    real.windows().setGeometry(userWindow, place);
    ASSERT_TRUE(test::waitUntil([&] { return real.windows().windowInfo(userWindow)->rect == place; }));
    EXPECT_TRUE(test::waitUntil([&] { return tabCount(providerWindow) == -1 && tabCount(userWindow) == -1; }))
        << tabCount(providerWindow) << " " << tabCount(userWindow) << " "
        << automation.lastErrorText().toStdString();
    const QJsonObject provider{{QStringLiteral("name"), c.name},
                               {QStringLiteral("domain"), c.domain},
                               {QStringLiteral("patterns"), QJsonArray{c.name}}};
    const auto activate = [&] {
        QJsonObject args = provider;
        for (const char* key : {"rememberedTitle", "rememberedBrowser", "rememberedAutomationId",
                                "rememberedWindowHandle", "rememberedTabIndex"})
            args.insert(QString::fromLatin1(key), QString());
        return runner.call(QStringLiteral("activateProvider"), args);
    };
    const auto paste = [&](WindowId expected) {
        QJsonObject args = provider;
        args.insert(QStringLiteral("expectedWindowHandle"), qint64(expected));
        return runner.call(QStringLiteral("pasteAndSubmit"), args);
    };

    // So from VexaAI's window neither tree is read. (Windows that other tests left on the
    // shared desktop may still offer a tab of the provider's name; none of these two.)
    const QJsonObject blind = activate();
    for (const WindowId twin : {providerWindow, userWindow})
        EXPECT_TRUE(test::HasStepStartingWith(
            blind, QStringLiteral("X-Ray root"),
            QStringLiteral("window id=0x%1; FAILED result=ambiguous;").arg(twin, 0, 16)))
            << StepLog(blind).toStdString();
    EXPECT_NE(blind.value(QStringLiteral("windowHandle")).toInteger(), qint64(providerWindow));
    EXPECT_NE(blind.value(QStringLiteral("windowHandle")).toInteger(), qint64(userWindow));
    EXPECT_EQ(real.windows().windowInfo(providerWindow)->title, kNotes + real.titleSuffix());
    // A successful activation brings its window forward once more a moment later: let
    // that pass before the user turns to the unrelated window.
    test::waitUntil([] { return false; }, 1000);

    // The user in the unrelated window: once the browser reports that window's frame as
    // its active one, the other frame is the provider's window. Its tab is found and the
    // prompt arrives once.
    ASSERT_TRUE(real.bringToFront(userWindow));
    ASSERT_TRUE(test::waitUntil([&] {
        return real.platform().automation.elementFromWindow(userWindow).ok();
    })) << real.platform().automation.lastErrorText().toStdString();
    const QJsonObject found = activate();
    ASSERT_TRUE(found.value(QStringLiteral("success")).toBool()) << StepLog(found).toStdString();
    EXPECT_EQ(found.value(QStringLiteral("windowHandle")).toInteger(), qint64(providerWindow))
        << StepLog(found).toStdString();
    const QJsonObject delivered = paste(WindowId(found.value(QStringLiteral("windowHandle")).toInteger()));
    EXPECT_EQ(delivered.value(QStringLiteral("message")).toString().toStdString(),
              "Prompt pasted and submitted")
        << runner.error().toStdString() << "\n"
        << StepLog(delivered).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return real.server.count(QStringLiteral("submission"), label) >= 1; }));

    // A send aimed at the user's window, as when the application expects the wrong one:
    // its address is no provider's, and nothing is typed.
    ASSERT_TRUE(real.bringToFront(userWindow));
    const QJsonObject aimedAtUser = paste(userWindow);
    EXPECT_FALSE(aimedAtUser.value(QStringLiteral("success")).toBool()) << StepLog(aimedAtUser).toStdString();
    EXPECT_TRUE(
        StepResult(aimedAtUser, QStringLiteral("Provider Address")).startsWith(QStringLiteral("BLOCKED: ")))
        << StepLog(aimedAtUser).toStdString();

    // A page posts each key it saw to the server as it sees it: give a late one time.
    test::waitUntil([] { return false; }, 1000);
    EXPECT_EQ(real.server.submissions(label), QStringList{kPrompt});
    EXPECT_EQ(real.server.count(QStringLiteral("key"), notesA), 0);
    EXPECT_EQ(real.server.count(QStringLiteral("key"), notesB), 0);
}

INSTANTIATE_TEST_SUITE_P(
    RuleSets, SameTitleWindowsTest,
    ::testing::Values(
        SameTitleCase{"ClaudeChromium", TestBrowser::Chromium, QStringLiteral("claude"),
                      QStringLiteral("Claude"), QStringLiteral("claude.ai"), QStringLiteral("Claude")},
        SameTitleCase{"GeminiChromium", TestBrowser::Chromium, QStringLiteral("gemini"),
                      QStringLiteral("Gemini"), QStringLiteral("gemini.google.com"), QStringLiteral("Gemini"),
                      /*https=*/true},
        SameTitleCase{"ChatGptChromium", TestBrowser::Chromium, QStringLiteral("chatgpt"),
                      QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com"), QStringLiteral("ChatGPT"),
                      /*https=*/true},
        SameTitleCase{"PerplexityChromium", TestBrowser::Chromium, QStringLiteral("perplexity"),
                      QStringLiteral("Perplexity"), QStringLiteral("perplexity.ai"),
                      QStringLiteral("Perplexity")},
        SameTitleCase{"GenericChromium", TestBrowser::Chromium, QStringLiteral("sim"),
                      QStringLiteral("TwinChat"), QStringLiteral("chat.vexa.test"),
                      QStringLiteral("TwinChat")},
        SameTitleCase{"ClaudeFirefoxEsr", TestBrowser::FirefoxEsr, QStringLiteral("claude"),
                      QStringLiteral("Claude"), QStringLiteral("claude.ai"), QStringLiteral("Claude")},
        SameTitleCase{"GeminiFirefoxEsr", TestBrowser::FirefoxEsr, QStringLiteral("gemini"),
                      QStringLiteral("Gemini"), QStringLiteral("gemini.google.com"),
                      QStringLiteral("Gemini")},
        SameTitleCase{"ChatGptFirefoxEsr", TestBrowser::FirefoxEsr, QStringLiteral("chatgpt"),
                      QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com"), QStringLiteral("ChatGPT")},
        SameTitleCase{"PerplexityFirefoxEsr", TestBrowser::FirefoxEsr, QStringLiteral("perplexity"),
                      QStringLiteral("Perplexity"), QStringLiteral("perplexity.ai"),
                      QStringLiteral("Perplexity")},
        SameTitleCase{"GenericFirefoxEsr", TestBrowser::FirefoxEsr, QStringLiteral("sim"),
                      QStringLiteral("TwinChat"), QStringLiteral("chat.vexa.test"),
                      QStringLiteral("TwinChat")}),
    [](const ::testing::TestParamInfo<SameTitleCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vexa::runner
