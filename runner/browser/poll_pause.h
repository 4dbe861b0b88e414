#pragma once

#include "platform/clock.h"

#include <chrono>

namespace vexa::runner {

// The pause between two checks of a condition the runner waits for (a page that settles, a
// button that turns enabled): a plain sleep on the desktop's clock. A clock that sets the
// time spent waiting for the page apart from the waits made on purpose asks IsPollPause()
// from inside its sleep.
void PollPause(platform::Clock& clock, std::chrono::milliseconds duration);

// True on this thread while PollPause sleeps.
bool IsPollPause();

}  // namespace vexa::runner
