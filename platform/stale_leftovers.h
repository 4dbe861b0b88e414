#pragma once

#include "platform/clock.h"

#include <QString>

namespace vexa::platform {

// Ends the name of a file that replaceFileAtomically is still writing ("<target>.<random>" and
// this), so one left by a writer that was killed is known for what it is.
inline constexpr char kTemporaryFileSuffix[] = ".vexa-tmp";

// A replacement is written in well under a second; a temporary file untouched this long is no
// live writer's.
inline constexpr qint64 kTemporaryFileStaleSeconds = 3600;

// Removes from `folder` what writers killed there left behind: temporary files last written at
// least kTemporaryFileStaleSeconds before `clock`'s time, and "<file>.lock" files (with their
// "<file>.lock.rmlock..." removal locks) that no process holds and whose owner on this machine
// is gone, or that are empty beside the file they locked. A file still in use stays. True when
// it removed any.
bool removeStaleLeftovers(const QString& folder, const Clock& clock);

}  // namespace vexa::platform
