#pragma once

#include "platform/shell.h"

#include <QList>

namespace vexa::platform::sim {

class SimDesktop;

// One thing the simulated shell was asked to open or start, and did.
struct SimShellRequest {
    enum class Kind { OpenAddress, OpenPath, ShowInFileManager, StartProgram, StartCounterpart };
    Kind kind = Kind::OpenAddress;
    QString target;  // address, path, file or program
    QStringList arguments;
    QString workingDirectory;
    Counterpart counterpart = Counterpart::FileManager;
};

// Records what it is asked to open or start instead of doing it. Addresses are
// checked as the real shell checks them; a refused one is not recorded.
class SimShell final : public Shell {
public:
    explicit SimShell(SimDesktop& desktop) : m_desktop(desktop) {}

    // When set, every open and start fails as if nothing were installed.
    void setFailing(bool failing) { m_failing = failing; }
    const QList<SimShellRequest>& requests() const { return m_requests; }

    Outcome openAddress(const QString& address) override;
    Outcome openPath(const QString& path) override;
    Outcome showInFileManager(const QString& file) override;
    Outcome startProgram(const QString& program, const QStringList& arguments,
                         const QString& workingDirectory = {}) override;
    Outcome startCounterpart(Counterpart counterpart, const QString& file = {},
                             const QString& workingDirectory = {}) override;
    QList<ProcessEntry> processes() const override;

private:
    Outcome record(SimShellRequest request);

    SimDesktop& m_desktop;
    QList<SimShellRequest> m_requests;
    bool m_failing = false;
};

}  // namespace vexa::platform::sim
