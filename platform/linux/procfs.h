#pragma once

#include "platform/platform_types.h"
#include "platform/shell.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexa::platform::linux_backend {

// What /proc says about processes. Another user's process, or one that has ended,
// reads as empty. `root` is "/proc" unless a test builds a tree of its own.
QString processImagePath(ProcessId pid, const QString& root = QStringLiteral("/proc"));
// The arguments after the program itself; empty ones are kept.
QStringList processArguments(ProcessId pid, const QString& root = QStringLiteral("/proc"));
// The arguments in a raw command line (NUL after each). A program that has rewritten it into one
// space-joined text starting with its executable `imagePath` (as Chromium does) is split back at
// the spaces.
QStringList splitCommandLine(const QByteArray& raw, const QString& imagePath);
// The real user a process runs as (from its status); -1 when that cannot be read.
qint64 processUserId(ProcessId pid, const QString& root = QStringLiteral("/proc"));
// Where a process runs and keeps its files, from its environment; none unless it runs as the
// real user `ownUserId` (another user's environment is never read) and the environment can be
// read. `ownUserId` below 0 means this process's real user.
std::optional<ProcessSession> processSession(ProcessId pid, qint64 ownUserId = -1,
                                             const QString& root = QStringLiteral("/proc"));
// Ascending.
QList<ProcessId> processIds(const QString& root = QStringLiteral("/proc"));
// Every process with what can be read of it, ascending by id. The session is read for the
// processes of `ownUserId` (below 0: ours) whose executable can be read.
QList<ProcessEntry> processEntries(const QString& root = QStringLiteral("/proc"), qint64 ownUserId = -1);

}  // namespace vexa::platform::linux_backend
