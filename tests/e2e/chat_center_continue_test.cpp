// The same conversations, end to end, with a real browser whose chat pages give each conversation
// its own address (history.pushState after the first message, as chat sites do) and remember it.
// The user sends one prompt to Gemini, ChatGPT and Claude; Claude shows its usage limit. They open
// a new chat in Claude's tab and press "Ask again where it failed": Claude alone gets one more
// submission, in the conversation its limit was shown in, never the new chat. Then VexaAI and the
// browser are killed and started fresh (the browser on its AIs' start pages), the user goes back to
// that turn and sends a follow-up: each AI gets it in its kept conversation, and the Bridge workbook
// keeps it as a turn of its own beside the first, whose prompt and answers stay as they were.
#include "app/kit/app_preferences.h"
#include "app/providers/ai_provider_store.h"
#include "app/workspace/bridge_turns.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/e2e/chat_center_program.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrlQuery>

#include <csignal>
#include <memory>

namespace vexa::test {
namespace {

using platform::AutomationCondition;
using platform::WindowId;

const QStringList kPrompt{QStringLiteral("Plan the build in two steps")};
const QString kFollowUp = QStringLiteral("And what comes after the build");
const QStringList kAis{QStringLiteral("Gemini"), QStringLiteral("ChatGPT"), QStringLiteral("Claude")};
const QString kAskAgain = QStringLiteral("Ask again where it failed");

struct ContinueCase {
    const char* label;
    TestBrowser browser;
    bool https = false;
};

void PrintTo(const ContinueCase& c, std::ostream* os) { *os << c.label; }

class ChatCenterContinueTest : public ProviderBrowserTest<ContinueCase> {
protected:
    void SetUp() override {
        ProviderBrowserTest<ContinueCase>::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        givenChatProject(project, kAis, QStringLiteral("ChatGPT"));
    }

    QString label(const QString& ai) const { return QStringLiteral("continue-") + ai.toLower(); }

    // An AI's start page: a new chat that answers within two seconds, with `more` in its query.
    QString startPage(const QString& ai, const QString& host,
                      const QList<std::pair<QString, QString>>& more = {}) {
        QUrl url(browsers.pageUrl(ai.toLower(), host, label(ai), GetParam().https));
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("answer"), QStringLiteral("2000"));
        for (const auto& [key, value] : more)
            query.addQueryItem(key, value);
        url.setQuery(query);
        return url.toString(QUrl::FullyEncoded);
    }

    // A browser on a notes page and the three AIs' start pages; Claude's first message in a
    // conversation meets its usage limit when `limited`.
    QString openBrowser(ProviderBrowsers& browsers, bool limited) {
        QString problem;
        const QList<std::pair<QString, QString>> claude =
            limited ? QList<std::pair<QString, QString>>{{QStringLiteral("fail"), QStringLiteral("limit")},
                                                         {QStringLiteral("failtext"),
                                                          QStringLiteral(
                                                              "You are out of free messages until 5 PM")},
                                                         {QStringLiteral("failonce"), QStringLiteral("1")},
                                                         {QStringLiteral("newchat"), QStringLiteral("1")}}
                    : QList<std::pair<QString, QString>>{};
        window = browsers.openWindow(
            {real.server.notesUrl(QStringLiteral("Reading list"), label(QStringLiteral("reading"))),
             startPage(QStringLiteral("Gemini"), QStringLiteral("gemini.google.com")),
             startPage(QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com")),
             startPage(QStringLiteral("Claude"), QStringLiteral("claude.ai"), claude)},
            QStringLiteral("Reading list"), QStringLiteral("Notes"), problem);
        if (window == 0)
            return problem;
        if (!browsers.awaitTabTitles(window, {QStringLiteral("Reading list"), QStringLiteral("Gemini"),
                                              QStringLiteral("ChatGPT"), QStringLiteral("Claude")}))
            return QStringLiteral("the tabs never showed their titles");
        return {};
    }

    QString startProgram() {
        QString problem;
        program = std::make_unique<ChatCenterProgram>(
            real, programEnvironment(real), QDir(home.path()).filePath(QStringLiteral("vexa_ai.log")));
        return program->start(problem, QStringLiteral("ChatGPT")) ? QString() : problem;
    }

    // What each column's state says, for a failure's message.
    QString columnStates() {
        static const QStringList names{"Answered",        "Usage limit", "Not delivered", "Page changed",
                                       "Still answering", "No answer",   "Unknown",       "Site error",
                                       "Not logged in",   "Waiting",     "Answering",     "Done",
                                       "Not read"};
        QString states;
        for (const QString& ai : kAis) {
            states += ai + QStringLiteral(": ");
            for (const QString& name : names)
                if (columnSays(ai, name))
                    states += name;
            states += QStringLiteral("; ");
        }
        return states;
    }

    bool columnSays(const QString& ai, const QString& outcome) {
        return program->element(AutomationCondition::nameEquals(ai + QStringLiteral(": ") + outcome)) !=
               nullptr;
    }

    // The conversations each AI's submissions went to, in order, as the page server recorded them
    // (read by a client of its own: the record's conversation is this test's alone).
    QStringList submittedTo(const QString& ai) {
        QProcess fetch;
        fetch.start(QStringLiteral("python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import sys, urllib.request; "
                                    "sys.stdout.write(urllib.request.urlopen(sys.argv[1]).read().decode())"),
                     real.server.url(QStringLiteral("record"))});
        fetch.waitForFinished(10000);
        QStringList conversations;
        const QJsonArray entries = QJsonDocument::fromJson(fetch.readAllStandardOutput())
                                       .object()
                                       .value(QStringLiteral("entries"))
                                       .toArray();
        for (const QJsonValue& value : entries) {
            const QJsonObject entry = value.toObject();
            if (entry.value(QStringLiteral("kind")).toString() == QLatin1String("submission") &&
                entry.value(QStringLiteral("page")).toString() == label(ai))
                conversations << entry.value(QStringLiteral("conversation")).toString();
        }
        return conversations;
    }

