#include "app/workspace/scheduled_share_service.h"

#include "app/kit/app_preferences.h"
#include "app/kit/kept_change_retry.h"
#include "app/kit/service_error.h"
#include "app/workspace/scheduled_share_timing.h"
#include "office/xml_text.h"
#include "platform/preference_store.h"
#include "platform/process_start.h"
#include "platform/shared_file.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <algorithm>
#include <limits>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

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

// With the store's own words for why, when it has them (something in the way of its lock).
QString notSavedText(const platform::PreferenceStore& store) {
    if (const std::optional<QString> why = store.writeFailure())
        return QStringLiteral("The schedules could not be saved. ") + *why;
    return QStringLiteral("The schedules could not be saved to %1.").arg(store.filePath());
}

// A few leases at most: a lease file past this is no file of ours.
constexpr qint64 kMaxLeasesFileSize = qint64(1) << 20;

std::optional<qint64> startTicksOf(const QJsonObject& lease) {
    bool ok = false;
    const qint64 ticks = lease.value("start").toString().toLongLong(&ok);
    return ok ? std::optional(ticks) : std::nullopt;
}

// The schedules as preferences.json holds them now (it is only ever replaced whole); none, with
// `failure` set, when the file is there but cannot be read.
std::optional<QList<ScheduledShare>> storedEntries(const platform::SharedFile& preferences,
                                                   QString& failure) {
    const platform::FileContent content = preferences.read();
    if (!content.ok() && content.status != platform::FileContent::Status::Missing) {
        failure = QStringLiteral("Could not read %1: %2")
                      .arg(QDir::toNativeSeparators(preferences.path()), content.reason);
        return std::nullopt;
    }
    const platform::PreferenceMap values = platform::PreferenceStore::parse(content.bytes);
    const auto found = values.find(ScheduledShareService::kRecordsKey);
    return StoredRecords(found == values.end() ? std::nullopt : std::optional(found->second)).entries;
}

bool sameOccurrence(const ScheduledShareLease& lease, const ScheduledShare& entry) {
    return lease.id == entry.id && lease.scheduledAtMs == entry.scheduledAt.toMSecsSinceEpoch();
}

}  // namespace

ReminderHolder ReminderHolder::thisProcess() {
    const qint64 pid = ::getpid();
    return {pid, QString::fromLatin1(QSysInfo::bootUniqueId()), platform::processStartTicks(pid)};
}

bool ReminderHolder::alive(const ReminderHolder& holder) {
    // A pid past pid_t's range would wrap, perhaps to 0: this process's whole group.
    if (holder.pid <= 0 || holder.pid > std::numeric_limits<pid_t>::max() ||
        holder.bootId != thisProcess().bootId)
        return false;
    if (::kill(pid_t(holder.pid), 0) != 0 && errno != EPERM)
        return false;
    // The id may have been given to a later process in this boot. A lease without a start
    // time, or a process whose start cannot be read, keeps the judgement by the id alone.
    if (!holder.startTicks)
        return true;
    const std::optional<qint64> started = platform::processStartTicks(holder.pid);
    return !started || *started == *holder.startTicks;
}

std::shared_ptr<ShownReminders> ShownReminders::process() {
    static const std::shared_ptr<ShownReminders> record = std::make_shared<ShownReminders>();
    return record;
}

bool ShownReminders::markShown(const QString& key) {
    const std::lock_guard guard(m_mutex);
    if (m_entries.contains(key))
        return false;
    m_entries.insert(key, std::nullopt);
    return true;
}

bool ShownReminders::contains(const QString& key) const {
    const std::lock_guard guard(m_mutex);
    return m_entries.contains(key);
}

void ShownReminders::answered(const QString& key, const ScheduledShare& entry, const QDateTime& at) {
    const std::lock_guard guard(m_mutex);
    m_entries.insert(key, std::pair(entry, at));
}

QList<std::pair<ScheduledShare, QDateTime>> ShownReminders::unsavedAnswers(const QString& prefix) const {
    const std::lock_guard guard(m_mutex);
    QList<std::pair<ScheduledShare, QDateTime>> answers;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it.value() && it.key().startsWith(prefix))
            answers.append(*it.value());
    return answers;
}

void ShownReminders::saved(const QString& key) {
    const std::lock_guard guard(m_mutex);
    m_entries.remove(key);
}

ScheduledShareService::ScheduledShareService(ReminderHolder holder, HolderAlive alive,
                                             std::shared_ptr<ShownReminders> shown)
    : m_holder(std::move(holder)), m_alive(std::move(alive)), m_shown(std::move(shown)) {}

QString ScheduledShareService::leasesFilePath() const {
    return QFileInfo(AppPreferences::instance().filePath()).dir().filePath(kLeasesFileName);
}

QString ScheduledShareService::storeFilePath() const {
    return platform::canonicalSharedPath(AppPreferences::instance().filePath());
}

