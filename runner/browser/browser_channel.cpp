#include "runner/browser/browser_channel.h"

#include "runner/browser/answer_reading.h"
#include "runner/browser/foreground_probes.h"
#include "runner/browser/paste_submit.h"
#include "runner/browser/provider_activation.h"
#include "runner/browser/provider_page.h"
#include "runner/browser/send_probes.h"
#include "runner/browser/step_log.h"
#include "runner/browser/tab_selection.h"
#include "runner/runner_utils.h"
#include "runner/runner_window.h"

namespace vexa::runner {

using engine::MethodCall;
using engine::MethodResult;
using engine::ServeOn;
using platform::WindowId;

namespace {

const QString kSuccess = QStringLiteral("success");
const QString kMessage = QStringLiteral("message");
const QString kLogs = QStringLiteral("logs");
const QString kNotAvailable = QStringLiteral("FAIL: not available yet");

// How a window comes forward here: restored, raised and made active, without
// borrowing another program's input.
const platform::ActivationSteps kBringForward{.raise = true, .setActive = true};

bool RestoreAndActivate(const platform::Platform& desktop, WindowId window) {
    desktop.windows.show(window, platform::ShowCommand::Restore);
    return desktop.windows.activate(window, kBringForward);
}

EncodableMap UnavailableLongReply(bool withMessage) {
    StepLog logs;
    AppendLogEntry(logs, QStringLiteral("Result"), kNotAvailable);
    EncodableMap reply{{kSuccess, false}, {kLogs, logs}};
    if (withMessage)
        reply[kMessage] = kNotAvailable;
    return reply;
}

// The view of the application is a child of the main window; the window system
// brings forward the top-level window that holds it.
WindowId ViewWindow(RunnerWindow& window) {
    if (!window.Content())
        return 0;
    const std::optional<MainWindowContext> main = ReadMainWindow(window);
    return main ? main->window : 0;
}

using PlatformMethod = std::function<EncodableMap(const platform::Platform&, const EncodableMap& args)>;

// A method that reads a non-map argument as an empty map. Its step log's entries carry the
// time each step was logged, on the desktop's clock.
ChannelMethodEntry Method(PlatformMethod run) {
    return {[run = std::move(run)](RunnerWindow& window, const MethodCall& call,
                                   std::unique_ptr<MethodResult> result) {
                const StepTimeScope stamps(window.Desktop().clock);
                result->success(run(window.Desktop(), MapArgumentsOrEmpty(call)));
            },
            ServeOn::Worker};
}

}  // namespace

BrowserSteps UnavailableBrowserSteps() {
    BrowserSteps steps;
    steps.focusProviderPromptBox = [](const platform::Platform&, WindowId, const QString&, const SiteProfile&,
                                      QString& detail) {
        detail = QStringLiteral("not available yet");
        return false;
    };
    steps.readResponseState = [](const platform::Platform&, const EncodableMap&) {
        return EncodableMap{{QStringLiteral("observed"), false},
                            {QStringLiteral("responding"), false},
                            {QStringLiteral("detail"), kNotAvailable}};
    };
    steps.runPasteAndSubmit = [](const platform::Platform&, const EncodableMap&) {
        return UnavailableLongReply(true);
    };
    steps.activateProviderTab = [](const platform::Platform&, const EncodableMap&) {
        return UnavailableLongReply(false);
    };
    return steps;
}

EncodableMap OpenExternalUrl(const platform::Platform& desktop, const EncodableMap& args) {
    const QString url = StringArg(&args, QStringLiteral("url"));
    // Only web and mail addresses reach the opener: on this desktop it would also run
    // programs for file: addresses and .desktop files.
    const std::optional<QString> checked = platform::openableAddress(url);
    if (!checked)
        return SuccessReply(false);
    return SuccessReply(desktop.shell.openAddress(*checked).ok);
}

EncodableMap ForegroundWindowHandle(const platform::Platform& desktop, const EncodableMap& args) {
    const std::optional<std::int64_t> handle = HandleArg(&args, QStringLiteral("windowHandle"));
    if (!handle || *handle == 0 || !desktop.windows.isWindow(WindowId(*handle)))
        return SuccessReply(false);
    return SuccessReply(RestoreAndActivate(desktop, WindowId(*handle)));
}

EncodableMap ActivateVexaAiWindow(const platform::Platform& desktop, WindowId viewWindow) {
    const bool success =
        viewWindow != 0 && desktop.windows.isWindow(viewWindow) && RestoreAndActivate(desktop, viewWindow);
    EncodableMap reply = SuccessReply(success);
    reply[kMessage] = success ? QStringLiteral("PASS: VexaAI restored after quiet multi-AI send")
                              : QStringLiteral("FAIL: VexaAI could not be restored");
    return reply;
}

EncodableMap FocusProviderInput(const platform::Platform& desktop, const EncodableMap& args,
                                const BrowserSteps& steps) {
    const WindowId foreground = desktop.windows.foregroundWindow();
    const QString name = StringArg(&args, QStringLiteral("name"));
    QString detail;
    const bool success = foreground != 0 && steps.focusProviderPromptBox(desktop, foreground, name,
                                                                         SiteCatalogueArg(args).own, detail);
    EncodableMap reply = SuccessReply(success);
    reply[kMessage] = success ? QStringLiteral("PASS: cursor placed in final AI chat input")
                              : QStringLiteral("FAIL: ") + detail;
    return reply;
}

EncodableMap GetProviderResponseState(const platform::Platform& desktop, const EncodableMap& args,
                                      const BrowserSteps& steps) {
    return steps.readResponseState(desktop, args);
}

void RegisterBrowserChannelMethods(ChannelMethodTable& table, BrowserSteps steps) {
    const auto shared = std::make_shared<const BrowserSteps>(std::move(steps));

    table.add(QStringLiteral("openExternalUrl"), Method(OpenExternalUrl));
    // The argument is never read.
    table.add(QStringLiteral("activateVexaAiWindow"),
              {[](RunnerWindow& window, const MethodCall&, std::unique_ptr<MethodResult> result) {
                   result->success(ActivateVexaAiWindow(window.Desktop(), ViewWindow(window)));
               },
               ServeOn::Worker});
    table.add(QStringLiteral("foregroundWindowHandle"), Method(ForegroundWindowHandle));
    table.add(QStringLiteral("windowInFront"), Method(WindowInFrontOf));
    table.add(QStringLiteral("focusProviderInput"),
              Method([shared](const platform::Platform& desktop, const EncodableMap& args) {
                  return FocusProviderInput(desktop, args, *shared);
              }));
    table.add(QStringLiteral("getProviderResponseState"),
              Method([shared](const platform::Platform& desktop, const EncodableMap& args) {
                  return GetProviderResponseState(desktop, args, *shared);
              }));
    // Reads only: nothing is typed, pasted or pressed on the page.
    table.add(
        QStringLiteral("readProviderResponse"),
        Method([places = shared->answerPlaces](const platform::Platform& desktop, const EncodableMap& args) {
            return ReadProviderResponse(desktop, args, places.get());
        }));
    table.add(QStringLiteral("pasteAndSubmit"),
              Method([shared](const platform::Platform& desktop, const EncodableMap& args) {
                  return shared->runPasteAndSubmit(desktop, args);
              }));
    // The one method that refuses an argument that is not a map.
    table.add(QStringLiteral("activateProvider"),
              {[shared](RunnerWindow& window, const MethodCall& call, std::unique_ptr<MethodResult> result) {
                   const EncodableMap* args = call.arguments.asMap();
                   if (!args) {
                       result->error(QStringLiteral("bad_arguments"),
                                     QStringLiteral("Expected a provider argument map."));
                       return;
                   }
                   const StepTimeScope stamps(window.Desktop().clock);
                   result->success(shared->activateProviderTab(window.Desktop(), *args));
               },
               ServeOn::Worker});
}

ChannelMethodTable& BrowserMethods() {
    static ChannelMethodTable table = [] {
        ChannelMethodTable methods;
        BrowserSteps steps = UnavailableBrowserSteps();
        steps.focusProviderPromptBox = [](const platform::Platform& desktop, platform::WindowId window,
                                          const QString& name, const SiteProfile& site, QString& detail) {
            return FocusProviderPromptBox(desktop, window, name, site, detail);
        };
        // A state look and the reads see the same pages: one keeps what the other found.
        steps.readResponseState = [places = steps.answerPlaces](const platform::Platform& desktop,
                                                                const EncodableMap& args) {
            return ReadResponseStateOfPage(desktop, args, &places->answering());
        };
        steps.activateProviderTab = ActivateProviderTab;
        steps.runPasteAndSubmit = PasteAndSubmitReply;
        RegisterBrowserChannelMethods(methods, std::move(steps));
        return methods;
    }();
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
