#pragma once

#include <QString>

#include <memory>

class QProcess;

namespace vexa::test {

// Serves a folder of our own chat pages over HTTP on 127.0.0.1 (python3's http.server
// on a free port), for tests that drive a real browser. Stops the server it started.
class ChatPageServer {
public:
    // `folder` defaults to tests/fixtures/chat_pages of the source tree.
    explicit ChatPageServer(QString folder = {});
    ~ChatPageServer();
    ChatPageServer(const ChatPageServer&) = delete;
    ChatPageServer& operator=(const ChatPageServer&) = delete;

    // False with error() set when python3 is missing or the server does not come up.
    bool start();
    void stop();

    QString error() const { return m_error; }
    qint64 processId() const;
    // "http://127.0.0.1:<port>/<path>".
    QString url(const QString& path) const;

private:
    QString m_folder;
    QString m_error;
    int m_port = 0;
    std::unique_ptr<QProcess> m_server;
};

}  // namespace vexa::test
