#pragma once

#include "platform/platform.h"
#include "runner/browser/site_profile.h"
#include "runner/browser/step_log.h"
#include "runner/browser/tab_discovery.h"

#include <QString>

namespace vexa::runner {

// Continuing a kept conversation: the tab that shows its address, else the address opened in
// the AI's browser. Only the AI's own hosts are ever opened; nothing here types or pastes.

// Whether the address a tab shows is the kept conversation's: the same host ("www." aside), the
// same path (a final "/" aside) and, when both texts name one, the same scheme. Query and fragment
// are left aside: sites add and drop them while the page is in use, and Chromium drops the scheme.
bool SameConversation(const QString& shown, const QString& kept);

// Whether `kept` may be opened for the AI: an http or https address (or one without scheme, as
// Chromium shows it) on one of the chat hosts of the AI's site (the `domain` set up among them).
bool ConversationOnOwnHost(const QString& kept, const SiteProfile& site);

// The arguments that hand `address` to a running browser started with `running`: only what names
// its profile and lets it start and reach the page (sandbox, host rules, certificates, proxy);
// the pages, window geometry and "new instance" options it was started with are left out.
QStringList ReopenArguments(const QStringList& running, const QString& address);

struct ConversationReach {
    enum class Kind {
        Found,        // a tab showed it already
        Opened,       // it was opened and the page stayed on it
        Refused,      // not one of the AI's own addresses: never opened
        PageChanged,  // the site did not show it (another path, another host, or nothing)
    };
    Kind kind = Kind::PageChanged;
    ProviderCandidate target{};  // Found, Opened: the tab, selected in its window
    QString detail{};            // Refused, PageChanged: what happened, for the user
};

// Looks for the tab that shows `kept` among the user's browser windows (a tab of the AI that its
// window does not show is shown for a moment to read its address, then put back); when none does,
// opens `kept` in the browser labelled `browserLabel` (the one the AI was last found in, else any
// running browser, else the desktop's opener) and follows the new page until it has stayed on the
// kept conversation. The tab reached is its window's selected tab; the window is not raised here.
ConversationReach ReachConversation(const platform::Platform& desktop, const QString& providerName,
                                    const QString& domain, const QString& kept, const QString& browserLabel,
                                    const engine::EncodableMap& args, StepLog& log);

}  // namespace vexa::runner
