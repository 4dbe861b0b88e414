#pragma once

#include "platform/shell.h"

#include <functional>
#include <optional>

namespace vexa::platform::linux_backend {

// One way to start a counterpart: a program and its arguments. An argument that is
// exactly "{file}" stands for the file or folder the counterpart works on and is
// replaced by it as one whole argument (never spliced into a longer text).
struct CounterpartCommand {
    QString program;
    QStringList arguments;
};

struct CounterpartEntry {
    Counterpart counterpart;
    QString windowsProgram;              // what VexaAI would start on Windows, for messages
    QList<CounterpartCommand> commands;  // in order of preference
};

// The Linux counterparts of the Windows programs VexaAI starts.
const QList<CounterpartEntry>& counterpartTable();

// The first command of the counterpart whose program is installed, with "{file}"
// replaced; nullopt when none is installed.
std::optional<CounterpartCommand> resolveCounterpart(Counterpart counterpart, const QString& file,
                                                     const std::function<bool(const QString&)>& isInstalled);

// Whether the counterpart needs a file or folder to work on.
bool counterpartNeedsFile(Counterpart counterpart);

// Opening and starting through xdg-open and the programs of the counterpart table.
// Programs and counterparts start detached, with argument lists; a counterpart with
// nothing installed fails with a message naming what was looked for. Opening
// addresses and paths is checked (see isOpenableAddress) but not available yet.
// The process list is read from /proc.
class LinuxShell final : public Shell {
public:
    LinuxShell();
    // `isInstalled` tells whether a program can be found; the default searches PATH.
    explicit LinuxShell(std::function<bool(const QString&)> isInstalled);

    Outcome openAddress(const QString& address) override;
    Outcome openPath(const QString& path) override;
    Outcome showInFileManager(const QString& file) override;
    Outcome startProgram(const QString& program, const QStringList& arguments,
                         const QString& workingDirectory = {}) override;
    Outcome startCounterpart(Counterpart counterpart, const QString& file = {},
                             const QString& workingDirectory = {}) override;
    QList<ProcessEntry> processes() const override;

private:
    std::function<bool(const QString&)> m_isInstalled;
};

}  // namespace vexa::platform::linux_backend
