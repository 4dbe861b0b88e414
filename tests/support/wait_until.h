#pragma once

#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace vexa::test {

// Polls until `condition` holds or the deadline passes. Only for waiting on another
// process or a real X server/browser; everything of our own runs on the injected clock.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000, int pollMs = 20) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
    return true;
}

}  // namespace vexa::test
