#pragma once

#include "engine/encodable_value.h"
#include "platform/platform.h"
#include "runner/browser/site_profile.h"
#include "runner/browser/step_log.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vexa::runner {

// Finding the requested AI provider's chat among the tabs of every window of the
// user's supported browsers. A discovery pass only reads the accessibility trees: it
// never types, pastes, selects a tab or touches the clipboard.

// One tab item of one browser window as browser automation sees it. A plain value.
struct ProviderCandidate {
    platform::WindowId windowHandle = 0;  // the top-level browser window holding the tab
    platform::ProcessId processId = 0;    // that window's process
    QString browser;                      // label of the process ("Chrome", "Firefox" ...)
    QString title;                        // the tab item's name as the browser shows it
    QString url;                          // the window's address-bar text when `selected`, else empty
    QString automationId;                 // the tab item's automation id
    int tabIndex = -1;                    // position among the window's tab items, from 0; -1 = none
    bool selected = false;                // the window's current tab
    bool contentVerified = false;         // `selected`, and a strict site's composer was found in the window
    bool accepted = false;                // the decision was ACCEPT
    bool explicitMatch = false;           // accepted on hard evidence (address, exact title, composer)
    // Strict sites only: an inactive tab accepted by its title alone; tab selection may then
    // identify it only by a unique title.
    bool strictTitle = false;
    int score = 0;  // ranking score; 0 unless accepted

    friend bool operator==(const ProviderCandidate&, const ProviderCandidate&) = default;
};

// The state of one discovery pass, handed to the window callback. Counters start at
// 0; the desktop, the inventory and the log are borrowed.
struct DiscoveryContext {
    // The windows and accessibility layer to read; null = nothing is inventoried.
    const platform::Platform* desktop = nullptr;
    QString providerName;
    QString domain;
    QString rememberedTitle;
    QStringList patterns;
    // The call's site profile and the other sites it must not take for it.
    SiteCatalogue sites;
    // Receives one record per named tab item; null = nothing is inventoried.
    QList<ProviderCandidate>* inventory = nullptr;
    quint32 topLevelWindows = 0;  // "Top-level windows"
    quint32 browserWindows = 0;   // "Browser windows"
    quint32 uiaRoots = 0;         // "Accessibility roots": browser windows whose element was obtained
    quint32 tabItems = 0;         // "Tab items": the tab items of those windows together
    quint32 browserOrdinal = 0;   // number of the browser window being inspected, from 1
    qint32 pass = 0;              // number of the pass, from 1
    StepLog* logs = nullptr;      // receives the "X-Ray" entries; null = no trace
};

// The window callback: inventories one top-level window into `context` when it belongs
// to a supported browser, tracing it under the "X-Ray" step names. Always answers true
// ("go on with the next window"); no failure stops an enumeration.
bool XRayEnumWindowsProc(platform::WindowId window, DiscoveryContext* context);

// Runs XRayEnumWindowsProc over every top-level window of `context.desktop`, in the
// window system's order (z-order from the top).
void EnumerateBrowserWindows(DiscoveryContext& context);

// One discovery pass. The driver owns and keeps across its passes the pass counter
// (0 at the start of each activation), the inventory and the candidate list; both
// lists are emptied first. On return the inventory holds every named tab of the pass,
// `candidates` the accepted ones (copies, in inventory order), each decision is traced
// under "Trace tab", and the returned context carries the counters. `args` is read for
// `patterns`; `rememberedWindowHandle` 0 and `rememberedTabIndex` -1 mean none.
DiscoveryContext DiscoverProviderTabs(const platform::Platform& desktop, int& pass,
                                      QList<ProviderCandidate>& inventory,
                                      QList<ProviderCandidate>& candidates, const QString& providerName,
                                      const QString& domain, const QString& rememberedTitle,
                                      const engine::EncodableMap& args, StepLog& logs,
                                      const QString& rememberedAutomationId, const QString& rememberedBrowser,
                                      platform::WindowId rememberedWindowHandle, int rememberedTabIndex);

// Orders the candidates by score, highest first; equal scores keep their order.
void RankCandidates(QList<ProviderCandidate>& candidates);

}  // namespace vexa::runner
