#include "app/providers/response_state_watch.h"

namespace vexa::app {

QCoro::Task<std::optional<SeenResponseState>>
watchResponseState(platform::Clock& clock, ResponseStateLook look,
                   std::function<bool(const AiResponseState&)> wanted, QDateTime until,
                   std::chrono::milliseconds interval, std::function<bool()> keepGoing) {
    while (keepGoing() && clock.now() < until) {
        // co-await-safe: callers pass the program's clock, which outlives every window.
        QCoro::Task<AiResponseState> looking = look();
        const AiResponseState state = co_await looking;
        if (wanted(state))
            co_return SeenResponseState{.state = state, .at = clock.now()};
        QCoro::Task<> waiting = clock.delay(interval);
        co_await waiting;
    }
    co_return std::nullopt;
}

}  // namespace vexa::app
