#include "app/chat/chat_answer_column.h"

namespace vexa::app {

namespace {

std::optional<qint64> msSince(const QDateTime& from, const std::optional<QDateTime>& to) {
    if (!to || !from.isValid())
        return std::nullopt;
    return from.msecsTo(*to);
}

}  // namespace

std::optional<qint64> AnswerColumn::msToStart() const { return msSince(target.deliveredAt, startedAt); }

std::optional<qint64> AnswerColumn::msToEnd() const { return msSince(target.deliveredAt, endedAt); }

QString answerStateText(AnswerState state) {
    switch (state) {
    case AnswerState::Waiting:
        return QStringLiteral("Waiting");
    case AnswerState::Answering:
        return QStringLiteral("Answering");
    case AnswerState::Done:
        return QStringLiteral("Done");
    case AnswerState::NotRead:
        return QStringLiteral("Not read");
    }
    return {};
}

QString answerDurationText(qint64 ms) {
    if (ms < 60'000)
        return QStringLiteral("%1 s").arg(static_cast<double>(ms) / 1000.0, 0, 'f', 1);
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace vexa::app
