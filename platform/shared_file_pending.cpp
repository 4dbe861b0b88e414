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
// The mark says so only while the next holder of the lock finds the file as the marking write found
// it: that writer died before its rename, so whoever takes the lock next (a write of another kind
// too, which moves the stamp without these entries) clears the mark first.
//
// What is in the way of the record (a damaged one, a link, a folder, a file too large) is set aside
// under a free name, never read or followed, and a new record takes the change: a change said to
// be kept is on disk. One the record cannot take for another reason is said to wait in this window
// alone.

#include "platform/shared_file.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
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
    QString claimedAt;      // the file's stamp when a write took it; empty while it waits
    bool here = false;      // kept in this process alone, not behind a held lock: no reason to wait less
    bool recorded = false;  // in this process, and in the record too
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

QString setAsideMessage(const QString& path, const QString& aside) {
    return QStringLiteral("%1 was not a record of kept changes that VexaAI can read. It is kept as %2, and a "
                          "new record keeps the changes made from now on.")
        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(aside));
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
    void markRecorded(const QString& path, const QString& id) {
        const std::lock_guard guard(m_mutex);
        if (const auto it = m_entries.find(path); it != m_entries.end())
            for (KeptEntry& entry : it->second)
                entry.recorded = entry.recorded || entry.id == id;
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

// The kind a write taking the lock on this thread writes itself (keeping): settleKept leaves it.
thread_local const QString* writingKind = nullptr;

bool somethingAt(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The record beside a shared file, read and replaced under its own lock.
class PendingRecord {
public:
    PendingRecord(const QString& path, Clock& clock) : m_file(path, kMaxPendingSize, clock) {}

    // Adds `entry` at the end; the refusal's text when the record could not take it. What stands in
    // the record's way is set aside first (told as a notice), so the change is kept on disk.
    QString append(const KeptEntry& entry) {
        QString why;
        const SharedFileResult locked = m_file.withLock([&] {
            why = setAsideUnreadable();
            if (!why.isEmpty())
                return;
            const SharedFileResult result = m_file.updateHeld([&](const FileContent& current) {
                QList<KeptEntry> entries;
                if (current.ok()) {
                    const std::optional<QList<KeptEntry>> stored = decodeRecord(current.bytes);
                    if (!stored) {
                        why = damagedRecordMessage(m_file.path());
                        return SharedFile::Change::keep();
                    }
                    entries = *stored;
                }
                entries.append(entry);
                QByteArray bytes = encodeRecord(entries);
                if (bytes.size() > kMaxPendingSize) {
                    why = QStringLiteral("it would grow past %1 MB").arg(kMaxPendingSize / (1024 * 1024));
                    return SharedFile::Change::keep();
                }
                return SharedFile::Change::replace(std::move(bytes));
            });
            if (why.isEmpty() && !result.ok())
                why = result.message;
        });
        return !locked.ok() ? locked.message : why;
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

    // With the shared file's lock held, just taken: clears the mark of entries taken at `fileStamp`,
    // the stamp the file still has, since their write never got to its rename.
    void unclaim(const std::optional<FileStamp>& fileStamp) {
        const QString now = stampText(fileStamp);
        const SharedFileResult result = m_file.update([&](const FileContent& current) {
            std::optional<QList<KeptEntry>> entries =
                current.ok() ? decodeRecord(current.bytes) : std::optional<QList<KeptEntry>>();
            if (!entries)
                return SharedFile::Change::keep();
            bool cleared = false;
            for (KeptEntry& entry : *entries) {
                if (entry.claimedAt == now) {
                    entry.claimedAt.clear();
                    cleared = true;
                }
            }
            return cleared ? SharedFile::Change::replace(encodeRecord(*entries)) : SharedFile::Change::keep();
        });
        // Left marked: the next holder clears it, while the file stays as it is. A record that cannot be
        // read is told by the write that takes from it.
        if (result.status == SharedFileResult::Status::WriteFailed)
            qWarning().noquote() << "Kept changes: could not take back a mark -" << result.message;
    }

private:
    // With the record's lock held: what is at its path and no record VexaAI reads is renamed to the
    // first free "<record>.aside<n>" (a link is moved, never followed). The failure's text, if any.
    QString setAsideUnreadable() {
        const QString path = m_file.path();
        const QByteArray name = QFile::encodeName(path);
        struct stat info {};
        if (::lstat(name.constData(), &info) != 0)
            return {};
        if (S_ISREG(info.st_mode) && info.st_size <= kMaxPendingSize) {
            const FileContent current = m_file.read();
            if (current.status == FileContent::Status::Failed)
                return QStringLiteral("Could not read %1: %2")
                    .arg(QDir::toNativeSeparators(path), current.reason);
            if (current.ok() && decodeRecord(current.bytes))
                return {};
        }
        QString aside;
        for (int n = 1;; ++n) {
            aside = path + QStringLiteral(".aside%1").arg(n);
            struct stat taken {};
            if (::lstat(QFile::encodeName(aside).constData(), &taken) != 0)
                break;
        }
        if (::rename(name.constData(), QFile::encodeName(aside).constData()) != 0)
            return QStringLiteral("Could not move %1 aside: %2")
                .arg(QDir::toNativeSeparators(path), qt_error_string(errno));
        KeptChanges::instance().tell(setAsideMessage(path, aside));
        qInfo().noquote() << "Kept changes:" << setAsideMessage(path, aside);
        return {};
    }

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

QString SharedFile::keptHereOnlyMessage(const QString& path, const QString& why) {
    return QStringLiteral(
               "%1 is held by another VexaAI window, and your change could not be kept beside it (%2). "
               "It is saved when the file is free only if this window stays open until then.")
        .arg(QDir::toNativeSeparators(path), why);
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
    // Its kind's kept changes it writes itself, with its own change, in one write.
    writingKind = &kind;
    const SharedFileResult locked = lockOrSay(lock, waiting ? 0 : waitMs, boundMs);
    writingKind = nullptr;
    if (locked.status == SharedFileResult::Status::Busy && (change || waiting || !always)) {
        QString told = keptMessage(m_path);
        if (change) {
            const KeptEntry entry{newId(), kind, *change, {}};
            kept.add(m_path, entry);
            if (const QString why = PendingRecord(pendingPath(), *m_clock).append(entry); !why.isEmpty()) {
                // Kept in this window alone, and written when the lock is free while it is open: said so.
                told = keptHereOnlyMessage(m_path, why);
                qWarning().noquote() << "Kept changes:" << told;
                kept.tell(told);
            } else {
                kept.markRecorded(m_path, entry.id);
                kept.tellWaiting(m_path);
            }
        }
        return {SharedFileResult::Status::Kept, told, locked.stamp};
    }
    if (!locked.ok())
        return locked;
    return writeKeptHeld(kind, change, write, always);
}

SharedFileResult SharedFile::writeKeptHeld(const QString& kind, const std::optional<QByteArray>& change,
                                           const WriteChanges& write, bool always) {
    KeptChanges& kept = KeptChanges::instance();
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
    // One the record took and no longer holds was written by another window: it is forgotten here.
    std::set<QString> writtenElsewhere;
    for (const KeptEntry& entry : kept.of(m_path, kind)) {
        if (ids.count(entry.id))
            continue;
        if (entry.recorded && refusal.isEmpty())
            writtenElsewhere.insert(entry.id);
        else if (ids.insert(entry.id).second)
            entries.append(entry);
    }
    kept.remove(m_path, writtenElsewhere);
    if (!writtenElsewhere.empty())
        kept.tellSaved(m_path);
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

namespace {

struct KeptWriter {
    qint64 maxSize = 0;
    KeptChangesWriter write;
};

class KeptWriters {
public:
    static KeptWriters& instance() {
        static KeptWriters writers;
        return writers;
    }
    void add(const QString& kind, KeptWriter writer) {
        const std::lock_guard guard(m_mutex);
        m_writers.insert_or_assign(kind, std::move(writer));
    }
    std::optional<KeptWriter> of(const QString& kind) const {
        const std::lock_guard guard(m_mutex);
        const auto it = m_writers.find(kind);
        return it == m_writers.end() ? std::nullopt : std::optional(it->second);
    }

private:
    mutable std::mutex m_mutex;
    std::map<QString, KeptWriter> m_writers;
};

// Set while this thread lands kept changes: the reads of that work land nothing more.
thread_local bool landing = false;

}  // namespace

bool registerKeptChangesWriter(const QString& kind, qint64 maxSize, KeptChangesWriter write) {
    KeptWriters::instance().add(kind, {maxSize, std::move(write)});
    return true;
}

void SharedFile::settleKept() {
    if (landing || !somethingAt(pendingPath()))
        return;
    landing = true;
    const struct Landed {
        ~Landed() { landing = false; }
    } landed;
    PendingRecord(pendingPath(), *m_clock).unclaim(stamp());
    // The kinds that wait, from the record as it is (only ever replaced whole, under its own lock).
    const FileContent record = readRegularFile(pendingPath(), kMaxPendingSize);
    const std::optional<QList<KeptEntry>> entries =
        record.ok() ? decodeRecord(record.bytes) : std::optional<QList<KeptEntry>>();
    QStringList kinds;
    for (const KeptEntry& entry : entries.value_or(QList<KeptEntry>()))
        if (!kinds.contains(entry.kind) && !(writingKind && entry.kind == *writingKind))
            kinds.append(entry.kind);
    for (const QString& kind : kinds) {
        const std::optional<KeptWriter> writer = KeptWriters::instance().of(kind);
        if (!writer)
            continue;
        try {
            const SharedFileResult written = writeKeptHeld(
                kind, std::nullopt,
                [&](const QList<QByteArray>& changes) {
                    writer->write(m_path, changes);
                    return SharedFileResult{SharedFileResult::Status::Written, {}, stamp()};
                },
                false);
            if (!written.ok())
                qWarning().noquote() << "Kept changes: could not write those waiting -" << written.message;
        } catch (const std::exception& error) {
            // Nothing written: they stay kept for the next write of their kind.
            qWarning().noquote() << "Kept changes: could not write those waiting -" << error.what();
        }
    }
}

void landKeptChanges(const QString& path) {
    if (landing || path.isEmpty() || !somethingAt(path + QStringLiteral(".pending")))
        return;
    SharedFile file(path, 0);
    SharedFileLock lock(file.lockPath());
    // Still held (by its hung holder, or by this very process): never waited for here. Once taken,
    // the lock's holder writes what waits (settleKept).
    if (lock.tryOnce() == SharedFileLock::Try::Locked)
        file.settleKept();
}

}  // namespace vexa::platform
