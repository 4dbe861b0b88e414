#include "app/workspace/answer_search_handover.h"

#include <mutex>

namespace vexa::app::answer_search_sources {

namespace {

struct HandedOver {
    std::mutex mutex;
    QList<KeptAnswer> kept;
};

HandedOver& handedOver() {
    static HandedOver handed;
    return handed;
}

}  // namespace

void handOver(KeptAnswer kept) {
    HandedOver& handed = handedOver();
    const std::lock_guard guard(handed.mutex);
    // Nobody searching in this process: the oldest go, and the stamps have the index read their file.
    if (handed.kept.size() >= kMaxKeptAnswers)
        handed.kept.removeFirst();
    handed.kept.append(std::move(kept));
}

QList<KeptAnswer> takeHandedOver() {
    HandedOver& handed = handedOver();
    const std::lock_guard guard(handed.mutex);
    return std::exchange(handed.kept, {});
}

}  // namespace vexa::app::answer_search_sources
