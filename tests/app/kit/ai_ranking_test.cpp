#include "app/kit/ai_ranking.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>

using namespace vexa::app;

namespace {

PairResult won(const char* first, const char* second, double score = 1.0, qsizetype firstLength = 0,
               qsizetype secondLength = 0) {
    return {QString::fromUtf8(first), QString::fromUtf8(second), score, firstLength, secondLength};
}

const RankedAi* find(const AiRanking& ranking, const QString& name) {
    for (const RankedAi& ai : ranking.ais)
        if (ai.name == name)
            return &ai;
    return nullptr;
}

}  // namespace

TEST(AiRanking, TextsOfRankingsAndKeptVerdictsReadBack) {
    const JudgeRanking ranking{{QStringLiteral("Claude")},
                               {QStringLiteral("ChatGPT"), QStringLiteral("Gemini")}};
    EXPECT_EQ(rankingText(ranking), QStringLiteral("Claude > ChatGPT = Gemini"));
    EXPECT_EQ(rankingFromText(QStringLiteral(" Claude >ChatGPT= Gemini ")), ranking);
    EXPECT_EQ(rankingFromText(QStringLiteral("Claude > claude")), std::nullopt);
    EXPECT_EQ(rankingFromText(QStringLiteral("Claude > ")), std::nullopt);

    const struct {
        KeptVerdict verdict;
        QString text;
    } cases[] = {
        {{KeptVerdict::Kind::Ranking, ranking}, QStringLiteral("Claude > ChatGPT = Gemini")},
        {{KeptVerdict::Kind::Best, {{QStringLiteral("Claude")}}}, QStringLiteral("Best: Claude")},
        {{KeptVerdict::Kind::Contested, {}}, QStringLiteral("Contested")},
        {{KeptVerdict::Kind::NotRead, {}}, QStringLiteral("Not read")},
        {{}, QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keptVerdictText(c.verdict), c.text);
        EXPECT_EQ(keptVerdictFromText(c.text), c.verdict) << c.text.toStdString();
    }

    // The pairs: each above each below, a tie within a tier; a best alone against every other.
    EXPECT_EQ(pairsOf(ranking), (QList<PairResult>{won("Claude", "ChatGPT"), won("Claude", "Gemini"),
                                                   won("ChatGPT", "Gemini", 0.5)}));
    EXPECT_EQ(pairsOf(KeptVerdict{KeptVerdict::Kind::Best, {{QStringLiteral("Claude")}}},
                      {QStringLiteral("ChatGPT"), QStringLiteral("Claude"), QStringLiteral("Gemini")}),
              (QList<PairResult>{won("Claude", "ChatGPT"), won("Claude", "Gemini")}));
    EXPECT_TRUE(pairsOf(KeptVerdict{KeptVerdict::Kind::Contested, {}}, {QStringLiteral("A")}).isEmpty());
}

