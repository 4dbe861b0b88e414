#pragma once

#include "platform/shell.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexa::app {

// This process as the other window processes see it.
struct ProcessIdentity {
    qint64 pid = 0;
    // Resolved full path of the program's own executable.
    QString executablePath;
    // The user, display and folders it runs with, as the windows it starts inherit them.
    platform::ProcessSession session;

    // The running process (the application's pid, resolved executable path and session).
    static ProcessIdentity current();
};

// Whether `process` is one of this session's window processes: not `self`, the same
// executable (full paths compared exactly: two copies of the program elsewhere are two
// programs), and the same user, display and settings folders (another login's, display's or
// home's window of the same program is theirs, never to be brought forward or closed from here).
bool isOwnWindowProcess(const platform::ProcessEntry& process, const ProcessIdentity& self);

// The first of `processes` that is one of our window processes and whose arguments, joined
// by single spaces, contain `switchText` exactly, case included. No value when there is none.
std::optional<qint64> findWindowProcess(const QList<platform::ProcessEntry>& processes,
                                        const ProcessIdentity& self, const QString& switchText);
// Every such process, in the order of `processes`.
QList<qint64> findWindowProcesses(const QList<platform::ProcessEntry>& processes, const ProcessIdentity& self,
                                  const QString& switchText);

}  // namespace vexa::app
