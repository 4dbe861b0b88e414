#include "app/chat/chat_center_page.h"

#include "app/chat/chat_center_view.h"

#include <QVBoxLayout>

namespace vexa::app {

ChatCenterPage::ChatCenterPage(ChatCenterPageArgs args, QWidget* parent, ChatCenterEnvironment environment)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chat-center-page"));
    m_state = new ChatCenterPageState(this, std::move(args), std::move(environment));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new ChatCenterView(*m_state, this);
    layout->addWidget(m_view);
    connect(m_state, &ChatCenterPageState::changed, this, &ChatCenterPage::refresh);
    m_state->initState();
    refresh();
}

ChatCenterPage::~ChatCenterPage() { m_state->dispose(); }

void ChatCenterPage::setArgs(ChatCenterPageArgs args) {
    m_state->setArgs(std::move(args));
    refresh();
}

void ChatCenterPage::refresh() { m_view->refresh(m_state->args()); }

}  // namespace vexa::app
