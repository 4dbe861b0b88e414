#pragma once

#include "app/chat/blind_vote.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class QLabel;
class QPushButton;

namespace vexa::app {

class DraggableDialog;

// The blind vote as the user sees it: the answers side by side as "Answer A", "Answer B"... with
// "A is best", "B is best"... and "Tie"; once voted the buttons rest, each answer is named and the
// vote said. `voted` keeps the vote.
class BlindVoteView : public QWidget {
    Q_OBJECT
public:
    BlindVoteView(BlindVote vote, const QString& language, QWidget* parent = nullptr);

    QPushButton* bestButton(qsizetype index) const { return m_best.value(index); }
    QPushButton* tieButton() const { return m_tie; }
    QLabel* resultLabel() const { return m_result; }

signals:
    void voted(const QList<std::pair<QString, QString>>& votes);

private:
    void choose(const std::optional<QString>& letter);

    BlindVote m_vote;
    QString m_language;
    QList<QLabel*> m_headings;
    QList<QPushButton*> m_best;
    QPushButton* m_tie = nullptr;
    QLabel* m_result = nullptr;
};

DraggableDialog* openBlindVoteDialog(QWidget* parent, BlindVote vote, const QString& language,
                                     std::function<void(const QList<std::pair<QString, QString>>&)> keep);

}  // namespace vexa::app
