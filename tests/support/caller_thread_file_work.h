#pragma once

#include "platform/shared_file.h"

#include <QThread>

#include <atomic>

namespace vexa::test {

// Counts, while it lives, the shared-file work that may wait or read at length (a wait for a lock,
// a whole read, an update) done on the thread that made it: a call that must never wait for another
// window's lock shows it by a count of 0, however slow the machine, where a stopwatch would not.
// One at a time; it replaces any other observer while it lives.
class CallerThreadFileWork {
public:
    CallerThreadFileWork() {
        caller() = QThread::currentThreadId();
        count() = 0;
        platform::setSharedFileObserver(&observe);
    }
    ~CallerThreadFileWork() { platform::setSharedFileObserver(nullptr); }
    CallerThreadFileWork(const CallerThreadFileWork&) = delete;
    CallerThreadFileWork& operator=(const CallerThreadFileWork&) = delete;

    int done() const { return count().load(); }

private:
    static void observe(platform::SharedFileWork, const QString&) {
        if (QThread::currentThreadId() == caller())
            ++count();
    }
    static std::atomic<Qt::HANDLE>& caller() {
        static std::atomic<Qt::HANDLE> thread{nullptr};
        return thread;
    }
    static std::atomic<int>& count() {
        static std::atomic<int> works{0};
        return works;
    }
};

}  // namespace vexa::test
