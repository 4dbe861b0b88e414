#pragma once

#include "app/kit/file_work_queue.h"
#include "platform/preference_store.h"
#include "platform/shared_file.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vexa::app {

// The saves of a window's draft on their way through the file-work queue, newest first. Each
// save waits in the draft's queue for the draft's lock; while another window hangs on that lock,
// only the newest text matters:
//  - a queued save that is no longer the newest of its draft is skipped, never waited for;
//  - the newest text goes to the preference fallback at once: the window keeps it there itself
//    when an earlier save is still under way (heldUp), and a save that finds the lock taken keeps
//    it there before it starts to wait;
//  - a fallback is never overwritten by an older save's, and a save that got through removes only
//    the copy it made unnecessary;
//  - a closing window waits until its newest text is kept (written, or in the fallback), within
//    its bound, and keeps it in the fallback itself when that bound runs out.
// A "draft" here is one text with copies of its own (a chat thread; the draft editor has one); the
// newest save of all drafts is the "latest", for a copy that every draft shares (the chat's last
// working text). Shared by the window and its queued saves, which may run after it is gone.
// Thread-safe.
class DraftSaves {
public:
    struct Asked {
        quint64 save = 0;
        // A save asked for before this one has not ended yet.
        bool heldUp = false;
        // A save of the draft already waited in the queue, not started: this one took its place
        // (askQueued), and nothing more is to be queued.
        bool joined = false;
    };
    // A new save of `draft`, from now on the newest of its draft.
    Asked ask(qint64 draft = 0);

    // A new save of `draft` whose content waits with these saves until its queued job starts
    // (startQueued). When a save of the draft waits already, this one replaces it, content and all:
    // behind another window's lock, however many saves are asked, a draft keeps one copy waiting,
    // its newest, and one job in the queue. The replaced save has ended.
    template <typename Content> Asked askQueued(qint64 draft, Content content) {
        return askWaiting(draft, std::make_shared<const Content>(std::move(content)));
    }
    // The queued job's start: the save of `draft` that waits, now started, and its content; none when
    // none waits.
    template <typename Content> std::optional<std::pair<quint64, Content>> startQueued(qint64 draft) {
        const auto [save, content] = startWaiting(draft);
        if (!content)
            return std::nullopt;
        return std::pair{save, *std::static_pointer_cast<const Content>(content)};
    }
    // Whether no newer save of the same draft was asked for.
    bool isNewest(quint64 save) const;

    // Writes the save's fallback: `write` runs (serialised with every other fallback of these saves)
    // unless a newer save of the draft was kept already; `latest` says that no newer save of any
    // draft was. The save counts as kept when `write` answers true. Answers whether it is kept.
    bool keep(quint64 save, const std::function<bool(bool latest)>& write);
    // Runs `look` like keep's `write`, without marking anything kept: for the save that got through
    // and now looks for the copy it made unnecessary. False when a newer save was kept.
    bool unlessNewerKept(quint64 save, const std::function<void(bool latest)>& look);

    // The save's queued work has ended (written, failed or skipped).
    void ended(quint64 save);
    // Until `save` has ended or is kept, or `deadline`; answers which.
    bool waitKept(quint64 save, QDeadlineTimer deadline);

    // Ends the save as its work returns, whatever way.
    class Ending {
    public:
        Ending(DraftSaves& saves, quint64 save) : m_saves(saves), m_save(save) {}
        ~Ending() { m_saves.ended(m_save); }
        Ending(const Ending&) = delete;
        Ending& operator=(const Ending&) = delete;

    private:
        DraftSaves& m_saves;
        quint64 m_save;
    };

private:
    bool newerKept(quint64 save, qint64 draft) const;  // m_mutex held
    Asked askLocked(qint64 draft);                     // m_mutex held
    Asked askWaiting(qint64 draft, std::shared_ptr<const void> content);
    std::pair<quint64, std::shared_ptr<const void>> startWaiting(qint64 draft);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // Serialises the fallback writes, so that of two the newer lands last; m_mutex is never waited
    // for while it is held.
    std::mutex m_fallbackMutex;
    quint64 m_last = 0;
    QHash<qint64, quint64> m_newest;  // draft -> its newest save asked for
    QHash<qint64, quint64> m_kept;    // draft -> its newest save kept in the fallback
    quint64 m_keptOfAll = 0;
    QHash<quint64, qint64> m_open;  // save not yet ended -> its draft
    struct Waiting {
        quint64 save = 0;
        std::shared_ptr<const void> content;
    };
    QHash<qint64, Waiting> m_waiting;  // draft -> its save waiting for its job to start
};

// Removes the preference copy that a save made unnecessary, key by key in the order given, each
// only while the file still holds there the value given (what the copy held when the save looked):
// a newer copy, this window's or another's, stays. Stops at the first key that holds something else.
void removePreferenceCopy(platform::PreferenceStore& preferences,
                          const QList<std::pair<QString, platform::PreferenceValue>>& copy);

// A save queued by queueDraftSave: its job's outcome, and the content the job wrote.
template <typename Content> struct QueuedDraftSave {
    // None: the save took the place of one still waiting in the queue, which tells how it went.
    std::optional<QFuture<bool>> writing;
    // The draft's newest content as the job started; none while it has not, or when it was skipped.
    std::shared_ptr<std::optional<Content>> took = std::make_shared<std::optional<Content>>();
};

