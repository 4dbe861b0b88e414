// How each AI's part of a turn ended, named as its page shows it, end to end with a real browser:
// the user sends one prompt from the Chat Center to three AIs. ChatGPT's page answers with its
// usage-limit message in two paragraphs, Claude's shows its sign-in page where the chat was, and
// Gemini's answers, quoting such a message inside its answer. Read as a screen reader reads the
// program, the columns say "Usage limit", "Not logged in" and "Answered"; the Bridge workbook keeps
// the one answer, and no message of a site as anyone's answer.
#include "app/workspace/excel_repository.h"
#include "tests/e2e/chat_center_program.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

namespace vexa::test {
namespace {

using platform::AutomationCondition;
using platform::WindowId;

const QStringList kPrompt{QStringLiteral("Plan the build in two steps")};
const QString kLimit = QStringLiteral("You\u2019ve hit your message limit.\nUpgrade your plan, or try again after 5:00 PM.");
// Gemini's answer quotes a limit message of two paragraphs in a block quote.
const QString kQuotingAnswer =
    QStringLiteral("When the page shows this:\nYou\u2019ve hit your message limit.\nTry again after 5:00 PM.\n"
                   "wait until then, or start a new chat on another plan.");

struct OutcomesCase {
    const char* label;
    TestBrowser browser;
    bool https = false;  // Chromium reaches the sites' hosts over HTTPS only
};

void PrintTo(const OutcomesCase& c, std::ostream* os) { *os << c.label; }

class ChatCenterOutcomesTest : public ProviderBrowserTest<OutcomesCase> {
protected:
    QString page(const QString& provider, const QString& host, const QList<QPair<QString, QString>>& items) {
        QUrl url(browsers.pageUrl(provider, host,
                                  QStringLiteral("outcomes-%1-%2").arg(QString::fromLatin1(GetParam().label), provider),
                                  GetParam().https));
        QUrlQuery query(url);
        for (const auto& [key, value] : items)
            query.addQueryItem(key, value);
        url.setQuery(query);
        return url.toString(QUrl::FullyEncoded);
    }

    TestHome home;
    const QString project = QDir(home.path()).filePath(QStringLiteral("home/Projects/Alpha"));
};

TEST_P(ChatCenterOutcomesTest, EachAiIsNamedAsItsPageShowsAndOnlyTheAnswerIsKept) {
    const QStringList ais{QStringLiteral("Gemini"), QStringLiteral("ChatGPT"), QStringLiteral("Claude")};
    givenChatProject(project, ais, QStringLiteral("ChatGPT"));
    QString problem;
    const WindowId window = browsers.openWindow(
        {real.server.notesUrl(QStringLiteral("Reading list"), QStringLiteral("outcomes-reading")),
         page(QStringLiteral("gemini"), QStringLiteral("gemini.google.com"),
              {{QStringLiteral("answer"), QStringLiteral("2000")}, {QStringLiteral("blocks"), QStringLiteral("quote")}}),
         page(QStringLiteral("chatgpt"), QStringLiteral("chatgpt.com"),
              {{QStringLiteral("fail"), QStringLiteral("limit")}, {QStringLiteral("failtext"), kLimit}}),
         page(QStringLiteral("claude"), QStringLiteral("claude.ai"),
              {{QStringLiteral("signin"), QStringLiteral("Continue with email")}})},
        QStringLiteral("Reading list"), QStringLiteral("Notes"), problem);
    ASSERT_NE(window, 0u) << problem.toStdString();
    ASSERT_TRUE(browsers.awaitTabTitles(window, {QStringLiteral("Reading list"), QStringLiteral("Gemini"),
                                                 QStringLiteral("ChatGPT"), QStringLiteral("Claude")}));
    ASSERT_TRUE(addKeysFor(real.xvfb.display(), kPrompt.join(u'\n')));
    ChatCenterProgram program(real, programEnvironment(real), QDir(home.path()).filePath(QStringLiteral("vexa_ai.log")));
    ASSERT_TRUE(program.start(problem, QStringLiteral("ChatGPT"))) << problem.toStdString();
    const QString typed = program.typePrompt(kPrompt);
    ASSERT_TRUE(typed.isEmpty()) << typed.toStdString() << program.logTail().toStdString();
    ASSERT_TRUE(program.click(kSendName));
    ASSERT_TRUE(
        waitUntil([&] { return program.trace().contains(QStringLiteral("Post-Send Target Refresh")); },
                  kDeadlineMs, 200))
        << program.trace().toStdString();
    ASSERT_TRUE(real.bringToFront(program.window));

    const QStringList named{QStringLiteral("Gemini: Answered"), QStringLiteral("ChatGPT: Usage limit"),
                            QStringLiteral("Claude: Not logged in")};
    const bool shown = waitUntil(
        [&] {
            return std::all_of(named.cbegin(), named.cend(), [&program](const QString& name) {
                return program.element(AutomationCondition::nameEquals(name)) != nullptr;
            });
        },
        kDeadlineMs, 200);
    QString columns;
    for (const QString& ai : ais)
        columns += ai + QStringLiteral(":\n") + program.text(QStringLiteral("Answer from ") + ai) + u'\n';
    ASSERT_TRUE(shown) << columns.toStdString() << "\ntrace:\n"
                       << program.trace().toStdString() << program.logTail().toStdString();
    EXPECT_EQ(program.text(QStringLiteral("Answer from Gemini")).toStdString(), kQuotingAnswer.toStdString());
    EXPECT_TRUE(program.text(QStringLiteral("Answer from ChatGPT")).isEmpty()) << columns.toStdString();

    // A row for each AI, saying how its part ended; only Gemini's holds an answer.
    const QString bridge = QDir(project).filePath(QStringLiteral("VexaAI/Bridge.xlsx"));
    QList<app::TurnAnswer> kept;
    waitUntil([&] { return (kept = app::ExcelRepository::readAnswersFrom(bridge)).size() >= ais.size(); },
              kDeadlineMs, 200);
    ASSERT_EQ(kept.size(), ais.size());
    for (const app::TurnAnswer& answer : kept) {
        SCOPED_TRACE(answer.provider.toStdString());
        if (answer.provider == u"Gemini") {
            EXPECT_EQ(answer.outcome, app::AnswerOutcome::Answered);
            EXPECT_EQ(answer.text.toStdString(), kQuotingAnswer.toStdString());
        } else {
            EXPECT_EQ(answer.outcome, answer.provider == u"ChatGPT" ? app::AnswerOutcome::UsageLimit
                                                                     : app::AnswerOutcome::NotLoggedIn);
            EXPECT_TRUE(answer.text.isEmpty()) << answer.text.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Browsers, ChatCenterOutcomesTest,
                         ::testing::Values(OutcomesCase{"Chromium", TestBrowser::Chromium, /*https=*/true},
                                           OutcomesCase{"FirefoxEsr", TestBrowser::FirefoxEsr}),
                         [](const ::testing::TestParamInfo<OutcomesCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace vexa::test
