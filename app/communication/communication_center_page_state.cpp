#include "app/communication/communication_center_page_state.h"

#include "app/communication/communication_profile_dialog.h"
#include "app/communication/communication_texts.h"
#include "app/communication/reminder_dialog.h"
#include "app/kit/app_preferences.h"

#include <QStringList>
#include <QtDebug>

#include <exception>

namespace vexa::app {

namespace {

namespace texts = communication_texts;

const CommunicationText kAt{"at", "於", "于", "a las"};

}  // namespace

CommunicationCenterPageState::CommunicationCenterPageState(QWidget* host, const platform::Clock& clock,
                                                           QObject* parent)
    : QObject(parent), m_host(host), m_clock(clock) {}

void CommunicationCenterPageState::load() { read(true); }

void CommunicationCenterPageState::refresh() { read(false); }

void CommunicationCenterPageState::read(bool always) {
    try {
        // As other windows may have stored them since this process last read the store.
        AppPreferences::reload();
        ShareProfile profile = m_shareProfileService.load();
        QList<ScheduledShare> schedules = m_scheduledShareService.load();
        if (!always && profile == m_profile && schedules == m_schedules)
            return;
        m_profile = std::move(profile);
        m_schedules = std::move(schedules);
    } catch (const std::exception& error) {
        qWarning("The Communication Center could not read its store: %s", error.what());
        return;
    }
    emit changed();
}

bool CommunicationCenterPageState::changeStoredList(
    const std::function<void(QList<ScheduledShare>&)>& change) {
    try {
        const QList<ScheduledShare> loaded = m_scheduledShareService.load();
        QList<ScheduledShare> edited = loaded;
        change(edited);
        // Only this change goes in, by entry, so what another window stored meanwhile stays.
        m_scheduledShareService.saveChanges(loaded, edited);
        return true;
    } catch (const std::exception& error) {
        // Nothing is shown on this page: it keeps what it showed last.
        qWarning("The Communication Center could not store the schedules: %s", error.what());
        return false;
    }
}

void CommunicationCenterPageState::setActive(const ScheduledShare& entry, bool value) {
    const QString id = entry.id;
    const bool stored = changeStoredList([&id, value](QList<ScheduledShare>& list) {
        for (ScheduledShare& item : list)
            if (item.id == id)
                item = item.copyWith({.isActive = value});
    });
    if (stored)
        load();
}

QCoro::Task<> CommunicationCenterPageState::addReminder(QString language) {
    QPointer<CommunicationCenterPageState> self(this);
    QCoro::Task<std::optional<ScheduledShare>> asking =
        showReminderDialog(m_host, std::move(language), m_clock);
    const std::optional<ScheduledShare> entry = co_await asking;
    if (!self || !entry)
        co_return;
    const ScheduledShare added = *entry;
    if (changeStoredList([&added](QList<ScheduledShare>& list) { list.append(added); }))
        load();
}

QCoro::Task<> CommunicationCenterPageState::editProfile(QString language) {
    QPointer<CommunicationCenterPageState> self(this);
    QCoro::Task<std::optional<ShareProfile>> asking =
        showCommunicationProfileDialog(m_host, m_profile, std::move(language));
    const std::optional<ShareProfile> profile = co_await asking;
    if (!self || !profile)
        co_return;
    try {
        m_shareProfileService.save(*profile);
    } catch (const std::exception& error) {
        qWarning("The Communication Center could not store the profile: %s", error.what());
        co_return;
    }
    m_profile = *profile;
    emit changed();
}

QString CommunicationCenterPageState::frequencyLabel(const QString& language, const QString& repeat) {
    if (repeat == ReminderDialogState::kNoteOnly || repeat == QLatin1String("Once") ||
        repeat == QLatin1String("Hourly") || repeat == QLatin1String("Daily") ||
        repeat == QLatin1String("Weekly") || repeat == QLatin1String("Monthly"))
        return ReminderDialogState::frequencyLabel(language, repeat);
    if (repeat.startsWith(QLatin1String("Every ")))
        return customFrequencyLabel(language, repeat);
    return repeat;
}

QString CommunicationCenterPageState::customFrequencyLabel(const QString& language, const QString& repeat) {
    const QStringList parts = repeat.split(QLatin1Char(' '));
    if (parts.size() < 3)
        return repeat;
    const QString& unit = parts.at(2);
    QString word = unit;
    if (unit == QLatin1String("Minutes"))
        word = texts::minutesWord.in(language);
    else if (unit == QLatin1String("Hours"))
        word = texts::hoursWord.in(language);
    else if (unit == QLatin1String("Days"))
        word = texts::daysWord.in(language);
    else if (unit == QLatin1String("Weeks"))
        word = texts::weeksWord.in(language);
    return texts::every.in(language) + QLatin1Char(' ') + parts.at(1) + QLatin1Char(' ') + word;
}

QString CommunicationCenterPageState::timeLabel(const QString& language, const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    return communicationDateText(local) + QLatin1Char(' ') + kAt.in(language) + QLatin1Char(' ') +
           communicationTimeText(local);
}

}  // namespace vexa::app
