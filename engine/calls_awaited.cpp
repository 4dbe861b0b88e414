#include "engine/calls_awaited.h"

#include <QMutexLocker>

namespace vexa::engine {

CallsAwaited& CallsAwaited::instance() {
    static CallsAwaited awaited;
    return awaited;
}

QList<quint64> CallsAwaited::calls(const BinaryMessenger* messenger, Side to) const {
    const QMutexLocker locker(&m_lock);
    QList<quint64> calls;
    for (const auto& [call, where] : m_calls)
        if (where.first == messenger && where.second == to)
            calls.append(call);
    return calls;
}

quint64 CallsAwaited::start(const BinaryMessenger* messenger, Side to) {
    const QMutexLocker locker(&m_lock);
    const quint64 call = ++m_last;
    m_calls.emplace(call, std::pair{messenger, to});
    return call;
}

void CallsAwaited::end(quint64 call) {
    {
        const QMutexLocker locker(&m_lock);
        if (m_calls.erase(call) == 0)
            return;
    }
    emit heard(call);
}

}  // namespace vexa::engine
