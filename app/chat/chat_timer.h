#pragma once

#include "app/kit/periodic_timer.h"

#include <chrono>
#include <functional>
#include <memory>

namespace vexa::app {

class ChatCenterContext;

// One timer of a Chat Center, made on its first start. It starts nothing once the screen is
// disposed and runs nothing once the screen is no longer mounted.
class ChatTimer {
public:
    explicit ChatTimer(ChatCenterContext& context) : m_context(&context) {}
    ChatTimer(const ChatTimer&) = delete;
    ChatTimer& operator=(const ChatTimer&) = delete;

    // (Re)starts the timer to run `fire` once after `delay`.
    void startOnce(std::chrono::milliseconds delay, std::function<void()> fire);
    // (Re)starts the timer to run `tick` every `interval`.
    void startRepeating(std::chrono::milliseconds interval, std::function<void()> tick);
    void cancel();
    bool active() const { return m_timer && m_timer->isActive(); }

private:
    PeriodicTimer* restart();

    ChatCenterContext* m_context;
    std::unique_ptr<PeriodicTimer> m_timer;
};

}  // namespace vexa::app
