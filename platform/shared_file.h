#pragma once

// The one way VexaAI keeps a file that several of its window processes share, as a database's
// pager keeps every byte: whoever reads or writes such a file does it through a SharedFile.
// It owns, once for every store:
//  - the file's canonical path (absolute, folders' links resolved), also the key of the
//    file-work queue (app/kit/file_work_queue.h), so two spellings of one file are one queue;
//  - one lock beside the file ("<file>.lock") with one policy: a bounded wait (a wait behind
//    writers that keep getting through is a queue, not a hang, and waits on, up to a hard
//    bound), never a write without the lock, and the refusal in the user's words, to be told
//    once per run of failures (FailureNotice);
//  - read under the lock, merge by a callback, replace in one rename (SharedFile::update), so
//    a crash leaves the old or the new file, never a mix, and a change made meanwhile by
//    another window is merged, never overwritten;
//  - one change stamp (device, inode, size, modification and change times in nanoseconds) and
//    the decoded content cached for it (SharedFileCache);
//  - a change that meets a lock held past the bound is kept, never dropped: in this process and
//    in a small record beside the file ("<file>.pending"), written by the next write of its kind
//    in any window, by the retry once the lock is free (SharedFile::writeKeeping; the retry on
//    the file-work queue is app/kit/kept_change_retry.h), or by the next read of the file in any
//    window once the lock is free (landKeptChanges), so a window that closed meanwhile loses nothing
//    and no window reads the file without it;
//  - only regular files of a bounded size are read: a pipe, a device, a folder, a link to
//    /dev/zero or a huge sparse file at the path is refused with a word, never waited on or
//    read whole.
// What runs on a GUI thread hands this work to the file-work queue and takes the result back.
//
// Stores on it: the preferences (platform/preference_store.h), the draft recovery records
// (app/workspace/recovery_store.h: the chat drafts and the draft editor's draft), scheduled
// shares and their reminder leases (app/workspace/scheduled_share_service.h), the provider
// memory and selection workbook (app/providers/ai_provider_store.h), the personal vocabulary
// and its index (app/writing/custom_word_service.h, vocabulary_index_file.h), the phrases
// (app/writing/vsmart_input_service.h), traffic (app/providers/traffic/traffic_repository.h),
// the Bridge workbook (app/workspace/excel_repository.h) and the session index
// (app/workspace/ai_session_document_service.h). Each stays a description of its own content:
// the file format its readers and other programs expect is its own business; a stamp or a
// claim may sit beside a file, never inside it.

#include "platform/clock.h"
#include "platform/regular_file.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vexa::platform {

// How long a write waits for another window's lock while nothing gets through.
inline constexpr int kSharedFileLockWaitMs = 5000;
// However busy the queue of writers, no wait for the lock is longer.
inline constexpr int kSharedFileLockBoundMs = 20000;

// What a cache of a file's content compares with the file: the time alone misses a second
// write within one tick of a coarse file-system clock, and a file replaced atomically is a new
// inode even with the same size and time.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileStamp&) const = default;

    // None when nothing is at the path (a link is followed).
    static std::optional<FileStamp> of(const QString& path);
};

// The path every store and the file-work queue use for `path`: absolute and clean, with the
// folders above resolved through their links in the order the kernel walks them, so a ".." after
// a folder's link leaves the link's target (the file itself may be a link, or not exist yet).
QString canonicalSharedPath(const QString& path);

// The lock beside a shared file, held from a successful tryLock until release or destruction.
// A kernel lock (flock) on "<file>.lock": a process that dies lets go at once, so nothing is
// ever broken by age, and a holder that merely runs late is never taken for a dead one. Only a
// regular file of lock size is ever opened there: a folder, a pipe, a link, a device or a huge
// file at the lock's path is refused with a sentence naming it, never moved, followed or read.
// Compatible with QLockFile, which holds the same kernel lock on its lock file.
class SharedFileLock {
public:
    explicit SharedFileLock(QString lockPath);
    ~SharedFileLock();
    SharedFileLock(const SharedFileLock&) = delete;
    SharedFileLock& operator=(const SharedFileLock&) = delete;