QCoro::Task<> ScheduledShareService::saveChangesAsFileWork(QList<ScheduledShare> loaded,
                                                           QList<ScheduledShare> edited) const {
    QCoro::Task<> saving = runFileWork(storeFilePath(), [schedules = *this, loaded, edited]() mutable {
        schedules.saveChanges(loaded, edited);
    });
    co_await std::move(saving);
}

QString ScheduledShareService::occurrenceKey(const ScheduledShare& entry) const {
    return leasesFilePath() + QLatin1Char('\n') + entry.id + QLatin1Char('\n') +
           QString::number(entry.scheduledAt.toMSecsSinceEpoch());
}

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

QList<ScheduledShareLease> ScheduledShareService::decodeLeases(const QByteArray& bytes) {
    QList<ScheduledShareLease> leases;
    for (const QJsonValue& value : QJsonDocument::fromJson(bytes).object().value("leases").toArray()) {
        const QJsonObject lease = value.toObject();
        leases.append({lease.value("id").toString(), lease.value("scheduledAt").toString().toLongLong(),
                       ReminderHolder{lease.value("pid").toString().toLongLong(),
                                      lease.value("boot").toString(), startTicksOf(lease)},
                       lease.value("claimedAt").toString().toLongLong()});
    }
    return leases;
}

