#pragma once

#include "engine/encodable_value.h"
#include "platform/automation.h"
#include "platform/platform.h"
#include "runner/browser/site_profile.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>

namespace vexa::runner {

// Probes of the foreground browser window. Each answers one question and writes one
// line for the caller's step log into `detail`. They only read the page, except that
// FocusProviderPromptBox moves the keyboard focus to the prompt box it chose; nothing
// is kept between calls, so every call sees the page as it is now.

// Enabled, keyboard-focusable, on screen and with a non-empty rectangle; any property
// that cannot be read fails the test. The rectangle goes to `rect` when given.
bool IsFocusableOnScreen(const platform::AutomationElement* element, QRect* rect = nullptr);

// Whether `window` is the window the application expects in front: the handle
// `expectedWindowHandle` when the arguments hold one, else a `patterns` entry or `name`
// found in its title (without regard to case).
bool VerifyForegroundTarget(const platform::Platform& desktop, platform::WindowId window,
                            const engine::EncodableMap& args, QString& detail);

// Whether the address bar of `window` shows a page of the provider: on one of its site's
// chat hosts (the `domain` set up among them), each also in its "www." form. `detail` says
// what was read, without an outcome word, for the caller's step log. Keys sent to a page
// that only looks like a chat (an edit field low on some other site) would hand the user's
// prompt to that site.
bool VerifyProviderAddress(const platform::Platform& desktop, platform::WindowId window,
                           const QString& providerName, const SiteProfile& site, QString& detail);
// The same judgement of an address bar's text read already (`why`: the accessibility layer's
// words when it could not be read).
bool ProviderAddressVerdict(const QString& address, const QString& why, const QString& providerName,
                            const SiteProfile& site, QString& detail);

// The prompt box FocusProviderPromptBox would choose in `window` (same rules, the named
// composer's checks included), without touching the focus; null when there is none.
platform::ElementPtr FindProviderPromptBox(const platform::Platform& desktop, platform::WindowId window,
                                           const QString& providerName, const SiteProfile& site,
                                           const QStringList& signInNames = {});

// Finds the provider's prompt box in the lower part of `window`, gives it the keyboard
// focus and checks where the focus went. A site whose paste rules name its composer
// (NamedComposer) gets a stricter search: its composer named as its profile names it, its
// address, and no sign-in panel: no element on screen whose name holds one of `signInNames`,
// the site's sign-in names from the provider catalogue.
// The page of the tab the window shows: the window's own element where the browser exposes only
// that page (Chromium); in Firefox, which exposes every tab's page as on screen, the document named
// as the selected tab (the address bar decides between pages of one name). Null, with `failure`
// saying why, when it cannot be told.
platform::ElementPtr ShownTabPage(const platform::ElementPtr& root, QString& failure);

bool FocusProviderPromptBox(const platform::Platform& desktop, platform::WindowId window,
                            const QString& providerName, const SiteProfile& site, QString& detail,
                            const QStringList& signInNames = {});

// A composer's `value` as the user wrote it: an editor whose own text holds one U+FFFC per block
// (a ProseMirror-like editor's paragraphs, a box's line divs) with those blocks read in, a line each.
QString ComposerText(const platform::AutomationElement& element, const QString& value);

// Whether the focused element still holds text; `exposed` tells whether it offers a
// value at all.
bool InspectComposerValue(const platform::Platform& desktop, QString& detail, bool& exposed);

// Repeats FocusProviderPromptBox a short pause apart on the desktop's clock until three checks in a
// row find the same composer in the same place, for at most `bound`. Stops at once when a dialog of the
// page holds the focus ("FAIL: Page changed: a dialog over the page holds the focus …").
bool WaitForPromptBoxReady(const platform::Platform& desktop, platform::WindowId window,
                           const QString& providerName, const SiteProfile& site,
                           std::chrono::milliseconds bound, QString& detail,
                           const QStringList& signInNames = {});

// Reads the focused element's value up to `maxChecks` times, 180 ms apart, until it
// holds text three checks in a row. `exposed` ends true once any check found a Value
// pattern, so the caller can tell an unstable paste from a page that hides its value.
bool VerifyPastedPromptStable(const platform::Platform& desktop, int maxChecks, QString& detail,
                              bool& exposed);

}  // namespace vexa::runner
