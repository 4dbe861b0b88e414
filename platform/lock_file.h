#pragma once

#include <QString>

namespace vexa::platform {

// Lock files that processes killed on this machine left beside the user's files: the shared
// file's own lock (platform/shared_file.h) is a kernel lock that a dead process lets go at once,
// so these only tidy the folder; QLockFile, which older versions and other programs use, also
// leaves "<lock>.rmlock" files behind when killed while breaking a stale lock.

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

}  // namespace vexa::platform
