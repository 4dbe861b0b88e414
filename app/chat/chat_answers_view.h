#pragma once

#include "app/chat/answer_announcer.h"
#include "app/chat/chat_answers_controller.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <utility>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace vexa::app {
class SpokenNotice;
}

namespace vexa::app {

// The Answers view of the Chat Center: one column per AI of the last send, side by side, each
// with its state, its times and its text to select, a button that copies the whole answer and one
// that shows it alone. A column keeps room for 40 characters a line: when the width holds fewer,
// the columns fall into rows, and a strip of chips above them keeps every AI's state in sight.
// Ctrl+PgDn and Ctrl+PgUp move to the next and the previous column, as a hint above the columns
// says. The columns scroll together unless the user lets them scroll apart. A screen reader hears a
// send start, each AI's outcome once as it comes ("Gemini: Done", "ChatGPT: Usage limit") and one
// summary when all have ended.
class ChatAnswersView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Answers");
    static inline const QString kCollect = QStringLiteral("Collect answers");
    static inline const QString kScrollTogether = QStringLiteral("Scroll together");
    static inline const QString kEmpty =
        QStringLiteral("After a send, each AI's answer appears here side by side.");
    // A column shows at most this much of an answer; the whole answer is kept and saved.
    static constexpr qsizetype kShownCharacters = 100'000;
    static constexpr int kMinColumnWidth = 260;
    // The characters a line of a column holds at least, at the view's font.
    static constexpr int kLineCharacters = 40;
    static constexpr int kTextMinLines = 3;

    explicit ChatAnswersView(ChatAnswersController& controller, QWidget* parent = nullptr);

    // The header row, where further actions on the answers (comparing them) take their place.
    QHBoxLayout* actions() const { return m_actions; }
    // The answers read so far, each under its AI's name, in column order.
    QList<std::pair<QString, QString>> collectedAnswers() const;
    int columnsPerRow() const { return m_columnsPerRow; }
    // The width a column needs for kLineCharacters a line of the view's font.
    int minColumnWidth() const;
    // The column shown alone, or -1 when all show.
    int maximisedColumn() const { return m_maximised; }
    // Shows the column at `index` alone, or all columns again with -1.
    void maximiseColumn(int index);
    // Puts the whole answer of the column at `index` on the clipboard (a verdict with its names).
    void copyColumn(int index);
    // Moves the focus to the column `step` columns on (wrapping), showing it; a maximised view
    // shows that column alone then.
    void moveColumn(int step);
    bool scrollsTogether() const;
    // "Answers — Chat# 12 · release · “Plan the build in two…”": the title and the turn the
    // columns belong to.
    // In a right-to-left language the tag and the prompt's words keep their own direction.
    static QString headingText(const QString& title, const std::optional<AnswersTurn>& turn,
                               const QString& language = {});
    // Marks `word` (without regard to case) in `ai`'s column of turn `turn`, else in the first of its
    // columns whose answer has it, and scrolls it into view: now, or as soon as that turn is shown
    // (a turn opened from the search). Turn 0 is whichever turn shows.
    void revealWord(const QString& word, qint64 turn = 0, const QString& ai = {});
    // The view's own words in the UI language; the answers stay as the AIs wrote them.
    void setLanguage(const QString& language);
    // The view's height at which each column of the first row shows `lines` lines of its text.
    int heightForTextLines(int lines) const;

signals:
    // Asks for the collected answers to be compared; the comparing feature connects here.
    void compareRequested(QList<std::pair<QString, QString>> answers);
    // What was said to a screen reader, the lines of one turn together: "Gemini: Done".
    void announced(const QString& text);
    // A column was shown alone (its index) or all of them again (-1).
    void maximisedChanged(int index);

public slots:
    void requestCompare();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Column {
        QPointer<QFrame> frame;
        QLabel* name = nullptr;
        QToolButton* copy = nullptr;
        QToolButton* maximise = nullptr;
        QToolButton* chip = nullptr;  // its AI and state in the strip above the columns
        QLabel* state = nullptr;
        QLabel* times = nullptr;
        QLabel* note = nullptr;
        QPlainTextEdit* text = nullptr;
        QPushButton* askAgain = nullptr;  // shown while its AI's outcome is not Answered
        QPushButton* readNow = nullptr;   // shown while its hidden tab waits for the user to leave its window
        QLabel* sources = nullptr;        // the links the answer showed, each its words and address
        QList<AnswerSource> shownSources;
        QString shown;
        QString ai;
    };

    void refresh();
    void showSoughtWord();
    void showHeading();
    Column makeColumn();
    void showColumn(Column& column, const AnswerColumn& answer);
    void placeColumns();
    void showChip(const Column& column, const QString& ai, const QString& state);
    void refreshButtons();
    int focusedColumn() const;
    void goToColumn(int index);
    void followScroll(int from);
    QString m_sought;
    qint64 m_soughtTurn = 0;
    QString m_soughtAi;
    void refreshColours();
    void fitHeader();

    ChatAnswersController& m_controller;
    QString m_language;
    QLabel* m_title = nullptr;
    QString m_titleText = kTitle;
    QHBoxLayout* m_actions = nullptr;
    QScrollArea* m_header = nullptr;
    QToolButton* m_together = nullptr;
    QToolButton* m_continue = nullptr;
    QLabel* m_keysHint = nullptr;  // the keys that move between columns, while there are two or more
    QPushButton* m_collect = nullptr;
    QPushButton* m_askAgain = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_chipArea = nullptr;
    QWidget* m_chips = nullptr;
    QScrollArea* m_area = nullptr;
    QGridLayout* m_grid = nullptr;
    QList<Column> m_columns;
    int m_columnsPerRow = 0;
    int m_maximised = -1;
    int m_placedMaximised = -1;
    AnswerAnnouncer m_announcer;
    SpokenNotice* m_notice = nullptr;
    bool m_scrolling = false;
};

}  // namespace vexa::app
