#include "app/workspace/scheduled_share_service.h"

#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "app/workspace/scheduled_share_timing.h"
#include "office/xml_text.h"

#include <QByteArray>

#include <algorithm>

namespace vexa::app {

namespace {

constexpr QChar kSeparator(0x1F);
constexpr int kFieldCount = 5;
const QString kReminderField = QStringLiteral("reminder");
// The dates the program can represent: 100,000,000 days either side of the epoch. Beyond
// that, whether a local time exists would depend on the machine's time zone.
constexpr qint64 kMaxAbsMs = 8'640'000'000'000'000;

// UTF-8 bytes as %XX with upper-case hex, except ASCII letters, digits and - _ . ! ~ * ' ( )
QString encodeMessage(const QString& message) {
    return QString::fromLatin1(message.toUtf8().toPercentEncoding(QByteArrayLiteral("!*'()")));
}

// "+" stays "+". A malformed "%" sequence is kept as written and bytes that are not UTF-8
// read as U+FFFD, so such a record still loads rather than vanishing on the next save.
// (QByteArray::fromPercentEncoding would turn "%zz" into an arbitrary byte.)
QString decodeMessage(const QString& field) {
    const QByteArray in = field.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const int high = in.at(i) == '%' && i + 2 < in.size() ? office::hexDigitValue(in.at(i + 1)) : -1;
        const int low = high >= 0 ? office::hexDigitValue(in.at(i + 2)) : -1;
        if (low >= 0) {
            out.append(char(high * 16 + low));
            i += 2;
        } else {
            out.append(in.at(i));
        }
    }
    return QString::fromUtf8(out);
}

// Such a record would split into more fields and be dropped by the next load; refuse before
// anything is written so the stored list stays as it was.
void checkStorable(const QList<ScheduledShare>& list) {
    for (const ScheduledShare& entry : list)
        if (entry.id.contains(kSeparator) || entry.repeat.contains(kSeparator))
            throw ServiceError(
                QStringLiteral("The schedules could not be saved: an entry's id or repeat text "
                               "holds the control character U+001F."));
}

// The stored records as entries, and those that cannot be read (kept as they are: a newer
// program may read them).
struct StoredRecords {
    QList<ScheduledShare> entries;
    QStringList unreadable;

    explicit StoredRecords(const std::optional<platform::PreferenceValue>& value) {
        if (!value || !std::holds_alternative<QStringList>(*value))
            return;
        for (const QString& record : std::get<QStringList>(*value)) {
            if (auto entry = ScheduledShareService::decodeRecord(record))
                entries.append(*entry);
            else
                unreadable.append(record);
        }
    }
    platform::PreferenceValue with(const QList<ScheduledShare>& list) const {
        QStringList records;
        for (const ScheduledShare& entry : list)
            records.append(ScheduledShareService::encodeRecord(entry));
        return records + unreadable;
    }
};

// Earliest first; entries at the same time keep their stored order.
QList<ScheduledShare> sortedByTime(QList<ScheduledShare> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const ScheduledShare& a, const ScheduledShare& b) {
        return a.scheduledAt < b.scheduledAt;
    });
    return entries;
}

QString notSavedText(const platform::PreferenceStore& store) {
    return QStringLiteral("The schedules could not be saved to %1.").arg(store.filePath());
}

}  // namespace

QString ScheduledShareService::encodeRecord(const ScheduledShare& entry) {
    QStringList fields{entry.id, QString::number(entry.scheduledAt.toMSecsSinceEpoch()), entry.repeat,
                       entry.isActive ? QStringLiteral("1") : QStringLiteral("0"),
                       encodeMessage(entry.message)};
    if (entry.isReminder)
        fields.append(kReminderField);
    return fields.join(kSeparator);
}

