// Reading an AI's answer end to end: a runner process delivers a prompt to a real browser's
// provider-shaped chat page (tests/support/chat_page_server with answer=), which then writes
// its answer block by block; readProviderResponse is asked while it writes and after.
#include "app/providers/ai_page_signs.h"
#include "tests/e2e/answer_read_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

namespace vexa::runner {
namespace {

using platform::WindowId;
using test::Json;
using test::StepLog;
using test::TestBrowser;

const QString kPrompt = QStringLiteral("Plan the build in two steps");

// What the page writes (ANSWER_BLOCKS), as plain text: list items keep the bullet the
// browsers show before them (both put it in the item's text).
const QString kAnswer = QStringLiteral("Here is the plan.\n"
                                       "• configure\n"
                                       "• build\n"
                                       "int main() {\n"
                                       "    return 0;\n"
                                       "}\n"
                                       "Step\tTime\n"
                                       "build\t2 s\n") +
                        QString::fromUtf8("مرحبا بالعالم");

struct AnswerCase {
    const char* label;
    TestBrowser browser;
    bool https = false;
    bool otherTabShown = false;  // the user shows another tab while the answer is written
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.label; }

using BrowserAnswerTest = test::ProviderBrowserTest<AnswerCase>;

TEST_P(BrowserAnswerTest, ReadsTheAnswerWhileItIsWrittenAndWholeAtTheEnd) {
    const AnswerCase& c = GetParam();
    const QString label = QStringLiteral("answer-%1").arg(QString::fromLatin1(c.label));
    QString problem;
    // A sidebar of earlier chats beside the conversation; its words are never the answer.
    QUrl url(real.server.chatUrl(QStringLiteral("claude"),
                                 {{QStringLiteral("page"), label},
                                  {QStringLiteral("answer"), QStringLiteral("4000")},
                                  {QStringLiteral("decoy"), QStringLiteral("Old chat")}}));
    url.setHost(QStringLiteral("claude.ai"));
    const QString other =
        browsers.pageUrl(QStringLiteral("perplexity"), {}, label + QStringLiteral("-other"));
    const WindowId window =
        browsers.openWindow({url.toString(QUrl::FullyEncoded), other}, QStringLiteral("Claude"),
                            QStringLiteral("Write your prompt to Claude"), problem,
                            /*moreWindows=*/false);
    ASSERT_NE(window, 0u) << problem.toStdString();

    test::BrowserChannelDriver runner;
    QJsonObject args = test::ClaudePageArgs(window);
    const QString notSent = test::SubmitThroughRunner(real, runner, window, args, kPrompt, label);
    ASSERT_TRUE(notSent.isEmpty()) << notSent.toStdString();

    if (c.otherTabShown) {
        const auto frame = real.platform().automation.elementFromWindow(window);
        ASSERT_TRUE(frame.ok() && frame.value);
        const auto tabs =
            frame.value->findAll(platform::AutomationCondition::ofType(platform::ControlType::TabItem));
        ASSERT_TRUE(tabs.ok() && tabs.value.size() == 2);
        ASSERT_EQ(tabs.value.at(1)->select(), platform::AutomationStatus::Ok);
        ASSERT_TRUE(test::waitUntil([&] {
            const auto info = real.windows().windowInfo(window);
            return info && info->title.startsWith(QStringLiteral("Perplexity"));
        }));
    }
    args.insert(QStringLiteral("prompt"), kPrompt);
    QJsonObject reply;
    QStringList partial;
    const bool ended = test::waitUntil(
        [&] {
            reply = runner.call(QStringLiteral("readProviderResponse"), args);
            const QString text = reply.value(QStringLiteral("text")).toString();
            if (reply.value(QStringLiteral("responding")).toBool() && !text.isEmpty())
                partial.append(text);
            return reply.value(QStringLiteral("observed")).toBool() &&
                   !reply.value(QStringLiteral("responding")).toBool() && !text.isEmpty();
        },
        30000, 100);
    QString tree;
    if (reply.value(QStringLiteral("text")).toString() != kAnswer)
        tree = test::PageTree(real, window);
    ASSERT_TRUE(ended) << Json(reply) << "\n" << tree.toStdString();
    EXPECT_EQ(reply.value(QStringLiteral("text")).toString().toStdString(), kAnswer.toStdString())
        << tree.toStdString();
    EXPECT_EQ(reply.value(QStringLiteral("detail")).toString().toStdString(),
              QStringLiteral("Answer read: %1 characters").arg(kAnswer.size()).toStdString());

    // While the page wrote, a read gave the answer so far: the start of the whole one.
    ASSERT_FALSE(partial.isEmpty()) << "no read saw the page still answering";
    for (const QString& text : partial) {
        EXPECT_TRUE(kAnswer.startsWith(text)) << text.toStdString();
        EXPECT_FALSE(text.contains(kPrompt)) << text.toStdString();
    }
    EXPECT_LT(partial.first().size(), kAnswer.size());
    // The read moved no tab.
    const auto info = real.windows().windowInfo(window);
    EXPECT_TRUE(info && info->title.startsWith(c.otherTabShown ? QStringLiteral("Perplexity")
                                                               : QStringLiteral("Plan the build")));
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserAnswerTest,
                         ::testing::Values(AnswerCase{"Chromium", TestBrowser::Chromium},
                                           AnswerCase{"FirefoxEsr", TestBrowser::FirefoxEsr},
                                           // Firefox exposes the pages of tabs not shown.
                                           AnswerCase{"FirefoxEsrTabNotShown", TestBrowser::FirefoxEsr, false,
                                                      /*otherTabShown=*/true}),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) {
                             return std::string(info.param.label);
                         });

struct LongAnswerCase {
    const char* label;
    TestBrowser browser;
    bool https = false;
};

void PrintTo(const LongAnswerCase& c, std::ostream* os) { *os << c.label; }

using BrowserLongAnswerTest = test::ProviderBrowserTest<LongAnswerCase>;

// ChatGPT's page writes for 25 s with a 10 s pause halfway, its "Stop streaming" shown throughout,
// while the user has another window in front. Followed as the Answers view follows it (a state look
// a second, and once the page is quiet two reads 3 s apart), it is seen answering through the pause
// and read whole only after its end; nothing brings the browser forward.
TEST_P(BrowserLongAnswerTest, FollowsAPausedAnswerOnItsOwnTabWhileTheUserIsElsewhere) {
    const LongAnswerCase& c = GetParam();
    const QString label = QStringLiteral("long-answer-%1").arg(QString::fromLatin1(c.label));
    const test::ChatPageServer::Query query{{QStringLiteral("page"), label},
                                            {QStringLiteral("answer"), QStringLiteral("25000")},
                                            {QStringLiteral("pause"), QStringLiteral("10000")}};
    QUrl url(c.https ? real.server.secureChatUrl(QStringLiteral("chatgpt"), query)
                     : real.server.chatUrl(QStringLiteral("chatgpt"), query));
    url.setHost(QStringLiteral("chatgpt.com"));
    QString problem;
    const WindowId window = browsers.openWindow({url.toString(QUrl::FullyEncoded)}, QStringLiteral("ChatGPT"),
                                                QStringLiteral("Message ChatGPT"), problem);
    ASSERT_NE(window, 0u) << problem.toStdString();
    test::BrowserChannelDriver runner;
    ASSERT_TRUE(runner.start(real.a11y.environment())) << runner.error().toStdString();
    ASSERT_TRUE(real.bringToFront(window));

    app::AiProvider chatGpt = app::AiProvider::builtInProviders().first();
    QJsonArray answering;
    for (const QString& name : app::pageSignsFor(chatGpt).answering)
        answering.append(name);
    QJsonObject args{{QStringLiteral("name"), QStringLiteral("ChatGPT")},
                     {QStringLiteral("domain"), QStringLiteral("chatgpt.com")},
                     {QStringLiteral("patterns"), QJsonArray{QStringLiteral("ChatGPT")}},
                     {QStringLiteral("expectedWindowHandle"), qint64(window)},
                     {QStringLiteral("answeringNames"), answering}};
    ASSERT_TRUE(runner.setClipboard(kPrompt));
    const QJsonObject delivered = runner.call(QStringLiteral("pasteAndSubmit"), args);
    ASSERT_TRUE(delivered.value(QStringLiteral("success")).toBool()) << StepLog(delivered).toStdString();
    QElapsedTimer sinceSend;
    sinceSend.start();
    ASSERT_TRUE(real.bringToFront(runner.mainWindow)) << "the user takes the desktop back";

    args.insert(QStringLiteral("prompt"), kPrompt);
    int unobserved = 0;
    bool sawAnswering = false;
    std::optional<QString> quiet;
    qint64 quietAt = 0;
    QString text;
    qint64 doneAt = -1;
    while (doneAt < 0 && sinceSend.elapsed() < 90000) {
        const QJsonObject state = runner.call(QStringLiteral("getProviderResponseState"), args);
        unobserved += !state.value(QStringLiteral("observed")).toBool();
        if (state.value(QStringLiteral("responding")).toBool()) {
            sawAnswering = true;
            quiet.reset();
        } else if (!quiet || sinceSend.elapsed() - quietAt >= 3000) {
            const QJsonObject read = runner.call(QStringLiteral("readProviderResponse"), args);
            text = read.value(QStringLiteral("text")).toString();
            if (!read.value(QStringLiteral("responding")).toBool() && !text.isEmpty()) {
                if (quiet == text)
                    doneAt = sinceSend.elapsed();
                quiet = text;
                quietAt = sinceSend.elapsed();
            }
        }
        QThread::msleep(1000);
    }
    EXPECT_EQ(unobserved, 0) << "every look found the AI's own page";
    EXPECT_TRUE(sawAnswering);
    ASSERT_GE(doneAt, 0) << text.toStdString();
    EXPECT_GE(doneAt, 35000) << "not done before the page ended";
    EXPECT_EQ(text.toStdString(), kAnswer.toStdString());
    EXPECT_EQ(real.windows().foregroundWindow(), runner.mainWindow) << "nothing raised the browser";
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserLongAnswerTest,
                         ::testing::Values(LongAnswerCase{"ChatGptChromium", TestBrowser::Chromium, true},
                                           LongAnswerCase{"ChatGptFirefoxEsr", TestBrowser::FirefoxEsr}),
                         [](const ::testing::TestParamInfo<LongAnswerCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace vexa::runner
