#include "app/chat/prompt_library_dialog.h"

#include "app/ui/action_button.h"
#include "app/ui/plain_label.h"
#include "app/ui/vexa_theme.h"
#include "app/ui/word_undo.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexa::app {

namespace {

// A description shown under a prompt's name takes at most two lines of the list's width.
QString twoLines(const QString& text, const QFontMetrics& metrics, int width) {
    return metrics.elidedText(QString(text).replace(u'\n', u' '), Qt::ElideRight, 2 * width);
}

}  // namespace

struct PromptLibraryDialog::Parts {
    QWidget* content = nullptr;
    QLineEdit* search = nullptr;
    QListWidget* list = nullptr;
    QLabel* heading = nullptr;
    QPlainTextEdit* editor = nullptr;
    QPushButton* openInExcel = nullptr;
    QPushButton* changeFile = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* use = nullptr;

    static Parts build(const std::optional<QString>& problem) {
        Parts p;
        auto* content = new QWidget;
        content->setFixedHeight(kHeight - 170);
        auto* columns = new QHBoxLayout(content);
        columns->setContentsMargins(0, 0, 0, 0);

        auto* left = new QWidget(content);
        left->setFixedWidth(kListWidth);
        auto* leftColumn = new QVBoxLayout(left);
        leftColumn->setContentsMargins(0, 0, 8, 0);
        leftColumn->addWidget(plainTextLabel(QStringLiteral("Find a prompt")));
        p.search = new QLineEdit(left);
        p.search->setObjectName(kSearchKey);
        p.search->setPlaceholderText(QStringLiteral("\U0001F50E"));
        p.search->setClearButtonEnabled(true);
        leftColumn->addWidget(p.search);
        if (problem) {
            QLabel* why = plainTextLabel(*problem, nullptr, kProblemKey);
            why->setTextInteractionFlags(Qt::TextSelectableByMouse);
            leftColumn->addWidget(why);
        }
        p.list = new QListWidget(left);
        p.list->setObjectName(kListKey);
        p.list->setWordWrap(true);
        leftColumn->addWidget(p.list, 1);
        columns->addWidget(left);

        auto* divider = new QFrame(content);
        divider->setFrameShape(QFrame::VLine);
        columns->addWidget(divider);

        auto* right = new QWidget(content);
        auto* rightColumn = new QVBoxLayout(right);
        rightColumn->setContentsMargins(8, 0, 0, 0);
        p.heading = plainTextLabel(QString(), nullptr, kHeadingKey);
        QFont bold = p.heading->font();
        bold.setBold(true);
        p.heading->setFont(bold);
        rightColumn->addWidget(p.heading);
        rightColumn->addWidget(plainTextLabel(QStringLiteral("Edit before using")));
        p.editor = new QPlainTextEdit(right);
        p.editor->setObjectName(kEditorKey);
        undoTypingByWord(p.editor);
        rightColumn->addWidget(p.editor, 1);
        rightColumn->addWidget(plainTextLabel(
            QStringLiteral("Shift + Enter creates a new line. Standard editing hot keys work here.")));
        columns->addWidget(right, 1);
        p.content = content;

        p.openInExcel = actionButton(QStringLiteral("Open in Spreadsheet"), kOpenInExcelKey);
        p.changeFile = actionButton(QStringLiteral("Change File"), kChangeFileKey);
        p.cancel = actionButton(QStringLiteral("Cancel"), kCancelKey);
        p.use = actionButton(QStringLiteral("Use Prompt"), kUseKey);
        markFilledButton(p.use);
        return p;
    }

    DraggableDialogOptions options(int slot) const {
        DraggableDialogOptions options;
        options.title = DraggableDialog::titleLabel(QStringLiteral("Prompt File %1").arg(slot));
        options.content = content;
        options.actions = {openInExcel, changeFile, cancel, use};
        return options;
    }
};

PromptLibraryDialog::PromptLibraryDialog(QWidget* parent, int slot, QList<PromptTemplate> prompts,
                                         std::optional<QString> problem)
    : PromptLibraryDialog(parent, slot, Parts::build(problem), std::move(prompts)) {}

PromptLibraryDialog::PromptLibraryDialog(QWidget* parent, int slot, const Parts& parts,
                                         QList<PromptTemplate> prompts)
    : DraggableDialog(parent, parts.options(slot)), m_prompts(std::move(prompts)), m_search(parts.search),
      m_list(parts.list), m_heading(parts.heading), m_editor(parts.editor), m_use(parts.use) {
    setObjectName(kName);
    setFixedSize(kWidth, kHeight);
    connect(m_search, &QLineEdit::textChanged, this, &PromptLibraryDialog::showList);
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { select(item->data(Qt::UserRole).toInt()); });
    connect(m_editor, &QPlainTextEdit::textChanged, this, &PromptLibraryDialog::refreshUse);
    connect(parts.openInExcel, &QPushButton::clicked, this, &PromptLibraryDialog::openInExcelRequested);
    connect(parts.changeFile, &QPushButton::clicked, this, [this] { done(kChangeFile); });
    connect(parts.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_use, &QPushButton::clicked, this, &QDialog::accept);
    if (m_prompts.isEmpty()) {
        m_heading->setText(kNoPromptHeading);
        refreshUse();
    } else {
        select(0);
    }
    showList();
}

QList<int> PromptLibraryDialog::matches(const QList<PromptTemplate>& prompts, const QString& search) {
    const QString wanted = search.trimmed().toLower();
    QList<int> found;
    for (int i = 0; i < prompts.size(); ++i) {
        const PromptTemplate& prompt = prompts[i];
        if (wanted.isEmpty() ||
            (prompt.name + u' ' + prompt.description + u' ' + prompt.text).toLower().contains(wanted))
            found << i;
    }
    return found;
}

QString PromptLibraryDialog::editText() const { return m_editor->toPlainText(); }

void PromptLibraryDialog::showList() {
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    const int width = kListWidth - 40;
    const QList<int> found = matches(m_prompts, m_search->text());
    for (int index : found) {
        const PromptTemplate& prompt = m_prompts[index];
        QString shown = prompt.name;
        if (!prompt.description.isEmpty())
            shown += u'\n' + twoLines(prompt.description, m_list->fontMetrics(), width);
        auto* item = new QListWidgetItem(shown, m_list);
        item->setData(Qt::UserRole, index);
        item->setSelected(m_selected == index);
    }
    // The editor shows a prompt the list shows: the first match takes the place of a selected
    // prompt the search left out, and with no match the editor is empty.
    if (m_selected && found.contains(*m_selected))
        return;
    if (!found.isEmpty()) {
        select(found.first());
        return;
    }
    m_selected.reset();
    m_heading->setText(kNoPromptHeading);
    m_editor->clear();
}

void PromptLibraryDialog::select(int index) {
    if (index < 0 || index >= m_prompts.size())
        return;
    m_selected = index;
    m_heading->setText(m_prompts[index].name);
    m_editor->setPlainText(m_prompts[index].text);
    for (int row = 0; row < m_list->count(); ++row)
        m_list->item(row)->setSelected(m_list->item(row)->data(Qt::UserRole).toInt() == index);
    refreshUse();
}

void PromptLibraryDialog::refreshUse() { m_use->setEnabled(!m_editor->toPlainText().trimmed().isEmpty()); }

}  // namespace vexa::app
