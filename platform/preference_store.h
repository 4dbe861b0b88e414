#pragma once

#include "platform/clock.h"
#include "platform/shared_file.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace vexa::platform {

using PreferenceValue = std::variant<QString, bool, qint64, double, QStringList>;
using PreferenceMap = std::map<QString, PreferenceValue>;

// The per-user preference store: one typed JSON file shared by every VexaAI process of the
// user, by default <roamingAppData>/VexaAI/preferences.json. Keys are arbitrary text
// (`\`, `/`, `:`, `.` and any Unicode are fine) compared exactly.
//
// File format (UTF-8 JSON, indented):
//   {"version": 1,
//    "values": {"<key>": {"type": "string",     "value": "text"},
//               "<key>": {"type": "bool",       "value": true},
//               "<key>": {"type": "int",        "value": "9007199254740993"},
//               "<key>": {"type": "double",     "value": 20},
//               "<key>": {"type": "stringList", "value": ["a", "b"]}}}
// Integers are decimal strings so all 64 bits survive any JSON reader; the type tag keeps
// a double 20.0 a double. Doubles are JSON numbers with round-trip precision, except
// "NaN", "Infinity", "-Infinity" and "-0", which JSON numbers cannot carry.
//
// Reading is forgiving: a missing file is an empty store; entries that do not have the
// shape above are skipped and the rest is kept (an int may also be an integral JSON number).
//
// The file is a SharedFile (platform/shared_file.h), kept by its rules: a write takes its lock,
// re-reads the file, applies only the keys it changes and replaces it in one rename; the view is
// then the merged file, so keys other processes wrote become visible too. A store that neither
// writes nor reloads keeps its view, and an unchanged file (by its stamp) is not read again. A
// change behind another window's lock held past the bound is kept beside the file and the setter
// answers true; the next write of the preferences in any window, or this store's, writes it first.
// A write that fails otherwise (something in the way, an unreadable file, a full disk) returns
// false and its change stays in the view, for the next write or sync(). A file read only in part
// is copied to "preferences.json.corrupt-<yyyyMMdd-HHmmss-zzz>" as soon as it is read and replaced
// by its readable entries; what is not a regular file of at most kMaxFileSize bytes is never read
// nor replaced, and takeReadFailure() says why. A write of the value the view already holds, while
// nothing waits and the file is the one the view was made from, takes no lock and no read.
//
// By default the file work of a write runs on the writing thread. With a write scheduler
// (setWriteScheduler) a write only changes the view, at once, and hands the file work to the
// scheduler: the writing thread never waits for another process's lock nor reads the file. The
// writes made until that work starts go to the file together, in one write with the newest values;
// a failure is told by takeWriteFailure() (a moment later) and the setter after it returns false.
// reload() and reloadIfChanged() leave the view as it is while such work runs (its end brings the
// view up to date); reloadCurrent() waits for it, for a caller that must know the file as it is.
// update() and sync() still do their file work on the calling thread.
//
// Thread-safe within a process. There is no shared instance: construct one where needed.
class PreferenceStore {
public:
    // Far above anything VexaAI writes there; a file past it is not read.
    static constexpr qint64 kMaxFileSize = qint64(64) << 20;

    PreferenceStore();
    // The clock paces the wait for another process's lock.
    explicit PreferenceStore(QString filePath, Clock& clock = SystemClock::instance());
    // Waits for file work of this store that is running, within a short bound; work not yet started
    // is dropped, and what is still unsaved then is written here, on the destroying thread, with a
    // short wait for the lock (none after a write this run already waited out): a process that
    // ends must not hang on another window's lock.
    ~PreferenceStore();
    // The most the destructor waits for running file work and for the lock.
    static constexpr std::chrono::milliseconds kDestroyWait{1000};
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // Runs the file work of writes later, elsewhere. `flush` may be run on any thread, at any time,
    // more than once or concurrently; it must not be run on a thread that is inside this store.
    using WriteScheduler = std::function<void(std::function<void()> flush)>;
    void setWriteScheduler(WriteScheduler scheduler);

    static QString defaultFilePath();
    QString filePath() const { return m_filePath; }

