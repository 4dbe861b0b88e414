#pragma once

#include "platform/platform_types.h"
#include "platform/shell.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vexa::platform::linux_backend {

// What /proc says about processes. Another user's process, or one that has ended,
// reads as empty. `root` is "/proc" unless a test builds a tree of its own.
QString processImagePath(ProcessId pid, const QString& root = QStringLiteral("/proc"));
// The arguments after the program itself; empty ones are kept.
QStringList processArguments(ProcessId pid, const QString& root = QStringLiteral("/proc"));
// Ascending.
QList<ProcessId> processIds(const QString& root = QStringLiteral("/proc"));
// Every process with what can be read of it, ascending by id.
QList<ProcessEntry> processEntries(const QString& root = QStringLiteral("/proc"));

}  // namespace vexa::platform::linux_backend
