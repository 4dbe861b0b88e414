#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/types.h>

namespace vexa::platform {

// Replaces the file at `path` with `bytes`: the data goes to a new file beside it, is written
// whole and synced to disk, and only then renamed over the old one; the folder is synced after
// the rename. So a crash or a full disk leaves the old content untouched, never an empty or cut
// file. A new file gets the old file's permissions, or the usual ones (0666 less the umask) when
// there was none.
//
// Only a regular file or nothing may stand at `path` itself (folders above it may be links): a
// link, a folder, a named pipe or a device there is refused and left as it is, so no write of
// VexaAI ever reaches what a link points to (another file of the user's, a device).
//
// Returns an empty text on success. A refusal is the whole sentence for the user (see
// notAFileRefusal), and `refused` is then set; any other failure is why, to end a message such as
// "Could not write <path>: <reason>". Nothing is left behind on failure.
QString replaceFileAtomically(const QString& path, const QByteArray& bytes, bool* refused = nullptr);

// Writes a new file at `path` as replaceFileAtomically writes (whole and synced beside it first), but
// gives it the name only while nothing is there: a copy kept aside appears whole or not at all, and
// never takes the place of something that came meanwhile. Empty on success, else why.
QString createFileAtomically(const QString& path, const QByteArray& bytes);

// Renames `from` to `to` only while nothing is at `to`, so a file moved aside never replaces another
// (renameat2's RENAME_NOREPLACE; where the file system lacks it, a link made under the new name, which
// fails on anything there, and the old name removed). Empty on success, else why.
QString renameWithoutReplacing(const QString& from, const QString& to);

// Appends to the regular file at `path` (made, with the usual permissions, when missing) what
// `compose` makes of its size and its last byte ('\n' when empty), so a line cut short by a
// crash can be ended first. The same refusal as replaceFileAtomically for anything else at the
// path, which is never followed nor waited on; the same results.
QString appendToFile(const QString& path, const std::function<QByteArray(qint64 size, char last)>& compose,
                     bool* refused = nullptr);

// What stands at a path in place of a regular file, in the user's words ("a link", "a folder",
// "a named pipe", "a device", ...), from its lstat mode.
QString entryKind(mode_t mode);

// The one sentence for something in the way where VexaAI keeps a file: "<path> is <standing> where
// VexaAI keeps <kept>. Move it away and try again." (`kept`: "a file of its own", "a lock file").
QString inTheWayRefusal(const QString& path, const QString& standing, const QString& kept);

// That sentence for what stands at `path` (lstat `mode`) where a file of VexaAI's is written.
QString notAFileRefusal(const QString& path, mode_t mode);

// The moments of a replacement after which a crash leaves a different picture on disk.
enum class ReplaceStep {
    Starting,          // nothing of the new content exists yet
    TemporaryCreated,  // an empty temporary file beside the target
    TemporaryWritten,  // the new content whole in the temporary file, not yet synced
    TemporarySynced,   // the same, synced and closed, not yet renamed
    Renamed,           // the new content in place, the folder not yet synced
};

// Called at each step of every replacement in this process, with the target's path. The
// crash-safety tests end their writer processes there, to see what a crash at that very
// moment leaves; nothing else sets one. Pass nullptr to remove it.
using ReplaceStepObserver = void (*)(ReplaceStep step, const QByteArray& target);
void setReplaceStepObserver(ReplaceStepObserver observer);

}  // namespace vexa::platform
