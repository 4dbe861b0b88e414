#pragma once

#include "app/chat/chat_center_controller.h"
#include "app/workspace/scheduled_share.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

class QWidget;

namespace vexa::app {

// Share now (e-mail and the social pages), the Schedules list, and the check that shows
// scheduled messages when they come due.
class ChatShareController : public ChatCenterController {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kScheduleCheckInterval{20000};
    static constexpr std::chrono::milliseconds kFirstScheduleCheckDelay{1000};
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};
    static constexpr int kDueMessageWidth = 560;
    static constexpr int kDueMessageMinWidth = 160;
    static constexpr int kDueMessageMaxHeight = 220;

    static inline const QString kDueDialogKey = QStringLiteral("scheduled-message-dialog");
    static inline const QString kDueLeadKey = QStringLiteral("scheduled-message-lead");
    static inline const QString kDueMessageKey = QStringLiteral("scheduled-message-text");
    static inline const QString kReceivedKey = QStringLiteral("scheduled-message-received");
    static inline const QString kShareNowKey = QStringLiteral("scheduled-message-share-now");

    explicit ChatShareController(ChatCenterContext& context, QObject* parent = nullptr);

    ChatTimer& scheduleTimer() const { return m_scheduleTimer; }
    ChatTimer& firstScheduleTimer() const { return m_firstScheduleTimer; }

    // The schedule check runs once after kFirstScheduleCheckDelay, then every
    // kScheduleCheckInterval.
    void startScheduleChecks();
    // Takes the first active message whose time has come (under the store's lock, so of all
    // window processes only one shows it), stores it switched off ("Once", "Note only") or
    // moved past now (every other repeat), shows it, moves it past the time of the answer and,
    // on "Share Now…", shares it. Entries changed meanwhile by another window are kept.
    QCoro::Task<> checkScheduledShares();
    // The Share dialog for `preparedMessage`, else the chat input; then the chosen service's
    // compose page.
    QCoro::Task<> showShare(std::optional<QString> preparedMessage = std::nullopt);
    // An error goes to the message bar, any other text to a notice.
    void showShareMessage(const QString& text, bool isError = false);
    QCoro::Task<> showSchedules();
    // Where the schedule's repeat moves it next, in the user's local time.
    static QDateTime nextScheduledTime(const ScheduledShare& schedule);
    // Developer toggle TT3: the shell owns the value; the page shows it again after the
    // shell's rebuild.
    void toggleCommunicationScheduling();

private:
    // The due entry's dialog, worded for a reminder or a scheduled message; true for
    // "Share Now…".
    QCoro::Task<bool> askAboutDueMessage(ScheduledShare entry);
    QWidget* dialogParent() const;

    ChatTimer& m_scheduleTimer;
    ChatTimer& m_firstScheduleTimer;
};

}  // namespace vexa::app
