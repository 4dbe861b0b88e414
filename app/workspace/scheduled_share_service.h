#pragma once

#include "app/workspace/scheduled_share.h"

#include <QList>
#include <QString>

namespace vexa::app {

// The scheduled messages and reminders in the preference store, saved and loaded whole.
// The store never interprets, removes, deactivates or reorders entries by itself.
class ScheduledShareService {
public:
    static inline const QString kRecordsKey = QStringLiteral("scheduled_share_records_v1");

    // Sorted by scheduledAt, earliest first. Records that cannot be read are skipped.
    // Reads the store as this process last loaded or wrote it (no reload).
    QList<ScheduledShare> load() const;
    // Replaces the stored list, keeping the given order. Throws FileSystemError when the
    // store cannot be written, and ServiceError (writing nothing) when an entry's id or
    // repeat text holds U+001F, which the record could not carry.
    void saveAll(const QList<ScheduledShare>& list);

    // One record: id, milliseconds since the epoch, repeat, "1"/"0" and the percent-encoded
    // message, joined by U+001F.
    static QString encodeRecord(const ScheduledShare& entry);
    // nullopt for a record without exactly five fields or with a time that is not an integer
    // (or outside the dates this program can represent).
    static std::optional<ScheduledShare> decodeRecord(const QString& record);
};

}  // namespace vexa::app
