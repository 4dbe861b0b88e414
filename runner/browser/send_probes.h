#pragma once

#include "platform/platform.h"
#include "runner/browser/site_profile.h"

#include <QString>
#include <QStringList>

namespace vexa::runner {

// Button probes on the chat page of a browser window: the Send button (is one there,
// does it stay, press it), the control that stops a running answer, and the remove
// buttons of attachments waiting in the composer. Each call searches the buttons afresh,
// walks them from the last in the page's tree to the first, and keeps no element after
// it returns. Button names in details are the names as read.
// None throws; waits go through the desktop's clock and block the calling thread.

// Whether a lower-cased name is one of the Send and submit names, by equality
// ("send", "send message", "send prompt", "submit", "submit query", "send query",
// "submit search").
bool IsSendButtonName(const QString& lowerName);

// Whether the window shows a visible, enabled Send button (any accepted Send name,
// whatever the provider). Its name goes to `buttonName` when one is given; no detail.
// With `site`, a Send that carries none of the names is still taken when it is the only enabled
// button on screen beside the site's composer (a translated or renamed Send, found by role and place).
bool HasEnabledSendButton(const platform::Platform& desktop, platform::WindowId window,
                          QString* buttonName = nullptr, const SiteProfile* site = nullptr);

// Checks up to `maxChecks` times, 250 ms apart, until the same Send button has been
// seen in `requiredSightings` checks in a row (a check without one, or with another
// name, starts the count again). `detail` gets the PASS or FAIL line.
bool WaitForStableSendButton(const platform::Platform& desktop, platform::WindowId window, int maxChecks,
                             QString& detail, int requiredSightings, const SiteProfile* site = nullptr);

// Presses the last visible, enabled Send button whose Invoke succeeds: one with an exact
// Send name ("send", "send message", "send prompt", "submit") or with one of the site
// profile's Send names (whole). `detail` says what was pressed, or why nothing was, with
// the counts of the walk. Where none carries those names, the only enabled button beside the composer
// is pressed, and `detail` says so ("healed: Send found by role and place beside the composer; …").
bool InvokeExactSendButton(const platform::Platform& desktop, platform::WindowId window,
                           const QString& providerName, const SiteProfile& site, QString& detail);

// Whether a visible, enabled control of the window shows that the AI is answering, by the names its
// site uses (`answeringNames` of the provider catalogue, compared whole and without regard to case;
// none given, nothing counts). `detail` is written only when the window's buttons could be searched.
bool FindRespondingControl(const platform::Platform& desktop, platform::WindowId window,
                           const QStringList& names, QString& detail);
// The same on one page (the AI's own tab). On a page
// whose tab is not shown nothing is on screen, so an enabled control counts there. `found`
// receives the control.
// Whether `control`, found so before, still shows the AI answering: named so, enabled and, on a
// shown page, on screen.
bool IsRespondingControl(const platform::AutomationElement& control, const QStringList& names,
                         bool pageShown);
bool FindRespondingControlIn(const platform::AutomationElement& page, const QStringList& names,
                             bool pageShown, QString& detail, platform::ElementPtr* found = nullptr);

// Presses the remove buttons of pending attachments ("Remove file", "Delete attachment"
// ...), at most ten in one call, 80 ms apart, on one snapshot of the buttons in the
// prompt box's composer (the nearest ancestor of the box that also holds a Send button);
// such buttons elsewhere on the page are never pressed. Returns how many were pressed;
// their names are appended to `removedNames`.
int RemovePendingAttachments(const platform::Platform& desktop, platform::WindowId window,
                             QStringList* removedNames = nullptr);

}  // namespace vexa::runner
