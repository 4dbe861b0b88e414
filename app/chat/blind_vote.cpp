#include "app/chat/blind_vote.h"

#include "app/chat/answer_judge.h"

namespace vexa::app {

BlindVote::BlindVote(const QList<AnswerColumn>& columns, const QList<AiProvider>& known,
                     QRandomGenerator& random) {
    QList<const AnswerColumn*> answered;
    for (const AnswerColumn& column : columns)
        if (column.target.judgeMap.isEmpty() && handedOnAs(column) == AnswerOutcome::Answered)
            answered << &column;
    for (qsizetype i = answered.size() - 1; i > 0; --i)
        std::swap(answered[i], answered[qsizetype(random.bounded(quint32(i + 1)))]);
    QList<AiProvider> hidden = known;
    for (const AnswerColumn* column : std::as_const(answered))
        hidden << column->target.provider;
    for (qsizetype i = 0; i < answered.size(); ++i)
        m_entries << Entry{QString(QChar(u'A' + int(i % 26))) +
                               (i >= 26 ? QString::number(i / 26) : QString()),
                           answered[i]->target.provider.name, withoutWhoAnswered(answered[i]->text, hidden)};
}

QList<std::pair<QString, QString>> BlindVote::votes(const std::optional<QString>& letter) const {
    QList<std::pair<QString, QString>> votes;
    for (const Entry& entry : m_entries)
        votes << std::pair{entry.aiName, !letter                   ? QStringLiteral("Tie")
                                         : entry.letter == *letter ? QStringLiteral("Won")
                                                                   : QStringLiteral("Lost")};
    return votes;
}

QString BlindVote::revealed() const {
    QStringList parts;
    for (const Entry& entry : m_entries)
        parts << entry.letter + QStringLiteral(" = ") + entry.aiName;
    return parts.join(QStringLiteral("; "));
}

QString BlindVote::aiOf(const QString& letter) const {
    for (const Entry& entry : m_entries)
        if (entry.letter == letter)
            return entry.aiName;
    return {};
}

}  // namespace vexa::app
