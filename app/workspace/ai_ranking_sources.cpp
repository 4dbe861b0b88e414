#include "app/workspace/ai_ranking_sources.h"

#include "app/kit/service_error.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/turn_answer.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace vexa::app {

namespace {

const QString kWon = QStringLiteral("Won");
const QString kLost = QStringLiteral("Lost");
const QString kTie = QStringLiteral("Tie");

// A judge's kept verdict over the AIs it judged, with the lengths it read.
QList<PairResult> verdictPairs(const TurnAnswer& judge) {
    const QList<std::pair<QString, qsizetype>> lengths = judgedLengthsFromText(judge.judgedLengths);
    QStringList contestants;
    QHash<QString, qsizetype> lengthOf;
    for (const auto& [ai, length] : lengths) {
        contestants << ai;
        lengthOf.insert(ai.toCaseFolded(), length);
    }
    QList<PairResult> pairs = pairsOf(keptVerdictFromText(judge.keptVerdict), contestants);
    for (PairResult& pair : pairs) {
        pair.firstLength = lengthOf.value(pair.first.toCaseFolded());
        pair.secondLength = lengthOf.value(pair.second.toCaseFolded());
    }
    return pairs;
}

// One turn's vote: its AIs' latest attempts that carry one.
QList<PairResult> votePairs(const QList<const TurnAnswer*>& voted) {
    QList<PairResult> pairs;
    for (qsizetype i = 0; i < voted.size(); ++i)
        for (qsizetype j = i + 1; j < voted.size(); ++j) {
            const TurnAnswer& a = *voted[i];
            const TurnAnswer& b = *voted[j];
            double score = -1;
            if (a.vote == kTie && b.vote == kTie)
                score = 0.5;
            else if (a.vote == kWon && b.vote == kLost)
                score = 1;
            else if (a.vote == kLost && b.vote == kWon)
                score = 0;
            // Two answers that both lost say nothing of each other.
            if (score >= 0)
                pairs << PairResult{a.provider, b.provider, score, a.text.size(), b.text.size()};
        }
    return pairs;
}

}  // namespace

QList<PairResult> keptComparisons(const QList<TurnAnswer>& answers) {
    QList<PairResult> pairs;
    QList<qint64> turns;
    QHash<qint64, QList<const TurnAnswer*>> votes;
    for (const TurnAnswer& answer : answers) {
        if (!answer.keptVerdict.isEmpty())
            pairs << verdictPairs(answer);
        if (answer.vote.isEmpty())
            continue;
        QList<const TurnAnswer*>& turn = votes[answer.threadNumber];
        if (turn.isEmpty())
            turns << answer.threadNumber;
        // An AI asked again: its latest attempt carries the turn's vote.
        const auto same = std::find_if(turn.begin(), turn.end(), [&answer](const TurnAnswer* a) {
            return a->provider.compare(answer.provider, Qt::CaseInsensitive) == 0;
        });
        if (same == turn.end())
            turn << &answer;
        else if ((*same)->attempt < answer.attempt)
            *same = &answer;
    }
    for (const qint64 turn : std::as_const(turns))
        pairs << votePairs(votes.value(turn));
    return pairs;
}

QList<PairResult> keptComparisonsOf(const SearchProject& project) {
    for (const SearchSource& source : answer_search_sources::sourcesOf(project))
        if (source.type == SearchSource::Type::Workbook)
            return keptComparisons(ExcelRepository::readAnswersFrom(source.path));
    return {};
}

QList<ProjectRanking> rankProjects(const QList<SearchProject>& projects, const QString& only,
                                   QStringList& unreadable, const RankingOptions& options) {
    QList<ProjectRanking> rankings;
    QList<PairResult> all;
    for (const SearchProject& project : projects) {
        if (!only.isEmpty() && project.name.compare(only, Qt::CaseInsensitive) != 0)
            continue;
        QList<PairResult> pairs;
        try {
            pairs = keptComparisonsOf(project);
        } catch (const std::exception& error) {
            unreadable << QStringLiteral("%1: %2").arg(project.name, serviceErrorText(error));
            continue;
        }
        if (pairs.isEmpty())
            continue;
        rankings << ProjectRanking{project.name, rankAis(pairs, options)};
        all << pairs;
    }
    if (only.isEmpty())
        rankings << ProjectRanking{QString(), rankAis(all, options)};
    return rankings;
}

}  // namespace vexa::app