    enum class Try { Locked, Busy, Refused };
    // One attempt, never waiting. Refused: `refusal()` says why.
    Try tryOnce();
    // Tries until `deadline` on `clock`'s time; `progressed`, asked at each pause, restarts the
    // wait while it answers true, up to `boundMs` in all.
    Try lock(int waitMs, Clock& clock, const std::function<bool()>& progressed = {},
             int boundMs = kSharedFileLockBoundMs);
    void release();
    bool isLocked() const { return m_fd >= 0; }
    const QString& refusal() const { return m_refusal; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    QString m_refusal;
    int m_fd = -1;
};

// For tests: runs in SharedFileLock::tryOnce after the entry at the lock's path was looked at and
// before it is opened, where another window could put something else there. None by default.
void setBeforeLockOpenHookForTesting(std::function<void()> hook);

// Faults of the facility itself, made by the contract tests to show that each store's cells catch a
// facility that breaks one of its rules; the program never sets one. WriteWithoutLock: a write goes
// ahead as if it held the lock, without taking it. MergeWithoutReread: what is read under the lock is
// taken as no file, as a write that puts its change on what it knew instead of on the file as it is.
// `onlyFile`: the one file it breaks; every shared file when empty.
enum class SharedFileFault { None, WriteWithoutLock, MergeWithoutReread };
void setSharedFileFaultForTesting(SharedFileFault fault, const QString& onlyFile = {});
// Whether that fault hides `path` from a read on a thread holding a lock (readRegularFile asks).
bool sharedFileFaultHidesRead(const QString& path);

// A failure told to the user once for each run of failures: a success ends the run.
class FailureNotice {
public:
    void failed(const QString& message);
    void succeeded();
    // The message of the current run, once; none when it was already taken or all went well.
    std::optional<QString> take();
    bool failing() const;
    // The message of the current run, told or not.
    std::optional<QString> message() const;

private:
    mutable std::mutex m_mutex;
    std::optional<QString> m_message;
    bool m_told = false;
};

// The work on a shared file that may wait or read at length, told on the thread that does it to an
// observer (a test counting what a call did on its thread) and to a guard (every test's, and a debug
// assertion in the program: a GUI thread delivering an event must neither wait for another window's
// lock nor read a whole file). Both hear of every read of a user's file (readRegularFile: the
// preferences, the workbooks, the drafts), every lock wait and every stamp (FileStamp::of: the caches;
// a stat of a file on a hung network share waits as long as a read), whoever makes it.
enum class SharedFileWork { LockWait, Read, Update, Stamp };
using SharedFileObserver = void (*)(SharedFileWork work, const QString& path);
// nullptr removes it.
void setSharedFileObserver(SharedFileObserver observer);
void setSharedFileGuard(SharedFileObserver guard);
// A whole read by a reader of the store's own (a workbook's package), told as SharedFile::read tells its.
void tellWholeRead(const QString& path);
// Tells the observer and the guard of `work` on `path` on this thread.
void tellSharedFileWork(SharedFileWork work, const QString& path);

// Reads a user's file whole, told to the observer and the guard, with the changes other windows kept
// beside it landed first. Only a regular file (links followed) is opened, and never more than
// `maxSize` bytes are taken: a project unpacked from an archive can put a named pipe or a link to a
// device where a workbook belongs, and reading that would block or fill memory.
FileContent readRegularFile(const QString& path, qint64 maxSize);

class PreferenceStore;

}  // namespace vexa::platform

namespace vexa::app {
struct FileWorkQueueSeam;
}  // namespace vexa::app

namespace vexa::platform {

// While one lives, the file work done on this thread is the file-work queue's own job, run on the
// calling thread because a test asked for it: in the program it runs on a worker, so the guard lets it
// pass. Only the queue makes one (and the preference store given no write scheduler, which only tests
// make): no screen or store can declare its own work queued.
class QueuedFileWorkHere {
public:
    ~QueuedFileWorkHere();
    QueuedFileWorkHere(const QueuedFileWorkHere&) = delete;
    QueuedFileWorkHere& operator=(const QueuedFileWorkHere&) = delete;

    static bool active();

private:
    QueuedFileWorkHere();
    friend struct vexa::app::FileWorkQueueSeam;
    friend class PreferenceStore;
};

// What a shared file operation got.
struct SharedFileResult {
    enum class Status {
        Written,      // the file was replaced (or removed) under the lock
        Unchanged,    // the merge kept the file as it is
        Busy,         // another window held the lock past the bound: nothing written
        Refused,      // something at the file or its lock is in the way: nothing written
        ReadFailed,   // the file could not be read: nothing written
        WriteFailed,  // the replacement failed (a full disk): the old file is kept
        Kept,         // another window held the lock past the bound: the change is kept beside the
                      // file (shared_file_pending.h) and written when the lock is free
    };
    Status status = Status::Unchanged;
    // A whole sentence in the user's words naming the path; empty when it went well.
    QString message;
    // The file as it is afterwards (none: no file).
    std::optional<FileStamp> stamp;

