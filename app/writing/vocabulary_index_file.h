#pragma once

#include "app/kit/file_io.h"
#include "app/writing/vocabulary_entry.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexa::app {

// The completion index of a personal vocabulary (its words in key order, with their scores),
// kept in the cache folder so that a window's first keys find the words at once while the
// workbook itself is still being read: a large workbook takes a good part of a second to read and
// index, the copy a few milliseconds. A copy answers only for the workbook it was made from (the
// same path, size, inode and modification time); the workbook stays the truth, and a copy that is
// missing, stale or damaged is simply not used.
class VocabularyIndexFile {
public:
    // Where the copy for a workbook is kept.
    static QString pathFor(const QString& workbook);
    // Replaces the copy in one rename; a failure is only logged.
    static void write(const QString& workbook, const FileStamp& stamp, const QList<IndexedWord>& index);
    // The index made from the workbook as it is now; none when missing, stale or damaged.
    static std::optional<QList<IndexedWord>> read(const QString& workbook);

    // The copy's bytes: a heading naming the workbook (its absolute path) and its stamp, then the
    // words. decode gives none unless the heading names that workbook as `stamp` has it and the
    // words are whole and in key order.
    static QByteArray encode(const QString& workbook, const FileStamp& stamp,
                             const QList<IndexedWord>& index);
    static std::optional<QList<IndexedWord>> decode(const QByteArray& bytes, const QString& workbook,
                                                    const FileStamp& stamp);
};

}  // namespace vexa::app
