#include "app/chat/chat_share_controller.h"

#include "app/ui/placeholder_page.h"

namespace vexa::app {

ChatShareController::ChatShareController(ChatCenterContext& context, QObject* parent)
    : ChatCenterController(context, parent), m_scheduleTimer(addTimer()), m_firstScheduleTimer(addTimer()) {}

void ChatShareController::startScheduleChecks() {
    m_scheduleTimer.startRepeating(kScheduleCheckInterval,
                                   [this] { startWithoutWaiting(checkScheduledShares()); });
    m_firstScheduleTimer.startOnce(kFirstScheduleCheckDelay,
                                   [this] { startWithoutWaiting(checkScheduledShares()); });
}

QCoro::Task<> ChatShareController::checkScheduledShares() {
    return announced(QStringLiteral("checkScheduledShares"));
}

QCoro::Task<> ChatShareController::showShare(std::optional<QString> preparedMessage) {
    Q_UNUSED(preparedMessage);
    return announced(QStringLiteral("showShare"));
}

QCoro::Task<> ChatShareController::showSchedules() { return announced(QStringLiteral("showSchedules")); }

void ChatShareController::toggleCommunicationScheduling() {
    const ChatCenterPageArgs& args = context().args();
    runCallback(args.onCommunicationSchedulingChanged, !args.communicationSchedulingEnabled);
}

}  // namespace vexa::app
