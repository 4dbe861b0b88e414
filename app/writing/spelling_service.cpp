#include "app/writing/spelling_service.h"

#include <algorithm>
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

// Ends the race when the limit passes, unless the reply came first and dropped the limit.
std::unique_ptr<platform::ScheduledCall> armLimit(platform::Clock& clock, std::chrono::milliseconds limit,
                                                  const std::shared_ptr<ReplyRace>& race) {
    return clock.callAfter(limit, [weak = std::weak_ptr<ReplyRace>(race)] {
        if (const std::shared_ptr<ReplyRace> r = weak.lock())
            r->finish(std::nullopt);
    });
}

void startCall(engine::MethodChannel& channel, const QString& method, const EncodableMap& arguments,
               const std::shared_ptr<ReplyRace>& race) {
    channel.invokeMethod(method, EncodableValue(arguments),
                         [race](const MethodReply& reply) { race->finish(reply); });
}

// One call with the reply limit; none when the time ran out first.
QCoro::Task<std::optional<MethodReply>> callWithinLimit(engine::MethodChannel* channel,
                                                        platform::Clock* clock, QString method,
                                                        EncodableMap arguments) {
    auto race = std::make_shared<ReplyRace>();
    std::unique_ptr<platform::ScheduledCall> limit = armLimit(*clock, SpellingService::kReplyLimit, race);
    startCall(*channel, method, arguments, race);
    RaceAwaitable awaitable{race.get()};
    co_await awaitable;
    limit.reset();
    co_return std::move(race->reply);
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

// The misspelled flags of a batch reply, one per word sent; none when the checker did not
// answer for the language or the reply is malformed.
std::optional<QList<bool>> readBatchReply(const MethodReply& reply, qsizetype count) {
    if (!reply.isSuccess())
        return std::nullopt;
    const EncodableMap* map = reply.value().asMap();
    if (!map || !isTrue(*map, QStringLiteral("supported")))
        return std::nullopt;
    const auto it = map->find(QStringLiteral("misspelled"));
    const EncodableList* list = it == map->end() ? nullptr : it->second.asList();
    if (!list || qsizetype(list->size()) != count)
        return std::nullopt;
    QList<bool> flags;
    flags.reserve(count);
    for (const EncodableValue& item : *list) {
        const bool* flag = item.getIf<bool>();
        flags.append(flag && *flag);
    }
    return flags;
}

}  // namespace

SpellingService::SpellingService(engine::MethodChannel* channel, platform::Clock& clock)
    : m_channel(channel), m_clock(&clock) {}

QCoro::Task<SpellingResult> SpellingService::check(QString word, QString language) {
    if (word.trimmed().size() <= 1)
        co_return SpellingResult{true, false, {}};
    if (!m_channel)
        co_return SpellingResult{};
    const EncodableMap arguments{{QStringLiteral("word"), EncodableValue(word)},
                                 {QStringLiteral("language"), EncodableValue(language)}};
    QCoro::Task<std::optional<MethodReply>> calling =
        callWithinLimit(m_channel, m_clock, QStringLiteral("checkSpelling"), arguments);
    const std::optional<MethodReply> reply = co_await calling;
    co_return reply ? readReply(*reply) : SpellingResult{};
}

QCoro::Task<QList<SpellingResult>> SpellingService::checkMany(QStringList words, QString language) {
    QList<SpellingResult> results(words.size(), SpellingResult{true, false, {}});
    // Positions of the words the runner is asked about.
    QList<qsizetype> asked;
    for (qsizetype i = 0; i < words.size(); ++i)
        if (words.at(i).trimmed().size() > 1)
            asked.append(i);
    // The service goes with its screen, which may close while a batch is out: the channel and the
    // clock (both the program's) are taken now.
    engine::MethodChannel* const channel = m_channel;
    platform::Clock* const clock = m_clock;
    for (qsizetype from = 0; from < asked.size(); from += kMaxWordsPerCall) {
        const qsizetype count = std::min<qsizetype>(kMaxWordsPerCall, asked.size() - from);
        EncodableList list;
        list.reserve(count);
        for (qsizetype i = from; i < from + count; ++i)
            list.emplace_back(words.at(asked.at(i)));
        std::optional<MethodReply> reply;
        if (channel) {
            const EncodableMap arguments{{QStringLiteral("words"), EncodableValue(std::move(list))},
                                         {QStringLiteral("language"), EncodableValue(language)}};
            QCoro::Task<std::optional<MethodReply>> calling =
                callWithinLimit(channel, clock, QStringLiteral("checkSpellingBatch"), arguments);
            reply = co_await calling;
        }
        const std::optional<QList<bool>> flags = reply ? readBatchReply(*reply, count) : std::nullopt;
        for (qsizetype i = 0; i < count; ++i)
            results[asked.at(from + i)] = flags ? SpellingResult{true, flags->at(i), {}} : SpellingResult{};
    }
    co_return results;
}

}  // namespace vexa::app
