#include "runner/browser/browser_channel.h"

namespace vexa::runner {

ChannelMethodTable& BrowserMethods() {
    static ChannelMethodTable table;
    return table;
}

void HandleBrowserMethodCall(RunnerWindow& window, const engine::MethodCall& call,
                             std::unique_ptr<engine::MethodResult> result) {
    BrowserMethods().dispatch(window, call, std::move(result));
}

engine::ServeOn BrowserMethodPlacement(const QString& method) {
    return BrowserMethods().placement(method, engine::ServeOn::Worker);
}

}  // namespace vexa::runner
