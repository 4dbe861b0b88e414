#include "runner/channel_methods.h"

#include "runner/runner_utils.h"
#include "runner/runner_window.h"
#include "runner/window_placement.h"

#include <QMetaObject>
#include <QThread>

namespace vexa::runner {

using engine::EncodableMap;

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

std::optional<MainWindowContext> ReadMainWindow(RunnerWindow& window) {
    const platform::WindowId id = platform::WindowId(window.WindowHandle());
    const platform::WindowSystem& windows = window.Desktop().windows;
    if (id == 0 || !windows.isWindow(id))
        return std::nullopt;
    return MainWindowContext{id, ScaleForDpi(windows.dpi(id))};
}

EncodableMap SuccessReply(bool success) { return EncodableMap{{QStringLiteral("success"), success}}; }

bool FlagArg(const EncodableMap* args, const QString& key, bool fallback) {
    return NumberArg(args, key, fallback ? 1.0 : 0.0) != 0.0;
}

void RunOnGuiThread(QObject* context, const std::function<void()>& work) {
    if (QThread::currentThread() == context->thread())
        work();
    else
        QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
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
