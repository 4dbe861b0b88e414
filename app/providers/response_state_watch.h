#pragma once

#include "app/providers/ai_response_state.h"
#include "platform/clock.h"

#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vexa::app {

// One look at an AI page's responding state.
using ResponseStateLook = std::function<QCoro::Task<AiResponseState>()>;

// A look whose state was the one waited for, and when it was taken.
struct SeenResponseState {
    AiResponseState state;
    QDateTime at;
};

// Looks at the page's responding state every `interval` until a look is `wanted`, `until` has
// passed or `keepGoing` says no more. The traffic test and the Chat Center's answers time an
// answer's start and end by the same looks, so their figures mean the same.
QCoro::Task<std::optional<SeenResponseState>>
watchResponseState(platform::Clock& clock, ResponseStateLook look,
                   std::function<bool(const AiResponseState&)> wanted, QDateTime until,
                   std::chrono::milliseconds interval, std::function<bool()> keepGoing);

// The answer began: the page is seen answering.
inline bool answerStarted(const AiResponseState& state) { return state.observed && state.responding; }
// The answer ended: the page is seen, no longer answering.
inline bool answerEnded(const AiResponseState& state) { return state.observed && !state.responding; }

}  // namespace vexa::app
