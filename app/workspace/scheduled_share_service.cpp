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
    QStringList records;
    records.reserve(list.size());
    for (const ScheduledShare& entry : list) {
        // Such a record would split into more fields and be dropped by the next load; refuse
        // before anything is written so the stored list stays as it was.
        if (entry.id.contains(kSeparator) || entry.repeat.contains(kSeparator))
            throw ServiceError(
                QStringLiteral("The schedules could not be saved: an entry's id or repeat text "
                               "holds the control character U+001F."));
        records.append(encodeRecord(entry));
    }
    platform::PreferenceStore& store = AppPreferences::instance();
    if (!store.setStringList(kRecordsKey, records))
        throw FileSystemError(
            QStringLiteral("The schedules could not be saved to %1.").arg(store.filePath()));
}

}  // namespace vexa::app
