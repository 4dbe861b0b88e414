#pragma once

#include "app/chat/chat_search_state.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;

namespace vexa::app {

// The Chat Center's search over every kept prompt and answer (Ctrl+Shift+F): a field whose hits
// come as the user types, each with its project, date, AI, turn and a snippet with the words
// marked; filters by AI, project and days; Enter or a click opens the hit. Renders a
// ChatSearchState and forwards input to it.
class ChatSearchDialog : public QDialog {
    Q_OBJECT
public:
    ChatSearchDialog(ChatSearchState& state, const QString& language, QWidget* parent = nullptr);

    // Words and direction of the UI language (right to left in Arabic and Urdu).
    void setLanguage(const QString& language);

    QLineEdit* field() const { return m_field; }
    QListWidget* results() const { return m_results; }
    // "Garden · 2025-04-02 · Claude · Chat# 3": what a hit's first line says.
    static QString hitHeading(const SearchHit& hit);
    // The snippet as rich text, the marked words highlighted in `mark` on `markText`.
    static QString snippetHtml(const search_text::Snippet& snippet, const QColor& mark,
                               const QColor& markText);

signals:
    void openRequested(const vexa::app::SearchHit& hit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showHits();
    void addHitRows(quint64 shown);
    void showChoices();
    void showProgress();
    void applyFilters();
    void openCurrent();

    ChatSearchState& m_state;
    QLineEdit* m_field;
    QComboBox* m_ai;
    QComboBox* m_project;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QLabel* m_fromLabel;
    QLabel* m_toLabel;
    QString m_language;
    // Which list of hits the rows being added belong to.
    quint64 m_shownHits = 0;
    // Rows added in one turn of the event loop.
    static constexpr int kRowsPerTurn = 1;
    QProgressBar* m_progress;
    QListWidget* m_results;
    QLabel* m_empty;
    QLabel* m_footer;
};

}  // namespace vexa::app

Q_DECLARE_METATYPE(vexa::app::SearchHit)
