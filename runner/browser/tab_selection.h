#pragma once

#include "platform/automation.h"
#include "platform/platform.h"
#include "runner/browser/step_log.h"
#include "runner/browser/tab_discovery.h"

#include <QString>

namespace vexa::runner {

// The only changes provider activation makes to the user's desktop: selecting a tab and
// bringing a window to the front. Both happen inside the step that asks for them: nothing
// is left behind that raises or focuses a window once the step has returned, since by then
// the desktop may be the user's again.

// Finds again, among the tab items of the record's window, the tab the record describes
// (by position and normalised title, at the moment of selection, since the record may be
// minutes old), selects it and checks 100 ms later that it became the selected tab.
// Ok when it did; ElementNotAvailable when the tab could not be identified or did not
// become selected; InvalidArgument without an accessibility layer or when the window
// has gone; any other failure of the accessibility layer as it came. `resolvedTitle` and
// `resolvedAutomationId` (each when given) receive the chosen tab item's texts, also
// when selecting it then fails; they stay untouched when no tab could be chosen. Traces
// into `log` when given.
platform::AutomationStatus SelectActivationTab(const platform::Platform& desktop,
                                               const ProviderCandidate& candidate, QString* resolvedTitle,
                                               QString* resolvedAutomationId, StepLog* log);

// Selects one tab item through its selection pattern: NullPointer without an element,
// NotSupported when it cannot be selected. The backends' Select is already the tab's
// own switch action (on AT-SPI the tab's "doDefault"), so nothing is pressed after it.
platform::AutomationStatus SelectTabItem(platform::AutomationElement* tabItem);

// Brings the window to the front against the desktop's focus-stealing rules, up to three
// attempts 120, 200 and 280 ms apart (a minimised window is restored first, 60 ms before
// each test). True when it is the foreground window at the end.
bool ForceForegroundWindow(const platform::Platform& desktop, platform::WindowId window);

// One attempt to bring the window to the front (restored first when minimised); true
// when it is the foreground window 120 ms later.
bool RefocusWindow(const platform::Platform& desktop, platform::WindowId window);

}  // namespace vexa::runner
