#pragma once

#include "app/chat/chat_center_controller.h"

#include <chrono>
#include <optional>

namespace vexa::app {

// Sharing the conversation now or on a schedule, and the check that runs due schedules.
class ChatShareController : public ChatCenterController {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kScheduleCheckInterval{20000};
    static constexpr std::chrono::milliseconds kFirstScheduleCheckDelay{1000};

    explicit ChatShareController(ChatCenterContext& context, QObject* parent = nullptr);

    ChatTimer& scheduleTimer() const { return m_scheduleTimer; }
    ChatTimer& firstScheduleTimer() const { return m_firstScheduleTimer; }

    // The schedule check runs once after kFirstScheduleCheckDelay, then every
    // kScheduleCheckInterval.
    void startScheduleChecks();
    QCoro::Task<> checkScheduledShares();
    QCoro::Task<> showShare(std::optional<QString> preparedMessage = std::nullopt);
    QCoro::Task<> showSchedules();
    // Developer toggle TT3: the shell owns the value; the page shows it again after the
    // shell's rebuild.
    void toggleCommunicationScheduling();

private:
    ChatTimer& m_scheduleTimer;
    ChatTimer& m_firstScheduleTimer;
};

}  // namespace vexa::app
