// Delivery of a prompt end to end: a runner process answers the application's
// activateProvider, pasteAndSubmit and getProviderResponseState calls on real browser
// windows showing provider-shaped chat pages (tests/support/chat_page_server), each
// provider's tab hidden among other windows and tabs, with the prompt put on the
// clipboard by the runner's own Qt process.
#include "tests/e2e/browser_channel_driver.h"
#include "tests/e2e/real_browser_desktop.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>
#include <csignal>

namespace vexa::runner {
namespace {

using platform::AutomationCondition;
using platform::ControlType;
using platform::WindowId;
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
    QString host;           // the host the page is served under ("" = 127.0.0.1)
    QString title;          // the page's title before the first message
    QString prompt;         // accessible name of its prompt box
    QString renamedPrefix;  // what its title starts with after the first message
    QString respondingDetail;
    bool https = false;  // served over HTTPS (a host the browser reaches over HTTPS only)
};

// Parameters print as their label.
void PrintTo(const DeliveryCase& c, std::ostream* os) { *os << c.label; }

std::string Json(const QJsonObject& reply) {
    return QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
}

AutomationCondition ByTypeAndName(ControlType type, const QString& name) {
    return AutomationCondition::allOf(
        {AutomationCondition::ofType(type), AutomationCondition::nameEquals(name)});
}

// Whether the step log holds the entry {step, result}.
bool HasStep(const QJsonObject& reply, const QString& step, const QString& result) {
    for (const QJsonValue& entry : reply.value(QStringLiteral("logs")).toArray())
        if (entry.toObject().value(QStringLiteral("step")).toString() == step &&
            entry.toObject().value(QStringLiteral("result")).toString() == result)
            return true;
    return false;
}

// The result of the first entry of `step` in the step log ("" when there is none).
QString StepResult(const QJsonObject& reply, const QString& step) {
    for (const QJsonValue& entry : reply.value(QStringLiteral("logs")).toArray())
        if (entry.toObject().value(QStringLiteral("step")).toString() == step)
            return entry.toObject().value(QStringLiteral("result")).toString();
    return {};
}

QString StepLog(const QJsonObject& reply) {
    QStringList lines;
    for (const QJsonValue& entry : reply.value(QStringLiteral("logs")).toArray())
        lines << entry.toObject().value(QStringLiteral("step")).toString() + QStringLiteral(": ") +
                     entry.toObject().value(QStringLiteral("result")).toString();
    return lines.join(u'\n');
}

// Whether `pid` still runs (a process that ended but was not yet reaped does not).
bool Running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

class BrowserDeliveryTest : public ::testing::TestWithParam<DeliveryCase> {
protected:
    // The browsers of one test go with it: the next test's provider tabs must be the only
    // ones of their kind on the shared desktop.
    void TearDown() override {
        for (qint64 pid : m_browsers)
            ::kill(pid_t(pid), SIGTERM);
        test::waitUntil([&] {
            return std::none_of(m_browsers.begin(), m_browsers.end(),
                                [](qint64 pid) { return Running(pid); });
        });
    }
    QList<qint64> m_browsers;

    // A provider page's address, served under `host` (which the browsers resolve to our
    // server) so that the address bar shows the provider's own host.
    QString pageUrl(test::RealBrowserDesktop& real, const QString& page, const QString& host,
                    const QString& label, bool https = false) {
        const test::ChatPageServer::Query query{{QStringLiteral("page"), label}};
        QUrl url(https ? real.server.secureChatUrl(page, query) : real.server.chatUrl(page, query));
        if (!host.isEmpty())
            url.setHost(host);
        return url.toString(QUrl::FullyEncoded);
    }

