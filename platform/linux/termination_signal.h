#pragma once

#include <functional>

namespace vexa::platform::linux_backend {

// Hands the process's termination signal (SIGTERM: a ToolBox window ending its app, a session
// logging out) to `handler` on the event loop, once, instead of ending the process at once, so
// that it can finish what it was saving. A second signal ends the process as usual. Call once,
// after the QCoreApplication exists.
void onTerminationSignal(std::function<void()> handler);

}  // namespace vexa::platform::linux_backend
