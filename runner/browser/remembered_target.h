#pragma once

#include "platform/platform.h"
#include "runner/browser/step_log.h"
#include "runner/browser/tab_discovery.h"

#include <QList>
#include <QString>

namespace vexa::runner {

// The two fast routes provider activation tries before a full discovery: a strict site's page
// that some browser window already shows, and the window and tab that worked last time.

// The named tab items of one browser window, each with its position among all the
// window's tab items (unnamed ones count), its selected state and the window's process
// and browser label; the address stays empty. False when the accessibility layer is
// missing, the window has gone, it is not a supported browser's, or its tab items cannot
// be listed (true with an empty list when it has none). Logs "Warm target inspection"
// when `log` is given.
bool InspectRememberedWindow(const platform::Platform& desktop, platform::WindowId window,
                             QList<ProviderCandidate>* records, StepLog* log);

// Strict sites only (the profile's `strictTabs`): among the browser windows whose selected
// tab shows an address of the site, picks one (the foreground one, else the remembered one,
// else the first) and brings it to the front without selecting any tab. True, with `target`
// holding that selected tab's record, when the window was confirmed in front.
bool ChooseStrictSiteDestination(const platform::Platform& desktop, const SiteCatalogue& sites, StepLog& log,
                                 const QString& rememberedTitle, platform::WindowId rememberedWindowHandle,
                                 int rememberedTabIndex, ProviderCandidate& target);

// The warm path: goes straight to the remembered window and tab, selects the tab when
// needed, confirms from the address bar (for a strict site also from its composer) that it
// is still a usable page of the site and brings the window forward; when that fails, puts
// the window's previously selected tab back, and succeeds with it if it is the site's page
// itself. True with `target`, `freshTitle` and `freshAutomationId` filled when a verified
// tab was reached and (for a strict site) its window confirmed in front.
bool ActivateRememberedTarget(const platform::Platform& desktop, const QString& name,
                              const SiteCatalogue& sites, const QString& rememberedTitle,
                              const QString& rememberedBrowser, platform::WindowId rememberedWindowHandle,
                              int rememberedTabIndex, StepLog& log, ProviderCandidate& target,
                              QString& freshTitle, QString& freshAutomationId);

}  // namespace vexa::runner
