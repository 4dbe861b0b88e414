#include "app/chat/blind_vote_dialog.h"

#include "app/chat/closable_dialog.h"
#include "app/chat/judge_texts.h"
#include "app/kit/app_language.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexa::app {

BlindVoteView::BlindVoteView(BlindVote vote, const QString& language, QWidget* parent)
    : QWidget(parent), m_vote(std::move(vote)), m_language(language) {
    setObjectName(QStringLiteral("blind-vote"));
    setLayoutDirection(AppLanguage::textDirection(language));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* question = plainTextLabel(judge_texts::voteQuestion(language), this);
    question->setWordWrap(true);
    layout->addWidget(question);
    auto* row = new QHBoxLayout;
    for (const BlindVote::Entry& entry : m_vote.entries()) {
        auto* column = new QVBoxLayout;
        QLabel* heading = plainTextLabel(judge_texts::answerLetter(language, entry.letter), this);
        heading->setObjectName(QStringLiteral("blind-vote-heading-") + entry.letter);
        auto* text = new QPlainTextEdit(this);
        text->setObjectName(QStringLiteral("blind-vote-text-") + entry.letter);
        text->setReadOnly(true);
        text->setPlainText(entry.text);
        // An answer lines up by its own script, whatever the UI's direction.
        QTextOption option = text->document()->defaultTextOption();
        option.setTextDirection(entry.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        text->document()->setDefaultTextOption(option);
        auto* best = new QPushButton(judge_texts::isBest(language, entry.letter), this);
        best->setObjectName(QStringLiteral("blind-vote-best-") + entry.letter);
        connect(best, &QPushButton::clicked, this, [this, letter = entry.letter] { choose(letter); });
        column->addWidget(heading);
        column->addWidget(text, 1);
        column->addWidget(best);
        row->addLayout(column, 1);
        m_headings << heading;
        m_best << best;
    }
    layout->addLayout(row, 1);
    auto* bottom = new QHBoxLayout;
    m_tie = new QPushButton(judge_texts::tie(language), this);
    m_tie->setObjectName(QStringLiteral("blind-vote-tie"));
    connect(m_tie, &QPushButton::clicked, this, [this] { choose(std::nullopt); });
    bottom->addWidget(m_tie);
    m_result = plainTextLabel(QString(), this);
    m_result->setObjectName(QStringLiteral("blind-vote-result"));
    m_result->setWordWrap(true);
    m_result->setVisible(false);
    bottom->addWidget(m_result, 1);
    layout->addLayout(bottom);
}

void BlindVoteView::choose(const std::optional<QString>& letter) {
    for (QPushButton* button : std::as_const(m_best))
        button->setEnabled(false);
    m_tie->setEnabled(false);
    // The names only now.
    for (qsizetype k = 0; k < m_headings.size(); ++k) {
        const BlindVote::Entry& entry = m_vote.entries().at(k);
        m_headings[k]->setText(QStringLiteral("%1 \u2014 %2")
                                   .arg(judge_texts::answerLetter(m_language, entry.letter), entry.aiName));
    }
    m_result->setText((letter ? judge_texts::youVoted(m_language, m_vote.aiOf(*letter))
                              : judge_texts::youVotedTie(m_language)) +
                      u'\n' + judge_texts::revealed(m_language, m_vote.revealed()));
    m_result->setVisible(true);
    emit voted(m_vote.votes(letter));
}

DraggableDialog* openBlindVoteDialog(QWidget* parent, BlindVote vote, const QString& language,
                                     std::function<void(const QList<std::pair<QString, QString>>&)> keep) {
    auto* view = new BlindVoteView(std::move(vote), language, parent);
    view->setMinimumSize(720, 380);
    DraggableDialog* dialog = openClosableDialog(parent, view, judge_texts::voteTitle(language),
                                                 QStringLiteral("blind-vote"), language, QSize(900, 560));
    QObject::connect(view, &BlindVoteView::voted, dialog, std::move(keep));
    return dialog;
}

}  // namespace vexa::app
