#pragma once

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
class QToolButton;

namespace vexa::app {

// The Answers view of the Chat Center: one column per AI of the last send, side by side, each
// with its state, its times and its text to select. The columns wrap to rows when the window is
// narrow, and scroll together unless the user lets them scroll apart.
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
    static constexpr int kTextHeight = 220;

    explicit ChatAnswersView(ChatAnswersController& controller, QWidget* parent = nullptr);

    // The header row, where further actions on the answers (comparing them) take their place.
    QHBoxLayout* actions() const { return m_actions; }
    // The answers read so far, each under its AI's name, in column order.
    QList<std::pair<QString, QString>> collectedAnswers() const;
    int columnsPerRow() const { return m_columnsPerRow; }
    bool scrollsTogether() const;
    // "Answers — Chat# 12 · release · “Plan the build in two…”": the title and the turn the
    // columns belong to.
    static QString headingText(const QString& title, const std::optional<AnswersTurn>& turn);
    // Selects `word` (without regard to case) in the first column whose answer has it and scrolls
    // there, now or as soon as an answer that has it is shown (a turn opened from the search).
    void revealWord(const QString& word);
    // The view's own words in the UI language; the answers stay as the AIs wrote them.
    void setLanguage(const QString& language);

signals:
    // Asks for the collected answers to be compared; the comparing feature connects here.
    void compareRequested(QList<std::pair<QString, QString>> answers);

public slots:
    void requestCompare();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Column {
        QPointer<QFrame> frame;
        QLabel* name = nullptr;
        QLabel* state = nullptr;
        QLabel* times = nullptr;
        QLabel* note = nullptr;
        QPlainTextEdit* text = nullptr;
        QPushButton* askAgain = nullptr;  // shown while its AI's outcome is not Answered
        QLabel* sources = nullptr;        // the links the answer showed, each its words and address
        QList<AnswerSource> shownSources;
        QString shown;
    };

    void refresh();
    void showSoughtWord();
    void showHeading();
    Column makeColumn();
    void showColumn(Column& column, const AnswerColumn& answer);
    void placeColumns();
    void followScroll(int from);
    QString m_sought;
    void refreshColours();

    ChatAnswersController& m_controller;
    QString m_language;
    QLabel* m_title = nullptr;
    QString m_titleText = kTitle;
    QHBoxLayout* m_actions = nullptr;
    QToolButton* m_together = nullptr;
    QToolButton* m_continue = nullptr;
    QPushButton* m_collect = nullptr;
    QPushButton* m_askAgain = nullptr;
    QLabel* m_empty = nullptr;
    QGridLayout* m_grid = nullptr;
    QList<Column> m_columns;
    int m_columnsPerRow = 0;
    bool m_scrolling = false;
};

}  // namespace vexa::app