    // Opens a window of the case's browser with `urls` (the first tab selected), as
    // RealBrowserDesktop::openWindow does, with the provider hosts resolved to our server.
    WindowId openWindow(test::RealBrowserDesktop& real, const QStringList& urls, const QString& title,
                        const QString& readyPrompt, QString& problem) {
        QStringList args =
            test::browserArguments(real.browser, test::SharedBrowserDesktop::instance().newProfile(), urls);
        if (real.browser == TestBrowser::Chromium) {
            args.prepend(QStringLiteral("--host-resolver-rules=MAP claude.ai 127.0.0.1, MAP chatgpt.com "
                                        "127.0.0.1, MAP perplexity.ai 127.0.0.1"));
            // Our server's certificate is self-signed.
            if (std::any_of(urls.begin(), urls.end(),
                            [](const QString& url) { return url.startsWith(QLatin1String("https:")); }))
                args.prepend(QStringLiteral("--ignore-certificate-errors"));
        }
        const qint64 pid = real.a11y.startProgram(test::browserProgram(real.browser), args);
        if (!pid) {
            problem = real.a11y.error();
            return 0;
        }
        m_browsers.append(pid);
        const QString wanted = title + real.titleSuffix();
        WindowId window = 0;
        if (!test::waitUntil(
                [&] {
                    for (WindowId id : real.windows().topLevelWindows()) {
                        const auto info = real.windows().windowInfo(id);
                        if (info && info->processId == pid && info->title == wanted) {
                            window = id;
                            return true;
                        }
                    }
                    return false;
                },
                30000, 50)) {
            problem = QStringLiteral("no window titled \"%1\" appeared").arg(wanted);
            return 0;
        }
        platform::Automation& automation = real.platform().automation;
        if (!test::waitUntil(
                [&] {
                    const auto frame = automation.elementFromWindow(window);
                    if (!frame.ok())
                        return false;
                    const auto found = frame.value->findFirst(ByTypeAndName(ControlType::Edit, readyPrompt));
                    return found.ok() && found.value;
                },
                30000, 50)) {
            problem = QStringLiteral("the page never showed in the accessibility tree");
            return 0;
        }
        return window;
    }
};

TEST_P(BrowserDeliveryTest, FindsTheTabPastesSubmitsAndComesBackToTheRememberedTab) {
    const DeliveryCase& c = GetParam();
    test::RealBrowserDesktop real(c.browser);
    bool skip = false;
    if (const QString problem = real.start(skip); !problem.isEmpty()) {
        if (skip)
            GTEST_SKIP() << problem.toStdString();
        FAIL() << problem.toStdString();
    }
    if (c.https && real.server.securePort() == 0)
        GTEST_SKIP() << "openssl is not installed: the page server has no HTTPS";
    const QString label = QStringLiteral("delivery-%1").arg(QString::fromLatin1(c.label));
    const QString other =
        c.page == QStringLiteral("perplexity") ? QStringLiteral("gemini") : QStringLiteral("perplexity");
    const QString another =
        c.page == QStringLiteral("sim") ? QStringLiteral("deepseek") : QStringLiteral("sim");

    // Window A: another provider selected, ours in the second tab, a third one after it.
    // Window B, opened last and in front: one more provider.
    QString problem;
    const WindowId target = openWindow(
        real,
        {pageUrl(real, other, {}, label + QStringLiteral("-a0")),
         pageUrl(real, c.page, c.host, label, c.https),
         pageUrl(real, another, {}, label + QStringLiteral("-a2"))},
        other == QStringLiteral("gemini") ? QStringLiteral("Gemini") : QStringLiteral("Perplexity"),
        other == QStringLiteral("gemini") ? QStringLiteral("Enter a prompt here")
                                          : QStringLiteral("Ask anything..."),
        problem);
    ASSERT_NE(target, 0u) << problem.toStdString();
    const WindowId front = openWindow(
        real, {pageUrl(real, QStringLiteral("deepseek"), {}, label + QStringLiteral("-b0"))},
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

    // The remembered tab is checked by the host in its address bar: only a page served
    // under the provider's own host can pass.
    if (c.host.isEmpty())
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
                     QStringLiteral("Gemini"), QStringLiteral("gemini.google.com"), QString(),
                     QStringLiteral("Gemini"), QStringLiteral("Enter a prompt here"),
                     QStringLiteral("Gemini - Grüße aus Köln —"), kStop + QStringLiteral("Stop response")},
        DeliveryCase{"GeminiChromium", TestBrowser::Chromium, QStringLiteral("gemini"),
                     QStringLiteral("Gemini"), QStringLiteral("gemini.google.com"), QString(),
                     QStringLiteral("Gemini"), QStringLiteral("Enter a prompt here"),
                     QStringLiteral("Gemini - Grüße aus Köln —"), kStop + QStringLiteral("Stop response")},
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
                     QStringLiteral("VexaChat"), QString(), QString(), QStringLiteral("VexaChat"),
                     QStringLiteral("Message"), QStringLiteral("VexaChat"),
                     kStop + QStringLiteral("Stop generating")},
        DeliveryCase{"ChatGptChromium", TestBrowser::Chromium, QStringLiteral("chatgpt"),
                     QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com"), QStringLiteral("chatgpt.com"),
                     QStringLiteral("ChatGPT"), QStringLiteral("Message ChatGPT"),
                     QStringLiteral("Grüße aus Köln —"), kStop + QStringLiteral("Stop generating"),
                     /*https=*/true},
        DeliveryCase{"PerplexityFirefoxEsr", TestBrowser::FirefoxEsr, QStringLiteral("perplexity"),
                     QStringLiteral("Perplexity"), QStringLiteral("perplexity.ai"),
                     QStringLiteral("perplexity.ai"), QStringLiteral("Perplexity"),
                     QStringLiteral("Ask anything..."), QStringLiteral("Grüße aus Köln — - Perplexity"),
                     kStop + QStringLiteral("Stop generating")}),
    [](const ::testing::TestParamInfo<DeliveryCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vexa::runner
