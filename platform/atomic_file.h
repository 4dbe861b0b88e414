#pragma once

#include <QByteArray>
#include <QString>

namespace vexa::platform {

// Replaces the file at `path` (a link is followed to its target) with `bytes`: the data goes
// to a new file beside it, is written whole and synced to disk, and only then renamed over
// the old one; the folder is synced after the rename. So a crash or a full disk leaves the
// old content untouched, never an empty or cut file. A new file gets the old file's
// permissions, or the usual ones (0666 less the umask) when there was none.
//
// Returns an empty text on success; otherwise why it failed, to end a message such as
// "Could not write <path>: <reason>". Nothing is left behind on failure.
QString replaceFileAtomically(const QString& path, const QByteArray& bytes);

}  // namespace vexa::platform
