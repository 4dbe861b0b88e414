#pragma once

#include "runner/channel_methods.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vexa::runner {

// The methods of `vexa_ai/window`; desktop services add theirs at start-up.
ChannelMethodTable& WindowMethods();

// Every method name of `vexa_ai/window`, in the order the dispatch knows them.
const QStringList& WindowMethodNames();

// Fills WindowMethods() once per process: this file's methods (placement, instances,
// program launching, the immediate window actions), stand-ins for the desktop services'
// methods, and then each desktop service's own methods, which replace the stand-ins.
void InstallWindowMethods();
// The methods served here, and a stand-in for every other method of the channel that
// answers with that method's failure reply until its service registers the real one.
void RegisterWindowChannelMethods(ChannelMethodTable& table);

// Answers every call exactly once with a map (or "not implemented" for an unknown
// method). While there is no main window, every call, unknown ones included, answers
// {success: false}.
void HandleWindowMethodCall(RunnerWindow& window, const engine::MethodCall& call,
                            std::unique_ptr<engine::MethodResult> result);
engine::ServeOn WindowMethodPlacement(const QString& method);

}  // namespace vexa::runner
