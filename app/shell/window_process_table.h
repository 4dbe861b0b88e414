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

    // The running process (the application's pid and resolved executable path).
    static ProcessIdentity current();
};

// The first of `processes` other than `self` that runs the same executable (full paths
// compared exactly: two copies of the program elsewhere are two programs) and whose
// arguments, joined by single spaces, contain `switchText` exactly, case included.
// No value when there is none.
std::optional<qint64> findWindowProcess(const QList<platform::ProcessEntry>& processes,
                                        const ProcessIdentity& self, const QString& switchText);
// Every such process, in the order of `processes`.
QList<qint64> findWindowProcesses(const QList<platform::ProcessEntry>& processes, const ProcessIdentity& self,
                                  const QString& switchText);

}  // namespace vexa::app
