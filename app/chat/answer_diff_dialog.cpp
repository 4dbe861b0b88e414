#include "app/chat/answer_diff_dialog.h"

#include "app/chat/answer_diff.h"
#include "app/kit/app_language.h"
#include "app/kit/file_work_queue.h"
#include "app/ui/action_button.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/plain_label.h"
#include "app/ui/vexa_theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>

#include <utility>

namespace vexa::app {

namespace {

QString titleText(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Compare Two Answers"), QStringLiteral("比較兩個回答"),
                          QStringLiteral("比较两个回答"), QStringLiteral("Comparar dos respuestas"),
                          QStringLiteral("दो उत्तरों की तुलना करें"), QStringLiteral("مقارنة إجابتين"),
                          QStringLiteral("دو جوابات کا موازنہ"));
}

// "Struck through: only in ChatGPT. Underlined: only in Gemini."
QString legendText(const QString& language, const QString& first, const QString& second) {
    return AppLanguage::t(language, QStringLiteral("Struck through: only in %1. Underlined: only in %2."),
                          QStringLiteral("刪除線：僅在 %1 中。底線：僅在 %2 中。"),
                          QStringLiteral("删除线：仅在 %1 中。下划线：仅在 %2 中。"),
                          QStringLiteral("Tachado: solo en %1. Subrayado: solo en %2."),
                          QStringLiteral("काटा हुआ: केवल %1 में। रेखांकित: केवल %2 में।"),
                          QStringLiteral("مشطوب: في %1 فقط. تحته خط: في %2 فقط."),
                          QStringLiteral("کٹا ہوا: صرف %1 میں۔ خط کشیدہ: صرف %2 میں۔"))
        .arg(first, second);
}

QString findingText(const QString& language) {
    return AppLanguage::t(
        language, QStringLiteral("Finding the differences\u2026"), QStringLiteral("正在找出差異\u2026"),
        QStringLiteral("正在找出差异\u2026"), QStringLiteral("Buscando las diferencias\u2026"),
        QStringLiteral("अंतर खोजे जा रहे हैं\u2026"), QStringLiteral("جارٍ البحث عن الاختلافات\u2026"),
        QStringLiteral("فرق تلاش کیے جا رہے ہیں\u2026"));
}

QString closeText(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Close"), QStringLiteral("關閉"), QStringLiteral("关闭"),
                          QStringLiteral("Cerrar"), QStringLiteral("बंद करें"), QStringLiteral("إغلاق"),
                          QStringLiteral("بند کریں"));
}

QTextBrowser* answerText(const QString& objectName, QWidget* parent) {
    auto* text = new QTextBrowser(parent);
    text->setObjectName(objectName);
    text->setOpenLinks(false);
    text->setUndoRedoEnabled(false);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return text;
}

struct Marks {
    QTextCharFormat same, removed, added;
};

// Tints that hold their text at a readable contrast in light and dark appearances; the strike and
// the underline carry the meaning for a reader who cannot tell the tints apart.
Marks marksFor(const VexaTheme& theme) {
    Marks marks;
    marks.removed.setFontStrikeOut(true);
    marks.removed.setBackground(theme.scheme.errorContainer);
    marks.removed.setForeground(theme.scheme.onErrorContainer);
    marks.added.setFontUnderline(true);
    marks.added.setBackground(theme.dark ? QColor(0x1e, 0x4d, 0x2b) : QColor(0xcf, 0xf0, 0xd6));
    marks.added.setForeground(theme.dark ? QColor(0xd6, 0xf5, 0xdc) : QColor(0x0b, 0x3d, 0x1a));
    return marks;
}

}  // namespace