    // Ends the program without asking, as a crash or a power cut would.
    void killProgram() {
        if (const auto info = real.windows().windowInfo(program->window))
            ::kill(pid_t(info->processId), SIGKILL);
        program.reset();
    }

    // The user opens a new chat in Claude's tab, as they might after its limit.
    bool openNewChatInClaudesTab() {
        platform::Automation& automation = real.platform().automation;
        const auto frame = automation.elementFromWindow(window);
        if (!frame.ok())
            return false;
        const auto tabs = frame.value->findAll(AutomationCondition::ofType(platform::ControlType::TabItem));
        if (!tabs.ok())
            return false;
        for (const platform::ElementPtr& tab : tabs.value)
            if (tab->name().value_or(QString()).contains(QStringLiteral("Claude")))
                tab->select();
        platform::ElementPtr link;
        if (!waitUntil(
                [&] {
                    const auto shown = automation.elementFromWindow(window);
                    if (!shown.ok() || !shown.value)
                        return false;
                    const auto found =
                        shown.value->findFirst(AutomationCondition::nameEquals(QStringLiteral("New chat")));
                    link = found.ok() ? found.value : nullptr;
                    return link != nullptr;
                },
                kDeadlineMs, 100))
            return false;
        link->doDefaultAction();
        // The new chat's title is the site's own again.
        return waitUntil(
            [&] {
                const auto info = real.windows().windowInfo(window);
                return info && info->title == QStringLiteral("Claude") + real.titleSuffix();
            },
            kDeadlineMs, 100);
    }

