#include "app/chat/answer_judge.h"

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
