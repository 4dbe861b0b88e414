#pragma once

#include "engine/encodable_value.h"
#include "platform/platform.h"

namespace vexa::runner {

using engine::EncodableMap;

// The work behind `activateProvider`: finds the provider's open chat tab in one of the
// user's browser windows, makes it its window's selected tab, checks that the page
// really is that provider's chat and brings the window to the front. Routes, in order:
// for ChatGPT a window that already shows a ChatGPT page, the remembered window and tab,
// then up to three discovery passes and the best candidate, and for ChatGPT the Chrome
// tab-search assist when discovery finds nothing. Finding and checking never types,
// pastes or touches the clipboard.
//
// Reads `name`, `domain`, `patterns` and the five `remembered...` keys. With `conversation`
// (a kept conversation's address) only the tab that shows it counts, found or opened in the
// remembered browser (ReachConversation); when the site does not show it, or it is not one of
// the AI's own addresses, the reply says so in `conversationOutcome` ("pageChanged",
// "refused") and `conversationDetail`. The reply always
// carries `success` and `logs`; when a tab was reached (or a chosen candidate failed)
// also `browser`, `windowHandle` (64-bit), `selectedTitle`, `selectedTabIndex` (32-bit)
// and `selectedAutomationId`. Never fails: every outcome is a reply. Nothing of the call
// acts on the desktop after it has replied.
EncodableMap ActivateProviderTab(const platform::Platform& desktop, const EncodableMap& args);

// The number of activations of this process so far; each call logs the next one as its
// "Search ID".
quint64 ActivationSearchCount();

// `rememberedWindowHandle` and `rememberedTabIndex` of `activateProvider` travel as
// decimal text and are read as the C library reads numbers: leading blanks and a sign
// accepted, reading stops at the first non-digit, no digits read as 0. Values beyond
// the type's range clamp to it.
qint64 DecimalTextValue(const QString& text);
// The remembered tab index; -1 (none remembered) when the text is empty.
int RememberedTabIndex(const QString& text);

}  // namespace vexa::runner
