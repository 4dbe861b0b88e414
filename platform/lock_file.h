#pragma once

#include <QLockFile>
#include <QString>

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

// lock.tryLock(timeoutMs) (a negative timeout waits forever) that also removes an abandoned
// lock file at `lockPath`, the lock's file, and stale removal locks beside it while it waits,
// and those removal locks once it holds the lock.
bool tryLockFile(QLockFile& lock, const QString& lockPath, int timeoutMs);

}  // namespace vexa::platform