QByteArray ScheduledShareService::encodeLeases(const QList<ScheduledShareLease>& leases) {
    QJsonArray list;
    for (const ScheduledShareLease& lease : leases) {
        QJsonObject entry{{"id", lease.id},
                          {"scheduledAt", QString::number(lease.scheduledAtMs)},
                          {"pid", QString::number(lease.holder.pid)},
                          {"boot", lease.holder.bootId},
                          {"claimedAt", QString::number(lease.claimedAtMs)}};
        if (lease.holder.startTicks)
            entry.insert("start", QString::number(*lease.holder.startTicks));
        list.append(entry);
    }
    return QJsonDocument(QJsonObject{{"version", 1}, {"leases", list}}).toJson();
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

namespace {

// An edit of the schedules that waits behind another window's lock is kept beside the
// preferences as bytes (platform/shared_file.h): the list as the screen loaded it and as the user
// left it, merged into what the file holds then, in the order made, as every edit is.
const QString kKeptKind = QStringLiteral("scheduled-shares");

QStringList recordsOf(const QList<ScheduledShare>& entries) {
    QStringList records;
    for (const ScheduledShare& entry : entries)
        records.append(ScheduledShareService::encodeRecord(entry));
    return records;
}

QList<ScheduledShare> entriesOf(const QStringList& records) {
    QList<ScheduledShare> entries;
    for (const QString& record : records)
        if (const std::optional<ScheduledShare> entry = ScheduledShareService::decodeRecord(record))
            entries.append(*entry);
    return entries;
}

platform::SharedFile::Change mergeKeptEdits(const platform::FileContent& current,
                                            const QList<QByteArray>& changes) {
    bool complete = true;
    platform::PreferenceMap values =
        current.ok() ? platform::PreferenceStore::parse(current.bytes, &complete) : platform::PreferenceMap();
    // Rewritten from a part, the file would lose the rest: the preferences repair it first.
    if (!complete)
        throw FileSystemError(
            QStringLiteral("The schedules could not be saved: the preferences do not read whole."));
    for (const QByteArray& change : changes) {
        QDataStream in(change);
        QStringList loaded;
        QStringList edited;
        in >> loaded >> edited;
        if (in.status() != QDataStream::Ok)
            continue;
        const auto found = values.find(ScheduledShareService::kRecordsKey);
        const StoredRecords stored(found == values.end() ? std::nullopt : std::optional(found->second));
        values.insert_or_assign(ScheduledShareService::kRecordsKey,
                                stored.with(ScheduledShareService::mergeChanges(
                                    entriesOf(loaded), entriesOf(edited), stored.entries)));
    }
    return platform::SharedFile::Change::replace(platform::PreferenceStore::serialize(values));
}

// Any window that reads the preferences writes the edits another window kept behind a lock now free.
[[maybe_unused]] const bool kKeptWriterRegistered =
    registerKeptMerge(kKeptKind, platform::PreferenceStore::kMaxFileSize,
                      [](const QString&) { return platform::SharedFile::MergeChanges(mergeKeptEdits); });

}  // namespace

void ScheduledShareService::saveChanges(const QList<ScheduledShare>& loaded,
                                        const QList<ScheduledShare>& edited) {
    checkStorable(edited);
    const QByteArray change = keptChangeBytes(recordsOf(loaded), recordsOf(edited));
    platform::SharedFile preferences(AppPreferences::instance().filePath(),
                                     platform::PreferenceStore::kMaxFileSize);
    const platform::SharedFileResult written = updateKeeping(preferences, kKeptKind, change, mergeKeptEdits);
    if (!written.settled())
        throw FileSystemError(QStringLiteral("The schedules could not be saved. ") + written.message);
    // Written past this window's preferences: their view takes it from the file.
    if (written.status == platform::SharedFileResult::Status::Written)
        AppPreferences::reload();
}

QString ScheduledShareService::changeLeases(const LeaseChange& change) {
    platform::SharedFile preferences(AppPreferences::instance().filePath(),
                                     platform::PreferenceStore::kMaxFileSize);
    platform::SharedFile leases(leasesFilePath(), kMaxLeasesFileSize);
    platform::SharedFileResult written;
    QString failure;
    // The lease is guarded by the schedules' own lock: an answer stores the entry moved on under
    // it before it lets the lease go, so a claim under it sees either the lease or the move.
    const platform::SharedFileResult locked = preferences.withLock([&] {
        const std::optional<QList<ScheduledShare>> entries = storedEntries(preferences, failure);
        if (!entries)
            return;
        written = leases.updateHeld([&](const platform::FileContent& current) {
            QList<ScheduledShareLease> held =
                current.ok() ? decodeLeases(current.bytes) : QList<ScheduledShareLease>();
            if (!change(held, *entries))
                return platform::SharedFile::Change::keep();
            return platform::SharedFile::Change::replace(encodeLeases(held));
        });
    });
    if (!locked.ok())
        return locked.message;
    return !failure.isEmpty() ? failure : written.ok() ? QString() : written.message;
}

ScheduledShareClaim ScheduledShareService::claimDue(const QDateTime& now) {
    saveUnsavedAnswers();
    const auto notShownHere = [&](QList<ScheduledShare> entries) {
        entries.removeIf(
            [&](const ScheduledShare& entry) { return m_shown->contains(occurrenceKey(entry)); });
        return entries;
    };
    // Most checks find nothing due: the view, read again only when the file changed, says so
    // without taking the file's lock.
    const std::optional<ScheduledShare> seen =
        scheduled_share_timing::dueScheduledShare(notShownHere(load()), now);
    if (!seen)
        return {};
    if (m_beforeLockedCheck)
        m_beforeLockedCheck();
    std::optional<ScheduledShare> claimed;
    const QString refusal =
        changeLeases([&](QList<ScheduledShareLease>& leases, const QList<ScheduledShare>& entries) {
            claimed.reset();
            // A lease ends with its holder, and once its entry moved on or went.
            const qsizetype before = leases.size();
            leases.removeIf([&](const ScheduledShareLease& lease) {
                return !m_alive(lease.holder) ||
                       std::none_of(entries.begin(), entries.end(), [&](const ScheduledShare& entry) {
                           return entry.isActive && sameOccurrence(lease, entry);
                       });
            });
            QList<ScheduledShare> candidates = notShownHere(sortedByTime(entries));
            candidates.removeIf([&](const ScheduledShare& entry) {
                return std::any_of(leases.begin(), leases.end(), [&](const ScheduledShareLease& lease) {
                    return sameOccurrence(lease, entry);
                });
            });
            claimed = scheduled_share_timing::dueScheduledShare(candidates, now);
            if (claimed)
                leases.append({claimed->id, claimed->scheduledAt.toMSecsSinceEpoch(), m_holder,
                               now.toMSecsSinceEpoch()});
            return claimed || leases.size() != before;
        });
    if (!refusal.isEmpty())
        return {seen, refusal};
    return {claimed, {}};
}

void ScheduledShareService::answered(const ScheduledShare& entry, const QDateTime& at) {
    try {
        saveChanges({entry}, {scheduled_share_timing::afterShown(entry, at)});
    } catch (const FileSystemError&) {
        m_shown->answered(occurrenceKey(entry), entry, at);
        throw;
    }
    m_shown->saved(occurrenceKey(entry));
    released(entry);
}

void ScheduledShareService::released(const ScheduledShare& entry) {
    // Nothing to tell when it fails: a lease that cannot be written cannot be let go either, and it
    // ends with this process.
    changeLeases([&](QList<ScheduledShareLease>& leases, const QList<ScheduledShare>&) {
        return leases.removeIf([&](const ScheduledShareLease& lease) {
            return lease.holder == m_holder && sameOccurrence(lease, entry);
        }) > 0;
    });
}

bool ScheduledShareService::showUnstoredOnce(const ScheduledShare& entry) {
    return m_shown->markShown(occurrenceKey(entry));
}

void ScheduledShareService::saveUnsavedAnswers() {
    for (const auto& [entry, at] : m_shown->unsavedAnswers(leasesFilePath() + QLatin1Char('\n'))) {
        try {
            answered(entry, at);
        } catch (const FileSystemError&) {
            return;  // still not storable: kept for the next check
        }
    }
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
