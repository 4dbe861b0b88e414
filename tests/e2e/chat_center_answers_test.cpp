// The answers come back end to end, with a real browser: the user sends a prompt from the Chat
// Center of the real program to Gemini and ChatGPT, whose pages then write their answers over a
// few seconds (a list, a code block, a table and a line in Arabic). Read as a screen reader
// reads the program, each AI's column of the Answers view comes to "Done" and shows the answer
// as the page shows it, never the prompt; the Bridge workbook keeps one row per AI in its
// "Answers" sheet; and ChatGPT, the AI the user left in front, is in front after the reads
// (Chromium exposes only the shown tab's page, so Gemini's tab is brought up for its read).
#include "app/kit/app_preferences.h"
#include "app/providers/ai_provider_store.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/e2e/chat_center_program.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QUrlQuery>

#include <algorithm>

namespace vexa::test {
namespace {

using platform::AutomationCondition;
using platform::WindowId;

const QStringList kPrompt{QStringLiteral("Plan the build in two steps")};
// How long each page takes to write its answer: a few seconds, far inside the answer bound.
const QString kAnswerMs = QStringLiteral("4000");
// Lines of what the pages write, as the column shows them: a list item with the bullet the
// browsers put in its text, a line of the code block with its indentation, a table row with its
// cells apart by a tab, and the Arabic paragraph.
const QStringList kAnswerLines{QStringLiteral("\u2022 configure"), QStringLiteral("    return 0;"),
                               QStringLiteral("build\t2 s"),
                               QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627"
                                              "\u0644\u0645")};
const QStringList kAis{QStringLiteral("Gemini"), QStringLiteral("ChatGPT")};

struct AnswersCase {
    const char* label;
    TestBrowser browser;
    // Chromium reaches chatgpt.com and gemini.google.com over HTTPS only.
    bool https = false;
};

void PrintTo(const AnswersCase& c, std::ostream* os) { *os << c.label; }

class ChatCenterAnswersTest : public ProviderBrowserTest<AnswersCase> {
protected:
    void SetUp() override {
        ProviderBrowserTest<AnswersCase>::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The project, and Gemini and ChatGPT selected with ChatGPT marked to be left in front.
        app::AppPreferences::resetForTesting();
        app::VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
        app::AiProviderStore providers;
        providers.setSelectedProviderNames(kAis);
        providers.setLastProviderName(QStringLiteral("ChatGPT"));
        app::AppPreferences::resetForTesting();
    }

    QString label(const QString& page) const {
        return QStringLiteral("answers-%1-%2").arg(QString::fromLatin1(GetParam().label), page);
    }

    // An AI's page that writes its answer after each submission.
    QString answeringPage(const QString& page, const QString& host) {
        QUrl url(browsers.pageUrl(page, host, label(page), GetParam().https));
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("answer"), kAnswerMs);
        url.setQuery(query);
        return url.toString(QUrl::FullyEncoded);
    }

    // The column of `ai` shows "Done" and an answer with every line of kAnswerLines.
    static bool answerShown(ChatCenterProgram& program, const QString& ai) {
        const QString text = program.text(QStringLiteral("Answer from ") + ai);
        // A column done names its outcome.
        return program.element(AutomationCondition::nameEquals(ai + QStringLiteral(": Answered"))) &&
               std::all_of(kAnswerLines.cbegin(), kAnswerLines.cend(),
                           [&text](const QString& line) { return text.split(u'\n').contains(line); });
    }

    TestHome home;
    const QString project = QDir(home.path()).filePath(QStringLiteral("home/Projects/Alpha"));
};

