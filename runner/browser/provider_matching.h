#pragma once

#include <QString>

#include <optional>

namespace vexa::runner {

// The fixed vocabulary with which browser automation recognises the user's browsers
// and the AI providers' pages in them. Every rule is a pure function of its texts.
// Lower-casing is ToLowerWide (A-Z only); titles compare in their normalised form
// (StripTabStateSuffixes).

// An address as a browser shows it, split into the parts the rules look at. Chromium's
// address bar drops the scheme, so a text without one is read as https.
struct AddressParts {
    QString scheme;            // lower-case; "https" when the text gave none
    bool schemeGiven = false;  // the text itself began with "<scheme>://"
    QString host;              // lower-case, without user info, port or a final dot
    QString path;              // from the first "/" up to "?" or "#"; may be empty
    QString query;             // after "?", up to "#"
    QString fragment;          // after "#"
};

// Nullopt for an empty text, a non-hierarchical address ("about:blank", "mailto:...",
// "view-source:...") or one without a host, or with white space in its host. The text is
// read as EncodeDisplayedAddress gives it: path, query and fragment come back
// percent-encoded where the browser showed them decoded.
std::optional<AddressParts> ParseAddress(const QString& text);

// Firefox shows an address decoded ("perplexity.ai/search/what is it" for "what%20is%20it"):
// the text with its ends trimmed and every white-space or control character inside
// percent-encoded (UTF-8), as the address itself has it. Other characters stay as shown.
QString EncodeDisplayedAddress(const QString& text);

// True when the host of `address` (read as above) is `host` or "www." followed by
// `host`. `host` is compared as given (lower-case, without scheme); only http and
// https addresses (or scheme-less ones) can match.
bool AddressHostIs(const QString& address, const QString& host);

// Whether `address` is a page of the provider: on a chat host that MatchProviderHost
// gives `providerKey` for, or on `domain` (the provider's own chat host as the user set
// it up; a leading "www." is ignored), each also in its "www." form. False for an
// empty or unreadable address.
bool ProviderAddressMatches(const QString& address, const QString& providerKey, const QString& domain);

// Image names: the Windows names and the Linux executables that stand for them
// ("chromium" and "google-chrome" count as chrome.exe, "msedge" as msedge.exe ...),
// compared exactly; ProcessImageName delivers them lower-case.
bool SupportedBrowsers(const QString& imageName);
// The browser's label for logs ("Chrome", "Edge", "Brave", "Firefox", "Vivaldi");
// any other name comes back unchanged.
QString BrowserLabelForProcess(const QString& imageName);

// The provider key ("chatgpt", "gemini", "claude", "deepseek", "grok", "perplexity")
// whose chat host is the address's host; empty when none is. A provider's host that
// only appears in the path or the query does not count.
QString MatchProviderHost(const QString& text);
// Whether `key` is one of those keys (lower-case, exactly).
bool IsProviderKey(const QString& key);
// A page that presents a provider's company rather than a chat (never a provider's
// chat page).
bool CompanyHomepageHosts(const QString& address);
// A usable Claude page: a conversation, the new-chat page or the site root.
bool ClassifyClaudeUrl(const QString& address);
// For Claude, the address must be usable; every other provider accepts any address.
bool AcceptClaudeTab(const QString& providerName, const QString& address);

// "gemini", "claude", "chatgpt" or empty, by the forms those pages put in tab titles.
QString MatchProviderTitleSuffix(const QString& title);
// The title carries the title form of a provider other than `providerName`.
bool TitleNamesOtherProvider(const QString& title, const QString& providerName);
// The normalised title: lower-cased, cut at the browsers' tab-state notes (" - memory
// usage - " ...), trailing white space removed.
QString StripTabStateSuffixes(const QString& title);
// Titles of pages that are never a chat ("new tab", "settings" ...); an empty
// normalised title counts too.
bool NonChatTitles(const QString& title);
bool IsCompanyPageTitle(const QString& title);
// Whether two titles name the same tab: equal when normalised, or one contains the
// other when both are at least 8 characters long.
bool TitleAnchorsMatch(const QString& a, const QString& b);

}  // namespace vexa::runner
