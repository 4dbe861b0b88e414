#pragma once

// The retry of changes kept behind another window's lock (platform/shared_file.h: a store's write
// answers Kept when the lock was held past the bound). Once per file and kind, the kept changes are
// tried again on the file-work queue, after a pause that doubles up to a bound, on the file's clock
// (a test's manual clock moves it; nothing sleeps), until they are written; the record beside the
// file keeps them meanwhile, and the next write of their kind in any window writes them first.

#include "app/kit/file_work_queue.h"
#include "office/xlsx_workbook.h"
#include "platform/shared_file.h"

#include <QDataStream>
#include <QIODevice>

#include <chrono>
#include <functional>
#include <optional>

namespace vexa::app {

// The first pause before a retry, and the longest.
inline constexpr std::chrono::milliseconds kKeptRetryFirstPause{500};
inline constexpr std::chrono::milliseconds kKeptRetryLongestPause{30000};

// A store's write of `change` through `file` (SharedFile::withLockKeeping), with the retry started
// when it was kept. `apply` runs on the file-work queue for the retry: it must touch nothing but the
// file, as a queued job.
platform::SharedFileResult saveKeeping(platform::SharedFile& file, const QString& kind,
                                       const QByteArray& change,
                                       const platform::SharedFile::ApplyChanges& apply,
                                       FileWork where = FileWork::OnWorkerThread,
                                       int waitMs = platform::kSharedFileLockWaitMs);
// The same for a store whose change is a merge of the file's bytes (SharedFile::updateKeeping).
platform::SharedFileResult updateKeeping(platform::SharedFile& file, const QString& kind,
                                         const QByteArray& change,
                                         const platform::SharedFile::MergeChanges& merge,
                                         FileWork where = FileWork::OnWorkerThread,
                                         int waitMs = platform::kSharedFileLockWaitMs);

// Starts the retry of the changes of `kind` kept for `file` (nothing when one is under way): called
// by the two above when a change was kept, and by a store's open for the record another window left.
void retryKeptChanges(const platform::SharedFile& file, const QString& kind,
                      const platform::SharedFile::ApplyChanges& apply,
                      FileWork where = FileWork::OnWorkerThread);

// The writing of kept changes by a store whose change is a merge (updateKeeping): with the lock of
// the file at `path` held, it is read, merged with the changes and replaced; what keeps it from being
// written is thrown as a FileSystemError.
platform::SharedFile::ApplyChanges mergeKeptHeld(const QString& path, qint64 maxSize,
                                                 const platform::SharedFile::MergeChanges& merge);
// platform::registerKeptChangesWriter for such a store: `mergeFor` gives the merge for a file.
bool registerKeptMerge(const QString& kind, qint64 maxSize,
                       std::function<platform::SharedFile::MergeChanges(const QString& path)> mergeFor);

// The merge of a store whose every change is the whole file: the newest is the one to keep.
platform::SharedFile::Change newestWhole(const platform::FileContent& current,
                                         const QList<QByteArray>& changes);

// How many retries wait for their pause now (tests).
int keptChangeRetriesWaiting();

}  // namespace vexa::app

namespace vexa::app {

// Workbook rows as the bytes of a kept change, and back; none when the bytes are no such rows.
QByteArray encodeKeptRows(const QList<QList<office::CellValue>>& rows);
std::optional<QList<QList<office::CellValue>>> decodeKeptRows(const QByteArray& bytes);

// The bytes of a kept change made of `parts`, one after the other as a QDataStream writes them.
template <typename... Parts> QByteArray keptChangeBytes(const Parts&... parts) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    (out << ... << parts);
    return bytes;
}

}  // namespace vexa::app
