#pragma once

#include "app/kit/judge_ranking.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexa::app {

// The fit behind a ranking of the user's AIs: a Bradley-Terry model, in which AI i beats AI j with
// the chance 1 / (1 + e^(θj − θi)) and a tie counts half a win to each. Every AI also carries
// `priorTies` virtual ties against an AI of strength 0, so that an AI that always won or always
// lost, or one comparison alone, still has a finite estimate (and 0 where nothing is known). The
// length-controlled fit adds one shared term β·(ℓi − ℓj)/(ℓi + ℓj) for the answers' lengths, so
// that a judge's taste for longer answers is not counted as strength; β has the same prior.
struct RankingOptions {
    double priorTies = 1.0;
    int bootstrapRounds = 500;
    quint64 seed = 1;
    // An AI with fewer comparisons than this gets a note: its estimate says little yet.
    int fewComparisons = 10;
};

struct RankedAi {
    QString name;
    double estimate = 0;  // θ, the AI's log-strength
    double lower = 0;     // the 95 % bootstrap interval of θ
    double upper = 0;
    double lengthControlled = 0;  // θ of the fit with the length term
    double lengthLower = 0;
    double lengthUpper = 0;
    int comparisons = 0;
    bool fewComparisons = false;
};

struct AiRanking {
    QList<RankedAi> ais;    // best first by the plain estimate; a name's first spelling kept
    int comparisons = 0;    // pairs fitted
    double lengthTerm = 0;  // β of the length-controlled fit
};

// The plain fit alone, names in order of first appearance: for tests and the bootstrap.
QList<double> fitBradleyTerry(const QList<PairResult>& pairs, const QStringList& names, double priorTies,
                              bool withLength, double* lengthTerm = nullptr);

// Ranks every AI `pairs` name (names compared without case). No pairs: no AIs.
AiRanking rankAis(const QList<PairResult>& pairs, const RankingOptions& options = {});

// θ on the familiar rating scale: 1000 + 400·log10(e^θ).
double ratingOf(double estimate);

}  // namespace vexa::app