    // A value stored with another type reads as no value; except that getDouble also
    // reads an int (the nearest double), so a number written as a whole stays readable.
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    std::optional<PreferenceValue> value(const QString& key) const;
    bool containsKey(const QString& key) const;
    QStringList keys() const;  // sorted by UTF-16 code units

    // Each returns false when the change could not be written (see above).
    bool setString(const QString& key, const QString& value) { return setValue(key, value); }
    bool setBool(const QString& key, bool value) { return setValue(key, value); }
    bool setInt(const QString& key, qint64 value) { return setValue(key, value); }
    bool setDouble(const QString& key, double value) { return setValue(key, value); }
    bool setStringList(const QString& key, const QStringList& value) { return setValue(key, value); }
    bool setValue(const QString& key, const PreferenceValue& value);
    // Removing a missing key is a successful no-op write.
    bool remove(const QString& key);
    // Read-modify-write of one key under the store's lock: `transform` gets the key's value as
    // it is in the file at that moment (none when absent) and gives the new value (none
    // removes the key), so a change made from an older view never erases what another process
    // wrote to the same key meanwhile. It runs with the store locked and must not use this store.
    // False, with nothing changed, when the file could not be written.
    using Transform = std::function<std::optional<PreferenceValue>(const std::optional<PreferenceValue>&)>;
    bool update(const QString& key, const Transform& transform);
    // Removes `key` only while the file still holds there what this view holds, read and removed
    // under the lock: a newer value another window wrote meanwhile stays. False, with nothing
    // changed, when the file could not be written.
    bool removeIfUnchanged(const QString& key);
    // Writes the changes that earlier writes could not; true when none are left. For a
    // process about to end, which has no next write to carry them.
    bool sync();
    // sync() within `bound`: waits that long at most for file work of this store that is running
    // and for the lock (one try when the bound is zero). For a process about to end.
    bool syncWithin(std::chrono::milliseconds bound);

    // Re-reads the file (another process may have written). False, with the view kept,
    // when an existing file cannot be read; a damaged file is not an error: it is copied
    // aside and replaced by its readable entries right away.
    bool reload();
    // The change notice: reload() that tells whether it read the file, which it does only when
    // the file is not the one this store last read or wrote (its device, inode, size, change
    // and modification times). Cheap enough to ask every few hundred milliseconds.
    bool reloadIfChanged();
    // The change notice for a check that repeats (a window's sync turn): reloadIfChanged(), except
    // that with a write scheduler the look at the file's stamp and the read of a changed file run as
    // the scheduler's work, and the view follows once it has run, so the checking thread never even
    // looks at the file. A write of the value the view holds is confirmed there the same way.
    void refreshIfChanged();
    // reload() for a caller that needs the file's current value (is the project still the one this
    // window shows?): when this store's own file work is running, waits for it within `bound`
    // instead of answering from the view, then reads the file if it changed. False when the file
    // could not be read or the work did not end within the bound (the view is then as it was).
    // Never on a GUI thread: it may wait for another window's lock; queue it as file work.
    bool reloadCurrent(std::chrono::milliseconds bound = std::chrono::milliseconds(kSharedFileLockWaitMs));
    // Where this store last put a damaged file aside, once: later calls give none until
    // another damaged file is found.
    std::optional<QString> takeDamagedFileCopy();
    // Why the file could not be read ("it is not a regular file", "it is larger than 64 MB", a
    // system error), once, as takeDamagedFileCopy.
    std::optional<QString> takeReadFailure();
    // Why a write could not be saved, in the user's words with the path in the way (something
    // sits where the store keeps its lock, or the file could not be replaced): once for each run
    // of failing writes, so a window says it once; a write that gets through ends the run.
    // A holder that let nothing through for the whole wait is said too; the change stays and goes
    // with the next write.
    std::optional<QString> takeWriteFailure();
    // Why writes are failing now, told or not (none while they get through, or when they only
    // waited out other writers): for a screen that says whether its changes are saved.
    std::optional<QString> writeFailure() const;
    // Whether the last write failed, for whatever reason: its changes wait unsaved.
    bool lastWriteFailed() const;