AnswerDiffView::AnswerDiffView(const AnswerForDiff& first, const AnswerForDiff& second,
                               const QString& language, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("answer-diff-view"));
    setLayoutDirection(AppLanguage::textDirection(language));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    m_legendText = legendText(language, first.aiName, second.aiName);
    m_legend = plainTextLabel(findingText(language), this, QStringLiteral("answer-diff-legend"));
    m_legend->setWordWrap(true);
    grid->addWidget(m_legend, 0, 0, 1, 2);
    int column = 0;
    for (const auto& [name, objectName] :
         {std::pair{first.aiName, QStringLiteral("answer-diff-first-name")},
          std::pair{second.aiName, QStringLiteral("answer-diff-second-name")}}) {
        QLabel* heading = plainTextLabel(name, this, objectName);
        heading->setProperty("vexaHeadingFactor", 1.15);
        // An AI's Latin name would otherwise sit at the left of a right-to-left view.
        heading->setAlignment((AppLanguage::isRtl(language) ? Qt::AlignRight : Qt::AlignLeft) |
                              Qt::AlignAbsolute);
        grid->addWidget(heading, 1, column++);
    }
    m_first = answerText(QStringLiteral("answer-diff-first"), this);
    m_second = answerText(QStringLiteral("answer-diff-second"), this);
    grid->addWidget(m_first, 2, 0);
    grid->addWidget(m_second, 2, 1);
    grid->setRowStretch(2, 1);
    // Both answers show at once, unmarked, while their differences are found.
    m_first->setPlainText(first.text);
    m_second->setPlainText(second.text);
    // Not awaited: the view ends the work's effect when it goes first.
    QCoro::Task<> marking = markDifferences(first.text, second.text);
    Q_UNUSED(marking);
    connect(m_first->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { followScroll(m_first, m_second); });
    connect(m_second->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { followScroll(m_second, m_first); });
}

QCoro::Task<> AnswerDiffView::markDifferences(QString firstText, QString secondText) {
    const QPointer<AnswerDiffView> self(this);
    QCoro::Task<QList<DiffPiece>> finding =
        onWorkerThread([firstText = std::move(firstText), secondText = std::move(secondText)] {
            return diffAnswers(firstText, secondText);
        });
    const QList<DiffPiece> pieces = co_await finding;
    if (!self)
        co_return;
    fill(pieces);
    m_legend->setText(m_legendText);
    m_marked = true;
    emit differencesFound();
}

void AnswerDiffView::fill(const QList<DiffPiece>& pieces) {
    const Marks marks = marksFor(vexaThemeOf(parentWidget() ? parentWidget() : this));
    const int firstAt = m_first->verticalScrollBar()->value();
    const int secondAt = m_second->verticalScrollBar()->value();
    m_first->clear();
    m_second->clear();
    QTextCursor first(m_first->document());
    QTextCursor second(m_second->document());
    first.beginEditBlock();
    second.beginEditBlock();
    // Inserted as plain runs with a format each: the answers' own text is never read as markup.
    for (const DiffPiece& piece : pieces) {
        if (piece.kind != DiffKind::Added)
            first.insertText(piece.text, piece.kind == DiffKind::Same ? marks.same : marks.removed);
        if (piece.kind != DiffKind::Removed)
            second.insertText(piece.text, piece.kind == DiffKind::Same ? marks.same : marks.added);
    }
    first.endEditBlock();
    second.endEditBlock();
    // The reader may have scrolled while the differences were found.
    m_first->verticalScrollBar()->setValue(firstAt);
    m_second->verticalScrollBar()->setValue(secondAt);
}

// The same share of the way down: two answers of different lengths stay at their matching parts
// as near as their lengths allow.
void AnswerDiffView::followScroll(QTextBrowser* from, QTextBrowser* to) {
    if (m_following)
        return;
    m_following = true;
    const QScrollBar* source = from->verticalScrollBar();
    QScrollBar* target = to->verticalScrollBar();
    const double share = source->maximum() > 0 ? double(source->value()) / source->maximum() : 0.0;
    target->setValue(int(share * target->maximum() + 0.5));
    m_following = false;
}

DraggableDialog* openAnswerDiffDialog(QWidget* parent, const AnswerForDiff& first,
                                      const AnswerForDiff& second, const QString& language) {
    auto* view = new AnswerDiffView(first, second, language, parent);
    view->setMinimumSize(720, 420);
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(titleText(language));
    options.content = view;
    QPushButton* close = actionButton(closeText(language), QStringLiteral("answer-diff-dialog-0"));
    options.actions << close;
    auto* dialog = new DraggableDialog(parent, options);
    dialog->setObjectName(QStringLiteral("answer-diff-dialog"));
    dialog->setLayoutDirection(AppLanguage::textDirection(language));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->resize(980, 640);
    dialog->open();
    return dialog;
}

}  // namespace vexa::app
