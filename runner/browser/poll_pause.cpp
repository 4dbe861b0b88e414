#include "runner/browser/poll_pause.h"

namespace vexa::runner {

namespace {

thread_local bool t_inPollPause = false;

}  // namespace

void PollPause(platform::Clock& clock, std::chrono::milliseconds duration) {
    t_inPollPause = true;
    clock.sleep(duration);
    t_inPollPause = false;
}

bool IsPollPause() { return t_inPollPause; }

}  // namespace vexa::runner
