#pragma once

#include "app/chat/chat_center_controller.h"

namespace vexa::app {

// The send pipeline: the prompt to every selected AI, the status panel's Probe, and the
// traffic test.
class ChatSendController : public ChatCenterController {
    Q_OBJECT
public:
    static inline const QString kNormalChat = QStringLiteral("Normal chat");
    static inline const QString kProbe = QStringLiteral("Probe");

    using ChatCenterController::ChatCenterController;

    // `source` is kNormalChat or kProbe.
    QCoro::Task<> sendChatToAi(QString source = kNormalChat);
    QCoro::Task<> showTraffic();

    void dispose() override;
};

}  // namespace vexa::app
