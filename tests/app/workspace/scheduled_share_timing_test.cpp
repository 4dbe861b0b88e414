#include "app/workspace/scheduled_share_timing.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace vexa::app;
using namespace vexa::app::scheduled_share_timing;

namespace {

// A zone with daylight-saving time whatever the machine's own: summer time began on
// 29 March 2026 at 02:00 and ends on 25 October 2026 at 03:00.
const QTimeZone kBerlin("Europe/Berlin");

QDateTime berlin(int year, int month, int day, int hour, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), kBerlin);
}

ScheduledShare entry(const QString& repeat, const QDateTime& at, bool active = true) {
    return ScheduledShare{.id = repeat + at.toString(Qt::ISODate), .message = QStringLiteral("m"), .scheduledAt = at,
                          .repeat = repeat, .isActive = active};
}

TEST(ScheduledShareTiming, NextTimeByRepeat) {
    ASSERT_TRUE(kBerlin.isValid());
    const struct {
        const char* repeat;
        QDateTime from;
        QDateTime next;
    } cases[] = {
        {"Monthly", berlin(2026, 1, 31, 9, 15, 30), berlin(2026, 2, 28, 9, 15)},
        {"Monthly", berlin(2028, 1, 31, 9, 15, 30), berlin(2028, 2, 29, 9, 15)},
        {"Monthly", berlin(2026, 12, 15, 8, 0), berlin(2027, 1, 15, 8, 0)},
        {"Monthly", berlin(2026, 3, 10, 9, 0), berlin(2026, 4, 10, 9, 0)},  // wall clock kept over the change
        {"Daily", berlin(2026, 3, 28, 9, 0), berlin(2026, 3, 29, 10, 0)},  // 24 hours, an hour later on the clock
        {"Daily", berlin(2026, 10, 24, 9, 0), berlin(2026, 10, 25, 8, 0)},
        {"Hourly", berlin(2026, 3, 29, 1, 30), berlin(2026, 3, 29, 3, 30)},
        {"Weekly", berlin(2026, 1, 5, 9, 0), berlin(2026, 1, 12, 9, 0)},
        {"Weekdays", berlin(2026, 1, 9, 17, 0), berlin(2026, 1, 12, 17, 0)},  // Friday to Monday
        {"Weekdays", berlin(2026, 1, 10, 17, 0), berlin(2026, 1, 12, 17, 0)},
        {"Weekdays", berlin(2026, 1, 6, 17, 0), berlin(2026, 1, 7, 17, 0)},
        {"Every 15 Minutes", berlin(2026, 1, 9, 23, 50), berlin(2026, 1, 10, 0, 5)},
        {"Every 2 Hours", berlin(2026, 1, 9, 23, 0), berlin(2026, 1, 10, 1, 0)},
        {"Every 3 Days", berlin(2026, 1, 9, 9, 0), berlin(2026, 1, 12, 9, 0)},
        {"Every 2 Weeks", berlin(2026, 1, 9, 9, 0), berlin(2026, 1, 23, 9, 0)},
        {"Every 5 Fortnights", berlin(2026, 1, 9, 9, 0), berlin(2026, 1, 10, 9, 0)},  // other unit: 24 hours
        {"Every 5", berlin(2026, 1, 9, 9, 0), berlin(2026, 1, 10, 9, 0)},
        // Not a number above 0, or too large to add: the rows below "Every", here the next weekday.
        {"Every 0 Minutes", berlin(2026, 1, 9, 9, 0), berlin(2026, 1, 12, 9, 0)},
        {"Every -1 Minutes", berlin(2026, 1, 9, 9, 0), berlin(2026, 1, 12, 9, 0)},
        {"Every 99999999999999999999 Minutes", berlin(2026, 1, 9, 9, 0), berlin(2026, 1, 12, 9, 0)},
        {"Every 9000000000000 Weeks", berlin(2026, 1, 9, 9, 0), berlin(2026, 1, 12, 9, 0)},
        {"Every 14000000000 Days", berlin(2026, 1, 9, 9, 0), berlin(2026, 1, 12, 9, 0)},
        {"Every 100000000 Days", berlin(2026, 1, 9, 9, 0), berlin(2026, 1, 12, 9, 0)},
        {"Every 2x Minutes", berlin(2026, 1, 9, 9, 0), berlin(2026, 1, 12, 9, 0)},
    };
    for (const auto& c : cases) {
        const QDateTime next = nextScheduledTime(entry(QString::fromUtf8(c.repeat), c.from), kBerlin);
        EXPECT_EQ(next, c.next) << c.repeat << " from " << c.from.toString(Qt::ISODate).toStdString() << " gave "
                                << next.toTimeZone(kBerlin).toString(Qt::ISODate).toStdString();
    }
}

