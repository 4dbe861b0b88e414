#pragma once

#include "platform/clock.h"

#include <QLockFile>
#include <QString>

#include <functional>

namespace vexa::platform {

// QLockFile takes over the lock of a process that died on this machine at once, except in one
// case: a process killed between creating the lock file and writing its owner into it leaves
// an empty file, which QLockFile breaks only after its stale-lock time. Every window that saves
// to the same file would fail until then.

// Removes the lock file at `lockPath` when it is such a leftover: empty, at least a second old
// (the owner of a live lock takes it within microseconds of creating the file) and held by no
// process. True when it removed the file.
bool removeAbandonedLockFile(const QString& lockPath);

// Removes the lock file at `lockPath` when held by no process and either abandoned as above or
// written by a process of this machine that is gone. True when it removed the file.
bool removeStaleLockFile(const QString& lockPath);

// Removes what processes killed while breaking the lock at `lockPath` left: its "<lock>.rmlock",
// "<lock>.rmlock.rmlock", ... files up to the longest name the folder takes, each when held by
// no process and empty, of a process of this machine that is gone, or untouched for long. True
// when it removed any.
bool removeStaleRemovalLocks(const QString& lockPath);

// What tryLockFile got.
struct LockAttempt {
    bool locked = false;
    // Set when the lock could not even be tried: something that is no lock file sits at its
    // path (a folder with content, or a pipe or link that could not be moved aside). Says so in
    // the user's words, a whole sentence naming the path.
    QString refusal;
    explicit operator bool() const { return locked; }
};

// Asked at each pause of a wait: true when the holder got something done since the last call
// (say, the locked file was replaced), so the wait is a queue behind busy writers, not a hung
// holder, and the time limit starts again.
using LockProgress = std::function<bool()>;

// The one way VexaAI takes the lock of a file it shares with other window processes. Polls
// lock.tryLock(0) for up to `timeoutMs` (a negative timeout waits forever), pausing through
// `clock`; meanwhile it removes an abandoned lock file at `lockPath`, the lock's file, and
// stale removal locks beside it, and those removal locks once it holds the lock.
// Before QLockFile touches anything, whatever is not a regular file at the lock's path or
// along its removal locks (a pipe, a link, a device, an empty folder: never a lock any window
// made), and a file far larger than any lock, is moved aside to "<lock>.moved-aside-<random>",
// never opened or followed: QLockFile would block opening a pipe, read a link to /dev/zero or
// a huge file whole, or take a folder for a lock that is never released. What cannot be moved
// aside is refused at once. An entry is renamed only while it is still the one looked at, so a
// lock another window took in between stays where it is.
LockAttempt tryLockFile(QLockFile& lock, const QString& lockPath, int timeoutMs,
                        Clock& clock = SystemClock::instance(), const LockProgress& progressed = {});

// For tests: runs after an entry at a lock path was found to be no lock and before it is moved
// aside, where another window could act. None by default.
void setBeforeMoveAsideHookForTesting(std::function<void()> hook);

}  // namespace vexa::platform
