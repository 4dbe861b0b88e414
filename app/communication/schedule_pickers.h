#pragma once

#include "platform/clock.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexa::app {

// When a new reminder or scheduled message is due, as its dialog edits it: five minutes after
// the clock's time at first, in whole minutes; a picked date keeps the hour and minute and a
// picked time keeps the date.
class ScheduleTimeChoice {
public:
    static constexpr int kLeadSeconds = 300;
    static constexpr int kPickableDays = 3650;

    explicit ScheduleTimeChoice(const platform::Clock& clock);

    const QDateTime& when() const { return m_when; }
    void setDate(const QDate& date);
    void setTime(const QTime& time);
    // What the date picker offers: today up to 3,650 days from now.
    QDate firstPickableDate() const;
    QDate lastPickableDate() const;
    // Whether the time is later than the clock's time at this moment.
    bool isAhead() const;

private:
    const platform::Clock& m_clock;
    QDateTime m_when;
};

// The date and time pickers of the reminder and schedule dialogs: small movable dialogs over
// `parent`'s window, opened (not exec'd) and awaited. None when cancelled or closed.
// The date picker offers `first` to `last` with `selected` chosen; the time picker offers
// hours and minutes, shown as "h:mm AM" whatever the system locale.
QCoro::Task<std::optional<QDate>> pickScheduleDate(QWidget* parent, QString language, QDate first, QDate last,
                                                   QDate selected);
QCoro::Task<std::optional<QTime>> pickScheduleTime(QWidget* parent, QString language, QTime selected);

// The date and time buttons of a dialog that edits `choice`: the picker over `dialog`, started
// from `choice`, and the pick handed to `apply` if the dialog is still open then.
QCoro::Task<> chooseScheduleDate(QWidget* dialog, QString language, const ScheduleTimeChoice& choice,
                                 std::function<void(const QDate&)> apply);
QCoro::Task<> chooseScheduleTime(QWidget* dialog, QString language, const ScheduleTimeChoice& choice,
                                 std::function<void(const QTime&)> apply);

}  // namespace vexa::app
