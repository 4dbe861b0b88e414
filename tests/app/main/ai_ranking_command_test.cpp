// `vexa_ai --ranking` as a terminal user meets it: every project's ranking, then all together,
// from the verdicts both orders agreed on and the blind votes kept in each project's Bridge.
#include "app/main/ai_ranking_command.h"

#include "app/kit/app_preferences.h"
#include "app/workspace/ai_ranking_sources.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/support/terminal_command.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

using namespace vexa::app;

namespace {

using CommandRun = vexa::test::TerminalRun;

CommandRun ranking(const QStringList& arguments) {
    return vexa::test::runInTerminal(
        [&](std::FILE* out, std::FILE* err) { return runAiRanking(arguments, out, err); });
}

TurnAnswer row(qint64 turn, const QString& ai, const QString& text) {
    TurnAnswer answer;
    answer.threadNumber = turn;
    answer.provider = ai;
    answer.text = text;
    answer.outcome = AnswerOutcome::Answered;
    return answer;
}

void keep(const QString& folder, const QString& project, const QList<TurnAnswer>& answers) {
    QDir().mkpath(folder + QStringLiteral("/VexaAI"));
    const ExcelRepository::Target target{folder + QStringLiteral("/VexaAI/Bridge.xlsx"), project,
                                         QDateTime(QDate(2025, 4, 2), QTime(9, 30))};
    QList<ConversationTurn> turns;
    for (const TurnAnswer& answer : answers)
        turns << ConversationTurn(QStringLiteral("prompt"), answer.provider, QString(),
                                  {.threadNumber = answer.threadNumber});
    ExcelRepository::saveSessionTo(target, {}, QStringLiteral("s"), QString(), turns);
    for (const TurnAnswer& answer : answers)
        ExcelRepository::saveAnswerTo(target, answer);
}

TurnAnswer judged(qint64 turn, const QString& kept, const QString& lengths) {
    TurnAnswer judge = row(turn, QStringLiteral("Grok"), QStringLiteral("Best: A"));
    judge.attempt = 2;
    judge.keptVerdict = kept;
    judge.judgedLengths = lengths;
    return judge;
}

TurnAnswer voted(qint64 turn, const QString& ai, const QString& text, const QString& vote) {
    TurnAnswer answer = row(turn, ai, text);
    answer.vote = vote;
    return answer;
}

}  // namespace

// Which comparisons a Bridge's rows give: agreed verdicts (whole or best only), votes; a contested
// or unread verdict and two losers give none.
TEST(AiRankingSources, OnlyAgreedVerdictsAndVotesGiveComparisons) {
    const QString lengths = QStringLiteral("ChatGPT = 10; Claude = 30; Gemini = 20");
    const QList<PairResult> pairs = keptComparisons({
        judged(1, QStringLiteral("Claude > ChatGPT = Gemini"), lengths),
        judged(2, QStringLiteral("Best: Gemini"), lengths),
        judged(3, QStringLiteral("Contested"), lengths),
        judged(4, QStringLiteral("Not read"), lengths),
        voted(5, QStringLiteral("ChatGPT"), QStringLiteral("aaaa"), QStringLiteral("Won")),
        voted(5, QStringLiteral("Claude"), QStringLiteral("bb"), QStringLiteral("Lost")),
        voted(5, QStringLiteral("Gemini"), QStringLiteral("c"), QStringLiteral("Lost")),
        voted(6, QStringLiteral("ChatGPT"), QStringLiteral("x"), QStringLiteral("Tie")),
        voted(6, QStringLiteral("Claude"), QStringLiteral("yy"), QStringLiteral("Tie")),
    });
    const auto pair = [](const char* a, const char* b, double score, qsizetype la, qsizetype lb) {
        return PairResult{QString::fromUtf8(a), QString::fromUtf8(b), score, la, lb};
    };
    EXPECT_EQ(pairs,
              (QList<PairResult>{pair("Claude", "ChatGPT", 1, 30, 10), pair("Claude", "Gemini", 1, 30, 20),
                                 pair("ChatGPT", "Gemini", 0.5, 10, 20), pair("Gemini", "ChatGPT", 1, 20, 10),
                                 pair("Gemini", "Claude", 1, 20, 30), pair("ChatGPT", "Claude", 1, 4, 2),
                                 pair("ChatGPT", "Gemini", 1, 4, 1), pair("ChatGPT", "Claude", 0.5, 1, 2)}));
}

