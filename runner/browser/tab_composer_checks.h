#pragma once

#include "platform/automation.h"
#include "runner/browser/site_profile.h"
#include "runner/browser/step_log.h"

#include <QString>

namespace vexa::runner {

// Read-only checks on a browser window shared by tab discovery, tab selection and the
// remembered-target path. Neither changes anything in the browser nor keeps any
// element after it returns.

// Whether the tab item is its window's selected tab; false without an element or
// when the element offers no selection state.
bool IsTabItemSelected(const platform::AutomationElement* tabItem);

// Whether the window shows the site's prompt composer in its lower part: a focusable,
// on-screen Edit or Document at least 250 pixels wide whose top lies at or below 45 %
// of the window's height, recognised by its automation id or name as the site profile
// gives them (and, in a window whose title carries the profile's workspace mark, by the
// names that workspace uses). Stands in for the address bar when that cannot be read.
// On success, logs a PASS entry to `log` when one is given; a miss logs nothing.
bool VerifySiteComposer(const platform::Automation* automation, const platform::AutomationElement* window,
                        const QString& windowTitle, const SiteProfile& site, StepLog* log);

}  // namespace vexa::runner
