#pragma once

#include <limits>

namespace vexa::app {

// Use counts stop at the largest int: one more would wrap negative, and a negative count
// reads back as never used.
constexpr int addUses(int count, int more) {
    constexpr int kMost = std::numeric_limits<int>::max();
    return more > 0 && count > kMost - more ? kMost : count + more;
}

}  // namespace vexa::app
