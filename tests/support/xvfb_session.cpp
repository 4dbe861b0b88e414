#include "tests/support/xvfb_session.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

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
                   QStringLiteral("tcp")});
    ::close(fds[1]);
    QByteArray number;
    if (m_xvfb->waitForStarted(5000)) {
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
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (runClient(QStringLiteral("xprop"),
                          {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QLatin1String("window id")))
                return true;
            QThread::msleep(20);
        }
        m_error = QStringLiteral("openbox did not come up");
        stop();
        return false;
    }
    return true;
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

}  // namespace vexa::test
