#pragma once

#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace vexa::test {

// How long a test waits for what it started to come up or to follow a request: a helper
// process, a display, a window manager, a bus, a server's announcement, a program's window.
// Generous for a loaded machine running a sanitizer build; every wait ends as soon as its
// condition holds, so only a real failure costs the whole of it.
constexpr int kDeadlineMs = 120000;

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
