#pragma once

// What the stores that add a window's counts onto a shared file (the personal vocabulary, the learned
// phrases) share: each save re-reads the file under its lock and adds the counts as increments, in the
// file's queue (QueuedSaves, app/kit/file_work_queue.h). Here is how such a save tells what it did,
// how a failed one is told to the user, and how a window that closes loses no counts.

#include "app/kit/file_work_queue.h"
#include "app/kit/shared_lock_work.h"
#include "platform/shared_file.h"

#include <QDataStream>
#include <QHash>
#include <QList>
#include <QString>
#include <QtDebug>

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

// The counts of a failed save go out with the file's next one, before those recorded since.
template <typename Uses, typename Add> void keepForNextSave(Uses& pending, Uses failed, Add add) {
    add(failed, pending);
    pending = std::move(failed);
}

// For a window that closes and waits for none of its saves: each queued save that did not get through
// is tried again in its file's queue, then the counts not queued yet (`left`, by file) join the
// queues. `save(file, uses)` answers a CountsSaved; one that fails then is logged after `what`, since
// no window is left to tell.
template <typename Saves, typename Uses, typename Save>
void saveCountsOnClose(const Saves& saves, FileWork where, const QHash<QString, Uses>& left, Save save,
                       const char* what) {
    const auto again = [save, what](const QString& file, const Uses& uses) {
        const auto saved = save(file, uses);
        if (!saved.through())
            qWarning().noquote() << what << saved.error;
    };
    // A save kept behind another window's lock is written from its record: saved again, it would count twice.
    saveAgainUnlessThrough(
        saves, where, [](const auto& saved) { return saved.through(); }, again);
    for (auto it = left.cbegin(); it != left.cend(); ++it)
        if (!it.key().isEmpty() && !it.value().isEmpty())
            queueFileWork(it.key(), where,
                          [again, file = it.key(), uses = it.value()] { again(file, uses); });
}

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
