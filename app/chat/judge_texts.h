#pragma once

#include <QString>

// The texts of the judge's two orders, the user's blind vote and the ranking of their AIs.
namespace vexa::app::judge_texts {

// Beside a verdict.
QString judgeOrder(const QString& language, int order);  // "Order 1 of 2"
QString verdictNotRead(const QString& language);         // no line VexaAI can read
QString bothOrdersAgree(const QString& language, const QString& ranking);
QString bothOrdersAgreeOnBest(const QString& language, const QString& best);
QString contested(const QString& language);
QString judgeAnswered(const QString& language, const QString& judge);  // a warning
QString judgedLengths(const QString& language, const QString& lengths);

// The blind vote.
QString voteName(const QString& language);  // "Vote blind..."
QString voteTitle(const QString& language);
QString voteQuestion(const QString& language);
QString answerLetter(const QString& language, const QString& letter);  // "Answer A"
QString isBest(const QString& language, const QString& letter);        // "A is best"
QString tie(const QString& language);
QString youVoted(const QString& language, const QString& choice);
QString youVotedTie(const QString& language);
QString revealed(const QString& language, const QString& map);
QString voteNotKept(const QString& language, const QString& why);
QString voteNeedsTwoAnswers(const QString& language);
QString close(const QString& language);

// The ranking.
QString rankingName(const QString& language);  // "Ranking..."
QString rankingTitle(const QString& language);
QString thisProject(const QString& language);
QString allProjects(const QString& language);
QString columnAi(const QString& language);
QString columnEstimate(const QString& language);
QString columnInterval(const QString& language);
QString columnComparisons(const QString& language);
QString columnLengthControlled(const QString& language);
QString columnNote(const QString& language);
QString tooFewComparisons(const QString& language);
QString noComparisons(const QString& language);
QString rankingSummary(const QString& language, int comparisons);

}  // namespace vexa::app::judge_texts
