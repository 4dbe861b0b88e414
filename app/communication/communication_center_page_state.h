#pragma once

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
class CommunicationCenterPageState : public QObject {
    Q_OBJECT
public:
    // `host` is the page: the dialogs open over its window.
    CommunicationCenterPageState(QWidget* host, const platform::Clock& clock, QObject* parent = nullptr);

    const ShareProfile& profile() const { return m_profile; }
    const QList<ScheduledShare>& schedules() const { return m_schedules; }

    // Reads the profile and the list (in time order) and shows them. A store that cannot be
    // read leaves the page as it was.
    void load();
    // The same, shown only when something differs from what the page shows: the page asks
    // every few hundred milliseconds, so a change made in any window shows here.
    void refresh();
    // A row's switch: the entry with that id, as stored now, switched; then load().
    void setActive(const ScheduledShare& entry, bool value);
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
    // Reads the stored list afresh (another window may have written it), changes it and stores
    // the change. False when it could not be written.
    bool changeStoredList(const std::function<void(QList<ScheduledShare>&)>& change);
    // Reads the store; emits changed() when `always` or when something differs.
    void read(bool always);

    QPointer<QWidget> m_host;
    const platform::Clock& m_clock;
    ShareProfileService m_shareProfileService;
    ScheduledShareService m_scheduledShareService;
    ShareProfile m_profile;
    QList<ScheduledShare> m_schedules;
};

}  // namespace vexa::app
