#include "app/chat/answer_diff_dialog.h"

#include "app/chat/answer_diff.h"
#include "app/kit/app_language.h"
#include "app/kit/file_work_queue.h"
#include "app/ui/action_button.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/plain_label.h"
#include "app/ui/vexa_theme.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>
#include <cstdlib>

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

// A text as the view holds it: its document takes a line break as one character, so "\r\n" and
// a lone "\r" become "\n" before the differences are counted in characters.
QString asShown(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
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
    // Both answers show at once, unmarked, while their differences are found: their first parts
    // now, the rest in later turns.
    const QString firstText = asShown(first.text);
    const QString secondText = asShown(second.text);
    m_firstFill.view = m_first;
    m_firstFill.steps << FillStep{.text = firstText};
    m_secondFill.view = m_second;
    m_secondFill.steps << FillStep{.text = secondText};
    m_filler.setInterval(0);
    connect(&m_filler, &QTimer::timeout, this, [this] { fillPart(); });
    fillPart(kFirstPartCharacters);
    // Not awaited: the view ends the work's effect when it goes first.
    QCoro::Task<> marking = markDifferences(firstText, secondText);
    Q_UNUSED(marking);
    m_first->viewport()->installEventFilter(this);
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
    queueMarks(pieces);
}

// The texts already hold the pieces' characters in order, so marking a piece is formatting the
// stretch where it stands: nothing is put in again, and the reader's place stays put.
void AnswerDiffView::queueMarks(const QList<DiffPiece>& pieces) {
    const Marks marks = marksFor(vexaThemeOf(parentWidget() ? parentWidget() : this));
    int firstAt = 0;
    int secondAt = 0;
    for (const DiffPiece& piece : pieces) {
        const int length = int(piece.text.size());
        if (piece.kind == DiffKind::Removed)
            m_firstFill.steps << FillStep{.at = firstAt, .length = length, .format = marks.removed};
        if (piece.kind == DiffKind::Added)
            m_secondFill.steps << FillStep{.at = secondAt, .length = length, .format = marks.added};
        if (piece.kind != DiffKind::Added)
            firstAt += length;
        if (piece.kind != DiffKind::Removed)
            secondAt += length;
    }
    m_piecesQueued = true;
    fillPart();
}

void AnswerDiffView::fillPart(int characters) {
    // Both texts share the turn's time: the second starts where the first left it.
    QElapsedTimer turn;
    turn.start();
    fillPartOf(m_firstFill, characters, turn);
    fillPartOf(m_secondFill, characters, turn);
    const bool filled =
        m_firstFill.next == m_firstFill.steps.size() && m_secondFill.next == m_secondFill.steps.size();
    if (!filled) {
        if (m_shown)
            m_filler.start();
        return;
    }
    m_filler.stop();
    if (m_piecesQueued && !m_marked) {
        m_legend->setText(m_legendText);
        m_marked = true;
        emit differencesFound();
    }
}

void AnswerDiffView::fillPartOf(Filling& filling, int characters, const QElapsedTimer& turn) {
    int budget = characters;
    QTextCursor cursor(filling.view->document());
    // Changes near each other are one edit: the text lays out the lines they share once, not once
    // per mark. Changes far apart are edits of their own, so nothing between them is laid out again.
    cursor.beginEditBlock();
    int editFrom = -1;
    // Each text takes at least one step a turn, so neither waits for the other to finish.
    bool stepped = false;
    while (budget > 0 && filling.next < filling.steps.size() &&
           (!stepped || turn.elapsed() < kTurnBudget.count())) {
        stepped = true;
        FillStep& step = filling.steps[filling.next];
        const bool append = step.at < 0;
        const int from = append ? filling.view->document()->characterCount() - 1 : step.at + filling.done;
        if (editFrom >= 0 && std::abs(from - editFrom) > kPartCharacters) {
            cursor.endEditBlock();
            cursor.beginEditBlock();
            editFrom = -1;
        }
        if (editFrom < 0)
            editFrom = from;
        const int whole = append ? int(step.text.size()) : step.length;
        int take = std::min(budget, whole - filling.done);
        // A surrogate pair stays in one part.
        if (append && filling.done + take < whole && step.text.at(filling.done + take - 1).isHighSurrogate())
            take = take > 1 ? take - 1 : take + 1;
        if (append) {
            cursor.movePosition(QTextCursor::End);
            // Plain runs with a format each: the answers' own text is never read as markup.
            cursor.insertText(step.text.mid(filling.done, take), step.format);
        } else {
            cursor.setPosition(step.at + filling.done);
            cursor.setPosition(step.at + filling.done + take, QTextCursor::KeepAnchor);
            cursor.setCharFormat(step.format);
        }
        // Each mark also costs the relayout of its lines, however few characters it covers.
        budget -= append ? take : std::max(take, kMarkCost);
        filling.done += take;
        if (filling.done == whole) {
            step = FillStep{};  // its text is in the document now
            ++filling.next;
            filling.done = 0;
        }
    }
    cursor.endEditBlock();
}

bool AnswerDiffView::eventFilter(QObject* watched, QEvent* event) {
    if (!m_shown && event->type() == QEvent::Paint && watched == m_first->viewport()) {
        m_shown = true;
        // Queued: the frame being painted ends its turn first.
        QMetaObject::invokeMethod(
            this, [this] { fillPart(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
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
