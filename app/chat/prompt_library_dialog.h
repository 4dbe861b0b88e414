#pragma once

#include "app/ui/draggable_dialog.h"
#include "app/workspace/prompt_template.h"

#include <QList>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace vexa::app {

// The prompt library of one prompt-file slot: a searchable list of the workbook's prompts on
// the left, the chosen prompt's text to edit before use on the right. It only shows and asks:
// "Use Prompt" accepts (the text is `editText`), "Change File" finishes with kChangeFile, and
// "Open in Spreadsheet" asks for the workbook to be shown; the Chat Center does the work.
class PromptLibraryDialog : public DraggableDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 860;
    static constexpr int kHeight = 520;
    static constexpr int kListWidth = 280;
    static constexpr int kChangeFile = 2;

    static inline const QString kName = QStringLiteral("prompt-library-dialog");
    static inline const QString kSearchKey = QStringLiteral("prompt-library-search");
    static inline const QString kListKey = QStringLiteral("prompt-library-list");
    static inline const QString kProblemKey = QStringLiteral("prompt-library-problem");
    static inline const QString kHeadingKey = QStringLiteral("prompt-library-heading");
    static inline const QString kEditorKey = QStringLiteral("prompt-library-editor");
    static inline const QString kOpenInExcelKey = QStringLiteral("prompt-library-open-in-excel");
    static inline const QString kChangeFileKey = QStringLiteral("prompt-library-change-file");
    static inline const QString kCancelKey = QStringLiteral("prompt-library-cancel");
    static inline const QString kUseKey = QStringLiteral("prompt-library-use");
    // The heading while no prompt is selected.
    static inline const QString kNoPromptHeading = QStringLiteral("Prompt Editor");

    // `problem`, when given, says why the workbook could not be read; the list is then empty
    // and only Change File, Open in Spreadsheet and Cancel are of use.
    PromptLibraryDialog(QWidget* parent, int slot, QList<PromptTemplate> prompts,
                        std::optional<QString> problem = std::nullopt);

    // Positions of the prompts that `search` finds, in workbook order: all for a blank search,
    // else those whose name, description and text (joined by blanks) contain it, ignoring case
    // and the blanks around the search.
    static QList<int> matches(const QList<PromptTemplate>& prompts, const QString& search);

    QString editText() const;
    // The selected prompt's position, none when the workbook has no prompts or the search
    // finds none.
    std::optional<int> selected() const { return m_selected; }

signals:
    void openInExcelRequested();

private:
    struct Parts;
    PromptLibraryDialog(QWidget* parent, int slot, const Parts& parts, QList<PromptTemplate> prompts);

    void showList();
    void select(int index);
    void refreshUse();

    QList<PromptTemplate> m_prompts;
    std::optional<int> m_selected;
    QLineEdit* m_search;
    QListWidget* m_list;
    QLabel* m_heading;
    QPlainTextEdit* m_editor;
    QPushButton* m_use;
};

}  // namespace vexa::app
