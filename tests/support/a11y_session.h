#pragma once

#include "tests/support/xvfb_session.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class QProcess;

namespace vexa::test {

// The browsers the real-display tests drive.
enum class TestBrowser { Chromium, FirefoxEsr };

// An accessibility desktop on top of an XvfbSession: a private session bus, the AT-SPI
// bus launcher with accessibility switched on, and the registry. Programs started
// through it (browsers) run on that display and bus.
//
// It records every process it caused, also those that leave their parent (Chromium's
// crashpad handler, services the bus activates): the test process becomes a child
// subreaper, so such orphans turn into its children and can be found. stop() ends
// exactly those processes.
class A11ySession {
public:
    explicit A11ySession(const XvfbSession& display);
    ~A11ySession();
    A11ySession(const A11ySession&) = delete;
    A11ySession& operator=(const A11ySession&) = delete;

    // Starts the bus, the launcher and the registry and switches accessibility on;
    // false with error() set when a tool is missing or does not come up in time.
    bool start();
    void stop();
    // For a session that is never destroyed: its bus folder goes once it has stopped.
    void removeRuntimeFolder() { m_runtimeDir.remove(); }

    QString error() const { return m_error; }
    QString busAddress() const { return m_busAddress; }
    // The environment for a child process on this display and bus.
    QProcessEnvironment environment() const;
    // Points this process at the display and the bus, for in-process clients
    // (libatspi reads them when it connects).
    void exportToThisProcess() const;

    // Starts a program on this desktop; its process id, or 0 with error() set.
    qint64 startProgram(const QString& program, const QStringList& args);
    // Starts `browser` with a fresh profile in `profileDir`, `urls` in tabs of one window;
    // its process id (the one its windows name), or 0 with error() set.
    qint64 startBrowser(TestBrowser browser, const QString& profileDir, const QStringList& urls);
    // Every process started or caused so far that still runs (refreshed on each call).
    QList<qint64> processes();

private:
    QProcess* launch(const QString& program, const QStringList& args);
    void collectDescendants();

    const XvfbSession& m_display;
    QString m_error;
    QString m_busAddress;
    QTemporaryDir m_runtimeDir;
    std::vector<std::unique_ptr<QProcess>> m_started;
    QList<qint64> m_caused;
};

// The first of `candidates` found on PATH (or given as an absolute path that exists).
QString findProgram(const QStringList& candidates);

// The browser's program, or empty when it is not installed.
QString browserProgram(TestBrowser browser);
// What its windows' titles end with: " - Chromium", " — Mozilla Firefox".
QString browserTitleSuffix(TestBrowser browser);
// "Chromium", "Firefox ESR", for messages and test names.
QString browserLabel(TestBrowser browser);
// The command line for a test with a fresh profile in `profileDir` (for Firefox also
// the profile's user.js), each of `urls` in a tab of one window. `moreWindows`: the
// browser will be asked for more windows later (browserWindowArguments).
QStringList browserArguments(TestBrowser browser, const QString& profileDir, const QStringList& urls,
                             bool moreWindows = false);
// The command line that asks the browser running on `profileDir` for one more window
// showing `url`: the window belongs to the running browser's process, and the process
// started with this command line ends at once.
QStringList browserWindowArguments(TestBrowser browser, const QString& profileDir, const QString& url);

// Firefox's command line for a test: its own instance on the profile `profileDir`, into
// which it writes a user.js that forces accessibility on (the pref
// accessibility.force_disabled = -1), keeps first-run pages, update checks and background
// traffic away, and resolves chatgpt.com, claude.ai, perplexity.ai, gemini.google.com and
// chat.vexa.test to the loopback address without upgrading them to HTTPS. Each of `urls`
// opens in a tab of one window. Without `moreWindows` the instance takes no command lines
// from later starts (--no-remote); with it, browserWindowArguments can open more windows.
QStringList firefoxArguments(const QString& profileDir, const QStringList& urls, bool moreWindows = false);

// Chromium's command line for a test: a fresh profile in `profileDir`, no first-run
// pages or background traffic, and the renderer's accessibility tree forced on (a
// Chromium-family browser shows only a stub of its pages without it) and kept current in a
// window that others cover, as the README asks users to start it. Each of `urls`
// opens in a tab of one window.
QStringList chromiumArguments(const QString& profileDir, const QStringList& urls);

}  // namespace vexa::test