    // Decodes file content; never throws, whatever the bytes. `complete` is set to false
    // when anything was skipped (bad JSON, wrong shapes or types, unknown version).
    static PreferenceMap parse(const QByteArray& bytes, bool* complete = nullptr);
    static QByteArray serialize(const PreferenceMap& values);

private:
    using Change = std::optional<PreferenceValue>;  // nullopt: remove
    struct PendingChange {
        Change change;
        quint64 serial = 0;  // which write made it, so a file write takes back only what it saved
    };
    using Pending = std::map<QString, PendingChange>;
    // The file decoded: its values, its bytes, whether every entry read, or why it could not be read.
    struct FileValues {
        PreferenceMap values;
        QByteArray bytes;
        bool complete = true;
        std::optional<QString> failure;
    };
    // What queued file work reaches the store through; the store clears it as it goes.
    struct FlushHandle {
        std::mutex mutex;
        PreferenceStore* store = nullptr;
    };
    enum class Refresh { Unchanged, Read, Failed };
    bool write(const QString& key, Change change);
    // The writes of a value the view held, made with a write scheduler, become changes to save
    // when the file is no longer the one their view was made from. m_fileMutex held, m_mutex not.
    void confirmUnchangedWrites();
    Refresh reloadLocked();  // m_fileMutex held
    // Reload with m_fileMutex taken, or left alone while queued file work holds it.
    std::optional<Refresh> reloadUnlessWriting();
    // Saves what waits to be saved through the shared file (read under its lock, merged, replaced;
    // kept beside it behind a hung holder). m_fileMutex held, m_mutex not.
    // `queued`: the queued file work, which ends the queued state once it has taken the changes.
    // `waitMs`: how long to wait for another process's lock; `boundMs`: however busy the queue.
    bool flush(const Transform* transform = nullptr, const QString& transformKey = {}, bool queued = false,
               int waitMs = kSharedFileLockWaitMs, int boundMs = kSharedFileLockBoundMs);
    // The view: the file's values with the unsaved changes on top. m_mutex held.
    void rebuildView(const std::shared_ptr<const FileValues>& file, const std::optional<FileStamp>& version);
    std::optional<PreferenceValue> viewValue(const QString& key) const;  // m_mutex held
    void requestFlush();                                                 // no mutex held
    void runQueuedFlush();
    bool backupDamagedFile(const QByteArray& bytes);  // m_fileMutex held
    static void apply(PreferenceMap& values, const QString& key, const Change& change);

    const QString m_filePath;
    Clock& m_clock;
    SharedFile m_file;

    // The file work: held while a write waits for the lock.
    std::timed_mutex m_fileMutex;
    SharedFileCache<FileValues> m_cache;
    std::shared_ptr<const FileValues> m_fileValues;  // the file as last read or written
    QByteArray m_backedUpBytes;                      // the damaged content last copied aside

    // The view and what the caller's thread asks for: held only for moments.
    mutable std::mutex m_mutex;
    PreferenceMap m_values;                  // the view: the file as last read or written, plus m_pending
    bool m_viewKnown = false;                // made from the whole file of m_viewVersion
    std::optional<FileStamp> m_viewVersion;  // none: there was no file
    Pending m_pending;                       // changes not yet on disk
    // Writes of the value the view held, each with the view's file, for the queued work to confirm.
    struct Unconfirmed {
        Change change;
        std::optional<FileStamp> version;
    };
    std::map<QString, Unconfirmed> m_unconfirmed;
    quint64 m_lastSerial = 0;
    quint64 m_keptSerial = 0;  // changes up to this one are kept by the shared file behind a hung holder
    std::optional<QString> m_readFailure;
    FailureNotice m_writeFailure;
    bool m_repairWanted = false;   // a damaged file, put aside, still to be replaced
    bool m_refreshWanted = false;  // the file changed: the queued work reads it
    std::optional<QString> m_damagedFileCopy;
    WriteScheduler m_scheduler;
    bool m_flushQueued = false;
    std::shared_ptr<FlushHandle> m_handle;
};

}  // namespace vexa::platform
