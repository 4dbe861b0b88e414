// Delivery of a prompt end to end: a runner process answers the application's
// activateProvider, pasteAndSubmit and getProviderResponseState calls on real browser
// windows showing provider-shaped chat pages (tests/support/chat_page_server), each
// provider's tab hidden among other windows and tabs, with the prompt put on the
// clipboard by the runner's own Qt process.
#include "app/providers/ai_site_profile.h"
#include "runner/browser/provider_matching.h"
#include "tests/e2e/browser_channel_driver.h"
#include "tests/e2e/browser_delivery_support.h"

#include <gtest/gtest.h>

namespace vexa::runner {
namespace {

using platform::WindowId;
using test::HasStep;
using test::Json;
using test::StepLog;
using test::StepResult;
using test::TestBrowser;

// Several lines, letters outside Latin-1 and an emoji. No blank line: the page reads its
// prompt box back with innerText, which turns a pasted blank line into two.
const QString kPrompt = QStringLiteral("Grüße aus Köln — naïve café ✓\n"
                                       "Zweite Zeile: ąčęėįšųūž 日本語のテキスト\n"
                                       "Last line 🙂 (end)");

struct DeliveryCase {
    const char* label;  // test name
    TestBrowser browser;
    QString page;           // chat_page_server provider page
    QString name;           // the provider's display name, as the app sends it
    QString domain;         // its chat host
    QString host;           // the host the page is served under
    QString title;          // the page's title before the first message
    QString prompt;         // accessible name of its prompt box
    QString renamedPrefix;  // what its title starts with after the first message
    QString respondingDetail;
    bool https = false;  // served over HTTPS (a host the browser reaches over HTTPS only)
    QString path{};      // below the page's own path, shown in the address bar
};

// Parameters print as their label.
void PrintTo(const DeliveryCase& c, std::ostream* os) { *os << c.label; }

using BrowserDeliveryTest = test::ProviderBrowserTest<DeliveryCase>;

TEST_P(BrowserDeliveryTest, FindsTheTabPastesSubmitsAndComesBackToTheRememberedTab) {
    const DeliveryCase& c = GetParam();
    const QString label = QStringLiteral("delivery-%1").arg(QString::fromLatin1(c.label));
    const QString other =
        c.page == QStringLiteral("perplexity") ? QStringLiteral("gemini") : QStringLiteral("perplexity");
    const QString another =
        c.page == QStringLiteral("sim") ? QStringLiteral("deepseek") : QStringLiteral("sim");

    // Window A: another provider selected, ours in the second tab, a third one after it.
    // Window B, opened last and in front: one more provider.
    QString problem;
    const WindowId target = browsers.openWindow(
        {browsers.pageUrl(other, {}, label + QStringLiteral("-a0")),
         browsers.pageUrl(c.page, c.host, label, c.https, c.path),
         browsers.pageUrl(another, {}, label + QStringLiteral("-a2"))},
        other == QStringLiteral("gemini") ? QStringLiteral("Gemini") : QStringLiteral("Perplexity"),
        other == QStringLiteral("gemini") ? QStringLiteral("Enter a prompt here")
                                          : QStringLiteral("Ask anything..."),
        problem);
    ASSERT_NE(target, 0u) << problem.toStdString();
    const WindowId front = browsers.openWindow(
        {browsers.pageUrl(QStringLiteral("deepseek"), {}, label + QStringLiteral("-b0"))},
        QStringLiteral("DeepSeek - Into the Unknown"), QStringLiteral("Message DeepSeek"), problem);
    ASSERT_NE(front, 0u) << problem.toStdString();

    test::BrowserChannelDriver runner;
    ASSERT_TRUE(runner.start(real.a11y.environment())) << runner.error().toStdString();
    test::waitUntil([&] { return real.windows().foregroundWindow() == runner.mainWindow; }, 3000);
    ASSERT_TRUE(real.bringToFront(front));

    const QJsonArray patterns{c.name};
    QJsonObject activation{{QStringLiteral("name"), c.name},
                           {QStringLiteral("domain"), c.domain},
                           {QStringLiteral("patterns"), patterns},
                           {QStringLiteral("rememberedTitle"), QString()},
                           {QStringLiteral("rememberedBrowser"), QString()},
                           {QStringLiteral("rememberedAutomationId"), QString()},
                           {QStringLiteral("rememberedWindowHandle"), QString()},
                           {QStringLiteral("rememberedTabIndex"), QString()}};
    const QJsonObject activated = runner.call(QStringLiteral("activateProvider"), activation);
    QJsonObject reply = activated;
    ASSERT_TRUE(reply.value(QStringLiteral("success")).toBool()) << runner.error().toStdString() << "\n"
                                                                 << StepLog(reply).toStdString();
    EXPECT_TRUE(HasStep(reply, QStringLiteral("Activation route"),
                        QStringLiteral("FULL DISCOVERY: warm path unavailable")))
        << StepLog(reply).toStdString();
    EXPECT_EQ(reply.value(QStringLiteral("windowHandle")).toInteger(), qint64(target));
    EXPECT_EQ(reply.value(QStringLiteral("selectedTabIndex")).toInteger(), 1);
    EXPECT_EQ(reply.value(QStringLiteral("selectedTitle")).toString(), c.title)
        << StepLog(reply).toStdString();
    EXPECT_TRUE(test::waitUntil([&] {
        const auto info = real.windows().windowInfo(target);
        return real.windows().foregroundWindow() == target && info &&
               info->title == c.title + real.titleSuffix();
    })) << "the provider's tab did not come to the front";

    ASSERT_TRUE(runner.setClipboard(kPrompt));
    const QJsonObject delivery{{QStringLiteral("name"), c.name},
                               {QStringLiteral("domain"), c.domain},
                               {QStringLiteral("patterns"), patterns},
                               {QStringLiteral("expectedWindowHandle"), qint64(target)}};
    reply = runner.call(QStringLiteral("pasteAndSubmit"), delivery);
    EXPECT_EQ(reply.value(QStringLiteral("message")).toString().toStdString(), "Prompt pasted and submitted")
        << runner.error().toStdString() << "\n"
        << StepLog(reply).toStdString();
    EXPECT_TRUE(reply.value(QStringLiteral("success")).toBool());
    if (!c.path.isEmpty()) {
        EXPECT_TRUE(StepResult(reply, QStringLiteral("Provider Address")).contains(c.path))
            << "the address bar did not show " << c.path.toStdString() << ":\n"
            << StepLog(reply).toStdString();
    }
    ASSERT_TRUE(test::waitUntil([&] { return real.server.count(QStringLiteral("submission"), label) >= 1; }));
    EXPECT_EQ(real.server.submissions(label).join(QStringLiteral("<next>")).toStdString(),
              kPrompt.toStdString());
    EXPECT_TRUE(real.server.submissions(label + QStringLiteral("-a0")).isEmpty());
    EXPECT_TRUE(real.server.submissions(label + QStringLiteral("-a2")).isEmpty());

    // The page answers: its Stop control shows, and its title changes.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto info = real.windows().windowInfo(target);
        return info && info->title.startsWith(c.renamedPrefix);
    }));
    QJsonObject state;
    test::waitUntil(
        [&] {
            state = runner.call(QStringLiteral("getProviderResponseState"), delivery);
            return state.value(QStringLiteral("responding")).toBool();
        },
        5000, 100);
    EXPECT_EQ(Json(state), Json(QJsonObject{{QStringLiteral("observed"), true},
                                            {QStringLiteral("responding"), true},
                                            {QStringLiteral("detail"), c.respondingDetail}}));

    // The remembered tab is checked by the host in its address bar; these runs check it for the
    // built-in sites' hosts.
    if (!app::builtInSiteProfile(c.host))
        return;

    // The application remembers the window and tab of the first activation and passes
    // them back on the next one, after the user went elsewhere.
    ASSERT_TRUE(real.bringToFront(front));
    QJsonObject warm = activation;
    warm.insert(QStringLiteral("rememberedTitle"),
                activated.value(QStringLiteral("selectedTitle")).toString());
    warm.insert(QStringLiteral("rememberedBrowser"), activated.value(QStringLiteral("browser")).toString());
    warm.insert(QStringLiteral("rememberedAutomationId"),
                activated.value(QStringLiteral("selectedAutomationId")).toString());
    warm.insert(QStringLiteral("rememberedWindowHandle"),
                QString::number(activated.value(QStringLiteral("windowHandle")).toInteger()));
    warm.insert(QStringLiteral("rememberedTabIndex"),
                QString::number(activated.value(QStringLiteral("selectedTabIndex")).toInteger()));
    reply = runner.call(QStringLiteral("activateProvider"), warm);
    EXPECT_TRUE(reply.value(QStringLiteral("success")).toBool()) << StepLog(reply).toStdString();
    if (c.name == QStringLiteral("ChatGPT")) {
        // ChatGPT first looks for a window whose selected tab already shows ChatGPT: the
        // remembered one does, so it comes forward without the warm path.
        EXPECT_TRUE(StepResult(reply, QStringLiteral("ChatGPT destination priority"))
                        .startsWith(QStringLiteral("REMEMBERED_VALID_CHATGPT_WINDOW; selectedCandidates=1;")))
            << StepLog(reply).toStdString();
        EXPECT_TRUE(
            HasStep(reply, QStringLiteral("Activation route"), QStringLiteral("SELECTED CHATGPT: PASS")))
            << StepLog(reply).toStdString();
    } else {
        EXPECT_TRUE(HasStep(reply, QStringLiteral("Activation route"), QStringLiteral("WARM TARGETED: PASS")))
            << StepLog(reply).toStdString();
    }
    EXPECT_EQ(reply.value(QStringLiteral("windowHandle")).toInteger(), qint64(target));
    EXPECT_TRUE(test::waitUntil([&] { return real.windows().foregroundWindow() == target; }));
}

