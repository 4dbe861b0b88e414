#pragma once

#include "platform/shell.h"

#include <QList>
#include <QObject>

#include <map>

namespace vexa::platform::sim {

class SimDesktop;

// One thing the simulated shell was asked to open or start, and did.
struct SimShellRequest {
    enum class Kind {
        OpenAddress,
        OpenPath,
        ShowInFileManager,
        StartProgram,
        StartCounterpart,
        StartProcess
    };
    Kind kind = Kind::OpenAddress;
    QString target;  // address, path, file or program
    QStringList arguments;
    QString workingDirectory;
    Counterpart counterpart = Counterpart::FileManager;
};

// Records what it is asked to open or start instead of doing it. Addresses are
// checked as the real shell checks them; a refused one is not recorded. A process
// started with startProcess joins the desktop's process list and runs until a test
// ends it (or it is killed); its end is told on the event loop, as the real shell does.
class SimShell final : public Shell {
public:
    explicit SimShell(SimDesktop& desktop) : m_desktop(desktop) {}

    // When set, every open and start fails as if nothing were installed.
    void setFailing(bool failing) { m_failing = failing; }
    const QList<SimShellRequest>& requests() const { return m_requests; }
    // Runs for each request done, once it is recorded (a browser that opens the address it is handed).
    std::function<void(const SimShellRequest&)> onRequest;
    // The process ends by itself (its user closed it): it leaves the process list and,
    // if startProcess started it and it is still kept track of, its `ended` is posted.
    void endProcess(ProcessId pid);

    Outcome openAddress(const QString& address) override;
    Outcome openPath(const QString& path) override;
    Outcome showInFileManager(const QString& file) override;
    Outcome startProgram(const QString& program, const QStringList& arguments,
                         const QString& workingDirectory = {}) override;
    Outcome startCounterpart(Counterpart counterpart, const QString& file = {},
                             const QString& workingDirectory = {}) override;
    QList<ProcessEntry> processes() const override;
    StartedProcess startProcess(const QString& program, const QStringList& arguments,
                                const QString& workingDirectory,
                                std::function<void(ProcessId)> ended) override;
    void forgetProcess(ProcessId pid) override;
    bool killProcess(ProcessId pid) override;

private:
    struct Watch {
        std::function<void(ProcessId)> ended;
        bool over = false;  // ended, and the telling is posted
    };

    Outcome record(SimShellRequest request);
    void tell(ProcessId pid);

    SimDesktop& m_desktop;
    QList<SimShellRequest> m_requests;
    bool m_failing = false;
    std::map<ProcessId, Watch> m_watches;
    // Owns the posted tellings: they go with the shell.
    QObject m_context;
};

}  // namespace vexa::platform::sim
