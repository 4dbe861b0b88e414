#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexa::app {

// What the window processes read of the running processes. On Linux this is /proc;
// tests hand in a table of their own.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // Every running process id, ascending.
    virtual QList<qint64> processIds() const = 0;
    // The full path of the process's executable; empty when it cannot be read (another
    // user's process, one that has ended).
    virtual QString executablePath(qint64 pid) const = 0;
    // The raw command line: the arguments, program first, each ended by a NUL byte.
    // Empty when it cannot be read or the process has none (a kernel thread, a zombie).
    virtual QByteArray commandLine(qint64 pid) const = 0;
};

// The process table of a /proc file system, at `root` ("/proc" unless a test builds one).
class ProcFsProcessTable final : public ProcessTable {
public:
    explicit ProcFsProcessTable(QString root = QStringLiteral("/proc"));
    QList<qint64> processIds() const override;
    QString executablePath(qint64 pid) const override;
    QByteArray commandLine(qint64 pid) const override;

private:
    QString m_root;
};

// This process as the other window processes see it.
struct ProcessIdentity {
    qint64 pid = 0;
    // Resolved full path of the program's own executable.
    QString executablePath;

    // The running process (the application's pid and resolved executable path).
    static ProcessIdentity current();
};

// The arguments of a raw /proc command line, program first. Empty pieces between NULs are
// kept (an empty argument is an argument), the final terminator is not.
QStringList splitCommandLine(const QByteArray& raw);

// The first process other than `self` that runs the same executable (full paths compared
// exactly: two copies of the program elsewhere are two programs) and whose command line,
// its arguments joined by single spaces, contains `switchText` exactly, case included.
// No value when there is none.
std::optional<qint64> findWindowProcess(const ProcessTable& table, const ProcessIdentity& self,
                                        const QString& switchText);

}  // namespace vexa::app