TEST(AiRankingCommand, PrintsEachProjectsRankingThenAllAndJsonOnAsking) {
    vexa::test::TestHome home;
    AppPreferences::resetForTesting();
    const QString root = home.path() + QStringLiteral("/projects");
    const QString lengths = QStringLiteral("ChatGPT = 10; Claude = 30");
    keep(root + QStringLiteral("/Garden"), QStringLiteral("Garden"),
         {judged(1, QStringLiteral("Claude > ChatGPT"), lengths),
          judged(2, QStringLiteral("Contested"), lengths)});
    keep(root + QStringLiteral("/Kitchen"), QStringLiteral("Kitchen"),
         {voted(1, QStringLiteral("ChatGPT"), QStringLiteral("a"), QStringLiteral("Won")),
          voted(1, QStringLiteral("Gemini"), QStringLiteral("b"), QStringLiteral("Lost"))});
    keep(root + QStringLiteral("/Empty"), QStringLiteral("Empty"), {row(1, QStringLiteral("Claude"), {})});
    VexaHomeService service;
    service.setHomePath(root + QStringLiteral("/Garden"), QStringLiteral("Garden"), false);
    service.saveProjectRootPath(root);

    const CommandRun text = ranking({});
    EXPECT_EQ(text.code, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.startsWith(QStringLiteral("Garden: 1 comparisons\n#  AI")))
        << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("\nKitchen: 1 comparisons\n")));
    EXPECT_TRUE(text.out.contains(QStringLiteral("\nAll projects: 2 comparisons\n")));
    EXPECT_TRUE(text.out.contains(QStringLiteral("Too few comparisons")));
    EXPECT_FALSE(text.out.contains(QStringLiteral("Empty")));

    const CommandRun json =
        ranking({QStringLiteral("--project"), QStringLiteral("garden"), QStringLiteral("--json")});
    ASSERT_EQ(json.code, 0);
    const QJsonArray rankings =
        QJsonDocument::fromJson(json.out.toUtf8()).object()[QStringLiteral("rankings")].toArray();
    ASSERT_EQ(rankings.size(), 1);
    EXPECT_EQ(rankings[0][QStringLiteral("project")].toString(), QStringLiteral("Garden"));
    const QJsonArray ais = rankings[0][QStringLiteral("ais")].toArray();
    ASSERT_EQ(ais.size(), 2);
    EXPECT_EQ(ais[0][QStringLiteral("ai")].toString(), QStringLiteral("Claude"));
    EXPECT_GT(ais[0][QStringLiteral("estimate")].toDouble(), 0);
    EXPECT_EQ(ais[0][QStringLiteral("comparisons")].toInt(), 1);
    EXPECT_TRUE(ais[0][QStringLiteral("tooFewComparisons")].toBool());

    // A project without comparisons is said so; help and a wrong argument.
    EXPECT_EQ(ranking({QStringLiteral("--project"), QStringLiteral("Empty")}).out,
              QStringLiteral("Empty: 0 comparisons\nNo kept verdicts or votes yet.\n"));
    const CommandRun help = ranking({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: vexa_ai --ranking [--project NAME] [--json]")));
    const CommandRun wrong = ranking({QStringLiteral("--projects")});
    EXPECT_EQ(wrong.code, 2);
    EXPECT_TRUE(wrong.err.startsWith(QStringLiteral("Unknown argument: --projects\nUsage:")));
}
