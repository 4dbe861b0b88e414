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
