// Reading a rich answer end to end: inline code, links and emphasis inside paragraphs, a
// nested list, bare text between paragraphs, a table that quotes the prompt, emoji, and
// characters HTML cannot carry, after a multi-line prompt shown one paragraph per line.
// Each browser exposes these in its own way (Chromium also gives text runs as children,
// Firefox pads characters outside the BMP with U+FEFF); the answer reads the same in both.
#include "tests/e2e/answer_read_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vexa::runner {
namespace {

using platform::WindowId;
using test::Json;
using test::StepLog;
using test::TestBrowser;

// Two lines with an emoji, the first ending with "Yes": the page's table quotes it.
const QString kPrompt = QStringLiteral("Answer Yes \U0001F600\nin a table");

// What the page writes (RICH_BLOCKS) as plain text. Its visually hidden "ChatGPT said:"
// heading is no part of the answer; a NUL and a lone surrogate become U+FFFD (Chromium gives no
// words at all for a text holding a lone surrogate: U+FFFD stands for the whole text).
const QString kAnswer = QStringLiteral("Run make test with care and read the guide first.\n"
                                       "This is really important \U0001F600 now.\n"
                                       "• configure\n"
                                       "◦ debug\n"
                                       "◦ release\n"
                                       "• build\n"
                                       "Bare text between paragraphs.\n"
                                       "Last linked words.\n"
                                       "Yes\tNo\n"
                                       "1\t2\n"
                                       "A NUL \uFFFD inside.\n"
                                       "A lone \uFFFD surrogate.\n"
                                       "The end.");

struct RichCase {
    const char* label;
    TestBrowser browser;
    bool https = false;
};

void PrintTo(const RichCase& c, std::ostream* os) { *os << c.label; }

class BrowserRichAnswerTest : public test::ProviderBrowserTest<RichCase> {
protected:
    // Claude's chat page on its own host, writing `blocks` as its answer within `answerMs`, gets
    // `prompt` through the runner; `args` then read that page's answer. Empty when sent, else why not.
    QString submitOnClaudesPage(const QString& label, const QString& prompt, const QString& blocks,
                                const QString& answerMs, test::ChatPageServer::Query more, WindowId& window,
                                QJsonObject& args) {
        more.prepend({QStringLiteral("blocks"), blocks});
        more.prepend({QStringLiteral("answer"), answerMs});
        more.prepend({QStringLiteral("page"), label});
        QUrl url(real.server.chatUrl(QStringLiteral("claude"), more));
        url.setHost(QStringLiteral("claude.ai"));
        QString problem;
        window = browsers.openWindow({url.toString(QUrl::FullyEncoded)}, QStringLiteral("Claude"),
                                     QStringLiteral("Write your prompt to Claude"), problem);
        if (window == 0)
            return problem;
        args = test::ClaudePageArgs(window);
        const QString notSent = test::SubmitThroughRunner(real, runner, window, args, prompt, label);
        args.insert(QStringLiteral("prompt"), prompt);
        return notSent;
    }

    test::BrowserChannelDriver runner;
};

TEST_P(BrowserRichAnswerTest, ReadsInlineElementsListsBareTextAndTablesAsThePageShowsThem) {
    const RichCase& c = GetParam();
    const QString label = QStringLiteral("rich-%1").arg(QString::fromLatin1(c.label));
    WindowId window = 0;
    QJsonObject args;
    const QString notSent =
        submitOnClaudesPage(label, kPrompt, QStringLiteral("rich"), QStringLiteral("2000"),
                            {{QStringLiteral("turn"), QStringLiteral("lines")}}, window, args);
    ASSERT_TRUE(notSent.isEmpty()) << notSent.toStdString();

    QJsonObject reply;
    test::waitUntil(
        [&] {
            reply = runner.call(QStringLiteral("readProviderResponse"), args);
            return reply.value(QStringLiteral("observed")).toBool() &&
                   !reply.value(QStringLiteral("responding")).toBool() &&
                   !reply.value(QStringLiteral("text")).toString().isEmpty();
        },
        30000, 100);
    const QString expected =
        c.browser == TestBrowser::Chromium
            ? QString(kAnswer).replace(QStringLiteral("A lone \uFFFD surrogate."), QStringLiteral("\uFFFD"))
            : kAnswer;
    QString tree;
    if (reply.value(QStringLiteral("text")).toString() != expected ||
        qEnvironmentVariableIsSet("VEXA_DUMP_TREE"))
        tree = test::PageTree(real, window);
    // VEXA_DUMP_TREE=1 prints how the browser exposes the page: the simulated browser's trees
    // (platform/sim/sim_page_markup) are built after these.
    if (qEnvironmentVariableIsSet("VEXA_DUMP_TREE"))
        std::printf("%s\n", qPrintable(tree));
    EXPECT_EQ(reply.value(QStringLiteral("text")).toString().toStdString(), expected.toStdString())
        << Json(reply) << "\n"
        << tree.toStdString();
    // Chromium gives no words for a text that holds a lone surrogate: the read says so.
    EXPECT_EQ(reply.value(QStringLiteral("detail")).toString().contains(QStringLiteral("gave no words")),
              c.browser == TestBrowser::Chromium)
        << Json(reply);
}

// An answer that cites its sources where answers do (a list, a table, a footnote mark and the
// footnotes, Arabic text): every visible link is kept with its words and address, in the page's
// order, and an address merely written out is no link.
TEST_P(BrowserRichAnswerTest, KeepsEveryVisibleLinkWithItsWordsAndAddress) {
    const RichCase& c = GetParam();
    const QString label = QStringLiteral("links-%1").arg(QString::fromLatin1(c.label));
    const QString prompt = QStringLiteral("Where do I read about builds?");
    WindowId window = 0;
    QJsonObject args;
    const QString notSent =
        submitOnClaudesPage(label, prompt, QStringLiteral("links"), QStringLiteral("1500"), {}, window, args);
    ASSERT_TRUE(notSent.isEmpty()) << notSent.toStdString();
    QJsonObject reply;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            reply = runner.call(QStringLiteral("readProviderResponse"), args);
            return reply.value(QStringLiteral("observed")).toBool() &&
                   !reply.value(QStringLiteral("responding")).toBool() &&
                   reply.value(QStringLiteral("text")).toString().contains(QStringLiteral("The paper"));
        },
        30000, 100))
        << Json(reply);

    QStringList links;
    for (const QJsonValue& link : reply.value(QStringLiteral("links")).toArray())
        links << link[QStringLiteral("text")].toString() + u'\t' + link[QStringLiteral("address")].toString();
    const QStringList expected{
        QStringLiteral("Alpha docs\thttps://example.org/alpha"),
        QStringLiteral("the beta notes\thttps://example.org/beta?x=1&y=2"),
        QStringLiteral("GNU Make\thttps://www.gnu.org/software/make/"),
        QStringLiteral("1\thttps://example.org/paper"),
        QString::fromUtf8("الدليل\thttps://example.org/ar"),
        QStringLiteral("The paper\thttps://example.org/paper"),
    };
    EXPECT_EQ(links, expected) << Json(reply) << "\n" << test::PageTree(real, window).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserRichAnswerTest,
                         ::testing::Values(RichCase{"Chromium", TestBrowser::Chromium},
                                           RichCase{"FirefoxEsr", TestBrowser::FirefoxEsr}),
                         [](const ::testing::TestParamInfo<RichCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace vexa::runner