    bool ok() const { return status == Status::Written || status == Status::Unchanged; }
    // Written, or kept to be written: nothing for the caller to tell, the facility tells the user.
    bool settled() const { return ok() || status == Status::Kept; }
};

class SharedFile {
public:
    // `maxSize`: the most this store ever reads of the file; larger is refused.
    explicit SharedFile(const QString& path, qint64 maxSize, Clock& clock = SystemClock::instance());

    const QString& path() const { return m_path; }
    QString lockPath() const { return m_path + QStringLiteral(".lock"); }
    qint64 maxSize() const { return m_maxSize; }
    std::optional<FileStamp> stamp() const { return FileStamp::of(m_path); }

    // The file as it is now, without the lock (it is only ever replaced whole, by rename).
    FileContent read() const;

    // What a merge decides: new content, no change, or no file at all.
    struct Change {
        enum class Kind { Keep, Replace, Remove };
        Kind kind = Kind::Keep;
        QByteArray bytes;
        static Change keep() { return {}; }
        static Change replace(QByteArray bytes) { return {Kind::Replace, std::move(bytes)}; }
        static Change remove() { return {Kind::Remove, {}}; }
    };
    // Runs with the lock held and the file as read under it (Missing: no file yet; a file that
    // is not a regular one, or too large, never reaches it). What it throws passes through, with
    // nothing written.
    using Merge = std::function<Change(const FileContent& current)>;

    // Lock, read, merge, replace in one rename, unlock. The wait is bounded as said above.
    SharedFileResult update(const Merge& merge, int waitMs = kSharedFileLockWaitMs);

    // Runs `work` with the lock held, for a record that spans files beside this one (each of
    // them replaced in one rename by the work itself). Status Written when it ran; the lock's
    // refusal or busy state otherwise, with the work not run.
    SharedFileResult withLock(const std::function<void()>& work, int waitMs = kSharedFileLockWaitMs);

    // The read, merge and rename of update() for a file whose lock the caller already holds: a
    // small file kept beside another and guarded by that one's lock, written inside its withLock,
    // so that one record may span both (a reminder's lease beside the schedules it claims).
    SharedFileResult updateHeld(const Merge& merge);

    // What a store whose record spans files does to this one inside its withLock (the lock held), the
    // facility's way: told to the observer and the guard, never through a link, never waiting on a pipe.
    // The file replaced whole by `bytes` in one rename (Written; Refused or WriteFailed with the
    // user's sentence, the old file kept).
    SharedFileResult replaceHeld(const QByteArray& bytes);
    // A copy of the file kept as `target`: read as every read is (a regular file of at most maxSize),
    // or `asRead` when the caller read it already (the very bytes it judged damaged), written whole
    // beside it and named only while nothing is at `target`. Empty on success, else why.
    QString keepCopyAs(const QString& target, const std::optional<QByteArray>& asRead = std::nullopt) const;
    // The file renamed to `target`, never over anything there. Empty on success, else why.
    QString moveAside(const QString& target);
    // The file removed; nothing there is no failure. Empty on success, else why.
    QString remove();

    // The user's sentences for a lock held past the bound, and for a link where the file belongs.
    static QString busyMessage(const QString& path);
    static QString linkRefusal(const QString& path);

