#include "app/communication/communication_center_page_state.h"

#include "app/communication/communication_profile_dialog.h"
#include "app/communication/communication_texts.h"
#include "app/communication/reminder_dialog.h"
#include "app/kit/app_preferences.h"

#include <QStringList>
#include <QtDebug>

#include <algorithm>
#include <exception>
#include <optional>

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
    // While a save of the user's is queued the store still holds the list before it: shown, it
    // would flip the switch back until the save ends.
    if (!always && m_saving > 0)
        return;
    try {
        // As other windows may have stored them since this process last read the store (in the
        // program the read is queued file work; the view follows a moment later).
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

void CommunicationCenterPageState::failed(const QString& why) {
    m_notice = why;
    emit changed();
}

namespace {

// What a save threw, as its text; none when it got through.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<> saving) {
    std::optional<QString> failure;
    try {
        co_await saving;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    co_return failure;
}

}  // namespace

QCoro::Task<> CommunicationCenterPageState::changeStoredList(ListChange change, ListChange undo) {
    const QPointer<CommunicationCenterPageState> self(this);
    const QList<ScheduledShare> shown = m_schedules;
    QList<ScheduledShare> edited = shown;
    change(edited);
    m_schedules = edited;
    std::stable_sort(
        m_schedules.begin(), m_schedules.end(),
        [](const ScheduledShare& a, const ScheduledShare& b) { return a.scheduledAt < b.scheduledAt; });
    emit changed();
    ++m_saving;
    // Only this change goes in, by entry, so what another window stored meanwhile stays.
    QCoro::Task<std::optional<QString>> saving =
        failureOf(m_scheduledShareService.saveChangesAsFileWork(shown, edited));
    const std::optional<QString> failure = co_await saving;
    if (!self)
        co_return;
    --m_saving;
    if (failure) {
        qWarning("The Communication Center could not store the schedules: %s", qPrintable(*failure));
        undo(m_schedules);
        failed(*failure);
        co_return;
    }
    m_notice.clear();
    load();
}

QCoro::Task<> CommunicationCenterPageState::setActive(ScheduledShare entry, bool value) {
    const QString id = entry.id;
    const auto switchTo = [id](bool on) {
        return [id, on](QList<ScheduledShare>& list) {
            for (ScheduledShare& item : list)
                if (item.id == id)
                    item = item.copyWith({.isActive = on});
        };
    };
    QCoro::Task<> storing = changeStoredList(switchTo(value), switchTo(!value));
    co_await storing;
}

QCoro::Task<> CommunicationCenterPageState::addReminder(QString language) {
    QPointer<CommunicationCenterPageState> self(this);
    QCoro::Task<std::optional<ScheduledShare>> asking =
        showReminderDialog(m_host, std::move(language), m_clock);
    const std::optional<ScheduledShare> entry = co_await asking;
    if (!self || !entry)
        co_return;
    const ScheduledShare added = *entry;
    const QString id = added.id;
    QCoro::Task<> storing =
        changeStoredList([added](QList<ScheduledShare>& list) { list.append(added); },
                         [id](QList<ScheduledShare>& list) {
                             list.removeIf([&id](const ScheduledShare& item) { return item.id == id; });
                         });
    co_await storing;
}

QCoro::Task<> CommunicationCenterPageState::editProfile(QString language) {
    QPointer<CommunicationCenterPageState> self(this);
    QCoro::Task<std::optional<ShareProfile>> asking =
        showCommunicationProfileDialog(m_host, m_profile, std::move(language));
    const std::optional<ShareProfile> profile = co_await asking;
    if (!self || !profile)
        co_return;
    m_profile = *profile;
    emit changed();
    ++m_saving;
    QCoro::Task<std::optional<QString>> saving = failureOf(ShareProfileService::saveAsFileWork(*profile));
    const std::optional<QString> failure = co_await saving;
    if (!self)
        co_return;
    --m_saving;
    if (failure) {
        // The profile stays as shown: the store keeps a change it could not write and writes it
        // with its next write.
        qWarning("The Communication Center could not store the profile: %s", qPrintable(*failure));
        failed(*failure);
        co_return;
    }
    m_notice.clear();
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
