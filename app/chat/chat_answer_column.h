#pragma once

#include "app/providers/ai_provider.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace vexa::app {

// An AI that a send delivered the prompt to, whose answer the Answers view follows.
struct AnswerTarget {
    AiProvider provider{};
    std::optional<qint64> windowHandle{};
    QString prompt{};  // as pasted: the answer is the page's message after it
    qint64 threadNumber = 0;
    QString tag{};
    QDateTime deliveredAt{};
};

enum class AnswerState { Waiting, Answering, Done, NotRead };

// One column of the Answers view: what is known of one AI's answer so far. Text once read is
// never dropped by a later look that fails.
struct AnswerColumn {
    AnswerTarget target{};
    AnswerState state = AnswerState::Waiting;
    QString note{};  // why it was not read, or what the column waits for
    QString text{};  // whole, however long
    std::optional<QDateTime> startedAt{};
    std::optional<QDateTime> endedAt{};
    std::optional<QDateTime> readAt{};

    // Milliseconds from the delivery to the answer's start and end, as the traffic test counts them.
    std::optional<qint64> msToStart() const;
    std::optional<qint64> msToEnd() const;
};

// "Waiting", "Answering", "Done", "Not read".
QString answerStateText(AnswerState state, const QString& language = {});
// "4.2 s", "1 min 05 s".
QString answerDurationText(qint64 ms);

}  // namespace vexa::app

Q_DECLARE_METATYPE(vexa::app::AnswerTarget)
