#pragma once

#include "engine/method_channel.h"
#include "platform/platform_types.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QObject;

// What every method of the runner's channels is built from: a table of methods by name, and
// the replies and argument readers they share. Desktop services include this, not the window
// channel that installs them all.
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

// The main window as the window system names it, and the scale of the call: physical
// pixels per logical pixel (the window's DPI over 96, 1.0 when the DPI reads as 0).
struct MainWindowContext {
    platform::WindowId window = 0;
    double scale = 1.0;
};
// Nullopt when the main window is not created or no longer a window.
std::optional<MainWindowContext> ReadMainWindow(RunnerWindow& window);

// {success: <success>}; methods add their keys to it.
engine::EncodableMap SuccessReply(bool success);
// A flag travels as a number: set when it is not 0 (NaN counts as set). A boolean, like
// any value that is not a number, reads as absent and gives `fallback`.
bool FlagArg(const engine::EncodableMap* args, const QString& key, bool fallback);

// Runs `work` on `context`'s thread (the GUI thread) and returns when it has run:
// directly when already there, else through the event loop. Worker methods use it for
// widget work; the GUI thread never waits for the worker, so this cannot deadlock.
void RunOnGuiThread(QObject* context, const std::function<void()>& work);

// The arguments of a call as a map. A non-map argument is answered with
// "bad_arguments" and gives null; the caller then returns.
const engine::EncodableMap* RequireMapArguments(const engine::MethodCall& call,
                                                std::unique_ptr<engine::MethodResult>& result);
// The arguments as a map, a non-map reading as an empty map.
const engine::EncodableMap& MapArgumentsOrEmpty(const engine::MethodCall& call);

}  // namespace vexa::runner