    TestHome home;
    const QString project = QDir(home.path()).filePath(QStringLiteral("home/Projects/Alpha"));
    WindowId window = 0;
    std::unique_ptr<ChatCenterProgram> program;
};

TEST_P(ChatCenterContinueTest, AskAgainAndAFollowUpAfterARestartLandInTheKeptConversations) {
    // The first browser ends before the second starts, as the user quits it.
    auto first = std::make_unique<ProviderBrowsers>(real);
    QString problem = openBrowser(*first, true);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    problem = startProgram();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString() << program->logTail().toStdString();
    problem = program->typePrompt(kPrompt);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_TRUE(program->click(kSendName));
    ASSERT_TRUE(
        waitUntil([&] { return program->trace().contains(QStringLiteral("Post-Send Target Refresh")); },
                  kDeadlineMs, 200))
        << program->trace().toStdString();
    ASSERT_TRUE(real.bringToFront(program->window));
    ASSERT_TRUE(waitUntil(
        [&] {
            return columnSays(QStringLiteral("Gemini"), QStringLiteral("Answered")) &&
                   columnSays(QStringLiteral("ChatGPT"), QStringLiteral("Answered")) &&
                   columnSays(QStringLiteral("Claude"), QStringLiteral("Usage limit"));
        },
        kDeadlineMs * 2, 300))
        << columnStates().toStdString() << program->trace().right(6000).toStdString();
    QHash<QString, QString> kept;
    for (const QString& ai : kAis) {
        const QStringList sent = submittedTo(ai);
        ASSERT_EQ(sent.size(), 1) << ai.toStdString();
        ASSERT_FALSE(sent.first().isEmpty()) << ai.toStdString() << " got no conversation of its own";
        kept.insert(ai, sent.first());
    }

    // A new chat in Claude's tab, then "Ask again where it failed".
    ASSERT_TRUE(openNewChatInClaudesTab());
    ASSERT_TRUE(real.bringToFront(program->window));
    ASSERT_TRUE(program->click(kAskAgain));
    ASSERT_TRUE(waitUntil([&] { return columnSays(QStringLiteral("Claude"), QStringLiteral("Answered")); },
                          kDeadlineMs * 2, 300))
        << columnStates().toStdString() << program->trace().right(6000).toStdString()
        << program->logTail().toStdString();
    EXPECT_EQ(submittedTo(QStringLiteral("Gemini")).size(), 1);
    EXPECT_EQ(submittedTo(QStringLiteral("ChatGPT")).size(), 1);
    EXPECT_EQ(submittedTo(QStringLiteral("Claude")),
              (QStringList{kept.value(QStringLiteral("Claude")), kept.value(QStringLiteral("Claude"))}))
        << "exactly one more submission, in the conversation the limit was shown in";

    // Every answer is kept before both programs go.
    const QString bridge = QDir(project).filePath(QStringLiteral("VexaAI/Bridge.xlsx"));
    ASSERT_TRUE(waitUntil([&] { return app::ExcelRepository::readAnswersFrom(bridge).size() >= 4; },
                          kDeadlineMs, 200));
    const QList<app::TurnAnswer> firstAnswers = app::ExcelRepository::readAnswersFrom(bridge);
    killProgram();
    first.reset();

    // Both start fresh: the browser on the AIs' start pages, VexaAI on a new turn.
    problem = openBrowser(browsers, false);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    problem = startProgram();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString() << program->logTail().toStdString();
    // Back to the kept turn: its answers show and the conversations are to be continued.
    ASSERT_TRUE(program->click(QStringLiteral("Previous Chat")));
    ASSERT_TRUE(waitUntil([&] { return columnSays(QStringLiteral("Gemini"), QStringLiteral("Answered")); },
                          kDeadlineMs, 200))
        << program->logTail().toStdString();
    problem = program->focusInput();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    platform::linux_backend::XTestInput keys(real.xvfb.display());
    keys.sendKeys(platform::chordEvents({platform::Key::Control, platform::Key::A}));
    ASSERT_TRUE(keys.typeText(kFollowUp));
    ASSERT_TRUE(waitUntil([&] { return program->text(kInputName) == kFollowUp; }, kDeadlineMs))
        << program->text(kInputName).toStdString();
    ASSERT_TRUE(program->click(kSendName));

    ASSERT_TRUE(waitUntil(
        [&] {
            return submittedTo(QStringLiteral("Gemini")).size() == 2 &&
                   submittedTo(QStringLiteral("ChatGPT")).size() == 2 &&
                   submittedTo(QStringLiteral("Claude")).size() == 3;
        },
        kDeadlineMs * 3, 300))
        << program->trace().toStdString() << program->logTail().toStdString();
    for (const QString& ai : kAis)
        EXPECT_EQ(submittedTo(ai).last(), kept.value(ai))
            << ai.toStdString() << " got the follow-up elsewhere";

    // The follow-up is Chat# 2, naming the turn it continues; Chat# 1 keeps its prompt and answers.
    // Its answers are read with VexaAI in front, as after the first send; the AI left in front
    // (ChatGPT) is read in every browser.
    ASSERT_TRUE(real.bringToFront(program->window));
    const auto followUpAnswers = [&] {
        QStringList answers;
        for (const app::TurnAnswer& answer : app::ExcelRepository::readAnswersFrom(bridge, {2}))
            answers << answer.provider + u' ' + app::answerOutcomeName(answer.outcome);
        answers.sort();
        return answers;
    };
    ASSERT_TRUE(waitUntil([&] { return followUpAnswers().size() == 3; }, kDeadlineMs * 2, 300) ||
                followUpAnswers().contains(QStringLiteral("ChatGPT Answered")))
        << columnStates().toStdString() << program->logTail().toStdString();
    QStringList rows;
    for (const app::SavedTurn& row : app::bridge_turns::readFrom(bridge))
        rows << QStringLiteral("%1 %2 %3")
                    .arg(row.threadNumber)
                    .arg(row.continuesThread ? QString::number(*row.continuesThread) : QStringLiteral("-"),
                         row.prompt);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("1 - ") + kPrompt.join(u'\n'),
                                 QStringLiteral("2 1 ") + kFollowUp}));
    EXPECT_EQ(app::ExcelRepository::readAnswersFrom(bridge, {1}), firstAnswers)
        << "the first turn's answers are kept as they were";
    for (const QString& answer : followUpAnswers())
        EXPECT_TRUE(answer.endsWith(QStringLiteral(" Answered"))) << answer.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Browsers, ChatCenterContinueTest,
                         ::testing::Values(ContinueCase{"Chromium", TestBrowser::Chromium, /*https=*/true},
                                           ContinueCase{"FirefoxEsr", TestBrowser::FirefoxEsr}),
                         [](const ::testing::TestParamInfo<ContinueCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace vexa::test