    // ---- Changes kept while another window holds the lock (shared_file_pending.cpp) ----
    // A store hands its change as bytes of its own, tagged with a kind, and how changes of that
    // kind are written: `write` runs with the lock held and gets the kept changes of the kind, in
    // the order they were made, then this one. A lock held past the bound keeps the change, in
    // this process and in "<file>.pending" (written by this facility's rules: its own lock, one
    // rename, never through a link, a bounded read), and answers Kept; the next write of that kind
    // in any window, or applyKept, writes it first. The user is told once that it waits and once
    // that it was saved (takeSharedFileNotices).
    using WriteChanges = std::function<SharedFileResult(const QList<QByteArray>& changes)>;
    SharedFileResult writeKeeping(const QString& kind, const QByteArray& change, const WriteChanges& write,
                                  int waitMs = kSharedFileLockWaitMs);
    // The same for a store that reads and writes the file itself under the lock (withLock): `apply`
    // writes the changes, or throws with nothing written.
    using ApplyChanges = std::function<void(const QList<QByteArray>& changes)>;
    SharedFileResult withLockKeeping(const QString& kind, const QByteArray& change, const ApplyChanges& apply,
                                     int waitMs = kSharedFileLockWaitMs);
    // The same for a store whose change is a merge (update): `merge` gets the file as read under the
    // lock and every change to make. Without a change of its own the merge still runs, after the kept
    // ones (a store's repair, or a change it can only make under the lock); a lock held past the
    // bound then answers Kept when changes of the kind wait, else Busy. `boundMs`: however busy the
    // queue of writers, the most it waits (a process about to end waits less).
    using MergeChanges = std::function<Change(const FileContent& current, const QList<QByteArray>& changes)>;
    SharedFileResult updateKeeping(const QString& kind, const std::optional<QByteArray>& change,
                                   const MergeChanges& merge, int waitMs = kSharedFileLockWaitMs,
                                   int boundMs = kSharedFileLockBoundMs);
    // Writes the kept changes of `kind` alone (a store's open, the retry when the lock frees): Kept
    // while the lock is still held, Unchanged when none are kept.
    SharedFileResult applyKept(const QString& kind, const ApplyChanges& apply, int waitMs = 0);
    // Whether this process keeps changes of `kind` for the file that are not written yet.
    bool keepsChanges(const QString& kind) const;
    QString pendingPath() const { return m_path + QStringLiteral(".pending"); }
    Clock& clock() const { return *m_clock; }
    // The user's sentences for a change kept behind another window's lock, and for its save.
    static QString keptMessage(const QString& path);
    static QString keptSavedMessage(const QString& path);
    // The sentence for a change the record beside the file could not take (`why`): it waits in this
    // window alone, and is lost if the window closes before the file is free.
    static QString keptHereOnlyMessage(const QString& path, const QString& why);

private:
    // replaceHeld without its report, for a caller that told its own.
    SharedFileResult replaceWhole(const QByteArray& bytes);
    SharedFileResult lockOrSay(SharedFileLock& lock, int waitMs, int boundMs = kSharedFileLockBoundMs);
    // With the lock just taken, when changes are kept beside the file: those that a write marked as
    // taken while the file still has the stamp it had then were never written (that writer let go of
    // the lock without its rename, killed), so they wait again; then those of the kinds registered
    // (registerKeptChangesWriter) are written, before whatever this holder writes.
    void settleKept();
    // The part of keeping() once the lock is held: the kept changes of `kind`, then `change`, written.
    SharedFileResult writeKeptHeld(const QString& kind, const std::optional<QByteArray>& change,
                                   const WriteChanges& write, bool always);
    friend void landKeptChanges(const QString& path);
    // `always`: write even when no change is kept nor given.
    SharedFileResult keeping(const QString& kind, const std::optional<QByteArray>& change,
                             const WriteChanges& write, int waitMs, bool always = false,
                             int boundMs = kSharedFileLockBoundMs);

