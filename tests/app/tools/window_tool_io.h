#pragma once

// How the page window tools talk with their test: stamped lines on standard output, and the
// lines of standard input handed over one at a time; the tool quits when its input closes.

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <functional>

namespace vexa::test::window_tool {

inline void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// "<word> <ms since the epoch>".
inline QByteArray stamped(const char* word) {
    return QByteArray(word) + ' ' + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
}

// Runs `check` every 50 ms for as long as it lives: catches what a window shows after its own
// queued work.
class Poll {
public:
    explicit Poll(const std::function<void()>& check) {
        QObject::connect(&m_timer, &QTimer::timeout, qApp, check);
        m_timer.start(50);
    }

private:
    QTimer m_timer;
};

// Hands every line of standard input (trimmed) to `handle`; quits the application at its end.
class InputLines {
public:
    explicit InputLines(std::function<void(const QByteArray&)> handle)
        : m_handle(std::move(handle)), m_input(STDIN_FILENO, QSocketNotifier::Read) {
        QObject::connect(&m_input, &QSocketNotifier::activated, qApp, [this] { readSome(); });
    }

private:
    void readSome() {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            m_input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        m_pending.append(buffer, static_cast<qsizetype>(n));
        while (m_pending.contains('\n')) {
            const QByteArray line = m_pending.left(m_pending.indexOf('\n')).trimmed();
            m_pending.remove(0, m_pending.indexOf('\n') + 1);
            m_handle(line);
        }
    }

    std::function<void(const QByteArray&)> m_handle;
    QSocketNotifier m_input;
    QByteArray m_pending;
};

}  // namespace vexa::test::window_tool
