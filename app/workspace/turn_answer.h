#pragma once

#include "app/kit/answer_outcome.h"
#include "app/kit/answer_source.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vexa::app {

// One AI's answer to one turn, as kept beside the turn: a row of the Bridge workbook's
// "Answers" sheet, a part of the turn in the session document and the complete-session records.
struct TurnAnswer {
    qint64 threadNumber = 0;                      // the turn's Thread#
    QDateTime savedAt{};                          // when the row was written (local)
    QString tag{};                                // the turn's tag
    QString provider{};                           // the AI's name as the turn names it
    QString text{};                               // the answer, whole
    std::optional<QDateTime> startedAt{};         // when the page began to answer
    std::optional<QDateTime> endedAt{};           // when it stopped answering
    QDateTime readAt{};                           // when the answer was read from the page
    AnswerOutcome outcome = AnswerOutcome::None;  // None: kept before outcomes were named
    QString outcomeDetail{};
    QString conversation{};  // the page's address when the answer was read
    QString judgeMap{};      // a blind judge's verdict: which letter was which AI
    // 1 for the turn's first submission to this AI; each "Ask again" keeps its own row after it.
    int attempt = 1;
    QList<AnswerSource> sources{};  // the links the answer showed, in page order
    // The start's or the end's change was not seen as it happened: its time is only when it had
    // happened by.
    bool startBounded = false;
    bool endBounded = false;
    // A judge's: the verdict line its answer gave, the AIs named ("Claude > ChatGPT", or "Not read");
    // for its second order, what both orders keep ("Contested" where they disagree); each judged
    // answer's length ("ChatGPT = 1200; Claude = 860"); whether it judged its own answer too.
    QString verdict{};
    QString keptVerdict{};
    QString judgedLengths{};
    bool judgeAnswered = false;
    // The user's blind vote on the turn, for this AI: "Won", "Lost" or "Tie".
    QString vote{};

    bool operator==(const TurnAnswer&) const = default;
};

}  // namespace vexa::app