TEST(ScheduledShareTiming, ThreeDaysOverdueIsShownOnceAndMovesPastNow) {
    const QDateTime now = berlin(2026, 1, 8, 12, 0);  // a Thursday
    const ScheduledShare switchedOff = entry(QStringLiteral("Daily"), berlin(2026, 1, 5, 8, 0), false);
    const ScheduledShare daily = entry(QStringLiteral("Daily"), berlin(2026, 1, 5, 9, 0));
    const ScheduledShare once = entry(QStringLiteral("Once"), berlin(2026, 1, 5, 10, 0));
    const ScheduledShare future = entry(QStringLiteral("Once"), berlin(2026, 1, 8, 12, 0, 1));

    EXPECT_EQ(dueScheduledShare({switchedOff, daily, once, future}, now), daily) << "the first active one";
    EXPECT_EQ(dueScheduledShare({future}, now), std::nullopt);
    EXPECT_EQ(dueScheduledShare({entry(QStringLiteral("Once"), now)}, now)->scheduledAt, now) << "due at its time";

    const struct {
        ScheduledShare shown;
        QDateTime next;
        bool active;
    } cases[] = {
        {daily, berlin(2026, 1, 9, 9, 0), true},
        {once, once.scheduledAt, false},
        {entry(QStringLiteral("Note only"), berlin(2026, 1, 5, 10, 0)), berlin(2026, 1, 5, 10, 0), false},
        {entry(QStringLiteral("Weekdays"), berlin(2026, 1, 2, 9, 0)), berlin(2026, 1, 9, 9, 0), true},
        {entry(QStringLiteral("Every 1 Minutes"), berlin(2026, 1, 5, 9, 0, 30)), berlin(2026, 1, 8, 12, 0, 30), true},
        {entry(QStringLiteral("Every 7 Hours"), berlin(2026, 1, 5, 12, 0)), berlin(2026, 1, 8, 17, 0), true},
        {entry(QStringLiteral("Monthly"), berlin(2025, 11, 8, 12, 0)), berlin(2026, 2, 8, 12, 0), true},
        {entry(QStringLiteral("Every 1 Minutes"), berlin(1990, 1, 1, 0, 0)), berlin(2026, 1, 8, 12, 1), true},
    };
    for (const auto& c : cases) {
        const ScheduledShare after = afterShown(c.shown, now, kBerlin);
        EXPECT_EQ(after.scheduledAt, c.next) << c.shown.repeat.toStdString() << " gave "
                                             << after.scheduledAt.toTimeZone(kBerlin).toString(Qt::ISODate).toStdString();
        EXPECT_EQ(after.isActive, c.active) << c.shown.repeat.toStdString();
        EXPECT_EQ(after.id, c.shown.id);
        EXPECT_EQ(after.message, c.shown.message);
        EXPECT_EQ(after.repeat, c.shown.repeat);
    }
    // A switched-off repeating entry moves on and stays off.
    EXPECT_FALSE(afterShown(switchedOff, now, kBerlin).isActive);
}

}  // namespace
