#pragma once

#include "engine/encodable_value.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vexa::runner {

// What the application's provider catalogue tells the runner of a chat site with each call
// (`siteProfile`, and `otherSites` for the sites it must not take for it). The runner keeps no
// table of sites of its own: a call without a profile is served by the generic one, on its
// `domain` alone. Texts are lower case as the runner compares them.

// How one control of the site's page is recognised (role, name, id, place and size).
struct SiteControl {
    QStringList names;       // words its name contains; the first is the site's name today
    QStringList ids;         // automation ids it has been seen with
    QStringList roles;       // "edit", "document", "button"
    bool lowerPlace = true;  // lies below `topPercent` % of the window's height
    int topPercent = 55;
    int minWidth = 0;
    // The focus may land on an accessibility proxy elsewhere on the page when it is given.
    bool focusProxy = false;
};

// The rules a send follows between paste and delivery (named by their steps, never by an AI).
enum class PasteRules { WatchComposer, SettleEnter, SettleSend, NamedComposer, Strict, Generic };

struct SiteProfile {
    QString label;            // how the trace spells the site ("Claude"); empty: generic
    QString key;              // `label` lower-cased
    QStringList hosts;        // "host" or "host/path", "www." aside
    QStringList titleForms;   // texts its pages put in tab titles
    QStringList pagePaths;    // its usable pages; empty: any
    QStringList signInPaths;  // its signed-out pages (still its tab)
    QStringList companyHosts;
    QStringList companyTitles;
    bool strictTabs = false;
    SiteControl composer;
    QString workspaceMark;
    QStringList workspaceComposerNames;
    SiteControl send;
    QStringList stopNames;
    QStringList userTurnLabels;
    PasteRules pasteRules = PasteRules::Generic;

    bool isGeneric() const { return label.isEmpty(); }
};

// The call's own site and the other sites it must tell apart from it.
struct SiteCatalogue {
    SiteProfile own;
    QList<SiteProfile> others;
};

// The call's catalogue: `siteProfile` and `otherSites` as the application sends them; without a
// profile the generic one, its host the call's `domain`.
SiteCatalogue SiteCatalogueArg(const engine::EncodableMap& args);

// The paste rules named in a profile ("watchComposer" ...); Generic for any other text.
PasteRules PasteRulesNamed(const QString& text);

// The site among `catalogue`'s (its own first) whose chat host serves `address`; null for none.
const SiteProfile* SiteOfAddress(const SiteCatalogue& catalogue, const QString& address);

// Whether `address` is on one of `site`'s chat hosts (a "host/path" entry: on that path or below).
bool SiteServesAddress(const SiteProfile& site, const QString& address);

// Whether the site's page at `address` may be used: on its page paths or its sign-in paths, or any
// page when it names none.
bool IsUsableSitePage(const SiteProfile& site, const QString& address);

}  // namespace vexa::runner
