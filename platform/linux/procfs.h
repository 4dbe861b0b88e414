#pragma once

#include "platform/platform_types.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vexa::platform::linux_backend {

// What /proc says about processes. Another user's process, or one that has ended,
// reads as empty.
QString processImagePath(ProcessId pid);
// The arguments after the program itself.
QStringList processArguments(ProcessId pid);
QList<ProcessId> processIds();

}  // namespace vexa::platform::linux_backend
