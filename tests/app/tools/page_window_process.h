#pragma once

// One window process and the lines it has printed; used by the two-process test of the shared
// font scale and language, its benchmark, and the draft editor's crash test.

#include "tests/support/wait_until.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <optional>

namespace vexa::test {

class PageWindowProcess {
public:
    PageWindowProcess(const QString& program, const QStringList& arguments) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
    }
    ~PageWindowProcess() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    PageWindowProcess(const PageWindowProcess&) = delete;
    PageWindowProcess& operator=(const PageWindowProcess&) = delete;

    // Waits for a line that starts with `word`; the number after it, or none when the process
    // ended or the deadline passed first.
    std::optional<qint64> waitFor(const QByteArray& word, int timeoutMs) {
        std::optional<qint64> value;
        waitUntil(
            [&] {
                m_process.waitForReadyRead(10);
                m_output += m_process.readAllStandardOutput();
                for (const QByteArray& line : m_output.split('\n'))
                    if (line == word || line.startsWith(word + ' ')) {
                        value = line.mid(word.size()).trimmed().toLongLong();
                        return true;
                    }
                return m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return value;
    }
    void say(const QByteArray& line) { m_process.write(line + '\n'); }
    // Waits until the process has ended of itself; false when the deadline passed first.
    bool waitForEnd(int timeoutMs) {
        return waitUntil(
            [&] { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(10); },
            timeoutMs);
    }
    // Ends the process as a crash would (SIGKILL) and waits until it is gone.
    void killHard() {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

}  // namespace vexa::test
