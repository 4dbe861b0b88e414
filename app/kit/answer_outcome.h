#pragma once

#include <QString>

#include <optional>

namespace vexa::app {

// How one AI's part of a turn ended, named from what its page showed: what the Answers view,
// the Answers sheet and the session document say of it.
enum class AnswerOutcome {
    None,  // not named yet (the turn is still followed, or an answer kept before outcomes were)
    Answered,
    NotDelivered,
    NotLoggedIn,
    VerificationPage,
    UsageLimit,
    SiteError,
    PageChanged,
    StillAnswering,
    NoAnswer,
    Unknown,
};

// The name in English, as the Answers sheet keeps it for other programs ("Usage limit"); empty for None.
QString answerOutcomeName(AnswerOutcome outcome);
// The outcome a kept name stands for, compared without regard to case or surrounding spaces;
// None for an empty cell, Unknown for a name this version does not know.
AnswerOutcome answerOutcomeFromName(const QString& name);

namespace answer_texts {
// The name in the UI language.
QString outcomeName(const QString& language, AnswerOutcome outcome);
}  // namespace answer_texts

}  // namespace vexa::app
