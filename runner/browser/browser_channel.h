#pragma once

#include "engine/encodable_value.h"
#include "platform/platform.h"
#include "runner/browser/answer_reading.h"
#include "runner/browser/site_profile.h"
#include "runner/channel_methods.h"

#include <QString>

#include <functional>
#include <memory>

namespace vexa::runner {

using engine::EncodableMap;

// The methods of `vexa_ai/browser`, filled on first use. Every browser step runs on
// the worker, one call at a time in arrival order, so the GUI thread keeps answering
// the clipboard.
ChannelMethodTable& BrowserMethods();

void HandleBrowserMethodCall(RunnerWindow& window, const engine::MethodCall& call,
                             std::unique_ptr<engine::MethodResult> result);
engine::ServeOn BrowserMethodPlacement(const QString& method);

// The probes and pipelines behind four of the methods. The channel asks them and
// turns their answers into replies; each fills `detail` with one line for the reply.
struct BrowserSteps {
    // Finds and focuses the provider's prompt box in the foreground window, by its site profile.
    std::function<bool(const platform::Platform&, platform::WindowId foreground, const QString& name,
                       const SiteProfile& site, QString& detail)>
        focusProviderPromptBox;
    // Whether the AI's own page (its remembered window and tab, not the window in front)
    // shows it answering: {observed, responding, detail, hidden, later}.
    std::function<EncodableMap(const platform::Platform&, const EncodableMap& args)> readResponseState;
    // The whole replies of the two long methods: {success, message, logs} and
    // {success, logs, ...selection keys}.
    std::function<EncodableMap(const platform::Platform&, const EncodableMap& args)> runPasteAndSubmit;
    std::function<EncodableMap(const platform::Platform&, const EncodableMap& args)> activateProviderTab;
    // What the reads of the answers found, for the reads after them; a state look may share it.
    std::shared_ptr<AnswerPlaces> answerPlaces = std::make_shared<AnswerPlaces>();
};

// Steps that answer honestly that the work behind them is not available in this
// build: every probe fails with "FAIL: not available yet" (the prompt box is not
// touched, nothing is pasted), and the long methods reply success false with one
// "Result" entry saying so.
BrowserSteps UnavailableBrowserSteps();

// Registers the seven methods on `table`, all served on the worker.
void RegisterBrowserChannelMethods(ChannelMethodTable& table, BrowserSteps steps);

// The small methods, callable without a channel.
// {success}: an http, https or mailto `url` handed to the desktop's opener.
EncodableMap OpenExternalUrl(const platform::Platform& desktop, const EncodableMap& args);
// {success}: restores and brings forward the window `windowHandle`.
EncodableMap ForegroundWindowHandle(const platform::Platform& desktop, const EncodableMap& args);
// {success, message}: restores and brings forward `viewWindow`, the window that shows
// the application (0 when there is none).
EncodableMap ActivateVexaAiWindow(const platform::Platform& desktop, platform::WindowId viewWindow);
// {success, message}: the cursor back into the prompt box of the foreground window.
EncodableMap FocusProviderInput(const platform::Platform& desktop, const EncodableMap& args,
                                const BrowserSteps& steps);
// {observed, responding, detail, hidden, later}: read-only, on the AI's own page.
EncodableMap GetProviderResponseState(const platform::Platform& desktop, const EncodableMap& args,
                                      const BrowserSteps& steps);

}  // namespace vexa::runner
