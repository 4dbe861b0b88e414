#pragma once

// What the stores that add a window's counts onto a shared file (the personal vocabulary, the learned
// phrases) share: each save re-reads the file under its lock and adds the counts as increments, in the
// file's queue (QueuedSaves, app/kit/file_work_queue.h). Here is how such a save tells what it did,
// how a failed one is told to the user, and how a window keeps its counts until they are written.

#include "app/kit/file_work_queue.h"
#include "platform/shared_file.h"

#include <QDataStream>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QtDebug>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vexa::app {

// What a save of counts did: written (`content` and `stamp` as the file is now), kept behind another
// window's lock (written by the shared files when it is free), or neither, with why in `error`.
template <typename Content> struct CountsSaved {
    bool written = false;
    bool kept = false;
    Content content;
    std::optional<platform::FileStamp> stamp;
    QString error;

    // Nothing left for the window to save again: written, or kept to be written.
    bool through() const { return written || kept; }
};

// Tells the shared files' notices how a save of the user's workbook went: `message` is the sentence
// for a failure, none when it went well. Said once for a run of failures; a save that went well ends
// the run.
void tellWorkbookSave(const QString& file, const std::optional<QString>& message);

// The counts a window recorded and has not written yet, by file, with the saves it queued for them in
// their files' queues (the personal vocabulary, the learned phrases: `Counts` holds counts as increments,
// and a save answers the file's content as it wrote it), and the load of the window's cache on a
// worker. What is not written yet is added to every read; a save that fails hands its counts to the
// file's next save, and a window that closes loses none. A save that sets the cache makes a load that
// began before it stale, so that the load never brings back what the save already replaced. What a
// save or a load hands back reaches its owner on this thread, and never once this is gone.
template <typename Counts> class CountedSaves {
public:
    using Saved = CountsSaved<Counts>;
    using Saves = QueuedSaves<Counts, Saved>;
    using Save = typename Saves::Save;
    // Writes `uses` onto `file`, holding its lock; must touch nothing but the file and never throw.
    using SaveWork = std::function<Saved(const QString& file, const Counts& uses)>;
    // Adds `uses` onto `counts`.
    using Add = void (*)(Counts& counts, const Counts& uses);

    // A failed save is logged after `notSaved`.
    CountedSaves(FileWork where, SaveWork save, Add add, const char* notSaved)
        : m_where(where), m_save(std::move(save)), m_add(add), m_notSaved(notSaved) {}
    CountedSaves(const CountedSaves&) = delete;
    CountedSaves& operator=(const CountedSaves&) = delete;

    // Where the saves and loads run.
    FileWork where() const { return m_where; }
    // The counts recorded and in no save yet, by file.
    QHash<QString, Counts>& unsaved() { return m_unsaved; }
    // Whether a save is queued or running.
    bool saving() const { return !m_saves.isEmpty(); }
    // Whether counts wait to be written: unsaved, or in a save.
    bool hasUnwritten() const { return !m_unsaved.isEmpty() || saving(); }

    // Queues a save of `uses` to `file` after the file's earlier jobs (at once on this thread with
    // FileWork::OnCallerThread). `written` hears what a save wrote; one kept behind another window's
    // lock is in what the window shows already, and one that failed hands its counts to the file's
    // next save.
    void save(const QString& file, Counts uses,
              std::function<void(const QString& file, Saved saved)> written) {
        m_saves.queue(
            file, std::move(uses), m_save, m_alive,
            [this, written = std::move(written)](const Save& save, Saved saved) {
                if (saved.written) {
                    written(save.file, std::move(saved));
                } else if (!saved.kept) {
                    // Before the counts recorded since, with the file's next save.
                    qWarning().noquote() << m_notSaved << saved.error;
                    Counts failed = save.uses;
                    m_add(failed, m_unsaved[save.file]);
                    m_unsaved[save.file] = std::move(failed);
                }
            },
            m_where);
    }

    // Adds the counts not in `file` yet onto `counts`: those of the queued saves, then the unsaved ones.
    void addUnwritten(const QString& file, Counts& counts) const {
        for (const Save& save : m_saves.saves())
            if (save.file == file)
                m_add(counts, save.uses);
        if (const auto unsaved = m_unsaved.constFind(file); unsaved != m_unsaved.cend())
            m_add(counts, *unsaved);
    }

    // For a window that closes and waits for none of its saves: each queued save is followed in its
    // file's queue by another try of its counts, should it not get through (one kept behind another
    // window's lock is written from its record: saved again, it would count twice); then the unsaved
    // counts join the queues. A save that fails then is logged, since no window is left to tell.
    void saveOnClose() const {
        const auto again = [save = m_save, what = m_notSaved](const QString& file, const Counts& uses) {
            saveUnheard(save, what, file, uses);
        };
        for (const Save& save : m_saves.saves())
            queueFileWork(save.file, m_where,
                          [file = save.file, uses = save.uses, result = save.result, again] {
                              if (result.isFinished() && !result.result().through())
                                  again(file, uses);
                          });
        for (auto it = m_unsaved.cbegin(); it != m_unsaved.cend(); ++it)
            if (!it.key().isEmpty() && !it.value().isEmpty())
                queueFileWork(it.key(), m_where,
                              [again, file = it.key(), uses = it.value()] { again(file, uses); });
    }

    // A save of `uses` to `file` that no window is left to hear of: one that fails is logged after
    // `notSaved`.
    static void saveUnheard(const SaveWork& save, const char* notSaved, const QString& file,
                            const Counts& uses) {
        if (const Saved saved = save(file, uses); !saved.through())
            qWarning().noquote() << notSaved << saved.error;
    }

    // ---- the cache's load ----
    bool loading() const { return m_loading; }
    bool loadingFor(const QString& file) const { return m_loading && m_loadingFile == file; }
    // Bumped whenever the cache is set.
    quint64 generation() const { return m_generation; }
    void cacheSet() { ++m_generation; }
    // Marks a load of `file` begun; false when one runs already.
    bool beginLoad(const QString& file) {
        if (loadingFor(file))
            return false;
        m_loading = true;
        m_loadingFile = file;
        return true;
    }
    // Hands what the load of `file` read to `done`: `fresh` when the cache was not set since the load
    // began.
    template <typename T>
    void whenLoaded(const QString& file, QFuture<T> reading,
                    std::function<void(const T& read, bool fresh)> done) {
        whenDone<T>(reading, m_alive,
                    [this, file, generation = m_generation, done = std::move(done)](const T& read) {
                        if (m_loadingFile == file)
                            m_loading = false;
                        done(read, generation == m_generation);
                    });
    }

private:
    FileWork m_where;
    SaveWork m_save;
    Add m_add;
    const char* m_notSaved;
    QHash<QString, Counts> m_unsaved;
    Saves m_saves;
    bool m_loading = false;
    QString m_loadingFile;
    quint64 m_generation = 0;
    // Held weakly by what is handed back: gone with this.
    std::shared_ptr<int> m_alive = std::make_shared<int>();
};

// Records as the bytes of a change kept behind another window's lock: their number, then each as
// `write(out, record)` puts it, after what `out` holds already.
template <typename T, typename Write>
void writeKeptRecords(QDataStream& out, const QList<T>& records, Write write) {
    out << qint32(records.size());
    for (const T& record : records)
        write(out, record);
}

// The records back, each as `read(in)` gives it; none when the bytes hold no such records.
template <typename T, typename Read> std::optional<QList<T>> readKeptRecords(QDataStream& in, Read read) {
    qint32 size = 0;
    in >> size;
    QList<T> records;
    for (qint32 i = 0; i < size && in.status() == QDataStream::Ok; ++i)
        records.append(read(in));
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return records;
}

}  // namespace vexa::app
