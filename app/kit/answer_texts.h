#pragma once

#include <QString>

// Words about the answers read back from the AIs that both the Chat Center and Settings show.
namespace vexa::app::answer_texts {

// The Chat Center's "Compare in..." button, which Settings names too.
QString compareInName(const QString& language);
// The Chat Center's "Judge in..." button, which Settings names too.
QString judgeInName(const QString& language);
// The action beside the Answers view that sends the turn's prompt again to the AIs that did not answer.
QString askAgainWhereFailed(const QString& language);
// "Continue the same conversations": the next send goes to each AI's kept conversation.
QString continueConversations(const QString& language);
// A column's own "Ask again", for its AI alone.
QString askAgain(const QString& language);
// Told when every AI of the turn answered (or is still being followed).
QString nothingToAskAgain(const QString& language);
// "Attempt 2": a column whose AI was asked again in the same turn.
QString attempt(const QString& language, int number);
// "1 minute", "5 minutes" in the language's own plural: Spanish "1 minuto"; Arabic "دقيقة واحدة",
// "دقيقتين", "3 دقائق", "11 دقيقة"; one form in Chinese, Hindi and Urdu.
QString minutes(const QString& language, qint64 count);
// A time taken: "4.5 s" under a minute, else "2 min 05 s", with the language's units.
QString duration(const QString& language, qint64 ms);

}  // namespace vexa::app::answer_texts
