#include "platform/clock.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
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

namespace {

// The fallback: nothing to call off in a clock that only knows how to wait, so the wait runs
// out and finds the call gone.
class AbandonedCall final : public ScheduledCall {
public:
    explicit AbandonedCall(std::shared_ptr<std::function<void()>> fire) : m_fire(std::move(fire)) {}

private:
    std::shared_ptr<std::function<void()>> m_fire;
};

QCoro::Task<> callWhenDue(Clock* clock, std::chrono::milliseconds duration,
                          std::weak_ptr<std::function<void()>> fire) {
    QCoro::Task<> wait = clock->delay(duration);
    co_await wait;
    if (const std::shared_ptr<std::function<void()>> f = fire.lock())
        (*f)();
}

// A single-shot timer that may be called off from inside its own call.
class FiringTimer final : public QTimer {
public:
    bool firing = false;
};

class TimerCall final : public ScheduledCall {
public:
    TimerCall(std::chrono::milliseconds duration, std::function<void()> fire) : m_timer(new FiringTimer) {
        FiringTimer* timer = m_timer;
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, fire = std::move(fire)] {
            timer->firing = true;
            fire();
            timer->firing = false;
        });
        timer->start(duration);
    }
    ~TimerCall() override {
        m_timer->stop();
        // Called off by its own call: the timer is still delivering its timeout.
        if (m_timer->firing)
            m_timer->deleteLater();
        else
            delete m_timer;
    }

private:
    FiringTimer* m_timer;
};

}  // namespace

std::unique_ptr<ScheduledCall> Clock::callAfter(std::chrono::milliseconds duration, std::function<void()> fire) {
    auto shared = std::make_shared<std::function<void()>>(std::move(fire));
    QCoro::Task<> waiting = callWhenDue(this, duration, shared);
    return std::make_unique<AbandonedCall>(std::move(shared));
}

std::unique_ptr<ScheduledCall> SystemClock::callAfter(std::chrono::milliseconds duration,
                                                      std::function<void()> fire) {
    return std::make_unique<TimerCall>(duration, std::move(fire));
}

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

struct ManualClock::Waiter {
    qint64 deadline = 0;
    qint64 sequence = 0;
    std::coroutine_handle<> handle;
    std::function<void()> fire;  // a scheduled call instead of a waiting coroutine
};

class ManualClock::Call final : public ScheduledCall {
public:
    Call(std::weak_ptr<ManualClock*> clock, std::weak_ptr<Waiter> waiter)
        : m_clock(std::move(clock)), m_waiter(std::move(waiter)) {}
    ~Call() override {
        const std::shared_ptr<ManualClock*> clock = m_clock.lock();
        const std::shared_ptr<Waiter> waiter = m_waiter.lock();
        if (!clock || !waiter)
            return;
        std::vector<std::shared_ptr<Waiter>>& waiters = (*clock)->m_waiters;
        waiters.erase(std::remove(waiters.begin(), waiters.end(), waiter), waiters.end());
    }

private:
    std::weak_ptr<ManualClock*> m_clock;
    std::weak_ptr<Waiter> m_waiter;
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

std::unique_ptr<ScheduledCall> ManualClock::callAfter(std::chrono::milliseconds duration,
                                                      std::function<void()> fire) {
    auto waiter = std::make_shared<Waiter>();
    waiter->deadline = m_elapsed + std::max<qint64>(0, duration.count());
    waiter->sequence = ++m_sequence;
    waiter->fire = std::move(fire);
    m_waiters.push_back(waiter);
    return std::make_unique<Call>(m_self, waiter);
}

void ManualClock::advance(std::chrono::milliseconds duration) {
    const qint64 target = m_elapsed + std::max<qint64>(0, duration.count());
    // Resume one waiter at a time: a resumed coroutine may add new delays that fall
    // inside the same advance.
    for (;;) {
        auto next = std::min_element(m_waiters.begin(), m_waiters.end(), [](const auto& a, const auto& b) {
            return a->deadline != b->deadline ? a->deadline < b->deadline : a->sequence < b->sequence;
        });
        if (next == m_waiters.end() || (*next)->deadline > target || (!(*next)->handle && !(*next)->fire))
            break;
        auto waiter = *next;
        m_waiters.erase(next);
        m_elapsed = std::max(m_elapsed, waiter->deadline);
        if (waiter->handle)
            waiter->handle.resume();
        else
            waiter->fire();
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
