#pragma once

#include "app/workspace/scheduled_share.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vexa::app {

// The scheduled messages and reminders in the preference store, saved and loaded whole.
// The store never interprets, removes, deactivates or reorders entries by itself.
class ScheduledShareService {
public:
    static inline const QString kRecordsKey = QStringLiteral("scheduled_share_records_v1");

    // Sorted by scheduledAt, earliest first. Records that cannot be read are skipped.
    // Re-reads the store first: every window process keeps the list, so another may have
    // changed it.
    QList<ScheduledShare> load() const;
    // Replaces the stored list, keeping the given order. Throws FileSystemError when the
    // store cannot be written, and ServiceError (writing nothing) when an entry's id or
    // repeat text holds U+001F, which the record could not carry.
    void saveAll(const QList<ScheduledShare>& list);
    // Stores what changed from `loaded` (the list as it was read) to `edited` (that list after
    // this window's changes), applied by entry id to the list as it is in the store at this
    // moment, under the store's lock: entries that another window added or changed meanwhile
    // are kept. Throws as saveAll does.
    void saveChanges(const QList<ScheduledShare>& loaded, const QList<ScheduledShare>& edited);

    // Takes the due entry for this window: the first entry, in time order, that is active and
    // not after `now` as the store holds it at this moment, stored moved on as it is once shown
    // (scheduled_share_timing::afterShown) in one write under the store's lock. Of several
    // window processes checking at once, exactly one gets the entry; the others find it moved
    // on. Gives the entry as it was before the move, or none when nothing is due. Throws
    // FileSystemError, having taken nothing, when the store cannot be written.
    std::optional<ScheduledShare> claimDue(const QDateTime& now);

    // The merge of saveChanges on `current`, in current's order with added entries at the end.
    // An entry removed from `edited` is removed; of an entry changed in `edited`, each field
    // that differs from `loaded` replaces that field (so two windows changing different fields
    // of one entry both count); an entry that another window removed stays removed.
    static QList<ScheduledShare> mergeChanges(const QList<ScheduledShare>& loaded,
                                              const QList<ScheduledShare>& edited,
                                              const QList<ScheduledShare>& current);

    // One record: id, milliseconds since the epoch, repeat, "1"/"0" and the percent-encoded
    // message, joined by U+001F; a reminder adds a sixth field, "reminder".
    static QString encodeRecord(const ScheduledShare& entry);
    // nullopt for a record without five fields (or six, the last "reminder") or with a time
    // that is not an integer (or outside the dates this program can represent).
    static std::optional<ScheduledShare> decodeRecord(const QString& record);
};

}  // namespace vexa::app
