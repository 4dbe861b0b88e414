#include "runner/window_channel.h"

namespace vexa::runner {

void ChannelMethodTable::add(const QString& method, ChannelMethodEntry entry) {
    m_methods.insert_or_assign(method, std::move(entry));
}

const ChannelMethodEntry* ChannelMethodTable::find(const QString& method) const {
    auto it = m_methods.find(method);
    return it == m_methods.end() ? nullptr : &it->second;
}

void ChannelMethodTable::dispatch(RunnerWindow& window, const engine::MethodCall& call,
                                  std::unique_ptr<engine::MethodResult> result) const {
    const ChannelMethodEntry* entry = find(call.method);
    if (!entry || !entry->run) {
        result->notImplemented();
        return;
    }
    entry->run(window, call, std::move(result));
}

engine::ServeOn ChannelMethodTable::placement(const QString& method, engine::ServeOn fallback) const {
    const ChannelMethodEntry* entry = find(method);
    return entry ? entry->where : fallback;
}

ChannelMethodTable& WindowMethods() {
    static ChannelMethodTable table;
    return table;
}

void HandleWindowMethodCall(RunnerWindow& window, const engine::MethodCall& call,
                            std::unique_ptr<engine::MethodResult> result) {
    WindowMethods().dispatch(window, call, std::move(result));
}

engine::ServeOn WindowMethodPlacement(const QString& method) {
    return WindowMethods().placement(method, engine::ServeOn::GuiThread);
}

const engine::EncodableMap* RequireMapArguments(const engine::MethodCall& call,
                                                std::unique_ptr<engine::MethodResult>& result) {
    const engine::EncodableMap* map = call.arguments.asMap();
    if (!map)
        result->error(QStringLiteral("bad_arguments"), QStringLiteral("Expected a map of arguments."));
    return map;
}

const engine::EncodableMap& MapArgumentsOrEmpty(const engine::MethodCall& call) {
    static const engine::EncodableMap kEmpty;
    const engine::EncodableMap* map = call.arguments.asMap();
    return map ? *map : kEmpty;
}

}  // namespace vexa::runner
