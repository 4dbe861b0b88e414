#include "app/kit/answer_settings.h"

#include "app/kit/app_preferences.h"

#include <algorithm>

namespace vexa::app {

namespace {
const QString kReadBoundKey = QStringLiteral("answerReadBoundMinutes");
const QString kCompareInstructionKey = QStringLiteral("answerCompareInstruction");
const QString kJudgeRubricKey = QStringLiteral("answerJudgeRubric");
const QString kJudgeOneConversationKey = QStringLiteral("answerJudgeOneConversation");

// A stored text, or `fallback` when none is stored or it is blank.
QString storedText(const QString& key, const QString& fallback) {
    const std::optional<QString> stored = AppPreferences::instance().getString(key);
    return !stored || stored->trimmed().isEmpty() ? fallback : *stored;
}

// A blank text forgets the key, so the default applies again.
void storeText(const QString& key, const QString& text) {
    if (text.trimmed().isEmpty())
        AppPreferences::instance().remove(key);
    else
        AppPreferences::instance().setString(key, text);
}

std::chrono::minutes clamped(qint64 minutes) {
    return std::chrono::minutes(std::clamp<qint64>(minutes, AnswerSettings::kMinReadBound.count(),
                                                   AnswerSettings::kMaxReadBound.count()));
}
}  // namespace

std::chrono::minutes AnswerSettings::readBound() {
    const std::optional<qint64> stored = AppPreferences::instance().getInt(kReadBoundKey);
    // A value written by hand or by a later version may lie outside the range.
    return stored ? clamped(*stored) : kDefaultReadBound;
}

void AnswerSettings::setReadBound(std::chrono::minutes bound) {
    AppPreferences::instance().setInt(kReadBoundKey, clamped(bound.count()).count());
}

QString AnswerSettings::compareInstruction() {
    return storedText(kCompareInstructionKey, defaultCompareInstruction());
}

void AnswerSettings::setCompareInstruction(const QString& instruction) {
    storeText(kCompareInstructionKey, instruction);
}

QString AnswerSettings::judgeRubric() { return storedText(kJudgeRubricKey, defaultJudgeRubric()); }

void AnswerSettings::setJudgeRubric(const QString& rubric) { storeText(kJudgeRubricKey, rubric); }

QString AnswerSettings::defaultJudgeRubric() {
    return QStringLiteral(
        "Judge the answers below to the prompt. Say which is correct and complete, rank them from best to "
        "worst, then write the best combined answer.");
}

bool AnswerSettings::judgeInOneConversation() {
    return AppPreferences::instance().getBool(kJudgeOneConversationKey).value_or(false);
}

void AnswerSettings::setJudgeInOneConversation(bool one) {
    AppPreferences::instance().setBool(kJudgeOneConversationKey, one);
}

QString AnswerSettings::defaultCompareInstruction() {
    return QStringLiteral(
        "Compare the answers below to the prompt. Say where they agree, where they differ, and which is most "
        "accurate, then give one merged answer.");
}

}  // namespace vexa::app
