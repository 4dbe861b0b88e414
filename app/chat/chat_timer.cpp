#include "app/chat/chat_timer.h"

#include "app/chat/chat_center_context.h"

namespace vexa::app {

PeriodicTimer* ChatTimer::restart() {
    if (m_context->disposed())
        return nullptr;
    if (!m_timer)
        m_timer = m_context->makeTimer();
    else
        m_timer->stop();
    return m_timer.get();
}

void ChatTimer::startOnce(std::chrono::milliseconds delay, std::function<void()> fire) {
    PeriodicTimer* timer = restart();
    if (!timer)
        return;
    ChatCenterContext* context = m_context;
    app::startOnce(*timer, delay, [context, fire = std::move(fire)] {
        if (context->mounted() && fire)
            fire();
    });
}

void ChatTimer::startRepeating(std::chrono::milliseconds interval, std::function<void()> tick) {
    PeriodicTimer* timer = restart();
    if (!timer)
        return;
    ChatCenterContext* context = m_context;
    timer->start(interval, [context, tick = std::move(tick)] {
        if (context->mounted() && tick)
            tick();
    });
}

void ChatTimer::cancel() {
    if (m_timer)
        m_timer->stop();
}

}  // namespace vexa::app
