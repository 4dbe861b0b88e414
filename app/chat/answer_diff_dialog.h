#pragma once

#include "app/chat/answer_diff.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class QLabel;
class QTextBrowser;

namespace vexa::app {

class DraggableDialog;

// One answer as the diff view shows it: the AI's name over its text.
struct AnswerForDiff {
    QString aiName;
    QString text;
};

// Two answers side by side with their differences marked: what only the first has is struck
// through, what only the second has is underlined, each also on a tint of the theme, so the marks
// read without colour too. The two texts scroll together.
class AnswerDiffView : public QWidget {
    Q_OBJECT
public:
    AnswerDiffView(const AnswerForDiff& first, const AnswerForDiff& second, const QString& language,
                   QWidget* parent = nullptr);

    QTextBrowser* firstText() const { return m_first; }
    QTextBrowser* secondText() const { return m_second; }
    bool differencesMarked() const { return m_marked; }

signals:
    // The differences are found (on a worker: two long answers take a while) and marked.
    void differencesFound();

private:
    QCoro::Task<> markDifferences(QString firstText, QString secondText);
    void fill(const QList<DiffPiece>& pieces);
    void followScroll(QTextBrowser* from, QTextBrowser* to);

    QTextBrowser* m_first = nullptr;
    QTextBrowser* m_second = nullptr;
    QLabel* m_legend = nullptr;
    QString m_legendText;
    bool m_following = false;
    bool m_marked = false;
};

// Opens the view in a movable dialog over `parent`'s window ("answer-diff-dialog", its button
// "answer-diff-dialog-0" closes it) and returns at once; the dialog deletes itself when closed.
DraggableDialog* openAnswerDiffDialog(QWidget* parent, const AnswerForDiff& first,
                                      const AnswerForDiff& second, const QString& language);

}  // namespace vexa::app
