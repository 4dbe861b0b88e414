#include "app/chat/chat_center_page.h"

#include "app/chat/chat_center_view.h"

#include <QMetaObject>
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
    connect(m_state, &ChatCenterPageState::changed, this, &ChatCenterPage::scheduleRefresh);
    m_state->initState();
    // The first look is shown before the page is: whatever the start changed is in it.
    refresh();
}

// A refresh still queued goes with the page: Qt drops the events posted to a deleted object.
ChatCenterPage::~ChatCenterPage() { m_state->dispose(); }

void ChatCenterPage::setArgs(ChatCenterPageArgs args) {
    m_state->setArgs(std::move(args));
    scheduleRefresh();
}

void ChatCenterPage::scheduleRefresh() {
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // Queued behind what this turn has posted already, so the changes those bring come along.
    QMetaObject::invokeMethod(this, &ChatCenterPage::refreshIfPending, Qt::QueuedConnection);
}

void ChatCenterPage::refreshIfPending() {
    if (m_refreshPending)
        refresh();
}

void ChatCenterPage::refresh() {
    m_refreshPending = false;
    m_view->refresh(m_state->args());
    emit refreshed();
}

}  // namespace vexa::app
