#pragma once

#include "runner/browser/site_profile.h"

#include <QString>

#include <optional>

namespace vexa::runner {

// The vocabulary with which browser automation recognises the user's browsers and the AI
// providers' pages in them: the browsers are the runner's own, the sites come with the call
// (site_profile.h). Every rule is a pure function of its texts.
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

// Whether `address` is a page of the site: on one of its chat hosts (its profile's, and the
// `domain` the user set up), "www." aside. False for an empty or unreadable address.
bool ProviderAddressMatches(const QString& address, const SiteProfile& site);

// Image names: the Windows names and the Linux executables that stand for them
// ("chromium" and "google-chrome" count as chrome.exe, "msedge" as msedge.exe ...),
// compared exactly; ProcessImageName delivers them lower-case.
bool SupportedBrowsers(const QString& imageName);
// The browser's label for logs ("Chrome", "Edge", "Brave", "Firefox", "Vivaldi");
// any other name comes back unchanged.
QString BrowserLabelForProcess(const QString& imageName);

// The key of the site of the catalogue (its own first) whose chat host is the address's host;
// empty when none is. A site's host that only appears in the path or the query does not count.
QString MatchProviderHost(const QString& text, const SiteCatalogue& sites);
// A site's key: its label lower-cased, or for the generic profile its first host.
QString SiteKey(const SiteProfile& site);
// A page that presents one of the catalogue's companies rather than a chat (never a chat page).
bool CompanyHomepageHosts(const QString& address, const SiteCatalogue& sites);

// The key of the site whose title form the title carries (the call's own first); empty for none.
QString MatchProviderTitleSuffix(const QString& title, const SiteCatalogue& sites);
// The title carries the title form of one of the other sites of the call.
bool TitleNamesOtherProvider(const QString& title, const SiteCatalogue& sites);
// The normalised title: lower-cased, cut at the browsers' tab-state notes (" - memory
// usage - " ...), trailing white space removed.
QString StripTabStateSuffixes(const QString& title);
// Titles of pages that are never a chat ("new tab", "settings" ...); an empty
// normalised title counts too.
bool NonChatTitles(const QString& title);
// A title of the site's company pages (its profile's company titles).
bool IsCompanyPageTitle(const QString& title, const SiteProfile& site);
// Whether two titles name the same tab: equal when normalised, or one contains the
// other when both are at least 8 characters long.
bool TitleAnchorsMatch(const QString& a, const QString& b);

}  // namespace vexa::runner