TEST_P(ChatCenterAnswersTest, EachAisAnswerShowsInItsColumnAndIsKeptInTheBridgeWorkbook) {
    QString problem;
    // A notes page in front of Gemini's and ChatGPT's tabs.
    const WindowId window = browsers.openWindow(
        {real.server.notesUrl(QStringLiteral("Reading list"), label(QStringLiteral("reading"))),
         answeringPage(QStringLiteral("gemini"), QStringLiteral("gemini.google.com")),
         answeringPage(QStringLiteral("chatgpt"), QStringLiteral("chatgpt.com"))},
        QStringLiteral("Reading list"), QStringLiteral("Notes"), problem);
    ASSERT_NE(window, 0u) << problem.toStdString();
    ASSERT_TRUE(browsers.awaitTabTitles(
        window, {QStringLiteral("Reading list"), QStringLiteral("Gemini"), QStringLiteral("ChatGPT")}));
    const QString prompt = kPrompt.join(u'\n');
    ASSERT_TRUE(addKeysFor(real.xvfb.display(), prompt));

    ChatCenterProgram program(real, programEnvironment(real),
                              QDir(home.path()).filePath(QStringLiteral("vexa_ai.log")));
    ASSERT_TRUE(program.start(problem, QStringLiteral("ChatGPT"))) << problem.toStdString();
    const QString typed = program.typePrompt(kPrompt);
    ASSERT_TRUE(typed.isEmpty()) << typed.toStdString() << program.logTail().toStdString();
    ASSERT_TRUE(program.click(kSendName));
    // The send leaves ChatGPT's browser in front; once it has ended the user comes back to the
    // Chat Center. Gemini's hidden tab is looked at only then: never under a user in that window.
    ASSERT_TRUE(
        waitUntil([&] { return program.trace().contains(QStringLiteral("Post-Send Target Refresh")); },
                  kDeadlineMs, 200))
        << program.trace().toStdString();
    ASSERT_TRUE(real.bringToFront(program.window));

    const bool shown = waitUntil(
        [&] {
            return std::all_of(kAis.cbegin(), kAis.cend(),
                               [&program](const QString& ai) { return answerShown(program, ai); });
        },
        kDeadlineMs, 200);
    QString columns;
    for (const QString& ai : kAis)
        columns += ai + QStringLiteral(":\n") + program.text(QStringLiteral("Answer from ") + ai) + u'\n';
    ASSERT_TRUE(shown) << columns.toStdString() << "\ntrace:\n"
                       << program.trace().toStdString() << program.logTail().toStdString();
    EXPECT_FALSE(columns.contains(prompt)) << columns.toStdString();
    // Nothing brought the browser back over the Chat Center, and ChatGPT's tab is shown again
    // after Gemini's read.
    EXPECT_EQ(real.windows().foregroundWindow(), program.window);
    const auto browserInfo = real.windows().windowInfo(window);
    QString chatGptTitle;
    for (const PageReport& report : real.server.reports())
        if (report.kind == QLatin1String("submission") && report.page == label(QStringLiteral("chatgpt")))
            chatGptTitle = report.title + real.titleSuffix();
    EXPECT_TRUE(browserInfo && browserInfo->title == chatGptTitle);

    // The answer row of each AI lands in the workbook once its file work has run.
    const QString bridge = QDir(project).filePath(QStringLiteral("VexaAI/Bridge.xlsx"));
    QList<app::TurnAnswer> kept;
    waitUntil([&] { return (kept = app::ExcelRepository::readAnswersFrom(bridge)).size() >= kAis.size(); },
              kDeadlineMs, 200);
    QStringList keptAis;
    for (const app::TurnAnswer& answer : kept) {
        keptAis << answer.provider;
        EXPECT_EQ(answer.threadNumber, 1);
        EXPECT_EQ(answer.text.toStdString(),
                  program.text(QStringLiteral("Answer from ") + answer.provider).toStdString());
        EXPECT_TRUE(answer.readAt.isValid());
    }
    keptAis.sort();
    EXPECT_EQ(keptAis, (QStringList{QStringLiteral("ChatGPT"), QStringLiteral("Gemini")}));
}

INSTANTIATE_TEST_SUITE_P(Browsers, ChatCenterAnswersTest,
                         ::testing::Values(AnswersCase{"Chromium", TestBrowser::Chromium, /*https=*/true},
                                           AnswersCase{"FirefoxEsr", TestBrowser::FirefoxEsr}),
                         [](const ::testing::TestParamInfo<AnswersCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace vexa::test
