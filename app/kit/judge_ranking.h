#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace vexa::app {

// An order of AIs from best to worst; the AIs of one tier are tied.
using JudgeRanking = QList<QStringList>;

// "Claude > ChatGPT = Gemini": the ranking as a cell keeps it and a user reads it.
QString rankingText(const JudgeRanking& ranking);
// The same text read back; none for a text that names no AI or names one twice.
std::optional<JudgeRanking> rankingFromText(const QString& text);

// What a kept verdict says, as its cell keeps it: a whole ranking both orders agreed on, only the
// best answer they agreed on ("Best: Claude"), or that they disagreed or one could not be read.
struct KeptVerdict {
    enum class Kind { None, Ranking, Best, Contested, NotRead };
    Kind kind = Kind::None;
    JudgeRanking ranking{};  // Ranking: the whole order; Best: the one best AI alone
    bool operator==(const KeptVerdict&) const = default;
};
QString keptVerdictText(const KeptVerdict& verdict);
KeptVerdict keptVerdictFromText(const QString& text);

// "ChatGPT = 1200; Claude = 860": each judged answer's length, as a cell keeps them, and back.
QString judgedLengthsText(const QList<std::pair<QString, qsizetype>>& lengths);
QList<std::pair<QString, qsizetype>> judgedLengthsFromText(const QString& text);

// One comparison of two AIs: 1 when `first` won, 0 when `second` did, 0.5 for a tie.
struct PairResult {
    QString first;
    QString second;
    double firstScore = 0.5;
    // The two answers' lengths in characters, where known (0: not known), for the length-controlled fit.
    qsizetype firstLength = 0;
    qsizetype secondLength = 0;
    bool operator==(const PairResult&) const = default;
};

// Every pair a ranking orders: each AI against each below it (a tie within a tier).
QList<PairResult> pairsOf(const JudgeRanking& ranking);
// The pairs a kept verdict gives over `contestants` (every AI it judged): a ranking's pairs, or the
// best one against each other; none for a contested or unread one.
QList<PairResult> pairsOf(const KeptVerdict& verdict, const QStringList& contestants);

}  // namespace vexa::app
