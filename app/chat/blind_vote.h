#pragma once

#include "app/chat/chat_answer_column.h"

#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <optional>
#include <utility>

namespace vexa::app {

// The user's blind vote on a turn: its answered AIs' answers as "Answer A", "Answer B"... in an
// order drawn from `random`, with what tells who wrote them hidden; an AI whose part of the turn
// failed is left out. After the vote the names are shown.
class BlindVote {
public:
    struct Entry {
        QString letter;
        QString aiName;
        QString text;  // as the user reads it, names hidden
    };

    BlindVote(const QList<AnswerColumn>& columns, const QList<AiProvider>& known, QRandomGenerator& random);

    const QList<Entry>& entries() const { return m_entries; }
    // Two answers at least: one alone is nothing to vote between.
    bool canVote() const { return m_entries.size() >= 2; }

    // The vote for the answer of `letter` (none: a tie): each AI's "Won", "Lost" or "Tie".
    QList<std::pair<QString, QString>> votes(const std::optional<QString>& letter) const;
    // "A = Claude; B = ChatGPT".
    QString revealed() const;
    // The AI of `letter`; empty for none.
    QString aiOf(const QString& letter) const;

private:
    QList<Entry> m_entries;
};

}  // namespace vexa::app