// Without a prior, the fit's odds are the wins' ratios: cases a hand can check.
TEST(AiRanking, SmallCasesMatchWhatAHandComputes) {
    const QStringList ab{QStringLiteral("A"), QStringLiteral("B")};
    const struct {
        QList<PairResult> pairs;
        double difference;  // θA − θB
    } cases[] = {
        {{won("A", "B"), won("A", "B"), won("B", "A")}, std::log(2.0)},  // 2 of 3
        {{won("A", "B"), won("A", "B", 0.5)}, std::log(3.0)},            // 1.5 of 2
        {{won("B", "A", 0.5), won("A", "B"), won("B", "A")}, 0.0},       // a tie counts half to each
    };
    for (const auto& c : cases) {
        const QList<double> theta = fitBradleyTerry(c.pairs, ab, 0.0, false);
        EXPECT_NEAR(theta[0] - theta[1], c.difference, 1e-9);
        EXPECT_NEAR(theta[0] + theta[1], 0.0, 1e-9);
    }
    // A circle of three: all alike.
    const QList<double> circle =
        fitBradleyTerry({won("A", "B"), won("B", "C"), won("C", "A")},
                        {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, 0.0, false);
    for (const double theta : circle)
        EXPECT_NEAR(theta, 0.0, 1e-9);
    // A beats B 3:1 and B beats C 3:1: the odds multiply, A over C 9.
    const QList<double> chain =
        fitBradleyTerry({won("A", "B"), won("A", "B"), won("A", "B"), won("B", "A"), won("B", "C"),
                         won("B", "C"), won("B", "C"), won("C", "B")},
                        {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, 0.0, false);
    EXPECT_NEAR(chain[0] - chain[2], std::log(9.0), 1e-9);
}

// One comparison, or an AI that always won, is kept and said: finite estimates and a note.
TEST(AiRanking, OneComparisonIsARankingWithANoteNeverAnError) {
    const AiRanking one = rankAis({won("ChatGPT", "Claude")}, RankingOptions{.bootstrapRounds = 50});
    ASSERT_EQ(one.ais.size(), 2);
    EXPECT_EQ(one.comparisons, 1);
    EXPECT_EQ(one.ais[0].name, QStringLiteral("ChatGPT"));
    for (const RankedAi& ai : one.ais) {
        EXPECT_TRUE(std::isfinite(ai.estimate) && std::isfinite(ai.lower) && std::isfinite(ai.upper));
        EXPECT_LE(ai.lower, ai.upper);
        EXPECT_EQ(ai.comparisons, 1);
        EXPECT_TRUE(ai.fewComparisons);
    }
    // With the prior's tie against strength 0, two AIs stand symmetric about it.
    EXPECT_NEAR(one.ais[0].estimate, -one.ais[1].estimate, 1e-9);
    EXPECT_TRUE(rankAis({}).ais.isEmpty());
    // Names are one AI whatever their case; a pair of an AI with itself says nothing.
    const AiRanking cased =
        rankAis({won("Claude", "Gemini"), won("claude", "Gemini"), won("Claude", "claude")},
                RankingOptions{.bootstrapRounds = 10});
    ASSERT_EQ(cased.ais.size(), 2);
    EXPECT_EQ(find(cased, QStringLiteral("Claude"))->comparisons, 2);
}

// The same pairs fitted by a python3 program of its own (coordinate ascent by bisection, not
// Newton's method), plain and with the length term.
TEST(AiRanking, EstimatesMatchAnIndependentPythonFit) {
    QList<PairResult> pairs;
    const char* names[] = {"ChatGPT", "Claude", "Gemini", "Grok"};
    // A fixed, uneven set: stronger AIs win more, ties now and then, longer answers a little favoured.
    quint32 state = 12345;
    const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
    for (int k = 0; k < 60; ++k) {
        const int a = int(next() % 4);
        int b = int(next() % 3);
        if (b >= a)
            ++b;
        const qsizetype la = 200 + qsizetype(next() % 1800);
        const qsizetype lb = 200 + qsizetype(next() % 1800);
        const int roll = int(next() % 100);
        const int edge = (b - a) * 12 + (la > lb ? 8 : -8);
        const double score = roll < 50 + edge - 6 ? 1.0 : roll < 50 + edge + 6 ? 0.5 : 0.0;
        pairs << PairResult{QString::fromUtf8(names[a]), QString::fromUtf8(names[b]), score, la, lb};
    }
    const AiRanking ranking = rankAis(pairs, RankingOptions{.bootstrapRounds = 20});

    QJsonArray rows;
    for (const PairResult& p : pairs)
        rows.append(
            QJsonArray{p.first, p.second, p.firstScore, double(p.firstLength), double(p.secondLength)});
    static const char script[] = R"py(
import json, math, sys
pairs = json.loads(sys.stdin.read())
names = []
for p in pairs:
    for n in p[:2]:
        if n not in names:
            names.append(n)
idx = {n: i for i, n in enumerate(names)}
def lsig(z):
    return -math.log1p(math.exp(-z)) if z >= 0 else z - math.log1p(math.exp(z))
def sig(z):
    return 1 / (1 + math.exp(-z)) if z >= 0 else math.exp(z) / (1 + math.exp(z))
obs = [(idx[a], idx[b], s, (la - lb) / (la + lb)) for a, b, s, la, lb in pairs]
def fit(with_length):
    x = [0.0] * (len(names) + (1 if with_length else 0))
    def grad(k):
        g = 0.5 - sig(x[k])
        for a, b, s, d in obs:
            z = x[a] - x[b] + (x[-1] * d if with_length else 0)
            r = s - sig(z)
            if k == a: g += r
            if k == b: g -= r
            if with_length and k == len(x) - 1: g += r * d
        return g
    for sweep in range(5000):
        moved = 0
        for k in range(len(x)):
            old = x[k]
            lo, hi = old - 20, old + 20
            for _ in range(64):
                x[k] = (lo + hi) / 2
                if grad(k) > 0: lo = x[k]
                else: hi = x[k]
            new = (lo + hi) / 2
            moved = max(moved, abs(new - old))
            x[k] = new
        if moved < 1e-12:
            break
    return x
plain, length = fit(False), fit(True)
print(json.dumps({"names": names, "plain": plain, "length": length}))
)py";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    python.write(QJsonDocument(rows).toJson());
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(300000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject reference = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    const QJsonArray refNames = reference[QStringLiteral("names")].toArray();
    const QJsonArray plain = reference[QStringLiteral("plain")].toArray();
    const QJsonArray length = reference[QStringLiteral("length")].toArray();
    ASSERT_EQ(ranking.ais.size(), refNames.size());
    for (qsizetype k = 0; k < refNames.size(); ++k) {
        const RankedAi* ai = find(ranking, refNames[k].toString());
        ASSERT_TRUE(ai);
        EXPECT_NEAR(ai->estimate, plain[k].toDouble(), 1e-6) << ai->name.toStdString();
        EXPECT_NEAR(ai->lengthControlled, length[k].toDouble(), 1e-6) << ai->name.toStdString();
    }
    EXPECT_NEAR(ranking.lengthTerm, length.last().toDouble(), 1e-6);
    EXPECT_EQ(ranking.comparisons, 60);
}

// The interval comes from a seeded bootstrap: the same seed, the same interval; it holds the estimate.
TEST(AiRanking, TheBootstrapIntervalIsSeededAndHoldsTheEstimate) {
    QList<PairResult> pairs;
    for (int k = 0; k < 30; ++k)
        pairs << (k % 3 == 0 ? won("B", "A") : won("A", "B", k % 5 == 0 ? 0.5 : 1.0));
    const RankingOptions options{.bootstrapRounds = 200, .seed = 42};
    const AiRanking first = rankAis(pairs, options);
    const AiRanking again = rankAis(pairs, options);
    ASSERT_EQ(first.ais.size(), 2);
    for (qsizetype k = 0; k < 2; ++k) {
        EXPECT_EQ(first.ais[k].lower, again.ais[k].lower);
        EXPECT_EQ(first.ais[k].upper, again.ais[k].upper);
        EXPECT_LT(first.ais[k].lower, first.ais[k].estimate);
        EXPECT_GT(first.ais[k].upper, first.ais[k].estimate);
        EXPECT_FALSE(first.ais[k].fewComparisons);
    }
    EXPECT_EQ(first.ais[0].name, QStringLiteral("A"));
    const AiRanking other = rankAis(pairs, RankingOptions{.bootstrapRounds = 200, .seed = 43});
    EXPECT_NE(first.ais[0].lower, other.ais[0].lower);
    EXPECT_NEAR(ratingOf(std::log(10.0)), 1400.0, 1e-9);
}
