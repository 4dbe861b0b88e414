#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vexa::test {

// A private X display (Xvfb) with a window manager (openbox), for tests that need
// real windows. Stops exactly the processes it started.
class XvfbSession {
public:
    XvfbSession();
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // Starts the display and the window manager, and returns once the window manager
    // manages new windows; false with `error()` set when the tools are missing or do
    // not come up in time.
    bool start(bool withWindowManager = true);
    void stop();
    // For a session that is never destroyed: its home folder goes once it has stopped.
    void removeHome() { m_home.remove(); }

    bool running() const;
    QString display() const { return m_display; }
    QString error() const { return m_error; }
    // The environment for a child process on this display, with its own empty home
    // folder so programs under test never read or write the real user's files.
    QProcessEnvironment environment() const;

    // Runs a short X client (xprop, xwininfo…) on this display and returns its output.
    QString runClient(const QString& program, const QStringList& args, int timeoutMs = 5000) const;

private:
    QTemporaryDir m_home;
    // openbox announces itself before it manages new windows, and a window mapped in
    // between stays unmanaged; true once a probe window shows in the stacking list.
    bool waitUntilNewWindowsAreManaged();

    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_wm;
    QString m_display;
    QString m_error;
};

// What a run of this test binary on the display came to.
struct ChildTestRun {
    bool finished = false;  // ended within the time given
    int exitCode = -1;
    QByteArray output;  // standard output and error together
};

// Runs the tests of this binary that `filter` names in a child process on `server`'s display, with
// the xcb platform and the environment variable `childSwitch` set: the tests that need the real
// display run there when it is set and skip otherwise.
ChildTestRun runTestsOnDisplay(const XvfbSession& server, const char* childSwitch, const QString& filter,
                               int timeoutMs = 90000);

}  // namespace vexa::test
