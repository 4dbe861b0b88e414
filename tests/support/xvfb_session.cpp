#include "tests/support/xvfb_session.h"

#include "tests/support/child_run.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

#include <unistd.h>

namespace vexa::test {

XvfbSession::XvfbSession() = default;

XvfbSession::~XvfbSession() { stop(); }

bool XvfbSession::start(bool withWindowManager) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed");
        return false;
    }
    // Xvfb picks a free display itself and writes its number to the given descriptor.
    // Without -noreset the server resets whenever its last client leaves, and drops a
    // client that is still connecting then: a program started just as a short-lived
    // xwininfo or xprop ends finds no display.
    int fds[2];
    if (pipe(fds) != 0) {
        m_error = QStringLiteral("pipe failed");
        return false;
    }
    m_xvfb = std::make_unique<QProcess>();
    m_xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_xvfb->setStandardOutputFile(QProcess::nullDevice());
    const int writeFd = fds[1];
    m_xvfb->setChildProcessModifier([writeFd] { ::dup2(writeFd, 3); });
    m_xvfb->start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-noreset")});
    ::close(fds[1]);
    QByteArray number;
    if (m_xvfb->waitForStarted(kDeadlineMs)) {
        char c;
        // Blocks until Xvfb has written its display number and a newline, or has died.
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number.append(c);
    }
    ::close(fds[0]);
    if (number.isEmpty()) {
        m_error = QStringLiteral("Xvfb did not start");
        stop();
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    if (withWindowManager) {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            m_error = QStringLiteral("openbox is not installed");
            stop();
            return false;
        }
        m_wm = std::make_unique<QProcess>();
        m_wm->setProcessEnvironment(environment());
        m_wm->setStandardOutputFile(QProcess::nullDevice());
        m_wm->setStandardErrorFile(QProcess::nullDevice());
        m_wm->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // Ready once it announces itself on the root window.
        QDeadlineTimer deadline(kDeadlineMs);
        int restarts = 0;
        while (!deadline.hasExpired()) {
            if (runClient(QStringLiteral("xprop"),
                          {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QLatin1String("window id"))) {
                if (waitUntilNewWindowsAreManaged())
                    return true;
                m_error = QStringLiteral("openbox does not manage new windows");
                stop();
                return false;
            }
            // openbox may give up when it starts while the new display is still busy;
            // it is started again then, a few times.
            if (m_wm->waitForFinished(0) && restarts++ < 3)
                m_wm->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            QThread::msleep(20);
        }
        m_error = m_wm->state() == QProcess::NotRunning
                      ? QStringLiteral("openbox ended at start (exit code %1)").arg(m_wm->exitCode())
                      : QStringLiteral("openbox did not come up");
        stop();
        return false;
    }
    return true;
}

bool XvfbSession::waitUntilNewWindowsAreManaged() {
    const QString title = QStringLiteral("vexa-wm-probe");
    const auto managedWindows = [this] {
        QList<qulonglong> ids;
        const QString list = runClient(
            QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
        for (const QRegularExpressionMatch& m : hex.globalMatch(list))
            ids.append(m.captured().toULongLong(nullptr, 16));
        return ids;
    };
    const auto probeId = [this, &title] {
        static const QRegularExpression id(QStringLiteral("Window id: (0x[0-9a-fA-F]+)"));
        const QString info = runClient(QStringLiteral("xwininfo"), {QStringLiteral("-name"), title});
        const QRegularExpressionMatch m = id.match(info);
        return m.hasMatch() ? m.captured(1).toULongLong(nullptr, 16) : 0;
    };
    // A window mapped before openbox has taken the display over is never managed: a fresh
    // probe is tried then, each given longer, until the shared deadline.
    QDeadlineTimer overall(kDeadlineMs);
    for (qint64 attempt = 1; !overall.hasExpired(); ++attempt) {
        QProcess probe;
        probe.setProcessEnvironment(environment());
        probe.setStandardOutputFile(QProcess::nullDevice());
        probe.setStandardErrorFile(QProcess::nullDevice());
        probe.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), title, QStringLiteral("probe")});
        if (!probe.waitForStarted(kDeadlineMs))
            return false;
        // First the window (a loaded machine may take a while to start the probe), then
        // the window manager's hold on it.
        qulonglong id = 0;
        while (!(id = probeId()) && !overall.hasExpired() && probe.state() == QProcess::Running)
            QThread::msleep(20);
        bool managed = false;
        QDeadlineTimer deadline(std::min(1500 * attempt, overall.remainingTime()));
        while (id && !(managed = managedWindows().contains(id)) && !deadline.hasExpired())
            QThread::msleep(20);
        probe.kill();
        probe.waitForFinished(3000);
        if (managed) {
            // The next client may be given the same window id; openbox must be done with this one.
            QDeadlineTimer gone(3000);
            while (managedWindows().contains(id) && !gone.hasExpired())
                QThread::msleep(20);
            return true;
        }
    }
    return false;
}

void XvfbSession::stop() {
    for (auto* p : {&m_wm, &m_xvfb}) {
        if (*p && (*p)->state() != QProcess::NotRunning) {
            (*p)->terminate();
            if (!(*p)->waitForFinished(3000)) {
                (*p)->kill();
                (*p)->waitForFinished(3000);
            }
        }
        p->reset();
    }
}

bool XvfbSession::running() const { return m_xvfb && m_xvfb->state() == QProcess::Running; }

QProcessEnvironment XvfbSession::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const QString home = m_home.path();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    return env;
}

QString XvfbSession::runClient(const QString& program, const QStringList& args, int timeoutMs) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

ChildTestRun runTestsOnDisplay(const XvfbSession& server, const char* childSwitch, const QString& filter,
                               int timeoutMs) {
    QProcess child;
    QProcessEnvironment env = server.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(childSwitch), QStringLiteral("1"));
    unwindFullyOnMalloc(env);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    ChildTestRun run;
    run.finished = child.waitForFinished(timeoutMs);
    if (!run.finished) {
        child.kill();
        child.waitForFinished(10000);
    }
    run.exitCode = child.exitCode();
    run.output = child.readAll();
    return run;
}

}  // namespace vexa::test
