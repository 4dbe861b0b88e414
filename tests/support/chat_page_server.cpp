#include "tests/support/chat_page_server.h"

#include "tests/support/test_home.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace vexa::test {

ChatPageServer::ChatPageServer(QString folder) : m_folder(std::move(folder)) {
    if (m_folder.isEmpty())
        m_folder = QDir(sourceDir()).filePath(QStringLiteral("tests/fixtures/chat_pages"));
}

ChatPageServer::~ChatPageServer() { stop(); }

bool ChatPageServer::start() {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        m_error = QStringLiteral("python3 is not installed");
        return false;
    }
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    // Port 0: the system picks a free port, and the server prints it.
    m_server->start(python, {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                             QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("--directory"), m_folder});
    if (!m_server->waitForStarted(5000)) {
        m_error = QStringLiteral("python3 -m http.server did not start");
        return false;
    }
    static const QRegularExpression announce(QStringLiteral("port (\\d+)"));
    QByteArray output;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_server->state() == QProcess::Running) {
        m_server->waitForReadyRead(100);
        output += m_server->readAll();
        const auto match = announce.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return true;
        }
    }
    m_error = QStringLiteral("the page server did not say its port: ") + QString::fromUtf8(output);
    stop();
    return false;
}

void ChatPageServer::stop() {
    if (!m_server)
        return;
    m_server->terminate();
    if (!m_server->waitForFinished(3000)) {
        m_server->kill();
        m_server->waitForFinished(3000);
    }
    m_server.reset();
}

qint64 ChatPageServer::processId() const { return m_server ? m_server->processId() : 0; }

QString ChatPageServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
}

}  // namespace vexa::test
