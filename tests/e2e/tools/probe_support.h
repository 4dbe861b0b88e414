#pragma once

// What the runner probe programs share: one answer line per command on stdout, command
// lines read from stdin while the event loop runs, and a "ready" line once the main
// window is on screen.
#include "platform/linux/linux_desktop.h"
#include "runner/runner_utils.h"
#include "runner/runner_window.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <functional>
#include <memory>

#include <unistd.h>

namespace vexa::test_probe {

inline void Answer(const QString& line) {
    QTextStream out(stdout);
    out << line << Qt::endl;
}

// Before the QApplication exists: the probe runs on X11 and, when `asVexaAi`, is named as the
// program names its windows (WM_CLASS "vexa_ai", "VexaAI") so that other instances recognise it.
inline void PrepareProbeProcess(bool asVexaAi) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    platform::linux_backend::LinuxDesktop::prepareProcess();
    if (!asVexaAi)
        return;
    qputenv("RESOURCE_NAME", "vexa_ai");
    QCoreApplication::setApplicationName(QStringLiteral("VexaAI"));
}

// The runner window of a probe on the real desktop, over the data folder it was given.
struct ProbeRunner {
    platform::linux_backend::LinuxDesktop desktop;
    std::unique_ptr<runner::RunnerWindow> window;

    // Answers "failed <reason>" when the window cannot be created.
    bool create(const char* dataFolder, QSize size) {
        window = std::make_unique<runner::RunnerWindow>(
            engine::EngineProject::fromDataFolder(QString::fromLocal8Bit(dataFolder)), desktop.platform());
        if (window->Create(runner::kRunnerTitle, QPoint(40, 40), size))
            return true;
        Answer(QStringLiteral("failed ") + window->LastError());
        return false;
    }
};

// Calls `onCommand` with the words of each non-empty stdin line; quits at end of input.
inline std::unique_ptr<QSocketNotifier>
ReadCommands(std::function<void(const QStringList& words)> onCommand) {
    auto input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(input.get(), &QSocketNotifier::activated, [pending, onCommand = std::move(onCommand)] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending->append(buffer, n);
        while (pending->contains('\n')) {
            const qsizetype end = pending->indexOf('\n');
            const QString line = QString::fromUtf8(pending->left(end)).simplified();
            pending->remove(0, end + 1);
            if (!line.isEmpty())
                onCommand(line.split(QLatin1Char(' ')));
        }
    });
    return input;
}

// Answers `readyLine()` once the main window is shown.
inline std::unique_ptr<QTimer> AnswerWhenShown(runner::RunnerWindow& window,
                                               std::function<QString()> readyLine) {
    auto ready = std::make_unique<QTimer>();
    ready->setInterval(20);
    QTimer* timer = ready.get();
    QObject::connect(timer, &QTimer::timeout, [timer, &window, readyLine = std::move(readyLine)] {
        if (!window.isVisible())
            return;
        timer->stop();
        Answer(readyLine());
    });
    ready->start();
    return ready;
}

}  // namespace vexa::test_probe
