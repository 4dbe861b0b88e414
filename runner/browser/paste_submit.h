#pragma once

#include "engine/encodable_value.h"
#include "platform/platform.h"
#include "runner/browser/step_log.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace vexa::runner {

// The work behind `pasteAndSubmit`: the prompt is already on the clipboard and the
// provider's chat tab in front. Checks the foreground window and that it shows the
// provider's page, focuses the prompt box, selects any draft, pastes over it, submits
// by the provider's rules and looks for signs of delivery, logging every step. Waits
// go through the desktop's clock and block the calling thread (the browser worker). The
// rules between paste and delivery are the site profile's (`siteProfile`). A prompt is
// never sent twice, except for the composer-watching rules' one Send retry when the
// prompt is seen to stay in the box.

struct PasteSubmitResult {
    bool success = false;
    // The page showed it took the prompt: the box emptied after showing the paste, or the page
    // answers since the submit. A success without it is a send taken on weaker signs.
    bool verified = false;
    QString message;
    StepLog logs;
    // The limit or error messages the page showed before the submit (StandingNotices).
    QStringList standingNotices;
    // Nothing was typed: no composer stood out on the page ("Page changed: …" in `message`).
    bool pageChanged = false;
};

// Arguments: `name`, `patterns`, optional `expectedWindowHandle` (the window the
// activation brought forward), `domain` (the provider's chat host; the page in front must
// be on it, or on another chat host of its site profile, before any key is sent),
// `siteProfile` and `otherSites` (site_profile.h),
// `answeringNames`, `signInPanelNames` (a panel over the page that stops the paste), and the signs
// `usageLimitTexts` and `siteErrorTexts` for the banners that stand on the page before the submit.
PasteSubmitResult RunPasteAndSubmit(const platform::Platform& desktop, const engine::EncodableMap& args);
// The same as the channel's reply: {success, verified, pageChanged, standingNotices, message, logs}.
engine::EncodableMap PasteAndSubmitReply(const platform::Platform& desktop, const engine::EncodableMap& args);

// Lower-cased names of the providers that have had one successful send in this
// process and no longer get the first-use wait. Only the browser worker touches it.
QSet<QString>& SettledProviders();

}  // namespace vexa::runner
