#pragma once

#include "app/kit/file_work_queue.h"
#include "app/workspace/scheduled_share.h"
#include "app/workspace/scheduled_share_service.h"
#include "app/workspace/share_profile.h"
#include "app/workspace/share_profile_service.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vexa::app {

// What the Communication Center shows: the sender profile and the stored reminders and
// scheduled messages. It keeps nothing of its own; both live in the preference store, which
// every window process writes (a due reminder answered in another window, the Schedules
// dialog), so the page reads them again after a change of its own and on refresh().
// A change of the user's shows at once and is saved as file work: the GUI thread never waits for
// another window's lock. A save of the list that fails puts the change back and says why
// (notice()); a profile that could not be saved stays shown, as the store keeps it for its next write.
class CommunicationCenterPageState : public QObject {
    Q_OBJECT
public:
    // `host` is the page: the dialogs open over its window.
    CommunicationCenterPageState(QWidget* host, const platform::Clock& clock, QObject* parent = nullptr);

    const ShareProfile& profile() const { return m_profile; }
    const QList<ScheduledShare>& schedules() const { return m_schedules; }
    // Why the user's last change could not be saved (the store's words); empty once one was saved.
    const QString& notice() const { return m_notice; }

    // Reads the profile and the list (in time order) and shows them. A store that cannot be
    // read leaves the page as it was.
    void load();
    // The same, shown only when something differs from what the page shows: the page asks
    // every few hundred milliseconds, so a change made in any window shows here.
    void refresh();
    // A row's switch: the entry with that id switched, shown at once and stored; then load().
    QCoro::Task<> setActive(ScheduledShare entry, bool value);
    // "Add Reminder…": the Reminder dialog; a returned entry joins the stored list.
    QCoro::Task<> addReminder(QString language);
    // "Edit Profile…": the Communication Profile dialog over the profile as last loaded; a
    // returned profile is stored and shown.
    QCoro::Task<> editProfile(QString language);

    // The texts of a list row.
    static QString frequencyLabel(const QString& language, const QString& repeat);
    static QString customFrequencyLabel(const QString& language, const QString& repeat);
    static QString timeLabel(const QString& language, const QDateTime& time);

signals:
    void changed();

private:
    // Shows the list changed by `change` and stores that change, by entry, into the list as
    // stored then (what another window stored meanwhile stays); then load(). When it cannot be
    // stored, `undo` puts the change back on the list shown and notice() says why.
    using ListChange = std::function<void(QList<ScheduledShare>&)>;
    QCoro::Task<> changeStoredList(ListChange change, ListChange undo);
    // A save of the user's failed: `why` shown on the page.
    void failed(const QString& why);
    // Reads the store; emits changed() when `always` or when something differs.
    void read(bool always);

    QPointer<QWidget> m_host;
    const platform::Clock& m_clock;
    ShareProfileService m_shareProfileService;
    ScheduledShareService m_scheduledShareService;
    ShareProfile m_profile;
    QList<ScheduledShare> m_schedules;
    QString m_notice;
    int m_saving = 0;  // saves of the user's changes not yet answered
};

}  // namespace vexa::app
