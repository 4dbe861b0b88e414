#include "app/kit/answer_settings.h"

#include "app/kit/app_preferences.h"

#include <algorithm>

namespace vexa::app {

namespace {
const QString kReadBoundKey = QStringLiteral("answerReadBoundMinutes");
const QString kCompareInstructionKey = QStringLiteral("answerCompareInstruction");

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
    const std::optional<QString> stored = AppPreferences::instance().getString(kCompareInstructionKey);
    if (!stored || stored->trimmed().isEmpty())
        return defaultCompareInstruction();
    return *stored;
}

void AnswerSettings::setCompareInstruction(const QString& instruction) {
    if (instruction.trimmed().isEmpty())
        AppPreferences::instance().remove(kCompareInstructionKey);
    else
        AppPreferences::instance().setString(kCompareInstructionKey, instruction);
}

QString AnswerSettings::defaultCompareInstruction() {
    return QStringLiteral(
        "Compare the answers below to the prompt. Say where they agree, where they differ, and which is most "
        "accurate, then give one merged answer.");
}

}  // namespace vexa::app
