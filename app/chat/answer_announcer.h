#pragma once

#include "app/chat/chat_answer_column.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace vexa::app {

// What a screen reader is told of a send's answers: each AI's outcome once, as it comes ("Gemini:
// Done", "ChatGPT: Usage limit"), and one summary once every AI of a send to several has ended.
// Nothing is said while an answer is being written, nor of answers that had ended before the view
// looked at them (a reopened turn, a window opened after the send).
class AnswerAnnouncer {
public:
    // The followed columns as the view first sees them: whatever has ended there is taken as said.
    void prime(const QList<AnswerColumn>& followed);
    // What to say of the followed columns as they are now, in `language`; empty when nothing has
    // ended since the last call. A column followed again (a "Collect answers" click) that ends
    // anew is said again.
    QStringList update(const QList<AnswerColumn>& followed, const QString& language);

    // "Sending to ChatGPT, Gemini, Claude": said as a send starts.
    static QString sendingText(const QStringList& ais, const QString& language);
    // "All AIs have ended: 2 of 3 answered."
    static QString summaryText(int answered, int all, const QString& language);
    // "Gemini: Done", "ChatGPT: Usage limit": an ended column as its state line shows it.
    static QString outcomeText(const AnswerColumn& column, const QString& language);

private:
    // Each column by its AI, turn, attempt and delivery: whether it had ended when last seen.
    QHash<QString, bool> m_ended;
};

}  // namespace vexa::app
