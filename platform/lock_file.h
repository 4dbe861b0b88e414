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

// lock.tryLock(timeoutMs) (a negative timeout waits forever) that also removes an abandoned
// lock file at `lockPath`, the lock's file, while it waits.
bool tryLockFile(QLockFile& lock, const QString& lockPath, int timeoutMs);

}  // namespace vexa::platform