const QString kStop = QStringLiteral("PASS: AI responding control is visible: ");

INSTANTIATE_TEST_SUITE_P(
    RuleSets, BrowserDeliveryTest,
    ::testing::Values(
        DeliveryCase{"GeminiFirefoxEsr", TestBrowser::FirefoxEsr, QStringLiteral("gemini"),
                     QStringLiteral("Gemini"), QStringLiteral("gemini.google.com"),
                     QStringLiteral("gemini.google.com"), QStringLiteral("Gemini"),
                     QStringLiteral("Enter a prompt here"), QStringLiteral("Gemini - Grüße aus Köln —"),
                     kStop + QStringLiteral("Stop response")},
        // Chromium reaches google.com's hosts over HTTPS only (preloaded HSTS).
        DeliveryCase{"GeminiChromium", TestBrowser::Chromium, QStringLiteral("gemini"),
                     QStringLiteral("Gemini"), QStringLiteral("gemini.google.com"),
                     QStringLiteral("gemini.google.com"), QStringLiteral("Gemini"),
                     QStringLiteral("Enter a prompt here"), QStringLiteral("Gemini - Grüße aus Köln —"),
                     kStop + QStringLiteral("Stop response"), /*https=*/true},
        DeliveryCase{"ClaudeChromium", TestBrowser::Chromium, QStringLiteral("claude"),
                     QStringLiteral("Claude"), QStringLiteral("claude.ai"), QStringLiteral("claude.ai"),
                     QStringLiteral("Claude"), QStringLiteral("Write your prompt to Claude"),
                     QStringLiteral("Grüße aus Köln — - Claude"), kStop + QStringLiteral("Stop response")},
        DeliveryCase{"PerplexityChromium", TestBrowser::Chromium, QStringLiteral("perplexity"),
                     QStringLiteral("Perplexity"), QStringLiteral("perplexity.ai"),
                     QStringLiteral("perplexity.ai"), QStringLiteral("Perplexity"),
                     QStringLiteral("Ask anything..."), QStringLiteral("Grüße aus Köln — - Perplexity"),
                     kStop + QStringLiteral("Stop generating")},
        DeliveryCase{"GenericChromium", TestBrowser::Chromium, QStringLiteral("sim"),
                     QStringLiteral("VexaChat"), QStringLiteral("chat.vexa.test"),
                     QStringLiteral("chat.vexa.test"), QStringLiteral("VexaChat"), QStringLiteral("Message"),
                     QStringLiteral("VexaChat"), kStop + QStringLiteral("Stop generating")},
        DeliveryCase{"ChatGptChromium", TestBrowser::Chromium, QStringLiteral("chatgpt"),
                     QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com"), QStringLiteral("chatgpt.com"),
                     QStringLiteral("ChatGPT"), QStringLiteral("Message ChatGPT"),
                     QStringLiteral("Grüße aus Köln —"), kStop + QStringLiteral("Stop streaming"),
                     /*https=*/true},
        DeliveryCase{"PerplexityFirefoxEsr", TestBrowser::FirefoxEsr, QStringLiteral("perplexity"),
                     QStringLiteral("Perplexity"), QStringLiteral("perplexity.ai"),
                     QStringLiteral("perplexity.ai"), QStringLiteral("Perplexity"),
                     QStringLiteral("Ask anything..."), QStringLiteral("Grüße aus Köln — - Perplexity"),
                     kStop + QStringLiteral("Stop generating")},
        // A search page: Firefox shows its address decoded, "%20" as a blank.
        DeliveryCase{"PerplexitySearchFirefoxEsr", TestBrowser::FirefoxEsr, QStringLiteral("perplexity"),
                     QStringLiteral("Perplexity"), QStringLiteral("perplexity.ai"),
                     QStringLiteral("perplexity.ai"), QStringLiteral("Perplexity"),
                     QStringLiteral("Ask anything..."), QStringLiteral("Grüße aus Köln — - Perplexity"),
                     kStop + QStringLiteral("Stop generating"), false,
                     QStringLiteral("/search/what is a tide")}),
    [](const ::testing::TestParamInfo<DeliveryCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vexa::runner
