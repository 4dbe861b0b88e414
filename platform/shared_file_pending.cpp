// Changes kept while another window holds a shared file's lock past the bound: SharedFile's
// writeKeeping and its kin (platform/shared_file.h).
//
// A kept change lives in this process (so a window that stays open writes it once the lock is
// free, even when the record beside the file cannot be written) and in "<file>.pending", so that
// a window closed meanwhile loses nothing: the next write of the same kind in any window applies
// the record first. The record is a shared file of its own, with its own short-held lock, read
// and replaced by SharedFile::update like any other: never through a link, never more than its
// bound, replaced in one rename.
//
// A crash between the file's rename and the record's would apply a change twice (a traffic row
// or a Bridge turn twice), so the entries a write takes are first marked with the stamp the file
// had before: an entry found marked while the file's stamp moved on was written, and is dropped.

#include "platform/shared_file.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include <sys/stat.h>

namespace vexa::platform {

namespace {

// The record holds a few changes of a window behind a hung holder; a Bridge turn with its answer
// is the largest. A change that would make it larger is kept in this process only.
constexpr qint64 kMaxPendingSize = 8 * 1024 * 1024;
const QByteArray kPendingHeader = QByteArrayLiteral("VexaAI kept changes 1\n");

struct KeptEntry {
    QString id;
    QString kind;
    QByteArray change;
    QString claimedAt;  // the file's stamp when a write took it; empty while it waits
    bool here = false;  // kept in this process alone, not behind a held lock: no reason to wait less
};

QString stampText(const std::optional<FileStamp>& stamp) {
    if (!stamp)
        return QStringLiteral("none");
    return QStringLiteral("%1:%2:%3:%4:%5")
        .arg(stamp->device)
        .arg(stamp->inode)
        .arg(stamp->size)
        .arg(stamp->modifiedNs)
        .arg(stamp->changedNs);
}

QString newId() {
    return QString::number(QRandomGenerator::global()->generate64(), 16) + QLatin1Char('-') +
           QString::number(QRandomGenerator::global()->generate64(), 16);
}

// The record's entries; none when it is not one (damaged, another program's, a newer format).
std::optional<QList<KeptEntry>> decodeRecord(const QByteArray& bytes) {
    if (!bytes.startsWith(kPendingHeader))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes.mid(kPendingHeader.size()), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<KeptEntry> entries;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue kind = object.value(QStringLiteral("kind"));
        const QJsonValue change = object.value(QStringLiteral("change"));
        const QJsonValue claimed = object.value(QStringLiteral("claimedAt"));
        if (!id.isString() || id.toString().isEmpty() || !kind.isString() || !change.isString() ||
            !(claimed.isUndefined() || claimed.isString()))
            return std::nullopt;
        const auto decoded = QByteArray::fromBase64Encoding(change.toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        entries.append({id.toString(), kind.toString(), *decoded, claimed.toString()});
    }
    return entries;
}

QByteArray encodeRecord(const QList<KeptEntry>& entries) {
    QJsonArray array;
    for (const KeptEntry& entry : entries) {
        QJsonObject object{{QStringLiteral("id"), entry.id},
                           {QStringLiteral("kind"), entry.kind},
                           {QStringLiteral("change"), QString::fromLatin1(entry.change.toBase64())}};
        if (!entry.claimedAt.isEmpty())
            object.insert(QStringLiteral("claimedAt"), entry.claimedAt);
        array.append(object);
    }
    return kPendingHeader + QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QString damagedRecordMessage(const QString& path) {
    return QStringLiteral("%1 is not a record of kept changes that VexaAI can read. It is left as it is; "
                          "move it away to stop this notice.")
        .arg(QDir::toNativeSeparators(path));
}

// This process's kept changes and what it has told about them. Thread-safe.
class KeptChanges {
public:
    static KeptChanges& instance() {
        static KeptChanges kept;
        return kept;
    }

    void add(const QString& path, KeptEntry entry) {
        const std::lock_guard guard(m_mutex);
        m_entries[path].push_back(std::move(entry));
    }
    // `behindLock`: only those kept behind another window's lock.
    bool has(const QString& path, const QString& kind, bool behindLock = false) const {
        const std::lock_guard guard(m_mutex);
        const auto it = m_entries.find(path);
        return it != m_entries.end() &&
               std::any_of(it->second.begin(), it->second.end(),
                           [&](const KeptEntry& e) { return e.kind == kind && !(behindLock && e.here); });
    }
    QList<KeptEntry> of(const QString& path, const QString& kind) const {
        const std::lock_guard guard(m_mutex);
        QList<KeptEntry> entries;
        if (const auto it = m_entries.find(path); it != m_entries.end())
            for (const KeptEntry& entry : it->second)
                if (entry.kind == kind)
                    entries.append(entry);
        return entries;
    }
    void remove(const QString& path, const std::set<QString>& ids) {
        const std::lock_guard guard(m_mutex);
        const auto it = m_entries.find(path);
        if (it == m_entries.end())
            return;
        std::erase_if(it->second, [&](const KeptEntry& e) { return ids.count(e.id) > 0; });
        if (it->second.empty())
            m_entries.erase(it);
    }

    // A run of waits on a file is told once when it starts and once when its changes are saved.
    void tellWaiting(const QString& path) {
        const std::lock_guard guard(m_mutex);
        if (m_waiting.insert(path).second)
            m_notices.append(SharedFile::keptMessage(path));
    }
    void tellSaved(const QString& path) {
        const std::lock_guard guard(m_mutex);
        m_waiting.erase(path);
        tellLocked(SharedFile::keptSavedMessage(path));
    }
    void tell(const QString& message) {
        const std::lock_guard guard(m_mutex);
        tellLocked(message);
    }
    void tellResult(const QString& path, const SharedFileResult& result) {
        const std::lock_guard guard(m_mutex);
        if (result.settled())
            m_failing.erase(path);
        else if (m_failing.insert(path).second)
            tellLocked(result.message);
    }
    QStringList takeNotices() {
        const std::lock_guard guard(m_mutex);
        return std::exchange(m_notices, {});
    }

private:
    void tellLocked(const QString& message) {
        if (!m_notices.contains(message))
            m_notices.append(message);
    }

    mutable std::mutex m_mutex;
    std::map<QString, std::vector<KeptEntry>> m_entries;
    std::set<QString> m_waiting;
    std::set<QString> m_failing;
    QStringList m_notices;
};

bool somethingAt(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The record beside a shared file, read and replaced under its own lock.
class PendingRecord {
public:
    PendingRecord(const QString& path, Clock& clock) : m_file(path, kMaxPendingSize, clock) {}

    // Adds `entry` at the end; the refusal's text when the record could not take it.
    QString append(const KeptEntry& entry) {
        QString damaged;
        const SharedFileResult result = m_file.update([&](const FileContent& current) {
            QList<KeptEntry> entries;
            if (current.ok()) {
                const std::optional<QList<KeptEntry>> stored = decodeRecord(current.bytes);
                if (!stored) {
                    damaged = damagedRecordMessage(m_file.path());
                    return SharedFile::Change::keep();
                }
                entries = *stored;
            }
            entries.append(entry);
            QByteArray bytes = encodeRecord(entries);
            if (bytes.size() > kMaxPendingSize) {
                damaged = QStringLiteral("Could not keep a change in %1: it would grow past %2 MB.")
                              .arg(QDir::toNativeSeparators(m_file.path()))
                              .arg(kMaxPendingSize / (1024 * 1024));
                return SharedFile::Change::keep();
            }
            return SharedFile::Change::replace(std::move(bytes));
        });
        return !damaged.isEmpty() ? damaged : result.ok() ? QString() : result.message;
    }

    // With the shared file's lock held: the entries of `kind` still to be written, marked as taken
    // at `fileStamp`. Those marked before at another stamp were written then, and are dropped.
    QList<KeptEntry> take(const QString& kind, const std::optional<FileStamp>& fileStamp, QString& refusal) {
        if (!somethingAt(m_file.path()))
            return {};
        const QString now = stampText(fileStamp);
        QList<KeptEntry> taken;
        const SharedFileResult result = m_file.update([&](const FileContent& current) {
            if (!current.ok())
                return SharedFile::Change::keep();
            std::optional<QList<KeptEntry>> entries = decodeRecord(current.bytes);
            if (!entries) {
                refusal = damagedRecordMessage(m_file.path());
                return SharedFile::Change::keep();
            }
            entries->removeIf([&](const KeptEntry& e) {
                return e.kind == kind && !e.claimedAt.isEmpty() && e.claimedAt != now;
            });
            for (KeptEntry& entry : *entries) {
                if (entry.kind != kind)
                    continue;
                entry.claimedAt = now;
                taken.append(entry);
            }
            return entries->isEmpty() ? SharedFile::Change::remove()
                                      : SharedFile::Change::replace(encodeRecord(*entries));
        });
        if (!result.ok()) {
            refusal = result.message;
            return {};
        }
        return taken;
    }

    // Forgets the entries written; the record goes once it is empty.
    void drop(const std::set<QString>& ids) {
        if (ids.empty() || !somethingAt(m_file.path()))
            return;
        const SharedFileResult result = m_file.update([&](const FileContent& current) {
            std::optional<QList<KeptEntry>> entries =
                current.ok() ? decodeRecord(current.bytes) : std::optional<QList<KeptEntry>>();
            if (!entries)
                return SharedFile::Change::keep();
            entries->removeIf([&](const KeptEntry& e) { return ids.count(e.id) > 0; });
            return entries->isEmpty() ? SharedFile::Change::remove()
                                      : SharedFile::Change::replace(encodeRecord(*entries));
        });
        // Left marked: the next write sees the file moved on and drops them then.
        if (!result.ok())
            qWarning().noquote() << "Kept changes: could not forget those written -" << result.message;
    }

private:
    SharedFile m_file;
};

}  // namespace

QStringList takeSharedFileNotices() { return KeptChanges::instance().takeNotices(); }

void tellSharedFileResult(const SharedFile& file, const SharedFileResult& result) {
    KeptChanges::instance().tellResult(file.path(), result);
}

void tellSharedFileNotice(const QString& message) { KeptChanges::instance().tell(message); }

void keepSharedFileChange(const SharedFile& file, const QString& kind, const QByteArray& change) {
    KeptChanges::instance().add(file.path(), {newId(), kind, change, {}, true});
}

QList<QByteArray> sharedFileChangesKept(const SharedFile& file, const QString& kind) {
    QList<QByteArray> changes;
    for (const KeptEntry& entry : KeptChanges::instance().of(file.path(), kind))
        changes.append(entry.change);
    return changes;
}

QString SharedFile::keptMessage(const QString& path) {
    return QStringLiteral("%1 is held by another VexaAI window; your change is kept and will be saved when "
                          "it is free.")
        .arg(QDir::toNativeSeparators(path));
}

QString SharedFile::keptSavedMessage(const QString& path) {
    return QStringLiteral("%1 is free again; the change kept for it is saved.")
        .arg(QDir::toNativeSeparators(path));
}

bool SharedFile::keepsChanges(const QString& kind) const { return KeptChanges::instance().has(m_path, kind); }

SharedFileResult SharedFile::keeping(const QString& kind, const std::optional<QByteArray>& change,
                                     const WriteChanges& write, int waitMs, bool always, int boundMs) {
    KeptChanges& kept = KeptChanges::instance();
    // Behind changes of its kind already kept, a change goes after them: one try, no second wait.
    const bool waiting = kept.has(m_path, kind, true);
    SharedFileLock lock(lockPath());
    const SharedFileResult locked = lockOrSay(lock, waiting ? 0 : waitMs, boundMs);
    if (locked.status == SharedFileResult::Status::Busy && (change || waiting || !always)) {
        if (change) {
            const KeptEntry entry{newId(), kind, *change, {}};
            kept.add(m_path, entry);
            if (const QString why = PendingRecord(pendingPath(), *m_clock).append(entry); !why.isEmpty()) {
                // Still kept in this window, and written when the lock is free while it is open.
                qWarning().noquote() << "Kept changes:" << why;
                kept.tell(why);
            }
            kept.tellWaiting(m_path);
        }
        return {SharedFileResult::Status::Kept, keptMessage(m_path), locked.stamp};
    }
    if (!locked.ok())
        return locked;

    QString refusal;
    PendingRecord record(pendingPath(), *m_clock);
    QList<KeptEntry> entries = record.take(kind, stamp(), refusal);
    if (!refusal.isEmpty()) {
        qWarning().noquote() << "Kept changes:" << refusal;
        kept.tell(refusal);
    }
    std::set<QString> ids;
    for (const KeptEntry& entry : entries)
        ids.insert(entry.id);
    const std::set<QString> recorded = ids;
    // Kept here but not in the record (it could not take them): after the record's, in their order.
    for (const KeptEntry& entry : kept.of(m_path, kind))
        if (ids.insert(entry.id).second)
            entries.append(entry);
    QList<QByteArray> changes;
    for (const KeptEntry& entry : entries)
        changes.append(entry.change);
    if (change)
        changes.append(*change);
    if (changes.isEmpty() && !always)
        return {SharedFileResult::Status::Unchanged, {}, stamp()};

    const SharedFileResult written = write(changes);
    if (!written.ok())
        return written;
    record.drop(recorded);
    kept.remove(m_path, ids);
    // "Free again" only of a lock that held changes back: a change kept for another failure was
    // told as that failure, which this write ends.
    if (std::any_of(entries.begin(), entries.end(), [](const KeptEntry& entry) { return !entry.here; }))
        kept.tellSaved(m_path);
    return written;
}

SharedFileResult SharedFile::writeKeeping(const QString& kind, const QByteArray& change,
                                          const WriteChanges& write, int waitMs) {
    return keeping(kind, change, write, waitMs);
}

SharedFileResult SharedFile::withLockKeeping(const QString& kind, const QByteArray& change,
                                             const ApplyChanges& apply, int waitMs) {
    return keeping(
        kind, change,
        [&](const QList<QByteArray>& changes) {
            apply(changes);
            return SharedFileResult{SharedFileResult::Status::Written, {}, stamp()};
        },
        waitMs);
}

SharedFileResult SharedFile::updateKeeping(const QString& kind, const std::optional<QByteArray>& change,
                                           const MergeChanges& merge, int waitMs, int boundMs) {
    return keeping(
        kind, change,
        [&](const QList<QByteArray>& changes) {
            return updateHeld([&](const FileContent& current) { return merge(current, changes); });
        },
        waitMs, true, boundMs);
}

SharedFileResult SharedFile::applyKept(const QString& kind, const ApplyChanges& apply, int waitMs) {
    // A store's open asks on every start: nothing kept costs no lock.
    if (!somethingAt(pendingPath()) && !keepsChanges(kind))
        return {SharedFileResult::Status::Unchanged, {}, stamp()};
    return keeping(
        kind, std::nullopt,
        [&](const QList<QByteArray>& changes) {
            apply(changes);
            return SharedFileResult{SharedFileResult::Status::Written, {}, stamp()};
        },
        waitMs);
}

}  // namespace vexa::platform
