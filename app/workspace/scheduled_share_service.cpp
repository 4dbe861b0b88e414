#include "app/workspace/scheduled_share_service.h"

#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "office/xml_text.h"

#include <QByteArray>

#include <algorithm>

namespace vexa::app {

namespace {

constexpr QChar kSeparator(0x1F);
constexpr int kFieldCount = 5;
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

}  // namespace

QString ScheduledShareService::encodeRecord(const ScheduledShare& entry) {
    const QStringList fields{entry.id, QString::number(entry.scheduledAt.toMSecsSinceEpoch()), entry.repeat,
                             entry.isActive ? QStringLiteral("1") : QStringLiteral("0"),
                             encodeMessage(entry.message)};
    return fields.join(kSeparator);
}

std::optional<ScheduledShare> ScheduledShareService::decodeRecord(const QString& record) {
    const QStringList fields = record.split(kSeparator);
    if (fields.size() != kFieldCount)
        return std::nullopt;
    bool ok = false;
    const qint64 ms = fields.at(1).toLongLong(&ok, 10);
    if (!ok || ms > kMaxAbsMs || ms < -kMaxAbsMs)
        return std::nullopt;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    if (!at.isValid())
        return std::nullopt;
    return ScheduledShare{fields.at(0), decodeMessage(fields.at(4)), at, fields.at(2),
                          fields.at(3) == QLatin1String("1")};
}

QList<ScheduledShare> ScheduledShareService::load() const {
    AppPreferences::reload();
    QList<ScheduledShare> entries;
    for (const QString& record :
         AppPreferences::instance().getStringList(kRecordsKey).value_or(QStringList())) {
        if (auto entry = decodeRecord(record))
            entries.append(*entry);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const ScheduledShare& a, const ScheduledShare& b) {
        return a.scheduledAt < b.scheduledAt;
    });
    return entries;
}

void ScheduledShareService::saveAll(const QList<ScheduledShare>& list) {
    checkStorable(list);
    QStringList records;
    records.reserve(list.size());
    for (const ScheduledShare& entry : list)
        records.append(encodeRecord(entry));
    platform::PreferenceStore& store = AppPreferences::instance();
    if (!store.setStringList(kRecordsKey, records))
        throw FileSystemError(
            QStringLiteral("The schedules could not be saved to %1.").arg(store.filePath()));
}

void ScheduledShareService::saveChanges(const QList<ScheduledShare>& loaded,
                                        const QList<ScheduledShare>& edited) {
    checkStorable(edited);
    platform::PreferenceStore& store = AppPreferences::instance();
    const bool saved = store.update(kRecordsKey, [&](const std::optional<platform::PreferenceValue>& value) {
        QStringList records;
        if (value && std::holds_alternative<QStringList>(*value))
            records = std::get<QStringList>(*value);
        QList<ScheduledShare> current;
        QStringList unreadable;  // kept as they are: a newer program may read them
        for (const QString& record : records) {
            if (auto entry = decodeRecord(record))
                current.append(*entry);
            else
                unreadable.append(record);
        }
        QStringList merged;
        for (const ScheduledShare& entry : mergeChanges(loaded, edited, current))
            merged.append(encodeRecord(entry));
        return std::optional<platform::PreferenceValue>(merged + unreadable);
    });
    if (!saved)
        throw FileSystemError(
            QStringLiteral("The schedules could not be saved to %1.").arg(store.filePath()));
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
