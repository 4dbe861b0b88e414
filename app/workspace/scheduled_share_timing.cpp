#include "app/workspace/scheduled_share_timing.h"

#include <QRegularExpression>

#include <algorithm>

namespace vexa::app::scheduled_share_timing {

namespace {

constexpr qint64 kHourMs = 3600LL * 1000;
constexpr qint64 kDayMs = 24 * kHourMs;
// The dates the store can carry (as ScheduledShareService reads them): a step that lands
// beyond them is refused like a number that does not parse.
constexpr qint64 kMaxAbsMs = 8'640'000'000'000'000;

// A repeat read once: a fixed step, the same day next month, or the next weekday.
struct Rule {
    enum Kind { fixed, monthly, weekdays } kind = weekdays;
    qint64 stepMs = kDayMs;
};

std::optional<qint64> unitMs(const QString& unit) {
    if (unit == QLatin1String("Minutes"))
        return 60LL * 1000;
    if (unit == QLatin1String("Hours"))
        return kHourMs;
    if (unit == QLatin1String("Days"))
        return kDayMs;
    if (unit == QLatin1String("Weeks"))
        return 7 * kDayMs;
    return std::nullopt;
}

Rule ruleOf(const QString& repeat) {
    static const QRegularExpression every(QStringLiteral("^Every ([0-9]+)(?: (.*))?$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    if (const QRegularExpressionMatch m = every.match(repeat); m.hasMatch()) {
        bool ok = false;
        const qint64 n = m.captured(1).toLongLong(&ok);
        if (ok && n > 0) {
            const std::optional<qint64> unit = unitMs(m.captured(2));
            if (!unit)
                return {Rule::fixed, kDayMs};
            // A count too large to add reads as no number at all.
            if (n <= kMaxAbsMs / *unit)
                return {Rule::fixed, n * *unit};
        }
    }
    if (repeat == QLatin1String("Hourly"))
        return {Rule::fixed, kHourMs};
    if (repeat == kDaily)
        return {Rule::fixed, kDayMs};
    if (repeat == QLatin1String("Weekly"))
        return {Rule::fixed, 7 * kDayMs};
    if (repeat == QLatin1String("Monthly"))
        return {Rule::monthly, 0};
    return {Rule::weekdays, kDayMs};
}

bool representable(qint64 ms) { return ms <= kMaxAbsMs && ms >= -kMaxAbsMs; }

QDateTime inSpecOf(const QDateTime& result, const QDateTime& original) {
    return original.timeSpec() == Qt::LocalTime ? result.toLocalTime() : result;
}

QDateTime nextByRule(const QDateTime& t, const Rule& rule, const QTimeZone& zone) {
    switch (rule.kind) {
    case Rule::fixed:
        // A step that leaves the dates the store can carry counts as no number: next weekday.
        if (representable(t.toMSecsSinceEpoch() + rule.stepMs))
            return t.addMSecs(rule.stepMs);
        return nextByRule(t, Rule{Rule::weekdays, kDayMs}, zone);
    case Rule::monthly: {
        const QDateTime local = t.toTimeZone(zone);
        const QDate date = local.date();
        const QDate first = QDate(date.year(), date.month(), 1).addMonths(1);
        const QDate day(first.year(), first.month(), std::min(date.day(), first.daysInMonth()));
        const QTime time(local.time().hour(), local.time().minute());
        return inSpecOf(QDateTime(day, time, zone), t);
    }
    case Rule::weekdays: {
        QDateTime next = t;
        do {
            next = next.addMSecs(kDayMs);
        } while (next.toTimeZone(zone).date().dayOfWeek() >= Qt::Saturday);
        return next;
    }
    }
    return t.addMSecs(kDayMs);
}

}  // namespace

bool repeats(const QString& repeat) { return repeat != kOnce && repeat != kNoteOnly; }

QDateTime nextScheduledTime(const ScheduledShare& entry, const QTimeZone& zone) {
    return nextByRule(entry.scheduledAt, ruleOf(entry.repeat), zone);
}

QDateTime nextTimeAfter(const ScheduledShare& entry, const QDateTime& now, const QTimeZone& zone) {
    const Rule rule = ruleOf(entry.repeat);
    QDateTime next = nextByRule(entry.scheduledAt, rule, zone);
    if (rule.kind == Rule::fixed && next <= now) {
        // Whole steps at once: a one-minute reminder missed for a year is many steps.
        const qint64 behind = next.msecsTo(now);
        const qint64 steps = behind / rule.stepMs + 1;
        if (steps <= (kMaxAbsMs - next.toMSecsSinceEpoch()) / rule.stepMs)
            next = next.addMSecs(steps * rule.stepMs);
    }
    // Calendar steps are few per year; the bound stops a time that cannot move on.
    for (int i = 0; next <= now && i < 100000 && representable(next.toMSecsSinceEpoch()); ++i)
        next = nextByRule(next, rule, zone);
    return next;
}

std::optional<ScheduledShare> dueScheduledShare(const QList<ScheduledShare>& entries, const QDateTime& now) {
    for (const ScheduledShare& entry : entries)
        if (entry.isActive && entry.scheduledAt <= now)
            return entry;
    return std::nullopt;
}

ScheduledShare afterShown(const ScheduledShare& entry, const QDateTime& now, const QTimeZone& zone) {
    if (!repeats(entry.repeat))
        return entry.copyWith({.isActive = false});
    return entry.copyWith({.scheduledAt = nextTimeAfter(entry, now, zone)});
}

}  // namespace vexa::app::scheduled_share_timing
