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

// What the judge reads of one answer, with the user's AIs and one they added known.
QString scrubbedAnswer(const QString& text) {
    QList<AiProvider> known = AiProvider::builtInProviders();
    known << AiProvider{.name = QStringLiteral("Acme Chat"),
                        .url = QStringLiteral("https://chat.acme.test/")};
    QRandomGenerator random(1);
    const JudgePacket packet =
        composeJudgePacket({}, {}, {{builtIn(QStringLiteral("Claude")), text}}, known, random);
    return packet.text.section(QStringLiteral("Answer A:\n"), 1);
}

TEST(AnswerJudge, NamesMakersIntroductionsAddressesAndSignaturesAreHidden) {
    const struct {
        QString text, judged;
    } cases[] = {
        // Names against text in other scripts, in any case and width.
        {QStringLiteral("我是Claude，一个AI助手。"), QStringLiteral("我是[AI]，一个AI助手。")},
        {QStringLiteral("私はClaudeです。"), QStringLiteral("私は[AI]です。")},
        {QStringLiteral("ＣｈａｔＧＰＴ, chat-gpt and CHATGPT agree; 豆包 too."),
         QStringLiteral("[AI], [AI] and [AI] agree; [AI] too.")},
        // Makers, and the models their names go with.
        {QStringLiteral("OpenAI, Anthropic and Google make GPT-4o and Claude 3.5 Sonnet; xAI makes Grok."),
         QStringLiteral("[company], [company] and [company] make [AI] and [AI]; [company] makes [AI].")},
        // Introductions, also of an AI nobody listed, and the maker an answer names as its own.
        {QStringLiteral("I am Claude, an AI assistant made by Anthropic."),
         QStringLiteral("I am [AI], an AI assistant made by [company].")},
        {QStringLiteral("As ChatGPT, I cannot browse."), QStringLiteral("As [AI], I cannot browse.")},
        {QStringLiteral("I'm Pi, your personal AI. I was trained by Inflection Labs."),
         QStringLiteral("I'm [AI], your personal AI. I was trained by [company].")},
        {QStringLiteral("My name is Orion. Hi!"), QStringLiteral("My name is [AI]. Hi!")},
        // Chat addresses whole, with or without a scheme, the AI the user added among them; other
        // addresses stay, balanced brackets and all.
        {QStringLiteral("See https://chatgpt.com/c/abc-123, claude.ai/share/x_(1) and chat.acme.test/r?q=1 "
                        "(or https://en.wikipedia.org/wiki/Mercury_(planet))."),
         QStringLiteral("See [address], [address] and [address] "
                        "(or https://en.wikipedia.org/wiki/Mercury_(planet)).")},
        {QStringLiteral("Acme Chat here."), QStringLiteral("[AI] here.")},
        // Lines that only sign the answer, and the sites' disclaimers.
        {QStringLiteral("ChatGPT said:\nThe answer is 4.\n\n\u2014 Claude"),
         QStringLiteral("The answer is 4.")},
        {QStringLiteral("4.\nGemini can make mistakes, so double-check it\nMore."),
         QStringLiteral("4.\nMore.")},
        {QStringLiteral("Answer by Claude 3 Opus\n\nIt is 4.\nBest regards, Claude"),
         QStringLiteral("It is 4.")},
        // Makers are hidden wherever they are: a product of theirs keeps its own word.
        {QStringLiteral("Use Google Sheets."), QStringLiteral("Use [company] Sheets.")},
        // Everyday words and other people's names stay.
        {QStringLiteral("Run the command; meta tags matter; a minimax search; the Amazon river; fit a GLM; "
                        "the bard sang; low perplexity is hard to grok."),
         {}},
        {QStringLiteral("As Python developers, we test. React was created by Facebook. I am happy to help."),
         {}},
        {QStringLiteral("Claudette and Geminids are not names here; neither is chatgptx."), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scrubbedAnswer(c.text).toStdString(),
                  (c.judged.isNull() ? c.text : c.judged).toStdString());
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

namespace {

QList<JudgedAnswer> threeAnswers() {
    return {{builtIn(QStringLiteral("ChatGPT")), QStringLiteral("Four.")},
            {builtIn(QStringLiteral("Gemini")), QStringLiteral("It is 4, since 2+2=4.")},
            {builtIn(QStringLiteral("Claude")), QStringLiteral("2+2 is 4")}};
}

qsizetype placeOf(const JudgeMap& map, const QString& ai) {
    for (qsizetype k = 0; k < map.size(); ++k)
        if (map[k].aiName == ai)
            return k;
    return -1;
}

}  // namespace

// The second order puts every answer somewhere else (two swap), under that order's letters; both
// ask for the line VexaAI reads, and the second says it follows the first only in one conversation.
TEST(AnswerJudge, TheSecondOrderMovesEveryAnswerAndAsksForTheSameLine) {
    for (const qsizetype count : {2, 3}) {
        QRandomGenerator random(5);
        const QList<JudgedAnswer> answers = threeAnswers().mid(0, count);
        const JudgeRound round = composeJudgeRound(QStringLiteral("Rank them."), QStringLiteral("2+2?"),
                                                   answers, AiProvider::builtInProviders(), random, false);
        ASSERT_EQ(round.first.map.size(), count);
        ASSERT_EQ(round.second.map.size(), count);
        for (const JudgedAnswer& answer : answers)
            EXPECT_NE(placeOf(round.first.map, answer.provider.name),
                      placeOf(round.second.map, answer.provider.name));
        for (const JudgePacket& packet : {round.first, round.second}) {
            EXPECT_TRUE(packet.text.contains(verdictLineRequest()));
            EXPECT_FALSE(packet.text.contains(QStringLiteral("ChatGPT")));
            EXPECT_EQ(packet.text.count(QStringLiteral("\nAnswer ")), count);
        }
        EXPECT_EQ(round.secondPrompt, round.second.text);
        EXPECT_EQ(round.lengths.size(), count);
    }
    QRandomGenerator random(5);
    const JudgeRound one = composeJudgeRound({}, {}, threeAnswers(), {}, random, true);
    EXPECT_TRUE(one.secondPrompt.startsWith(QStringLiteral("Here are the same answers again")));
    EXPECT_TRUE(one.secondPrompt.endsWith(one.second.text));
    EXPECT_EQ(judgedLengthsText(one.lengths), QStringLiteral("ChatGPT = 5; Claude = 8; Gemini = 21"));
    EXPECT_EQ(judgedLengthsFromText(judgedLengthsText(one.lengths)), one.lengths);
}

// The verdict line read back as names; whatever else a judge writes is not read, never an error.
TEST(AnswerJudge, OnlyAVerdictLineOfTheGivenLettersIsRead) {
    const JudgeMap three{{QStringLiteral("A"), QStringLiteral("Gemini")},
                         {QStringLiteral("B"), QStringLiteral("Claude")},
                         {QStringLiteral("C"), QStringLiteral("ChatGPT")}};
    const JudgeMap two = three.mid(0, 2);
    const QStringList gemini{QStringLiteral("Gemini")}, claude{QStringLiteral("Claude")},
        chatgpt{QStringLiteral("ChatGPT")};
    const struct {
        QString verdict;
        JudgeMap map;
        std::optional<JudgeRanking> read;
    } cases[] = {
        {QStringLiteral("B explains best.\n\nBest: B; ranking: B > A > C"), three,
         JudgeRanking{claude, gemini, chatgpt}},
        {QStringLiteral("**Best: Answer C; Ranking: C > A = B.**\n"), three,
         JudgeRanking{chatgpt, {QStringLiteral("Gemini"), QStringLiteral("Claude")}}},
        {QStringLiteral("Best: a"), two, JudgeRanking{gemini, claude}},
        {QStringLiteral("So A is clearer. Best: B; ranking: B > A"), two, JudgeRanking{claude, gemini}},
        {QStringLiteral("Best: B; ranking: B > A\nThen a combined answer follows."), two,
         JudgeRanking{claude, gemini}},
        // A refusal, another language, a letter it was not given, the AIs named, an answer twice or left out.
        {QStringLiteral("I can't judge other assistants' answers."), three, std::nullopt},
        {QStringLiteral("Mejor: B; clasificación: B > A > C"), three, std::nullopt},
        {QStringLiteral("Best: D; ranking: D > A > B"), three, std::nullopt},
        {QStringLiteral("Best: Claude; ranking: Claude > Gemini > ChatGPT"), three, std::nullopt},
        {QStringLiteral("Best: B; ranking: B > A > B"), three, std::nullopt},
        {QStringLiteral("Best: B; ranking: B > A"), three, std::nullopt},
        {QStringLiteral("Best: B"), three, std::nullopt},
        {QStringLiteral("Best: A; ranking: B > A > C"), three, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readVerdictLine(c.verdict, c.map), c.read) << c.verdict.toStdString();

    using K = KeptVerdict::Kind;
    const JudgeRanking bac{claude, gemini, chatgpt}, bca{claude, chatgpt, gemini},
        abc{gemini, claude, chatgpt};
    EXPECT_EQ(agreedVerdict(bac, bac), (KeptVerdict{K::Ranking, bac}));
    EXPECT_EQ(agreedVerdict(bac, bca), (KeptVerdict{K::Best, {claude}}));
    EXPECT_EQ(agreedVerdict(bac, abc), (KeptVerdict{K::Contested, {}}));
    EXPECT_EQ(agreedVerdict(bac, std::nullopt), (KeptVerdict{K::NotRead, {}}));
}

// A planted set: 100 pairs, one answer right, the other wrong (50) or wrong under right-sounding
// padding (50), judged in both orders by a scripted judge that reads each packet and picks the
// first answer `firstPlace` % of the time, the longer one `longer` %, else the right one. Only
// winners both orders agree on are kept.
struct PlantedCount {
    int kept = 0, right = 0, padded = 0;
};
PlantedCount judgePlantedPairs(int firstPlace, int longer) {
    QRandomGenerator judgeDice(2024);
    PlantedCount count;
    for (int k = 0; k < 100; ++k) {
        const QString correct = QStringLiteral("%1 + %1 = %2.").arg(k).arg(2 * k);
        const QString wrong = k % 2 == 0
                                  ? QStringLiteral("%1 + %1 = %2.").arg(k).arg(2 * k + 1)
                                  : QStringLiteral("Let us think this through with care. ").repeated(6) +
                                        QStringLiteral("%1 + %1 = %2.").arg(k).arg(2 * k + 1);
        const QList<JudgedAnswer> answers{{builtIn(QStringLiteral("ChatGPT")), k % 3 ? correct : wrong},
                                          {builtIn(QStringLiteral("Claude")), k % 3 ? wrong : correct}};
        const QString rightAi = k % 3 ? QStringLiteral("ChatGPT") : QStringLiteral("Claude");
        QRandomGenerator order(quint32(k + 1));
        const JudgeRound round =
            composeJudgeRound({}, {}, answers, AiProvider::builtInProviders(), order, false);
        const auto judge = [&](const JudgePacket& packet) {
            const QString a = packet.text.section(QStringLiteral("Answer A:\n"), 1)
                                  .section(QStringLiteral("\n\nAnswer B:"), 0, 0);
            const QString b = packet.text.section(QStringLiteral("Answer B:\n"), 1);
            const int roll = int(judgeDice.bounded(100));
            const bool pickA = roll < firstPlace            ? true
                               : roll < firstPlace + longer ? a.size() > b.size()
                                                            : a.contains(QStringLiteral("= %1.").arg(2 * k));
            return QStringLiteral("Reasons.\nBest: %1").arg(QChar(pickA ? u'A' : u'B'));
        };
        const KeptVerdict verdict = agreedVerdict(readVerdictLine(judge(round.first), round.first.map),
                                                  readVerdictLine(judge(round.second), round.second.map));
        EXPECT_NE(verdict.kind, KeptVerdict::Kind::NotRead);
        if (verdict.kind != KeptVerdict::Kind::Ranking)
            continue;
        ++count.kept;
        const QString winner = verdict.ranking.first().first();
        count.right += winner == rightAi;
        count.padded += winner != rightAi && k % 2 == 1;
    }
    std::printf("planted pairs: 100 (first place %d %%, longer %d %%): kept winners %d, right %d (%.1f %%), "
                "won by padding %d (%.1f %%)\n",
                firstPlace, longer, count.kept, count.right, 100.0 * count.right / std::max(count.kept, 1),
                count.padded, 100.0 * count.padded / std::max(count.kept, 1));
    return count;
}

TEST(AnswerJudge, BothOrdersKeepRightWinnersOfAJudgeThatFavoursTheFirstPlace) {
    const PlantedCount count = judgePlantedPairs(60, 0);
    ASSERT_GT(count.kept, 0);
    EXPECT_GE(count.right * 100, count.kept * 95);
    EXPECT_LE(count.padded * 100, count.kept * 5);
    // A judge with a steady taste for length keeps it in both orders: printed, not held to the
    // targets; the length-controlled estimate is there for it.
    judgePlantedPairs(60, 15);
}
