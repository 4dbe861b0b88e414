// The runner's browser channel end to end: a runner process with its real main window
// and Linux desktop answers the application's calls about a real browser showing a
// provider-shaped chat page (tests/support/chat_page_server).
#include "runner/browser/send_probes.h"
#include "tests/e2e/browser_channel_driver.h"
#include "tests/e2e/real_browser_desktop.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace vexa::runner {
namespace {

using platform::AutomationCondition;
using platform::ControlType;
using platform::WindowId;
using test::TestBrowser;

const QString kPrompt = QStringLiteral("Write your prompt to Claude");

// A reply as one line of JSON, for readable failures.
std::string Json(const QJsonObject& reply) {
    return QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
}

AutomationCondition ByTypeAndName(ControlType type, const QString& name) {
    return AutomationCondition::allOf(
        {AutomationCondition::ofType(type), AutomationCondition::nameEquals(name)});
}

class BrowserChannelTest : public ::testing::TestWithParam<TestBrowser> {};

TEST_P(BrowserChannelTest, FocusesThePromptBoxAndReadsTheResponseState) {
    test::RealBrowserDesktop real(GetParam());
    const TestBrowser browser = GetParam();
    bool skip = false;
    if (const QString problem = real.start(skip); !problem.isEmpty()) {
        if (skip)
            GTEST_SKIP() << problem.toStdString();
        FAIL() << problem.toStdString();
    }
    const QString label = QStringLiteral("channel-") + test::browserLabel(browser);
    QString problem;
    const WindowId window =
        real.openWindow({real.server.chatUrl(QStringLiteral("claude"), {{QStringLiteral("page"), label}}),
                         real.server.chatUrl(QStringLiteral("chatgpt"), {{QStringLiteral("page"), label}})},
                        QStringLiteral("Claude"), ByTypeAndName(ControlType::Edit, kPrompt), problem);
    ASSERT_NE(window, 0u) << problem.toStdString();

    test::BrowserChannelDriver runner;
    ASSERT_TRUE(runner.start(real.a11y.environment())) << runner.error().toStdString();
    // The window manager activates the runner's new window once it maps it; only after
    // that can the browser be brought back in front to stay.
    test::waitUntil([&] { return real.windows().foregroundWindow() == runner.mainWindow; }, 3000);
    ASSERT_TRUE(real.bringToFront(window));

    // The application asks for the cursor in the prompt box of the AI left in front.
    // On a loaded machine the first calls of a new runner to a new browser can outlast the
    // backend's short call timeout: the answer may be an honest failure, so ask again.
    QJsonObject reply;
    test::waitUntil(
        [&] {
            reply = runner.call(QStringLiteral("focusProviderInput"),
                                {{QStringLiteral("name"), QStringLiteral("Claude")},
                                 {QStringLiteral("expectedWindowHandle"), qint64(window)}});
            return reply.value(QStringLiteral("success")).toBool();
        },
        10000, 200);
    EXPECT_EQ(Json(reply), Json({{QStringLiteral("success"), true},
                                 {QStringLiteral("message"),
                                  QStringLiteral("PASS: cursor placed in final AI chat input")}}))
        << runner.error().toStdString();
    platform::Platform desktop = real.platform();
    const auto frame = desktop.automation.elementFromWindow(window);
    ASSERT_TRUE(frame.ok());
    const auto prompt = frame.value->findFirst(ByTypeAndName(ControlType::Edit, kPrompt));
    ASSERT_TRUE(prompt.ok() && prompt.value);
    EXPECT_TRUE(test::waitUntil([&] { return prompt.value->hasKeyboardFocus() == true; }));

    // Nothing is being answered yet.
    const QJsonObject claude{{QStringLiteral("name"), QStringLiteral("Claude")},
                             {QStringLiteral("domain"), QStringLiteral("claude.ai")},
                             {QStringLiteral("patterns"), QJsonArray{QStringLiteral("Claude")}}};
    // A search that outlasted the call timeout answers without a detail: ask again.
    test::waitUntil(
        [&] {
            reply = runner.call(QStringLiteral("getProviderResponseState"), claude);
            return !reply.value(QStringLiteral("detail")).toString().isEmpty();
        },
        10000, 200);
    // A window in front that names the AI is not enough: its page must be on the AI's chat host,
    // and this one is served on the loopback address.
    EXPECT_EQ(reply.value(QStringLiteral("observed")), false) << Json(reply);
    EXPECT_EQ(reply.value(QStringLiteral("hidden")), true) << Json(reply);

    // The user sends a message; the page shows its Stop control and takes a new title.
    ASSERT_TRUE(desktop.input.typeText(QStringLiteral("hello there")));
    ASSERT_TRUE(test::waitUntil([&] { return HasEnabledSendButton(desktop, window); }));
    ASSERT_TRUE(desktop.input.sendKeys(platform::chordEvents({platform::Key::Return})) > 0);
    ASSERT_TRUE(test::waitUntil([&] { return real.server.submissions(label).size() == 1; }));
    EXPECT_EQ(real.server.submissions(label), QStringList{QStringLiteral("hello there")});
    ASSERT_TRUE(test::waitUntil([&] {
        const auto info = desktop.windows.windowInfo(window);
        return info && info->title.startsWith(QStringLiteral("hello there - Claude"));
    }));
    // The browser renames its accessibility frame a moment after the window.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto renamed = desktop.automation.elementFromWindow(window);
        return renamed.ok() &&
               renamed.value->name().value_or(QString()).startsWith(QStringLiteral("hello there - Claude"));
    }));

    // Right after the page renamed itself the runner may not find the window's tree yet
    // (an honest "not responding" without a detail): ask again until it does.
    test::waitUntil(
        [&] {
            reply = runner.call(QStringLiteral("getProviderResponseState"), claude);
            return reply.value(QStringLiteral("responding")).toBool();
        },
        5000, 100);
    EXPECT_EQ(reply.value(QStringLiteral("observed")), false) << Json(reply);

    // Another window was expected: it shows no page of the AI, and no tab is shown to find one.
    QJsonObject elsewhere = claude;
    elsewhere.insert(QStringLiteral("expectedWindowHandle"), qint64(runner.mainWindow));
    reply = runner.call(QStringLiteral("getProviderResponseState"), elsewhere);
    EXPECT_EQ(reply, (QJsonObject{{QStringLiteral("observed"), false},
                                  {QStringLiteral("responding"), false},
                                  {QStringLiteral("detail"),
                                   QStringLiteral("Not looked at yet: the AI's tab is not shown")},
                                  {QStringLiteral("hidden"), true},
                                  {QStringLiteral("later"), true}}));
    // And a provider whose name the title does not hold.
    reply = runner.call(QStringLiteral("getProviderResponseState"),
                        {{QStringLiteral("name"), QStringLiteral("Gemini")},
                         {QStringLiteral("patterns"), QJsonArray{QStringLiteral("Gemini")}}});
    EXPECT_EQ(reply.value(QStringLiteral("observed")), false);
    EXPECT_EQ(reply.value(QStringLiteral("detail")).toString(),
              QStringLiteral("FAIL: foreground title is hello there - Claude") +
                  test::browserTitleSuffix(browser));
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserChannelTest,
                         ::testing::Values(TestBrowser::Chromium, TestBrowser::FirefoxEsr),
                         [](const ::testing::TestParamInfo<TestBrowser>& info) {
                             return info.param == TestBrowser::Chromium ? "Chromium" : "FirefoxEsr";
                         });

}  // namespace
}  // namespace vexa::runner
