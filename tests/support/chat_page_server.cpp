#include "tests/support/chat_page_server.h"

#include "tests/support/test_home.h"
#include "tests/support/wait_until.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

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
    const QString script = QDir(sourceDir()).filePath(QStringLiteral("tests/support/chat_page_server.py"));
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->start(python, {QStringLiteral("-u"), script, QStringLiteral("--directory"), m_folder});
    if (!m_server->waitForStarted(kDeadlineMs)) {
        m_error = QStringLiteral("the page server did not start");
        return false;
    }
    // The system picks free ports, and the server prints them.
    static const QRegularExpression announce(QStringLiteral("port (\\d+) secure (\\d+)"));
    QByteArray output;
    QDeadlineTimer deadline(kDeadlineMs);
    while (!deadline.hasExpired() && m_server->state() == QProcess::Running) {
        m_server->waitForReadyRead(100);
        output += m_server->readAll();
        const auto match = announce.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            m_securePort = match.captured(2).toInt();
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
    m_port = 0;
    m_securePort = 0;
}

qint64 ChatPageServer::processId() const { return m_server ? m_server->processId() : 0; }

QString ChatPageServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
}

QString ChatPageServer::secureUrl(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1/%2").arg(m_securePort).arg(path);
}

namespace {

QString withQuery(const QString& base, const ChatPageServer::Query& query) {
    QUrl address(base);
    QUrlQuery items;
    for (const auto& [key, value] : query)
        items.addQueryItem(key, QString::fromUtf8(QUrl::toPercentEncoding(value)));
    address.setQuery(items);
    return address.toString(QUrl::FullyEncoded);
}

}  // namespace

QString ChatPageServer::chatUrl(const QString& provider, const Query& query) const {
    return withQuery(url(QStringLiteral("chat/") + provider.toLower()), query);
}

QString ChatPageServer::secureChatUrl(const QString& provider, const Query& query) const {
    return withQuery(secureUrl(QStringLiteral("chat/") + provider.toLower()), query);
}

QString ChatPageServer::notesUrl(const QString& title, const QString& label) const {
    return withQuery(url(QStringLiteral("notes")),
                     {{QStringLiteral("title"), title}, {QStringLiteral("page"), label}});
}

std::optional<QByteArray> ChatPageServer::request(const QByteArray& method, const QByteArray& path) {
    if (m_port == 0) {
        m_error = QStringLiteral("the page server is not running");
        return std::nullopt;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = QStringLiteral("no socket");
        return std::nullopt;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        m_error = QStringLiteral("the page server does not answer on port %1").arg(m_port);
        return std::nullopt;
    }
    const QByteArray text = method + ' ' + path +
                            " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    if (::send(fd, text.constData(), size_t(text.size()), MSG_NOSIGNAL) != ssize_t(text.size())) {
        m_error = QStringLiteral("the request to the page server failed");
        return std::nullopt;
    }
    QByteArray answer;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            m_error = QStringLiteral("the page server's answer broke off");
            return std::nullopt;
        }
        if (n == 0)
            break;
        answer.append(buffer, n);
    }
    const qsizetype bodyStart = answer.indexOf("\r\n\r\n");
    if (!answer.startsWith("HTTP/") || bodyStart < 0 || answer.split(' ').value(1) != "200") {
        m_error = QStringLiteral("the page server answered: ") + QString::fromUtf8(answer.left(80));
        return std::nullopt;
    }
    return answer.mid(bodyStart + 4);
}

QList<PageReport> ChatPageServer::reports() {
    const std::optional<QByteArray> body = request("GET", "/record");
    if (!body)
        return {};
    QList<PageReport> result;
    const QJsonArray entries =
        QJsonDocument::fromJson(*body).object().value(QStringLiteral("entries")).toArray();
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        result.append(
            {entry.value(QStringLiteral("kind")).toString(), entry.value(QStringLiteral("page")).toString(),
             entry.value(QStringLiteral("text")).toString(), entry.value(QStringLiteral("title")).toString(),
             qint64(entry.value(QStringLiteral("at")).toDouble())});
    }
    return result;
}

QStringList ChatPageServer::submissions(const QString& page) {
    QStringList texts;
    for (const PageReport& report : reports())
        if (report.kind == QLatin1String("submission") && (page.isEmpty() || report.page == page))
            texts.append(report.text);
    return texts;
}

int ChatPageServer::count(const QString& kind, const QString& page) {
    int n = 0;
    for (const PageReport& report : reports())
        if (report.kind == kind && (page.isEmpty() || report.page == page))
            ++n;
    return n;
}

bool ChatPageServer::resetReports() { return request("POST", "/reset").has_value(); }

}  // namespace vexa::test
