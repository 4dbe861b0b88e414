#pragma once

#include "platform/platform_types.h"

#include <QString>

#include <optional>

namespace vexa::platform {

// When a process started after boot, in clock ticks (field 22 of /proc/<pid>/stat): with the
// id it names one process, as an id alone is given again to a later process. None when it
// cannot be read (no such process). `root` is "/proc" unless a test builds a tree of its own.
// Beside the core rather than the Linux backend: the application's stores, which every window
// links without that backend, tell with it whether another window still runs.
std::optional<qint64> processStartTicks(ProcessId pid, const QString& root = QStringLiteral("/proc"));

}  // namespace vexa::platform