    QString m_path;
    qint64 m_maxSize;
    Clock* m_clock;
};

// What the shared files have to tell the user that no write answers: a change kept behind another
// window's lock, its save later, a record of kept changes refused. Each told once; the window shows
// them as notices.
QStringList takeSharedFileNotices();
// How a write that no screen answers (a setting saved in passing) tells its failure: the result's
// sentence joins those notices once for each run of failures of the file; a write that is settled
// (written, unchanged or kept) ends the run.
void tellSharedFileResult(const SharedFile& file, const SharedFileResult& result);
// A sentence about a shared file that is no failure (a copy of the user's file kept aside), told
// with those notices, once.
void tellSharedFileNotice(const QString& message);
// A change of `kind` that could not be written for another reason than a held lock (something in
// the way of the lock, a file that cannot be read), kept in this process alone: the next write of
// its kind writes it first, as it writes those kept behind a held lock.
void keepSharedFileChange(const SharedFile& file, const QString& kind, const QByteArray& change);
// The changes of `kind` this process keeps for `file` and has not written yet, in the order made.
QList<QByteArray> sharedFileChangesKept(const SharedFile& file, const QString& kind);

// How a store writes changes of `kind` kept for its file at `path`, with the file's lock held;
// what it throws leaves them kept. Registered once for each kind, when the program starts (a
// static of the store's own), so that whichever window reads the file next lands them, even one
// that never wrote such a change: a change kept by a window that closed behind a hung holder is in
// the file once the lock is free, before anyone reads it. `maxSize`: the store's SharedFile's.
using KeptChangesWriter = std::function<void(const QString& path, const QList<QByteArray>& changes)>;
bool registerKeptChangesWriter(const QString& kind, qint64 maxSize, KeptChangesWriter write);
// What every read of a file does first (readRegularFile): the changes kept beside it of the kinds
// registered are written when its lock is free at once; never a wait, and nothing when the record
// is not there (one look at the path).
void landKeptChanges(const QString& path);

// The decoded content of a shared file, kept for the stamp it was read at: asked again, the
// file is decoded again only when its stamp changed. A value read while the file changed is not
// kept (it may mix two versions' stamps). Thread-safe.
template <typename T> class SharedFileCache {
public:
    using Decode = std::function<T(const FileContent&)>;

    // The value for the file as it is now, decoding it when it changed since the value kept.
    std::shared_ptr<const T> get(const SharedFile& file, const Decode& decode) {
        const std::optional<FileStamp> before = file.stamp();
        {
            const std::lock_guard guard(m_mutex);
            if (m_value && m_known && m_stamp == before)
                return m_value;
        }
        auto value = std::make_shared<const T>(decode(file.read()));
        if (file.stamp() == before)
            put(before, value);
        return value;
    }
    // What this process just wrote, kept for the stamp the write left.
    void put(const std::optional<FileStamp>& stamp, std::shared_ptr<const T> value) {
        const std::lock_guard guard(m_mutex);
        m_stamp = stamp;
        m_value = std::move(value);
        m_known = true;
        m_failure = nullptr;
    }
    // The value kept, whatever the file is now; none before the first read.
    std::shared_ptr<const T> kept() const {
        const std::lock_guard guard(m_mutex);
        return m_value;
    }
    // Whether the file changed since the value kept was read (the change signal of a sync turn).
    bool changedSince(const SharedFile& file) const {
        const std::optional<FileStamp> now = file.stamp();
        const std::lock_guard guard(m_mutex);
        return !m_known || m_stamp != now;
    }
    void clear() {
        const std::lock_guard guard(m_mutex);
        m_value.reset();
        m_known = false;
    }
    // A read of the file that failed, kept in place of a value (`stamp`: the file's while it was
    // read; none when it changed meanwhile) until a value is put: asked again while the file stays
    // so, the failure is told again without reading the whole file on whatever thread asks.
    void failed(const std::optional<FileStamp>& stamp, std::exception_ptr failure) {
        const std::lock_guard guard(m_mutex);
        m_value.reset();
        m_known = false;
        m_failedAt = stamp;
        m_failure = std::move(failure);
    }
    // The failure kept when the file is still at `stamp`.
    std::exception_ptr failureAt(const std::optional<FileStamp>& stamp) const {
        const std::lock_guard guard(m_mutex);
        return stamp && m_failedAt == stamp ? m_failure : nullptr;
    }
    // The failure kept, whatever the file is now.
    std::exception_ptr failure() const {
        const std::lock_guard guard(m_mutex);
        return m_failure;
    }
    // The value kept while the file is still as it was when the value was kept; none otherwise.
    std::shared_ptr<const T> current(const SharedFile& file) const {
        const std::optional<FileStamp> now = file.stamp();
        const std::lock_guard guard(m_mutex);
        return m_known && m_stamp == now ? m_value : nullptr;
    }
    // get() for a store that reads the file itself: `read` gets the file's stamp taken before it
    // reads (none: no file), and its value is kept for that stamp. What it throws is kept in its
    // place (failed) and thrown again, without a read, while the file stays as it was then.
    std::shared_ptr<const T> getRemembering(const SharedFile& file,
                                            const std::function<T(const std::optional<FileStamp>&)>& read) {
        const std::optional<FileStamp> before = file.stamp();
        {
            const std::lock_guard guard(m_mutex);
            if (m_value && m_known && m_stamp == before)
                return m_value;
            if (before && m_failedAt == before && m_failure)
                std::rethrow_exception(m_failure);
        }
        try {
            auto value = std::make_shared<const T>(read(before));
            put(before, value);
            return value;
        } catch (...) {
            failed(file.stamp() == before ? before : std::nullopt, std::current_exception());
            throw;
        }
    }

private:
    mutable std::mutex m_mutex;
    std::optional<FileStamp> m_stamp;
    std::shared_ptr<const T> m_value;
    bool m_known = false;
    std::optional<FileStamp> m_failedAt;
    std::exception_ptr m_failure;
};

}  // namespace vexa::platform
