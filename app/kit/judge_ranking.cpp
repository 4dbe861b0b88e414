#include "app/kit/judge_ranking.h"

#include <QSet>

namespace vexa::app {

namespace {

const QString kBest = QStringLiteral("Best: ");
const QString kContested = QStringLiteral("Contested");
const QString kNotRead = QStringLiteral("Not read");

}  // namespace

QString rankingText(const JudgeRanking& ranking) {
    QStringList tiers;
    for (const QStringList& tier : ranking)
        tiers << tier.join(QStringLiteral(" = "));
    return tiers.join(QStringLiteral(" > "));
}

std::optional<JudgeRanking> rankingFromText(const QString& text) {
    JudgeRanking ranking;
    QSet<QString> seen;
    for (const QString& tierText : text.split(u'>')) {
        QStringList tier;
        for (const QString& part : tierText.split(u'=')) {
            const QString name = part.trimmed();
            if (name.isEmpty() || seen.contains(name.toCaseFolded()))
                return std::nullopt;
            seen.insert(name.toCaseFolded());
            tier << name;
        }
        ranking << tier;
    }
    return ranking;
}

QString keptVerdictText(const KeptVerdict& verdict) {
    switch (verdict.kind) {
    case KeptVerdict::Kind::Ranking:
        return rankingText(verdict.ranking);
    case KeptVerdict::Kind::Best:
        return kBest + rankingText(verdict.ranking);
    case KeptVerdict::Kind::Contested:
        return kContested;
    case KeptVerdict::Kind::NotRead:
        return kNotRead;
    case KeptVerdict::Kind::None:
        break;
    }
    return {};
}

KeptVerdict keptVerdictFromText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.compare(kContested, Qt::CaseInsensitive) == 0)
        return {KeptVerdict::Kind::Contested, {}};
    if (trimmed.compare(kNotRead, Qt::CaseInsensitive) == 0)
        return {KeptVerdict::Kind::NotRead, {}};
    if (trimmed.startsWith(kBest.trimmed(), Qt::CaseInsensitive)) {
        const std::optional<JudgeRanking> best = rankingFromText(trimmed.mid(kBest.trimmed().size()));
        if (best && best->size() == 1 && best->first().size() == 1)
            return {KeptVerdict::Kind::Best, *best};
        return {KeptVerdict::Kind::NotRead, {}};
    }
    const std::optional<JudgeRanking> ranking = rankingFromText(trimmed);
    if (!ranking)
        return {KeptVerdict::Kind::NotRead, {}};
    return {KeptVerdict::Kind::Ranking, *ranking};
}

QList<PairResult> pairsOf(const JudgeRanking& ranking) {
    QList<PairResult> pairs;
    for (qsizetype t = 0; t < ranking.size(); ++t) {
        const QStringList& tier = ranking[t];
        for (qsizetype i = 0; i < tier.size(); ++i) {
            for (qsizetype j = i + 1; j < tier.size(); ++j)
                pairs << PairResult{tier[i], tier[j], 0.5};
            for (qsizetype below = t + 1; below < ranking.size(); ++below)
                for (const QString& other : ranking[below])
                    pairs << PairResult{tier[i], other, 1.0};
        }
    }
    return pairs;
}

QList<PairResult> pairsOf(const KeptVerdict& verdict, const QStringList& contestants) {
    if (verdict.kind == KeptVerdict::Kind::Ranking)
        return pairsOf(verdict.ranking);
    QList<PairResult> pairs;
    if (verdict.kind != KeptVerdict::Kind::Best)
        return pairs;
    const QString& best = verdict.ranking.first().first();
    for (const QString& other : contestants)
        if (other.compare(best, Qt::CaseInsensitive) != 0)
            pairs << PairResult{best, other, 1.0};
    return pairs;
}

QString judgedLengthsText(const QList<std::pair<QString, qsizetype>>& lengths) {
    QStringList entries;
    for (const auto& [ai, length] : lengths)
        entries << QStringLiteral("%1 = %2").arg(ai).arg(length);
    return entries.join(QStringLiteral("; "));
}

QList<std::pair<QString, qsizetype>> judgedLengthsFromText(const QString& text) {
    QList<std::pair<QString, qsizetype>> lengths;
    for (const QString& entry : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype at = entry.lastIndexOf(u'=');
        bool isNumber = false;
        const qsizetype length = at < 0 ? 0 : entry.mid(at + 1).trimmed().toLongLong(&isNumber);
        if (isNumber && !entry.left(at).trimmed().isEmpty())
            lengths << std::pair{entry.left(at).trimmed(), length};
    }
    return lengths;
}

}  // namespace vexa::app
