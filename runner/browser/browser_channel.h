#pragma once

#include "runner/window_channel.h"

namespace vexa::runner {

// The methods of `vexa_ai/browser`. Every browser step runs on the worker, one call
// at a time in arrival order, so the GUI thread keeps answering the clipboard.
ChannelMethodTable& BrowserMethods();

void HandleBrowserMethodCall(RunnerWindow& window, const engine::MethodCall& call,
                             std::unique_ptr<engine::MethodResult> result);
engine::ServeOn BrowserMethodPlacement(const QString& method);

}  // namespace vexa::runner
