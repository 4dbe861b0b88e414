#include "app/chat/answer_judge.h"

#include "app/chat/chat_answer_column.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

using namespace vexa::app;

namespace {

AiProvider builtIn(const QString& name) {
    for (const AiProvider& p : AiProvider::builtInProviders())
        if (p.name == name)
            return p;
    return {.name = name, .url = QStringLiteral("https://") + name.toLower() + QStringLiteral(".example/")};
}

// Answers that name themselves, each other and their pages, as answers do; Claude failed.
QList<JudgedAnswer> namedAnswers() {
    return {
        {builtIn(QStringLiteral("ChatGPT")),
         QStringLiteral("As ChatGPT I say 4. See https://chatgpt.com/c/abc-123 and chatgpt.com.")},
        {builtIn(QStringLiteral("Gemini")),
         QStringLiteral("Gemini here (unlike chatgpt): 4, per https://gemini.google.com/app/9f.")},
        {builtIn(QStringLiteral("Claude")), QString()},
    };
}

TEST(AnswerJudge, APacketHidesWhoAnsweredAndSaysHowManyDid) {
    QRandomGenerator random(7);
    const QList<AiProvider> known = AiProvider::builtInProviders();
    const JudgePacket packet = composeJudgePacket(
        QStringLiteral("Rank them."), QStringLiteral("What is 2+2?"), namedAnswers(), known, random);
    for (const AiProvider& provider : known) {
        EXPECT_FALSE(packet.text.contains(provider.name, Qt::CaseInsensitive)) << provider.name.toStdString();
        if (!provider.host().isEmpty()) {
            EXPECT_FALSE(packet.text.contains(provider.host(), Qt::CaseInsensitive))
                << provider.host().toStdString();
        }
    }
    EXPECT_FALSE(packet.text.contains(QStringLiteral("http"))) << packet.text.toStdString();
    EXPECT_TRUE(packet.text.startsWith(QStringLiteral("Rank them.\n\nPrompt:\nWhat is 2+2?")));
    EXPECT_TRUE(packet.text.contains(QStringLiteral("2 of 3 AIs answered.")));
    ASSERT_EQ(packet.map.size(), 2);
    // Each letter heads the answer of the AI the map names.
    for (const JudgeLetter& entry : packet.map) {
        const qsizetype at = packet.text.indexOf(QStringLiteral("Answer %1:\n").arg(entry.letter));
        ASSERT_GE(at, 0);
        const QString body = packet.text.mid(at).section(QStringLiteral("\n\n"), 0, 0);
        EXPECT_TRUE(body.contains(entry.aiName == u"ChatGPT" ? QStringLiteral("As [AI] I say 4")
                                                             : QStringLiteral("[AI] here (unlike [AI])")))
            << body.toStdString();
    }
    EXPECT_TRUE(packet.text.contains(QStringLiteral("[address]")));
}

TEST(AnswerJudge, TheOrderIsDrawnNotTheOrderOfTheAis) {
    QSet<QString> firstLetters;
    for (quint32 seed = 1; seed <= 20; ++seed) {
        QRandomGenerator random(seed);
        firstLetters << composeJudgePacket({}, {}, namedAnswers(), {}, random).map.first().aiName;
    }
    EXPECT_EQ(firstLetters, (QSet<QString>{"ChatGPT", "Gemini"}));
}

// A site's own limit or error message read where the answer was stands for its outcome, also when
// it was kept as answered, in one paragraph or several; an answer that quotes one, or that only
// mentions a limit, is an answer.
TEST(AnswerJudge, ASitesOwnMessageIsHandedOnAsItsOutcomeNeverAsAnAnswer) {
    using O = AnswerOutcome;
    const QString longAnswer =
        QStringLiteral("You've reached your goal: ") + QStringLiteral("the plan holds. ").repeated(40);
    const struct {
        const char* ai;  // "" for an AI known by its name alone, as a kept turn's columns are
        QString text;
        O kept;
        AnswerState state;
        O handedOn;
    } cases[] = {
        {"ChatGPT", QStringLiteral("You've reached our limit of messages per hour. Please try again later."),
         O::Answered, AnswerState::Done, O::UsageLimit},
        {"", QStringLiteral("You\u2019ve reached our limit of messages per hour."), O::Answered,
         AnswerState::Done, O::UsageLimit},
        {"Claude", QStringLiteral("  You are out of free messages until 5 PM  "), O::None, AnswerState::Done,
         O::UsageLimit},
        {"Gemini", QStringLiteral("Something went wrong. Please try again."), O::Answered, AnswerState::Done,
         O::SiteError},
        {"ChatGPT", QStringLiteral("The page said \"You've reached your usage limit\" and stopped."),
         O::Answered, AnswerState::Done, O::Answered},
        {"", QStringLiteral("A rate limit caps how often a client may call an API."), O::Answered,
         AnswerState::Done, O::Answered},
        {"ChatGPT", longAnswer, O::Answered, AnswerState::Done, O::Answered},
        // A message of several paragraphs, told by its first; one quoted in a later paragraph is an answer.
        {"ChatGPT",
         QStringLiteral(
             "You\u2019ve hit the message limit for GPT-4o.\nUpgrade to Plus, or try again after 5:00 PM."),
         O::Answered, AnswerState::Done, O::UsageLimit},
        {"Claude",
         QString::fromUtf8("Has alcanzado el límite de mensajes.\n\nPodrás volver a escribir a las 17:00."),
         O::Answered, AnswerState::Done, O::UsageLimit},
        {"Gemini",
         QStringLiteral(
             "When the page shows this:\nYou\u2019ve hit your message limit.\nTry again after 5:00 PM."),
         O::Answered, AnswerState::Done, O::Answered},
        {"ChatGPT", QStringLiteral("Kept before outcomes were named."), O::None, AnswerState::Done,
         O::Answered},
        {"ChatGPT", QStringLiteral("Half written"), O::None, AnswerState::Answering, O::None},
        {"ChatGPT", QStringLiteral("Half written"), O::StillAnswering, AnswerState::NotRead,
         O::StillAnswering},
        {"ChatGPT", QStringLiteral("   "), O::Answered, AnswerState::Done, O::NoAnswer},
    };
    for (const auto& c : cases) {
        AnswerColumn column{.state = c.state, .text = c.text, .outcome = c.kept};
        column.target.provider =
            *c.ai ? builtIn(QString::fromLatin1(c.ai)) : AiProvider{.name = QStringLiteral("ChatGPT")};
        EXPECT_EQ(handedOnAs(column), c.handedOn) << c.text.left(50).toStdString();
    }
}

TEST(AnswerJudge, TheVerdictReadsWithTheNamesPutBack) {
    JudgeMap map;
    for (int k = 0; k < 28; ++k)
        map << JudgeLetter{k < 26 ? QString(QChar(u'A' + k)) : QStringLiteral("A") + QChar(u'A' + k - 26),
                           QStringLiteral("AI%1").arg(k)};
    map[0].aiName = QStringLiteral("Gemini");
    map[1].aiName = QStringLiteral("ChatGPT");
    const struct {
        QString verdict, shown;
    } cases[] = {
        {QStringLiteral("Answer B is best; answer A misses a step. Answers agree."),
         QStringLiteral("ChatGPT is best; Gemini misses a step. Answers agree.")},
        {QStringLiteral("Answer AB beats Answer A."), QStringLiteral("AI27 beats Gemini.")},
        // A judge that answers in another language or ignores the rubric is kept as it wrote.
        {QStringLiteral("La respuesta B es mejor."), QStringLiteral("La respuesta B es mejor.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verdictWithNames(c.verdict, map), c.shown);
    EXPECT_EQ(judgeMapFromText(judgeMapText(map)), map);
    EXPECT_EQ(judgeMapText(map.first(2)), QStringLiteral("A = Gemini; B = ChatGPT"));
    EXPECT_TRUE(judgeMapFromText(QStringLiteral("not a map")).isEmpty());
}

}  // namespace
