#include "platform/clock.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <coroutine>
#include <qcoro/qcorotimer.h>

namespace vexa::platform {

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

qint64 SystemClock::elapsedMs() const {
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

QCoro::Task<> SystemClock::delay(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

void SystemClock::sleep(std::chrono::milliseconds duration) {
    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, duration.count())));
}

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

struct ManualClock::Waiter {
    qint64 deadline = 0;
    qint64 sequence = 0;
    std::coroutine_handle<> handle;
};

namespace {
// Kept trivially destructible and awaited as a named local: g++ 12 destroys some
// temporaries of a co_await expression twice, which freed the waiter under our feet.
// The coroutine frame's `waiter` keeps the slot alive.
struct WaiterAwaitable {
    std::coroutine_handle<>* slot;
    bool ready;
    bool await_ready() const noexcept { return ready; }
    void await_suspend(std::coroutine_handle<> h) noexcept { *slot = h; }
    void await_resume() const noexcept {}
};
} // namespace

ManualClock::ManualClock(QDateTime start) : m_start(std::move(start)) {}

ManualClock::~ManualClock() = default;

QDateTime ManualClock::now() const {
    return m_start.addMSecs(m_elapsed);
}

qint64 ManualClock::elapsedMs() const {
    return m_elapsed;
}

QCoro::Task<> ManualClock::delay(std::chrono::milliseconds duration) {
    auto waiter = std::make_shared<Waiter>();
    waiter->deadline = m_elapsed + std::max<qint64>(0, duration.count());
    waiter->sequence = ++m_sequence;
    const bool ready = duration.count() <= 0;
    if (!ready)
        m_waiters.push_back(waiter);
    WaiterAwaitable awaitable{&waiter->handle, ready};
    co_await awaitable;
}

void ManualClock::sleep(std::chrono::milliseconds duration) {
    advance(duration);
}

void ManualClock::advance(std::chrono::milliseconds duration) {
    const qint64 target = m_elapsed + std::max<qint64>(0, duration.count());
    // Resume one waiter at a time: a resumed coroutine may add new delays that fall
    // inside the same advance.
    for (;;) {
        auto next = std::min_element(m_waiters.begin(), m_waiters.end(), [](const auto& a, const auto& b) {
            return a->deadline != b->deadline ? a->deadline < b->deadline : a->sequence < b->sequence;
        });
        if (next == m_waiters.end() || (*next)->deadline > target || !(*next)->handle)
            break;
        auto waiter = *next;
        m_waiters.erase(next);
        m_elapsed = std::max(m_elapsed, waiter->deadline);
        waiter->handle.resume();
    }
    m_elapsed = std::max(m_elapsed, target);
}

bool ManualClock::advanceToNextDeadline() {
    if (m_waiters.empty())
        return false;
    qint64 earliest = m_waiters.front()->deadline;
    for (const auto& w : m_waiters)
        earliest = std::min(earliest, w->deadline);
    advance(std::chrono::milliseconds(std::max<qint64>(0, earliest - m_elapsed)));
    return true;
}

int ManualClock::pendingDelays() const {
    return static_cast<int>(m_waiters.size());
}

void ManualClock::setNow(const QDateTime& now) {
    m_start = now.addMSecs(-m_elapsed);
}

} // namespace vexa::platform
