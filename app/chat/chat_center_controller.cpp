#include "app/chat/chat_center_controller.h"

namespace vexa::app {

ChatCenterController::ChatCenterController(ChatCenterContext& context, QObject* parent)
    : QObject(parent), m_context(context) {}

ChatCenterController::~ChatCenterController() = default;

void ChatCenterController::dispose() {
    for (const auto& timer : m_timers)
        timer->cancel();
    for (const QMetaObject::Connection& connection : std::as_const(m_listeners))
        disconnect(connection);
    m_listeners.clear();
}

ChatTimer& ChatCenterController::addTimer() {
    m_timers.push_back(std::make_unique<ChatTimer>(m_context));
    return *m_timers.back();
}

QCoro::Task<> ChatCenterController::announced(QString operation) {
    m_context.announce(operation);
    co_return;
}

}  // namespace vexa::app