std::optional<ScheduledShare> ScheduledShareService::decodeRecord(const QString& record) {
    const QStringList fields = record.split(kSeparator);
    const bool reminder = fields.size() == kFieldCount + 1 && fields.last() == kReminderField;
    if (fields.size() != kFieldCount && !reminder)
        return std::nullopt;
    bool ok = false;
    const qint64 ms = fields.at(1).toLongLong(&ok, 10);
    if (!ok || ms > kMaxAbsMs || ms < -kMaxAbsMs)
        return std::nullopt;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    if (!at.isValid())
        return std::nullopt;
    return ScheduledShare{fields.at(0), decodeMessage(fields.at(4)),        at,
                          fields.at(2), fields.at(3) == QLatin1String("1"), reminder};
}

QList<ScheduledShare> ScheduledShareService::load() const {
    AppPreferences::reload();
    return sortedByTime(StoredRecords(AppPreferences::instance().value(kRecordsKey)).entries);
}

void ScheduledShareService::saveAll(const QList<ScheduledShare>& list) {
    checkStorable(list);
    QStringList records;
    records.reserve(list.size());
    for (const ScheduledShare& entry : list)
        records.append(encodeRecord(entry));
    platform::PreferenceStore& store = AppPreferences::instance();
    if (!store.setStringList(kRecordsKey, records))
        throw FileSystemError(notSavedText(store));
}

void ScheduledShareService::saveChanges(const QList<ScheduledShare>& loaded,
                                        const QList<ScheduledShare>& edited) {
    checkStorable(edited);
    platform::PreferenceStore& store = AppPreferences::instance();
    const bool saved = store.update(kRecordsKey, [&](const std::optional<platform::PreferenceValue>& value) {
        const StoredRecords current(value);
        return std::optional(current.with(mergeChanges(loaded, edited, current.entries)));
    });
    if (!saved)
        throw FileSystemError(notSavedText(store));
}

std::optional<ScheduledShare> ScheduledShareService::claimDue(const QDateTime& now) {
    // Most checks find nothing due: the view, read again only when the file changed, says so
    // without taking the file's lock and reading it on the GUI thread of every window.
    if (!scheduled_share_timing::dueScheduledShare(load(), now))
        return std::nullopt;
    platform::PreferenceStore& store = AppPreferences::instance();
    std::optional<ScheduledShare> claimed;
    const bool saved = store.update(kRecordsKey, [&](const std::optional<platform::PreferenceValue>& value) {
        claimed.reset();
        StoredRecords current(value);
        claimed = scheduled_share_timing::dueScheduledShare(sortedByTime(current.entries), now);
        if (!claimed)
            return value;
        for (ScheduledShare& entry : current.entries)
            if (entry.id == claimed->id)
                entry = scheduled_share_timing::afterShown(entry, now);
        return std::optional(current.with(current.entries));
    });
    if (!saved)
        throw FileSystemError(notSavedText(store));
    return claimed;
}

QList<ScheduledShare> ScheduledShareService::mergeChanges(const QList<ScheduledShare>& loaded,
                                                          const QList<ScheduledShare>& edited,
                                                          const QList<ScheduledShare>& current) {
    const auto find = [](const QList<ScheduledShare>& list, const QString& id) -> const ScheduledShare* {
        for (const ScheduledShare& entry : list)
            if (entry.id == id)
                return &entry;
        return nullptr;
    };
    QList<ScheduledShare> merged;
    for (const ScheduledShare& stored : current) {
        const ScheduledShare* before = find(loaded, stored.id);
        const ScheduledShare* after = find(edited, stored.id);
        if (before && !after)
            continue;  // removed here
        ScheduledShare entry = stored;
        if (before && after) {
            if (after->message != before->message)
                entry.message = after->message;
            if (after->scheduledAt != before->scheduledAt)
                entry.scheduledAt = after->scheduledAt;
            if (after->repeat != before->repeat)
                entry.repeat = after->repeat;
            if (after->isActive != before->isActive)
                entry.isActive = after->isActive;
        } else if (after) {
            entry = *after;  // added here, and already stored (the same save again)
        }
        if (!find(merged, entry.id))
            merged.append(entry);
    }
    for (const ScheduledShare& entry : edited)
        if (!find(loaded, entry.id) && !find(merged, entry.id))
            merged.append(entry);
    return merged;
}

}  // namespace vexa::app
