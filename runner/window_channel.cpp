#include "runner/window_channel.h"

#include "runner/clean_background.h"
#include "runner/clipboard_services.h"
#include "runner/hot_keys.h"
#include "runner/instances.h"
#include "runner/popup_menu.h"
#include "runner/program_launch.h"
#include "runner/runner_utils.h"
#include "runner/runner_window.h"
#include "runner/spell_checking.h"
#include "runner/window_placement.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWindow>

#include <mutex>

namespace vexa::runner {

using engine::EncodableList;
using engine::EncodableMap;
using engine::MethodCall;
using engine::MethodResult;
using engine::ServeOn;

ChannelMethodTable& WindowMethods() {
    static ChannelMethodTable table;
    return table;
}

const QStringList& WindowMethodNames() {
    static const QStringList names{
        QStringLiteral("readVDraftClipboard"),
        QStringLiteral("writeVDraftClipboard"),
        QStringLiteral("activateContentProcess"),
        QStringLiteral("checkSpelling"),
        QStringLiteral("restoreCleanBackground"),
        QStringLiteral("syncCleanBackground"),
        QStringLiteral("getWorkArea"),
        QStringLiteral("getBounds"),
        QStringLiteral("clipboardSequenceNumber"),
        QStringLiteral("readClipboardImage"),
        QStringLiteral("openScreenCapture"),
        QStringLiteral("openTaskManager"),
        QStringLiteral("openCommandPromptAt"),
        QStringLiteral("openCommandWindow"),
        QStringLiteral("runBatchFile"),
        QStringLiteral("openTextFile"),
        QStringLiteral("sendWindowsHotKey"),
        QStringLiteral("sendNewLineToPreviousWindow"),
        QStringLiteral("showNativeHotKeysMenu"),
        QStringLiteral("minimizeWindow"),
        QStringLiteral("closeWindow"),
        QStringLiteral("beginWindowDrag"),
        QStringLiteral("setBounds"),
        QStringLiteral("emergencyRestore"),
    };
    return names;
}

void HandleWindowMethodCall(RunnerWindow& window, const engine::MethodCall& call,
                            std::unique_ptr<engine::MethodResult> result) {
    if (!ReadMainWindow(window)) {
        result->success(SuccessReply(false));
        return;
    }
    WindowMethods().dispatch(window, call, std::move(result));
}

engine::ServeOn WindowMethodPlacement(const QString& method) {
    return WindowMethods().placement(method, engine::ServeOn::GuiThread);
}

namespace {

// A method that builds its reply from the main window and the arguments (a non-map
// argument reads as an empty map).
using ReplyBuilder = std::function<EncodableMap(RunnerWindow& window, const MainWindowContext& main,
                                                const EncodableMap* args)>;

ChannelMethodEntry Method(ReplyBuilder build, ServeOn where) {
    return {[build = std::move(build)](RunnerWindow& window, const MethodCall& call,
                                       std::unique_ptr<MethodResult> result) {
                // Checked again here: a queued call may run after the window has gone.
                const std::optional<MainWindowContext> main = ReadMainWindow(window);
                result->success(main ? build(window, *main, &MapArgumentsOrEmpty(call))
                                     : SuccessReply(false));
            },
            where};
}

// Until a desktop service registers its method, the method answers as that service
// does when it cannot do its work.
EncodableMap UnavailableReply(const QString& method) {
    if (method == QLatin1String("checkSpelling"))
        return EncodableMap{{QStringLiteral("supported"), false},
                            {QStringLiteral("misspelled"), false},
                            {QStringLiteral("suggestions"), EncodableList{}}};
    EncodableMap reply = SuccessReply(false);
    if (method == QLatin1String("syncCleanBackground")) {
        reply[QStringLiteral("errorCode")] = std::int64_t{0};
        reply[QStringLiteral("temporarilyClosed")] = false;
        reply[QStringLiteral("visible")] = false;
    } else if (method == QLatin1String("showNativeHotKeysMenu")) {
        reply[QStringLiteral("action")] = QString();
    }
    return reply;
}

}  // namespace

void RegisterWindowChannelMethods(ChannelMethodTable& table) {
    for (const QString& name : {QStringLiteral("readVDraftClipboard"), QStringLiteral("writeVDraftClipboard"),
                                QStringLiteral("checkSpelling"), QStringLiteral("restoreCleanBackground"),
                                QStringLiteral("syncCleanBackground"), QStringLiteral("readClipboardImage"),
                                QStringLiteral("sendWindowsHotKey"), QStringLiteral("showNativeHotKeysMenu")})
        table.add(name, Method([name](RunnerWindow&, const MainWindowContext&,
                                      const EncodableMap*) { return UnavailableReply(name); },
                               ServeOn::GuiThread));

    // Read-only: at once, on the GUI thread.
    table.add(
        QStringLiteral("getBounds"),
        Method([](RunnerWindow& w, const MainWindowContext& main,
                  const EncodableMap*) { return GetBounds(w.Desktop().windows, main.window, main.scale); },
               ServeOn::GuiThread));
    table.add(
        QStringLiteral("getWorkArea"),
        Method([](RunnerWindow& w, const MainWindowContext& main,
                  const EncodableMap*) { return GetWorkArea(w.Desktop().windows, main.window, main.scale); },
               ServeOn::GuiThread));
    table.add(QStringLiteral("clipboardSequenceNumber"),
              Method(
                  [](RunnerWindow& w, const MainWindowContext&, const EncodableMap*) {
                      EncodableMap reply = SuccessReply(true);
                      reply[QStringLiteral("sequence")] =
                          std::int64_t(w.Desktop().clipboard.sequenceNumber());
                      return reply;
                  },
                  ServeOn::GuiThread));
    // The drag must start while the mouse button that asked for it is still down, so it
    // cannot wait behind queued work.
    table.add(QStringLiteral("beginWindowDrag"),
              Method(
                  [](RunnerWindow& w, const MainWindowContext& main, const EncodableMap*) {
                      w.Desktop().windows.activate(main.window);
                      QWindow* handle = w.windowHandle();
                      return SuccessReply(handle && handle->startSystemMove());
                  },
                  ServeOn::GuiThread));

    // Moving the foreground, sending keys and starting programs queue on the worker,
    // in arrival order behind the browser steps.
    table.add(QStringLiteral("setBounds"),
              Method([](RunnerWindow& w, const MainWindowContext& main,
                        const EncodableMap* args) { return SetBounds(w, main.window, main.scale, args); },
                     ServeOn::Worker));
    table.add(QStringLiteral("emergencyRestore"),
              Method([](RunnerWindow& w, const MainWindowContext& main,
                        const EncodableMap*) { return EmergencyRestore(w, main.window, main.scale); },
                     ServeOn::Worker));
    table.add(QStringLiteral("activateContentProcess"),
              Method([](RunnerWindow& w, const MainWindowContext&,
                        const EncodableMap* args) { return ActivateContentProcess(w.Desktop(), args); },
                     ServeOn::Worker));
    table.add(
        QStringLiteral("sendNewLineToPreviousWindow"),
        Method([](RunnerWindow& w, const MainWindowContext& main,
                  const EncodableMap*) { return SendNewLineToPreviousWindow(w.Desktop(), main.window); },
               ServeOn::Worker));
    table.add(QStringLiteral("minimizeWindow"),
              Method(
                  [](RunnerWindow& w, const MainWindowContext& main, const EncodableMap*) {
                      w.Desktop().windows.show(main.window, platform::ShowCommand::Minimize);
                      return SuccessReply(true);
                  },
                  ServeOn::Worker));
    table.add(QStringLiteral("closeWindow"),
              Method(
                  [](RunnerWindow& w, const MainWindowContext&, const EncodableMap*) {
                      // Closed later along the window's normal path, after this reply.
                      QPointer<RunnerWindow> window(&w);
                      QMetaObject::invokeMethod(
                          &w,
                          [window] {
                              if (window)
                                  window->close();
                          },
                          Qt::QueuedConnection);
                      return SuccessReply(true);
                  },
                  ServeOn::Worker));

    const auto launch = [&table](const QString& name,
                                 std::function<EncodableMap(platform::Shell&, const EncodableMap*)> start) {
        table.add(name, Method([start = std::move(start)](
                                   RunnerWindow& w, const MainWindowContext&,
                                   const EncodableMap* args) { return start(w.Desktop().shell, args); },
                               ServeOn::Worker));
    };
    launch(QStringLiteral("openScreenCapture"),
           [](platform::Shell& shell, const EncodableMap*) { return OpenScreenCapture(shell); });
    launch(QStringLiteral("openTaskManager"),
           [](platform::Shell& shell, const EncodableMap*) { return OpenTaskManager(shell); });
    launch(QStringLiteral("openCommandPromptAt"), OpenCommandPromptAt);
    launch(QStringLiteral("openCommandWindow"), OpenCommandWindow);
    launch(QStringLiteral("runBatchFile"), RunBatchFile);
    launch(QStringLiteral("openTextFile"), OpenTextFile);
}

void InstallWindowMethods() {
    static std::once_flag once;
    std::call_once(once, [] {
        ChannelMethodTable& table = WindowMethods();
        RegisterWindowChannelMethods(table);
        // The desktop services' own methods, replacing the stand-ins above.
        RegisterClipboardWindowMethods(table);
        RegisterSpellingWindowMethods(table);
        RegisterCleanBackgroundWindowMethods(table);
        RegisterHotKeyWindowMethods(table);
        RegisterPopupMenuWindowMethods(table);
    });
}

}  // namespace vexa::runner
