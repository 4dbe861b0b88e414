#pragma once

#include "platform/atomic_file.h"
#include "platform/shared_file.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QThread>

#include <QStringList>

#include <atomic>
#include <mutex>

namespace vexa::test {

// Another window process that holds a shared file's lock ("<file>.lock") until the test lets go:
// a window hung while it writes. Runs the store_writer tool (built beside the test executables).
class OtherWindowHoldingLock {
public:
    explicit OtherWindowHoldingLock(const QString& file) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/store_writer"),
                        {QStringLiteral("--hold-lock-of"), file});
    }
    ~OtherWindowHoldingLock() { release(); }

    // Whether it took the lock.
    bool holding() {
        return waitUntil(
                   [this] {
                       m_process.waitForReadyRead(20);
                       m_output += m_process.readAllStandardOutput();
                       return m_output.contains("holding\n") || m_process.state() == QProcess::NotRunning;
                   },
                   kDeadlineMs) &&
               m_output.contains("holding\n");
    }
    void release() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kDeadlineMs))
            m_process.kill();
        m_process.waitForFinished(kDeadlineMs);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

// Counts the shared-file work (lock waits, whole reads, updates, stamps) and the files replaced on the
// thread that made it, while it lives: a GUI thread must do none.
class FileWorkOnThisThread {
public:
    FileWorkOnThisThread() {
        thread() = QThread::currentThreadId();
        count() = 0;
        waited() = 0;
        {
            const std::lock_guard guard(mutex());
            seen().clear();
        }
        platform::setSharedFileObserver(&observe);
        platform::setReplaceStepObserver(&replaced);
    }
    ~FileWorkOnThisThread() {
        platform::setSharedFileObserver(nullptr);
        platform::setReplaceStepObserver(nullptr);
    }
    int done() const { return count().load(); }
    // Of that work, the lock waits, updates and files replaced: what waits for another window.
    int waitsAndWrites() const { return waited().load(); }
    // The files of that work, for a failure's message.
    static QString files() {
        const std::lock_guard guard(mutex());
        return seen().join(QStringLiteral(", "));
    }

private:
    static std::atomic<Qt::HANDLE>& thread() {
        static std::atomic<Qt::HANDLE> value{nullptr};
        return value;
    }
    static std::atomic<int>& count() {
        static std::atomic<int> value{0};
        return value;
    }
    static std::atomic<int>& waited() {
        static std::atomic<int> value{0};
        return value;
    }
    static std::mutex& mutex() {
        static std::mutex value;
        return value;
    }
    static QStringList& seen() {
        static QStringList value;
        return value;
    }
    static void note(const QString& file) {
        ++count();
        const std::lock_guard guard(mutex());
        seen().append(file);
    }
    static void observe(platform::SharedFileWork work, const QString& file) {
        static const char* const names[] = {"lock wait", "read", "update", "stamp"};
        if (QThread::currentThreadId() != thread().load())
            return;
        if (work == platform::SharedFileWork::LockWait || work == platform::SharedFileWork::Update)
            ++waited();
        note(QString::fromLatin1(names[int(work)]) + QStringLiteral(" of ") + file);
    }
    static void replaced(platform::ReplaceStep step, const QByteArray& target) {
        if (step == platform::ReplaceStep::Starting && QThread::currentThreadId() == thread().load()) {
            ++waited();
            note(QString::fromUtf8(target));
        }
    }
};

}  // namespace vexa::test
