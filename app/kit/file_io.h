#pragma once

#include "office/regular_file.h"
#include "platform/shared_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace vexa::app {

// The change stamp every store compares a cached copy with: the shared-file facility's.
using FileStamp = platform::FileStamp;

// Refuses `path` when it is a symbolic link, and so is each folder above it up to (not
// including) `base`: a write through a link changes a file outside the folder the user chose,
// and a project unpacked from someone else's archive may carry such links. Throws
// FileSystemError naming the link.
void refuseLinks(const QString& path, const QString& base = QString());

// True for a character no name of ours may hold: a control character (NUL, U+0001–U+001F,
// U+007F–U+009F), which Windows refuses in file names and which, as a NUL, would silently cut
// the name where the system reads it; and the characters that make a name show other than it
// is: the bidirectional embeddings, overrides and isolates (U+202A–U+202E, U+2066–U+2069), by
// which "photo\u202Egnp.exe" reads as "photoexe.png", and the line and paragraph separators
// (U+2028, U+2029), which break a name shown on one line.
bool isControlCharacter(QChar c);
bool containsControlCharacter(QStringView text);

// True for a character a project or session name may not hold: a control character as above,
// and the marks that show nothing at all, so that two names that look alike are one name: the
// direction marks (U+061C, U+200E, U+200F) and the zero-width characters (U+200B–U+200D, U+2060,
// U+FEFF). Folder paths are not held to this: the user's own folders may carry them.
bool isRefusedInName(QChar c);
bool containsRefusedInName(QStringView text);

// Writes `bytes` under a temporary name beside the file, syncs it to disk, then renames it
// over the file, so a crash or a full disk leaves either the old or the new content, never a
// torn or empty file (see platform::replaceFileAtomically). Throws FileSystemError; for a link,
// a folder, a pipe or a device at the path its message is the refusal's sentence alone.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// Reads a whole user's file, only a regular one of at most `maxSize` bytes (a pipe or a device
// at the path is refused, never waited on); throws FileSystemError when it cannot be read.
QByteArray readFileBytes(const QString& path, qint64 maxSize = office::kMaxPackageSize);

// The first "<name>_Backup<n>.<suffix>" beside `path` (n = 1, 2, …) that is not taken.
QString firstFreeBackupPath(const QString& path);

}  // namespace vexa::app
