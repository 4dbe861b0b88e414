#pragma once

#include "app/kit/file_work_queue.h"
#include "app/workspace/scheduled_share.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vexa::app {

// The window process that shows a claimed entry: its process id and the boot it runs in.
struct ReminderHolder {
    qint64 pid = 0;
    QString bootId;
    // When the process started, in clock ticks since boot: a later process given the same id
    // starts later. None in leases written before it was recorded.
    std::optional<qint64> startTicks;
    bool operator==(const ReminderHolder&) const = default;

    static ReminderHolder thisProcess();
    // Whether the holder still runs: the same boot and a process with its id, started when the
    // holder did (where the lease recorded it).
    static bool alive(const ReminderHolder& holder);
};

// What one process did with due entries beside its store: those it showed while their claim
// could not be stored, and the answers it could not save. Kept for the life of the process, so
// that a store which cannot be written never has the same process show an entry again.
class ShownReminders {
public:
    // The record of this process.
    static std::shared_ptr<ShownReminders> process();

    // Records that this process shows the occurrence `key`; false when it already did.
    bool markShown(const QString& key);
    bool contains(const QString& key) const;
    // An answer whose save failed, to be saved by a later check.
    void answered(const QString& key, const ScheduledShare& entry, const QDateTime& at);
    QList<std::pair<ScheduledShare, QDateTime>> unsavedAnswers(const QString& prefix) const;
    void saved(const QString& key);

private:
    mutable std::mutex m_mutex;
    QHash<QString, std::optional<std::pair<ScheduledShare, QDateTime>>> m_entries;
};

// One claim of a due entry, kept beside the schedules.
struct ScheduledShareLease {
    QString id;
    qint64 scheduledAtMs = 0;  // the occurrence claimed: a lease ends once its entry moved on
    ReminderHolder holder;
    qint64 claimedAtMs = 0;
    bool operator==(const ScheduledShareLease&) const = default;
};

// What a check got: the entry to show, and when the claim could not be stored, why (in the
// user's words): the entry is then shown without a lease.
struct ScheduledShareClaim {
    std::optional<ScheduledShare> entry;
    QString unstored;
};

// The scheduled messages and reminders in the preference store, saved and loaded whole.
// The store never interprets, removes, deactivates or reorders entries by itself.
//
// A due entry is claimed with a lease kept beside the preferences, in
// "scheduled_share_leases.json" (its holder's process and boot ids, the occurrence and when it
// was claimed), written under the preference file's own lock: so the schedules as outside
// readers find them in preferences.json change only when the user answers.
class ScheduledShareService {
public:
    static inline const QString kRecordsKey = QStringLiteral("scheduled_share_records_v1");
    static inline const QString kLeasesFileName = QStringLiteral("scheduled_share_leases.json");
    using HolderAlive = std::function<bool(const ReminderHolder&)>;

    explicit ScheduledShareService(ReminderHolder holder = ReminderHolder::thisProcess(),
                                   HolderAlive alive = &ReminderHolder::alive,
                                   std::shared_ptr<ShownReminders> shown = ShownReminders::process());

    QString leasesFilePath() const;
    // The file the schedules are kept in (the preferences), as the file-work queue knows it:
    // the key of every save of the list, so saves from this process run in the order made.
    QString storeFilePath() const;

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
    // saveChanges as file work on a copy of this service, on the store file's queue: what a
    // window's GUI thread calls, so it never waits for another window's lock. Throws, when
    // awaited, what saveChanges threw.
    QCoro::Task<> saveChangesAsFileWork(QList<ScheduledShare> loaded, QList<ScheduledShare> edited) const;

    // Claims the due entry for this window: the first entry, in time order, that is active, not
    // after `now`, not leased to a holder that still runs, and not already shown by this process.
    // The look without the lock finds most checks with nothing due; a due entry is then looked
    // at again under the lock, and the lease written in one rename. Of several window processes
    // checking at once, exactly one gets the entry. A lease whose holder is gone is taken over.
    // When the lease cannot be stored, the entry is given with the reason in `unstored`.
    // Answers that this process could not save before are saved first.
    ScheduledShareClaim claimDue(const QDateTime& now);
    // The user answered the claimed entry at `at`: it is stored moved on
    // (scheduled_share_timing::afterShown) and its lease let go. Throws FileSystemError when it
    // cannot be stored: the lease is kept and this process saves the answer at a later check,
    // never showing the entry again meanwhile.
    void answered(const ScheduledShare& entry, const QDateTime& at);
    // The claimed entry's dialog closed without an answer: its lease is let go, so that the next
    // check of any window shows it again.
    void released(const ScheduledShare& entry);
    // Records that this process shows an entry whose claim could not be stored; false when it
    // already did.
    bool showUnstoredOnce(const ScheduledShare& entry);

    // Runs between the look without the lock and the look under it (tests: another claimant).
    void setBeforeLockedCheck(std::function<void()> hook) { m_beforeLockedCheck = std::move(hook); }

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

    // The leases file: a JSON object {"version": 1, "leases": [...]}, each lease's numbers as
    // texts. What cannot be read as a lease reads as one with empty fields, which no entry or
    // holder matches.
    static QByteArray encodeLeases(const QList<ScheduledShareLease>& leases);
    static QList<ScheduledShareLease> decodeLeases(const QByteArray& bytes);

private:
    QString occurrenceKey(const ScheduledShare& entry) const;
    void saveUnsavedAnswers();
    // Changes the leases under the preference file's lock; the message when it could not.
    using LeaseChange =
        std::function<bool(QList<ScheduledShareLease>& leases, const QList<ScheduledShare>& entries)>;
    QString changeLeases(const LeaseChange& change);

    ReminderHolder m_holder;
    HolderAlive m_alive;
    std::shared_ptr<ShownReminders> m_shown;
    std::function<void()> m_beforeLockedCheck;
};

}  // namespace vexa::app
