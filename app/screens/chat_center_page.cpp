#include "app/screens/chat_center_page.h"

#include "app/screens/placeholder_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace vexa::app {

ChatCenterPageState::ChatCenterPageState(ChatCenterPage* page) : QObject(page), m_page(page) {}

void ChatCenterPageState::clearUserMessage() {
    if (m_page->m_message->isHidden())
        return;
    m_page->m_message->clear();
    m_page->m_message->hide();
}

void ChatCenterPageState::showUserMessage(const QString& text) {
    m_page->m_message->setText(text);
    m_page->m_message->show();
}

std::optional<QString> ChatCenterPageState::userMessage() const {
    if (m_page->m_message->isHidden())
        return std::nullopt;
    return m_page->m_message->text();
}

QPlainTextEdit* ChatCenterPageState::chatInput() const { return m_page->m_input; }

QCoro::Task<> ChatCenterPageState::saveWorkingDraft() {
    // The draft and recovery work belongs to the Chat Center's own screen.
    emit operationRequested(QStringLiteral("saveWorkingDraft"));
    co_return;
}

QCoro::Task<> ChatCenterPageState::loadAiProviders() {
    // The provider list belongs to the Chat Center's own screen.
    emit operationRequested(QStringLiteral("loadAiProviders"));
    co_return;
}

QCoro::Task<> ChatCenterPageState::showShare(std::optional<QString> preparedMessage) {
    // The Share dialog belongs to the Chat Center's own screen.
    Q_UNUSED(preparedMessage);
    emit operationRequested(QStringLiteral("showShare"));
    co_return;
}

QCoro::Task<> ChatCenterPageState::showSchedules() {
    // The Schedules dialog belongs to the Chat Center's own screen.
    emit operationRequested(QStringLiteral("showSchedules"));
    co_return;
}

QCoro::Task<> ChatCenterPageState::findFromHotKeys() {
    // The Find dialog belongs to the Chat Center's own screen.
    emit operationRequested(QStringLiteral("findFromHotKeys"));
    co_return;
}

void ChatCenterPageState::selectAllFromHotKeys() {
    m_page->m_input->selectAll();
    m_page->m_input->setFocus();
}

QCoro::Task<> ChatCenterPageState::copyFromHotKeys() {
    const QTextCursor cursor = m_page->m_input->textCursor();
    if (cursor.hasSelection()) {
        // The editor's paragraph separators become plain line breaks on the clipboard.
        QString text = cursor.selectedText();
        text.replace(QChar::ParagraphSeparator, u'\n');
        QApplication::clipboard()->setText(text);
        m_page->m_input->setFocus();
    }
    co_return;
}

QCoro::Task<> ChatCenterPageState::pasteFromHotKeys() {
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty()) {
        QTextCursor cursor = m_page->m_input->textCursor();
        if (!cursor.hasSelection())
            cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        m_page->m_input->setTextCursor(cursor);
        m_page->m_input->setFocus();
    }
    co_return;
}

ChatCenterPage::ChatCenterPage(ChatCenterPageArgs args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("chat-center-page"));
    QVBoxLayout* layout = placeholderCard(this, QStringLiteral("Chat Center"), QStringLiteral("chat-center"));
    m_name = placeholderButton(layout, QString(), QStringLiteral("chat-center-name"));
    m_name->setFlat(true);
    auto* help = placeholderButton(layout, QStringLiteral("Help"), QStringLiteral("chat-center-help"));
    m_scheduling = new QCheckBox(QStringLiteral("Communication scheduling"), this);
    m_scheduling->setObjectName(QStringLiteral("chat-center-scheduling"));
    layout->addWidget(m_scheduling);
    m_input = new QPlainTextEdit(this);
    m_input->setObjectName(QStringLiteral("chat-center-input"));
    m_input->setMinimumHeight(80);
    layout->addWidget(m_input);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("chat-center-message"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->hide();
    layout->addWidget(m_message);
    m_state = new ChatCenterPageState(this);

    connect(m_name, &QPushButton::clicked, this, [this] { runCallback(m_args.onChooseProfile); });
    connect(help, &QPushButton::clicked, this,
            [this] { runCallback(m_args.onOpenHelp, QStringLiteral("commands")); });
    connect(m_scheduling, &QCheckBox::clicked, this, [this] {
        // The page shows what the shell holds; the toggle asks for the opposite.
        const bool wanted = !m_args.communicationSchedulingEnabled;
        m_scheduling->setChecked(m_args.communicationSchedulingEnabled);
        runCallback(m_args.onCommunicationSchedulingChanged, wanted);
    });
    refresh();
}

void ChatCenterPage::setArgs(ChatCenterPageArgs args) {
    m_args = std::move(args);
    refresh();
}

void ChatCenterPage::refresh() {
    m_name->setText(QStringLiteral("Name: ") + m_args.userName);
    m_scheduling->setChecked(m_args.communicationSchedulingEnabled);
}

}  // namespace vexa::app