// Queues the save of `content`, the newest of `draft`, in the queue of the draft's `file`, as DraftSaves
// keeps them: the job writes the draft's newest content as it starts, through `write(content, save,
// saves)` on a worker (false: skipped for a newer save); `keep(content, save, saves)` puts it in the
// preference fallback on this thread while an earlier save is still under way. `closeWait`, for a
// closing window: returns once the newest content is kept, written or in the fallback, and keeps it
// there itself (logging `stillWaiting`) when that wait runs out.
template <typename Content, typename Write, typename Keep>
QueuedDraftSave<Content> queueDraftSave(const std::shared_ptr<DraftSaves>& saves, qint64 draft,
                                        const Content& content, const QString& file, FileWork where,
                                        std::optional<std::chrono::milliseconds> closeWait, Write write,
                                        Keep keep, const char* stillWaiting) {
    const DraftSaves::Asked asked = saves->askQueued(draft, content);
    // An earlier save still waits for its file (another window hangs on the draft's lock): this
    // newer content goes to the fallback now, not after that wait.
    if (asked.heldUp)
        keep(content, asked.save, *saves);
    QueuedDraftSave<Content> queued;
    if (!asked.joined) {
        queued.writing = queueFileJob(file, where, [saves, draft, write, took = queued.took] {
            const std::optional<std::pair<quint64, Content>> waiting =
                saves->template startQueued<Content>(draft);
            if (!waiting)
                return false;
            const DraftSaves::Ending ending(*saves, waiting->first);
            // A newer content waits behind this save in the queue and writes instead: no older one
            // waits for the lock before it.
            if (!saves->isNewest(waiting->first))
                return false;
            *took = waiting->second;
            return write(waiting->second, waiting->first, *saves);
        });
    }
    // The closing window's event loop may never turn again; the write goes on in the queue.
    if (closeWait && !saves->waitKept(asked.save, QDeadlineTimer(*closeWait))) {
        keep(content, asked.save, *saves);
        qWarning("%s", stillWaiting);
    }
    return queued;
}

// Where a draft's copy lies in the preference file: the keys of its text, its caret and its stamp.
struct PreferenceDraftKeys {
    QString text;
    QString caret;
    QString stamp;
};
// A draft as read back: its text, caret and stamp (the time of its last change, 0 when not known).
struct StoredDraft {
    QString text;
    std::optional<qint64> caret;
    qint64 stamp = 0;
};

// Keeps a draft's text with its caret and stamp in the preference file.
void keepPreferenceDraft(platform::PreferenceStore& preferences, const PreferenceDraftKeys& keys,
                         const QString& text, qint64 caret, qint64 stamp);
// The copy there no newer than `stamp`, as removePreferenceCopy takes it; empty when there is none.
QList<std::pair<QString, platform::PreferenceValue>>
preferenceDraftCopy(const platform::PreferenceStore& preferences, const PreferenceDraftKeys& keys,
                    qint64 stamp);
// The copy there when it counts: a text, or an empty one with its stamp (an input emptied while the
// recovery store could not be written, which then means no draft). An empty copy of no known time
// says nothing.
std::optional<StoredDraft> preferenceDraft(const platform::PreferenceStore& preferences,
                                           const PreferenceDraftKeys& keys);

// The newest stored copy of a draft, for a window that opens or follows it: the first text among the
// recovery store's `recoveryKeys`, unless the first copy among `copies` in the preference file that
// counts is newer (or no text is stored). An empty text: no draft. Reads whole records and the
// preference file, so it runs as file work.
StoredDraft newestDraft(const QStringList& recoveryKeys, const QList<PreferenceDraftKeys>& copies);

// The write of a queued draft save, on a worker: `write` writes the draft's records to the recovery
// store. When it fails, `keep` puts the draft in the preference fallback, and the failure is thrown.
// Once it got through, `unnecessary(latest)` names the preference copies that it made unnecessary (in
// the fallback's turn, unless a newer save was kept there), and they go. Answers true.
using PreferenceCopy = QList<std::pair<QString, platform::PreferenceValue>>;
bool writeDraftRecords(quint64 save, DraftSaves& saves, platform::PreferenceStore& preferences,
                       const std::function<void()>& write, const std::function<void()>& keep,
                       const std::function<QList<PreferenceCopy>(bool latest)>& unnecessary);

// A draft window's failed saves as its user hears of them: every pause in typing saves again, so a
// run of failures is told once, with the reason and where the draft is meanwhile; a save that got
// through ends the run.
class DraftSaveFailures {
public:
    // The notice for a failed save, when the window is `shown` and the run was not told yet.
    // `keptInPreferences`: the preference file keeps the draft (one of ordinary length).
    std::optional<QString> failed(const QString& reason, bool shown, bool keptInPreferences = true);
    void succeeded() { m_failures.succeeded(); }
    // What the window tells its user when a save of the draft fails: `reason`, and where the draft is.
    static QString notice(const QString& reason, bool keptInPreferences = true);

private:
    platform::FailureNotice m_failures;
};

}  // namespace vexa::app
