#include "app/writing/spelling_service.h"

#include <coroutine>
#include <memory>
#include <optional>

namespace vexa::app {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodReply;

namespace {

// The first of two events to arrive: the runner's reply or the end of the time limit. The
// waiting coroutine is resumed once, by whichever comes first; the later one finds it done.
struct ReplyRace {
    bool done = false;
    std::optional<MethodReply> reply;  // none: the time ran out
    std::coroutine_handle<> waiter;

    void finish(std::optional<MethodReply> outcome) {
        if (done)
            return;
        done = true;
        reply = std::move(outcome);
        if (const std::coroutine_handle<> h = std::exchange(waiter, {}))
            h.resume();
    }
};

// Trivially destructible and awaited as a named local (g++ 12 destroys some temporaries of a
// co_await expression twice).
struct RaceAwaitable {
    ReplyRace* race;
    bool await_ready() const noexcept { return race->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { race->waiter = h; }
    void await_resume() const noexcept {}
};

// Ends the race when the limit passes; holds the race weakly so that it keeps nothing alive
// once the check has its answer.
QCoro::Task<> expireAfter(platform::Clock* clock, std::chrono::milliseconds limit,
                          std::weak_ptr<ReplyRace> race) {
    QCoro::Task<> wait = clock->delay(limit);
    co_await wait;
    if (const std::shared_ptr<ReplyRace> r = race.lock())
        r->finish(std::nullopt);
}

void startCall(engine::MethodChannel& channel, const EncodableMap& arguments,
               const std::shared_ptr<ReplyRace>& race) {
    channel.invokeMethod(QStringLiteral("checkSpelling"), EncodableValue(arguments),
                         [race](const MethodReply& reply) { race->finish(reply); });
}

bool isTrue(const EncodableMap& map, const QString& key) {
    const auto it = map.find(key);
    const bool* flag = it == map.end() ? nullptr : it->second.getIf<bool>();
    return flag && *flag;
}

SpellingResult readReply(const MethodReply& reply) {
    if (!reply.isSuccess())
        return {};
    const EncodableMap* map = reply.value().asMap();
    if (!map)
        return {};
    SpellingResult result;
    const auto it = map->find(QStringLiteral("suggestions"));
    if (it != map->end() && !it->second.isNull()) {
        const EncodableList* list = it->second.asList();
        if (!list)
            return {};
        for (const EncodableValue& item : *list) {
            if (result.suggestions.size() == SpellingService::kMaxSuggestions)
                break;
            if (const QString* text = item.asString())
                result.suggestions.append(*text);
        }
    }
    result.supported = isTrue(*map, QStringLiteral("supported"));
    result.misspelled = isTrue(*map, QStringLiteral("misspelled"));
    return result;
}

}  // namespace

SpellingService::SpellingService(engine::MethodChannel* channel, platform::Clock& clock)
    : m_channel(channel), m_clock(&clock) {}

QCoro::Task<SpellingResult> SpellingService::check(QString word, QString language) {
    if (word.trimmed().size() <= 1)
        co_return SpellingResult{true, false, {}};
    if (!m_channel)
        co_return SpellingResult{};

    auto race = std::make_shared<ReplyRace>();
    const EncodableMap arguments{{QStringLiteral("word"), EncodableValue(word)},
                                 {QStringLiteral("language"), EncodableValue(language)}};
    // Left to run on its own: it ends at the limit and then finds the race decided.
    QCoro::Task<> limit = expireAfter(m_clock, kReplyLimit, race);
    startCall(*m_channel, arguments, race);
    RaceAwaitable awaitable{race.get()};
    co_await awaitable;
    co_return race->reply ? readReply(*race->reply) : SpellingResult{};
}

}  // namespace vexa::app
