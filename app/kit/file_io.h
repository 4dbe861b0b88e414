#pragma once

#include <QByteArray>
#include <QString>

namespace vexa::app {

// Writes `bytes` over the file in place and flushes it to disk. Throws
// FileSystemError with a plain message when the file cannot be written.
void writeFileFlushed(const QString& path, const QByteArray& bytes);

// Writes `bytes` under a temporary name beside the file, then renames it over the
// file, so a crash leaves either the old or the new content, never a torn file.
// Throws FileSystemError.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// Reads a whole file; throws FileSystemError when it cannot be read.
QByteArray readFileBytes(const QString& path);

// The first "<name>_Backup<n>.<suffix>" beside `path` (n = 1, 2, …) that is not taken.
QString firstFreeBackupPath(const QString& path);

// Copies `path` to its first free backup name and returns that name, so a file the
// program is about to replace is never lost. Throws FileSystemError when it cannot copy.
QString keepBackupCopy(const QString& path);

}  // namespace vexa::app
