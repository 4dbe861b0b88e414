#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class QProcess;

namespace vexa::test {

// One thing a served page reported: a submission, an attachment removed, a press of a
// button that nobody may press, a key that reached a page, an answer's first and last block.
struct PageReport {
    QString kind;   // "submission", "removed", "decoy", "key", "begun", "written"
    QString page;   // the page's label (the provider's name unless the address set one)
    QString text;   // the submitted text, the removed file, the pressed button's name, the key
                    // with its modifiers ("Control+v")
    QString title;  // for a submission: the page's title right after it
    qint64 at = 0;  // when the server took it, in ms since the epoch
};

// Serves chat pages of our own over HTTP on 127.0.0.1 (tests/support/chat_page_server.py
// on a free port), for tests that drive a real browser, and keeps a record of what the
// pages report, which the test reads back. Stops the server it started.
//
// The same pages are served over HTTPS on a second port, with a self-signed certificate
// for chatgpt.com, claude.ai, perplexity.ai, gemini.google.com and chat.vexa.test (made
// with the openssl program): for a browser that maps such a host to 127.0.0.1 and accepts
// the certificate, where the host is reached over HTTPS only. Both share one record.
//
// Pages: the files of a fixture folder, and provider-shaped pages at
// chatUrl("chatgpt" | "claude" | "gemini" | "perplexity" | "deepseek" | "sim", query):
// a title shaped like the provider's, a contenteditable prompt box, a Send button
// enabled by input, a Stop control for a while after each submit, and a title that
// changes after the first message. The query keys are listed in the script.
class ChatPageServer {
public:
    using Query = QList<std::pair<QString, QString>>;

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
    int port() const { return m_port; }
    // The HTTPS port; 0 when the openssl program is missing.
    int securePort() const { return m_securePort; }
    // "http://127.0.0.1:<port>/<path>".
    QString url(const QString& path) const;
    // "https://127.0.0.1:<securePort>/<path>".
    QString secureUrl(const QString& path) const;
    // A provider-shaped page, e.g. chatUrl("claude", {{"files", "a.pdf,b.png"}}).
    QString chatUrl(const QString& provider, const Query& query = {}) const;
    // The same page over HTTPS.
    QString secureChatUrl(const QString& provider, const Query& query = {}) const;
    // A page that is no chat, titled `title`, with a text area low on it; every key that
    // reaches it is reported as a "key" of the page labelled `label`.
    QString notesUrl(const QString& title, const QString& label) const;

    // Everything the pages reported, oldest first; empty with error() set when the
    // server does not answer.
    QList<PageReport> reports();
    // The texts submitted on the page labelled `page` (every page when empty).
    QStringList submissions(const QString& page = {});
    // How many reports of `kind` came from `page` (every page when empty).
    int count(const QString& kind, const QString& page = {});
    // Forgets every report.
    bool resetReports();

private:
    // One HTTP/1.0 request to the server; the body of a 200 answer, or nullopt.
    std::optional<QByteArray> request(const QByteArray& method, const QByteArray& path);

    QString m_folder;
    QString m_error;
    int m_port = 0;
    int m_securePort = 0;
    std::unique_ptr<QProcess> m_server;
};

}  // namespace vexa::test
