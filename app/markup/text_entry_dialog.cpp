#include "app/markup/text_entry_dialog.h"

#include "app/ui/dialog_finish.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <coroutine>
#include <memory>

namespace vexa::app {

namespace {

QLabel* link(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(
        QStringLiteral("<a href=\"#\" style=\"color:#b77900\">%1</a>").arg(text.toHtmlEscaped()), parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label->setCursor(Qt::PointingHandCursor);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

QLabel* plain(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

TextEntryDialog::TextEntryDialog(QString initialText, QWidget* parent)
    : QDialog(parent), m_initialText(std::move(initialText)) {
    setObjectName(QStringLiteral("vmarkup-text-entry-dialog"));
    setWindowTitle(kTitle);
    setModal(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto* title = plain(kTitle, this);
    title->setObjectName(QStringLiteral("vmarkup-text-entry-title"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    column->addWidget(title);

    m_field = new QPlainTextEdit(this);
    m_field->setObjectName(QStringLiteral("vmarkup-text-field"));
    m_field->setPlaceholderText(QStringLiteral("Annotation text"));
    m_field->setTabChangesFocus(true);
    m_field->setFixedWidth(kContentWidth);
    // Three to eight lines high.
    const int line = QFontMetrics(m_field->font()).lineSpacing();
    const int frame = 2 * m_field->frameWidth() + 8;
    m_field->setMinimumHeight(3 * line + frame);
    m_field->setMaximumHeight(8 * line + frame);
    m_field->setPlainText(m_initialText);
    m_field->moveCursor(QTextCursor::End);
    m_field->installEventFilter(this);
    column->addWidget(m_field);

    auto* instructions = new QHBoxLayout();
    instructions->setSpacing(0);
    instructions->addWidget(plain(QStringLiteral("Enter: "), this));
    QLabel* place = link(QStringLiteral("Place onto Image"), QStringLiteral("vmarkup-text-place"), this);
    instructions->addWidget(place);
    instructions->addWidget(plain(QStringLiteral("   | Shift+Enter: "), this));
    QLabel* newLine = link(QStringLiteral("New Line"), QStringLiteral("vmarkup-text-new-line"), this);
    instructions->addWidget(newLine);
    instructions->addWidget(plain(QStringLiteral("   | Esc: "), this));
    QLabel* cancelLink = link(QStringLiteral("Cancel"), QStringLiteral("vmarkup-text-cancel"), this);
    instructions->addWidget(cancelLink);
    instructions->addStretch(1);
    column->addLayout(instructions);

    connect(place, &QLabel::linkActivated, this, [this] { placeOntoImage(); });
    connect(newLine, &QLabel::linkActivated, this, [this] { insertNewLine(); });
    connect(cancelLink, &QLabel::linkActivated, this, [this] { cancel(); });

    m_field->setFocus();
}

TextEntryDialog::~TextEntryDialog() = default;

QCoro::Task<std::optional<QString>> TextEntryDialog::ask(QWidget* parent, QString initialText) {
    QPointer<TextEntryDialog> dialog = new TextEntryDialog(std::move(initialText), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    dialog->m_field->setFocus();
    co_await dialogFinished(dialog);
    if (!dialog)
        co_return std::nullopt;
    std::optional<QString> result = dialog->result();
    dialog->deleteLater();
    co_return result;
}

void TextEntryDialog::placeOntoImage() {
    if (!m_closing)
        closeWith(m_field->toPlainText());
}

void TextEntryDialog::cancel() {
    if (!m_closing)
        closeWith(std::nullopt);
}

void TextEntryDialog::insertNewLine() {
    if (m_closing)
        return;
    QTextCursor cursor = m_field->textCursor();
    if (cursor.isNull())
        cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n"));
    m_field->setTextCursor(cursor);
    m_field->setFocus();
}

void TextEntryDialog::reject() {
    // Escape and the window's close button go through the same single answer.
    cancel();
}

bool TextEntryDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        if (m_closing)
            return true;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            closeWith(std::nullopt);
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ShiftModifier)) {
            closeWith(m_field->toPlainText());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TextEntryDialog::closeWith(std::optional<QString> result) {
    if (m_closing)
        return;
    m_closing = true;
    m_field->clearFocus();
    QPointer<TextEntryDialog> self(this);
    QTimer::singleShot(0, this, [self, result = std::move(result)] {
        if (!self || !self->isVisible())
            return;
        self->m_result = result;
        self->done(result ? QDialog::Accepted : QDialog::Rejected);
    });
}

}  // namespace vexa::app
