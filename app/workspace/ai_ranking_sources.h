#pragma once

#include "app/kit/ai_ranking.h"
#include "app/workspace/answer_search_sources.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vexa::app {

struct TurnAnswer;

// The comparisons a Bridge workbook's answers give the ranking of the user's AIs: each judge's
// verdict that both its orders agreed on (a contested or unread one gives none), with the lengths
// it judged, and each blind vote of the user (the AI voted for over each other, or a tie among
// them all), with the answers' lengths.
QList<PairResult> keptComparisons(const QList<TurnAnswer>& answers);

// A project's comparisons, from its Bridge workbook; none when it has none. Touches only the file:
// for a worker or a terminal. Throws FileSystemError with the reason when it cannot be read.
QList<PairResult> keptComparisonsOf(const SearchProject& project);

// The ranking of one project, or of all together.
struct ProjectRanking {
    QString project;  // empty: all projects
    AiRanking ranking;
};

// Every project's ranking (those with comparisons), then the ranking over all of them; `only`
// keeps the one project of that name. What could not be read goes to `unreadable`.
QList<ProjectRanking> rankProjects(const QList<SearchProject>& projects, const QString& only,
                                   QStringList& unreadable, const RankingOptions& options = {});

}  // namespace vexa::app
