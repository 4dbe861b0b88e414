#pragma once

#include <QString>

#include <chrono>

namespace vexa::app {

// The preferences of the answers read back from the AIs: how long each AI's answer is waited for,
// the instruction that heads a prompt asking one AI to compare the others' answers, and the rubric
// a blind judge is given.
// Reads come from the preference store's view, which this process already holds: no file work.
struct AnswerSettings {
    static constexpr std::chrono::minutes kMinReadBound{1};
    static constexpr std::chrono::minutes kMaxReadBound{60};
    static constexpr std::chrono::minutes kDefaultReadBound{5};

    // The stored bound within kMinReadBound..kMaxReadBound; the default when none is stored.
    static std::chrono::minutes readBound();
    // Stores `bound` brought into kMinReadBound..kMaxReadBound.
    static void setReadBound(std::chrono::minutes bound);

    // The user's instruction, or the default when none is stored or it is blank.
    static QString compareInstruction();
    // Stores `instruction` as written; a blank one forgets it, so the default applies again.
    static void setCompareInstruction(const QString& instruction);
    static QString defaultCompareInstruction();

    // The rubric that heads a blind judge's packet, kept as the compare instruction is.
    static QString judgeRubric();
    static void setJudgeRubric(const QString& rubric);
    static QString defaultJudgeRubric();

    // Whether the judge's second order follows its first in the same conversation; by default it
    // goes to a conversation of its own, where the first verdict cannot sway it.
    static bool judgeInOneConversation();
    static void setJudgeInOneConversation(bool one);
};

}  // namespace vexa::app
