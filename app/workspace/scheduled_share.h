#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace vexa::app {

// One scheduled message or reminder. The store keeps `repeat` as text and never
// interprets it ("Once", "Daily", "Weekdays", "Note only", "Hourly", "Weekly",
// "Monthly", "Every <n> Minutes|Hours|Days|Weeks"). Both dialogs write "Once" and "Daily",
// so whether an entry is a reminder is kept beside it: the due entry says which it is.
struct ScheduledShare {
    QString id{};  // a random version-4 UUID in its usual text form
    QString message{};
    QDateTime scheduledAt{};  // local; when the entry is next due
    QString repeat{};
    bool isActive = true;
    bool isReminder = false;  // made in the Reminder dialog (reminders and notes)

    // The fields copyWith may replace; unset ones are copied. Every member has a default
    // so partial designated initializers stay free of -Wmissing-field-initializers.
    struct Changes {
        std::optional<bool> isActive = std::nullopt;
        std::optional<QDateTime> scheduledAt = std::nullopt;
    };
    // entry.copyWith({.isActive = false}), entry.copyWith({.scheduledAt = next})
    ScheduledShare copyWith(const Changes& changes) const {
        ScheduledShare copy = *this;
        if (changes.isActive)
            copy.isActive = *changes.isActive;
        if (changes.scheduledAt)
            copy.scheduledAt = *changes.scheduledAt;
        return copy;
    }

    // A fresh identity for a new entry: lower-case 8-4-4-4-12 hex, no braces.
    static QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    bool operator==(const ScheduledShare&) const = default;
};

}  // namespace vexa::app
