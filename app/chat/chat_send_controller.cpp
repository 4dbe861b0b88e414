#include "app/chat/chat_send_controller.h"

#include "app/chat/chat_center_services.h"

namespace vexa::app {

QCoro::Task<> ChatSendController::sendChatToAi(QString source) {
    Q_UNUSED(source);
    return announced(QStringLiteral("sendChatToAi"));
}

QCoro::Task<> ChatSendController::showTraffic() { return announced(QStringLiteral("showTraffic")); }

void ChatSendController::dispose() {
    ChatCenterController::dispose();
    context().services().disposeTrafficTestService();
}

}  // namespace vexa::app
