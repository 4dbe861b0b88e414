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

}  // namespace vexa::app
