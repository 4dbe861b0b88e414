#pragma once

#include "app/workspace/scheduled_share.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <optional>

namespace vexa::app {

// When scheduled messages come due and where their repeat moves them. Calendar rules (the
// day of the month, Saturday and Sunday) are read in `zone`, the user's local time unless a
// test fixes one; durations are added exactly, so "Daily" is 24 hours also across a change
// to or from daylight-saving time.
namespace scheduled_share_timing {

inline const QString kOnce = QStringLiteral("Once");
inline const QString kNoteOnly = QStringLiteral("Note only");
inline const QString kDaily = QStringLiteral("Daily");
inline const QString kWeekdays = QStringLiteral("Weekdays");

// "Once" and "Note only" are shown once and then switched off.
bool repeats(const QString& repeat);

// The time after `entry.scheduledAt` by its repeat:
//   "Every <n> Minutes|Hours|Days|Weeks" (n a whole number above 0) adds n units, another unit
//   word 24 hours; "Hourly" 1 hour; "Daily" 24 hours; "Weekly" 7 × 24 hours; "Monthly" the same
//   day of the next month (its last day when shorter) at the same hour and minute, seconds
//   dropped; anything else (also "Every" with a number that is not above 0 or too large to
//   add) 24 hours at a time until the day is neither Saturday nor Sunday.
QDateTime nextScheduledTime(const ScheduledShare& entry, const QTimeZone& zone = QTimeZone::systemTimeZone());

// The first step of the repeat that lies after `now` (at least one step), so a message that
// was missed for days is shown once and not again at every check until it catches up.
QDateTime nextTimeAfter(const ScheduledShare& entry, const QDateTime& now,
                        const QTimeZone& zone = QTimeZone::systemTimeZone());

// The first entry, in list order, that is active and whose time is not after `now`.
std::optional<ScheduledShare> dueScheduledShare(const QList<ScheduledShare>& entries, const QDateTime& now);

// What the check stores for the entry it showed: "Once" and "Note only" switched off at the
// same time; any other repeat moved past `now`, its active flag kept.
ScheduledShare afterShown(const ScheduledShare& entry, const QDateTime& now,
                          const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace scheduled_share_timing

}  // namespace vexa::app
