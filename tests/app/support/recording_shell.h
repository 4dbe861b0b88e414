#pragma once

// A desktop shell that starts nothing: it records what it was asked to start and
// answers as the test set.

#include "platform/shell.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vexa::test {

class RecordingShell final : public platform::Shell {
public:
    struct Start {
        platform::Counterpart counterpart;
        QString file;
        QString workingDirectory;
    };

    platform::Outcome openAddress(const QString& address) override {
        addresses.append(address);
        return answer();
    }
    platform::Outcome openPath(const QString& path) override {
        openedPaths.append(path);
        return answer();
    }
    platform::Outcome showInFileManager(const QString& file) override {
        shownFiles.append(file);
        return answer();
    }
    platform::Outcome startProgram(const QString&, const QStringList&, const QString&) override {
        return answer();
    }
    platform::Outcome startCounterpart(platform::Counterpart counterpart, const QString& file,
                                       const QString& workingDirectory) override {
        starts.append(Start{counterpart, file, workingDirectory});
        return answer();
    }
    QList<platform::ProcessEntry> processes() const override { return {}; }
    // Tracked processes are the window processes' business, tested on the simulated desktop.
    platform::StartedProcess startProcess(const QString&, const QStringList&, const QString&,
                                          std::function<void(platform::ProcessId)>) override {
        return {0, QStringLiteral("not started")};
    }
    void forgetProcess(platform::ProcessId) override {}
    bool killProcess(platform::ProcessId) override { return false; }

    bool succeeds = true;
    QList<QString> addresses;
    QList<QString> openedPaths;
    QList<QString> shownFiles;
    QList<Start> starts;

private:
    platform::Outcome answer() const {
        return succeeds ? platform::Outcome::success()
                        : platform::Outcome::failure(QStringLiteral("not installed"));
    }
};

}  // namespace vexa::test
