#pragma once

#include "app/chat/answer_diff.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTimer>
#include <QWidget>

#include <chrono>

class QElapsedTimer;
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
// Two long answers are shown and marked a part at a time, each part in a turn of its own, so the
// window keeps answering while tens of thousands of words go in.
class AnswerDiffView : public QWidget {
    Q_OBJECT
public:
    // At most this many characters of each text are put in or marked in one turn.
    static constexpr int kPartCharacters = 2000;
    // A stretch marked counts as at least this many characters of the part.
    static constexpr int kMarkCost = kPartCharacters / 8;
    // The click's own turn puts in no more of each text than this: the top of both shows as the
    // window opens, and the rest comes in the turns after.
    static constexpr int kFirstPartCharacters = kPartCharacters / 4;
    // A turn stops putting in or marking once it has taken this long, well inside a frame: a slow
    // or busy machine does less a turn rather than freeze the window.
    static constexpr std::chrono::milliseconds kTurnBudget{6};

    AnswerDiffView(const AnswerForDiff& first, const AnswerForDiff& second, const QString& language,
                   QWidget* parent = nullptr);

    QTextBrowser* firstText() const { return m_first; }
    QTextBrowser* secondText() const { return m_second; }
    bool differencesMarked() const { return m_marked; }

signals:
    // The differences are found (on a worker: two long answers take a while) and marked.
    void differencesFound();

private:
    // One step of filling a text: its characters put in at the end, or a stretch marked.
    struct FillStep {
        int at = -1;  // -1: append `text`; else mark `length` characters from `at`
        int length = 0;
        QString text{};
        QTextCharFormat format{};
    };
    struct Filling {
        QTextBrowser* view = nullptr;
        QList<FillStep> steps;
        qsizetype next = 0;
        int done = 0;  // characters of the next step already handled
    };

    QCoro::Task<> markDifferences(QString firstText, QString secondText);
    void queueMarks(const QList<DiffPiece>& pieces);
    void fillPart(int characters = kPartCharacters);
    static void fillPartOf(Filling& filling, int characters, const QElapsedTimer& turn);
    void followScroll(QTextBrowser* from, QTextBrowser* to);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QTextBrowser* m_first = nullptr;
    QTextBrowser* m_second = nullptr;
    QLabel* m_legend = nullptr;
    QString m_legendText;
    bool m_following = false;
    bool m_marked = false;
    bool m_piecesQueued = false;
    // The rest goes in only once the window has shown its first frame: that frame lays out the
    // dialog, and a part put in beside it would make its turn too long.
    bool m_shown = false;
    Filling m_firstFill;
    Filling m_secondFill;
    QTimer m_filler;
};

// Opens the view in a movable dialog over `parent`'s window ("answer-diff-dialog", its button
// "answer-diff-dialog-0" closes it) and returns at once; the dialog deletes itself when closed.
DraggableDialog* openAnswerDiffDialog(QWidget* parent, const AnswerForDiff& first,
                                      const AnswerForDiff& second, const QString& language);

}  // namespace vexa::app
