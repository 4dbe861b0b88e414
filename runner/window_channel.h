#pragma once

#include "engine/method_channel.h"

#include <functional>
#include <memory>

namespace vexa::runner {

class RunnerWindow;

using ChannelMethod = std::function<void(RunnerWindow& window, const engine::MethodCall& call,
                                         std::unique_ptr<engine::MethodResult> result)>;

struct ChannelMethodEntry {
    ChannelMethod run;
    // Methods that move the foreground, send keys, replace the clipboard or start
    // windows queue behind the browser steps on the worker; read-only ones answer at once.
    engine::ServeOn where = engine::ServeOn::GuiThread;
};

// A table of methods by name for one channel; a method that is not in the table
// answers "not implemented".
class ChannelMethodTable {
public:
    void add(const QString& method, ChannelMethodEntry entry);
    const ChannelMethodEntry* find(const QString& method) const;
    void dispatch(RunnerWindow& window, const engine::MethodCall& call,
                  std::unique_ptr<engine::MethodResult> result) const;
    engine::ServeOn placement(const QString& method, engine::ServeOn fallback) const;

private:
    std::map<QString, ChannelMethodEntry> m_methods;
};

// The methods of `vexa_ai/window`; desktop services add theirs at start-up.
ChannelMethodTable& WindowMethods();

void HandleWindowMethodCall(RunnerWindow& window, const engine::MethodCall& call,
                            std::unique_ptr<engine::MethodResult> result);
engine::ServeOn WindowMethodPlacement(const QString& method);

// The arguments of a call as a map. A non-map argument is answered with
// "bad_arguments" and gives null; the caller then returns.
const engine::EncodableMap* RequireMapArguments(const engine::MethodCall& call,
                                                std::unique_ptr<engine::MethodResult>& result);
// The arguments as a map, a non-map reading as an empty map.
const engine::EncodableMap& MapArgumentsOrEmpty(const engine::MethodCall& call);

}  // namespace vexa::runner
