#pragma once

#include "platform/platform.h"
#include "runner/browser/site_profile.h"
#include "runner/browser/step_log.h"
#include "runner/browser/tab_discovery.h"

#include <QList>
#include <QString>

#include <functional>

namespace vexa::runner {

// The "Browser Assist" of a strict site (ChatGPT's profile): when discovery found no tab of
// the site, Chrome's own tab search (Ctrl+Shift+A) is asked for the site's first chat host.
// Text is typed only into a field verified to be the tab-search field, Enter only while that
// field still has the focus, and the result counts only when the foreground Chrome window
// then shows an address on one of the site's chat hosts.

// Whether `host` (as AssistAddressHost gives it) is one of the site's chat hosts, "www." aside.
bool IsAssistSiteHost(const SiteProfile& site, const QString& host);
// The host of an address as the assist compares it: lower-cased, without scheme, cut
// at the first "/", ":", "?" or "#".
QString AssistAddressHost(const QString& address);

// How the assist finds the tab-search field on a given desktop.
struct TabSearchAssistOptions {
    // The site looked for: its first chat host is typed, any of them verifies the result.
    SiteProfile site;
    // Chromium on the AT-SPI desktop: the field is a combo box (or reads as an element
    // of no known role with a text), it may live in a pop-up window of the browser's
    // own process, it accepts no value from the accessibility layer (the host is typed
    // with keys), and it shows well after the fixed wait. There the field is waited
    // for up to `fieldWaitMs` (checked every `fieldPollMs`) and, when it does not show,
    // the assist is logged as unavailable and ends as a failed assist. The bounds allow
    // for a busy machine, where Chromium may take several seconds to build its tab
    // search page and to echo typed keys; the waits end as soon as the field or the
    // text shows.
    bool linuxChromium = false;
    int fieldWaitMs = 8000;
    int fieldPollMs = 150;
    // How long typed text may take to show in the field before typing counts as failed.
    int typedEchoWaitMs = 3000;
    // Brings a window to the front; true when it is then the foreground window. Empty:
    // the assist's own one-attempt refocus.
    std::function<bool(platform::WindowId)> refocusWindow;
};

// The options for the desktop behind `desktop`: the Chromium-on-AT-SPI rules when its
// accessibility layer is the AT-SPI backend.
TabSearchAssistOptions TabSearchAssistOptionsFor(const platform::Platform& desktop);

// The Chrome window to drive: the foreground window when it holds Chrome candidates,
// else the visible Chrome window with the most candidates (lowest handle among equals);
// 0 when there is none.
platform::WindowId ChooseAssistChromeWindow(const platform::Platform& desktop,
                                            const QList<ProviderCandidate>& candidates);

// The name of the window's first tab item that reports itself selected; empty when
// none or on any failure.
QString ReadSelectedTabTitle(const platform::Platform& desktop, platform::WindowId window);

// Ctrl+Shift+A, one key event at a time; true when both A events were inserted.
bool SendTabSearchShortcut(platform::Input& input);

// The assist. Logs every step into `logs`; on true `outWindow` and `outTitle` (each when
// given) receive the verified foreground Chrome window and its selected tab's title.
bool RunTabSearchAssist(const platform::Platform& desktop, const QList<ProviderCandidate>& candidates,
                        StepLog& logs, platform::WindowId* outWindow = nullptr, QString* outTitle = nullptr);
bool RunTabSearchAssist(const platform::Platform& desktop, const QList<ProviderCandidate>& candidates,
                        StepLog& logs, platform::WindowId* outWindow, QString* outTitle,
                        const TabSearchAssistOptions& options);

}  // namespace vexa::runner
