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
    static inline const QString kDueReasonKey = QStringLiteral("scheduled-message-unsaved");

    explicit ChatShareController(ChatCenterContext& context, QObject* parent = nullptr);

    ChatTimer& scheduleTimer() const { return m_scheduleTimer; }
    ChatTimer& firstScheduleTimer() const { return m_firstScheduleTimer; }

    // The schedule check runs once after kFirstScheduleCheckDelay, then every
    // kScheduleCheckInterval.
    void startScheduleChecks();
    // Claims the first active message whose time has come with a lease (of all window processes
    // only one shows it; a lease whose window is gone is taken over), shows it, and on an answer
    // stores it switched off ("Once", "Note only") or moved past the time of the answer (every
    // other repeat) and, on "Share Now…", shares it. A dialog closed without an answer lets the
    // lease go, so that a later check shows it again. When the claim cannot be stored, the
    // process's active window shows it once, saying why. Entries changed meanwhile by another
    // window are kept.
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
    enum class DueAnswer { Closed, Received, ShareNow };
    // The due entry's dialog, worded for a reminder or a scheduled message, with `unstored`
    // (why its claim could not be stored) under the message when there is one.
    QCoro::Task<DueAnswer> askAboutDueMessage(ScheduledShare entry, QString unstored);
    // Whether this window shows an entry whose claim could not be stored: the process's active
    // window does, once.
    bool showsUnstored(const ScheduledShare& entry);
    QWidget* dialogParent() const;

    ChatTimer& m_scheduleTimer;
    ChatTimer& m_firstScheduleTimer;
};

}  // namespace vexa::app
