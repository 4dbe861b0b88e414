#pragma once

#include "app/chat/chat_center_controller.h"

namespace vexa::app {

// Who a prompt goes to: the AI catalogue and selection, the chips of the selected AIs, Special
// AI, My Web and the My AI workspaces.
class ChatRecipientsController : public ChatCenterController {
    Q_OBJECT
public:
    using ChatCenterController::ChatCenterController;

    QCoro::Task<> loadAiProviders();
    QCoro::Task<> loadMyWebPreference();
    QCoro::Task<> openAiSelection();
    QCoro::Task<> bringProviderToForeground(QString name);
    QCoro::Task<> selectProvider(QString name);
    QCoro::Task<> activateSpecialAi();
    QCoro::Task<> activateMyWeb();
    QCoro::Task<> showPrimarySecondaryAiInfo();
    QCoro::Task<> openMyAiWorkspace(int slot);
    QCoro::Task<> configureMyAiWorkspace(int slot);
    QCoro::Task<> showOtherApplicationsInfo();
};

}  // namespace vexa::app
