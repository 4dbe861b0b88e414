#pragma once

#include "app/providers/ai_page_signs.h"
#include "app/providers/ai_provider.h"
#include "engine/encodable_value.h"

#include <QStringList>

namespace vexa::app {

// How a control of a chat page is recognised. Its features are weighed together, so a control
// renamed or moved by a redesign is still found when it is the only good match; the first name is
// the one the site used when the profile was written.
struct AiControlSigns {
    // Words its accessible name contains, lower case; the first is the site's own name today.
    QStringList names{};
    // DOM ids (the accessibility layer's automation id) it has been seen with.
    QStringList ids{};
    // Its roles, most likely first: "edit", "document", "button".
    QStringList roles{};
    // Where it lies: "lower" (the lower part of the page, below `topPercent` of the window's
    // height), or "anywhere".
    QString place = QStringLiteral("lower");
    int topPercent = 55;
    int minWidth = 250;
    // The page may report the focus on an accessibility proxy elsewhere when it is given.
    bool focusProxy = false;
};

// What the send does between paste and delivery, named by the steps it takes (never by an AI):
//  "watchComposer": settle, press a stable Send (Enter as fallback), then watch the box and the
//                   answering control, with one Send retry when the prompt stays in the box;
//  "settleEnter":   settle, check the paste stayed, press Enter;
//  "settleSend":    settle, check the paste stayed, press a stable Send (Enter as fallback);
//  "namedComposer": the composer is told by its name alone, the paste read back, Send pressed;
//  "strict":        a named lower-page edit box, every key behind an identity check;
//  "generic":       Enter, and the box read back.
struct AiPasteRules {
    QString rules = QStringLiteral("generic");
};

// One AI chat site as VexaAI knows it: everything the runner needs to find its tabs, tell its pages
// from others', find its composer and Send and Stop controls, and name a turn's outcome. Built-in
// sites have their own profile; an AI the user adds gets the generic one with its own host.
struct AiSiteProfile {
    // How the steps of the trace spell the site ("Claude Send Button"); empty for the generic profile.
    QString label{};
    // Its chat hosts, lower case, "www." aside; "host/path" limits a host to that path and below.
    QStringList hosts{};
    // Lower-case texts its pages put in tab titles (" - claude"), telling its tabs from others'.
    QStringList titleForms{};
    // Paths of its usable pages: "/" is the root alone, a path ending in "/" is a folder, any other
    // that path and what lies below it. Empty: every page of its hosts.
    QStringList pagePaths{};
    // Paths of its signed-out pages ("/login"): its tab still, read as signed out.
    QStringList signInPaths{};
    // Hosts and title starts of the company's own pages, which are never a chat.
    QStringList companyHosts{};
    QStringList companyTitles{};
    // Its tabs are taken only on their address, their composer or their exact title, and one
    // may be looked for with the browser's tab search.
    bool strictTabs = false;
    AiControlSigns composer{};
    // A workspace of the site that names its composer more plainly: its windows' titles carry
    // `workspaceMark` (lower case), and there these names count for the composer as well ("=" before
    // a name: the whole name only).
    QString workspaceMark{};
    QStringList workspaceComposerNames{};
    AiControlSigns send{};
    // The heading a page puts before the user's own turn ("You said:"), lower case.
    QStringList userTurnLabels{};
    // Stop (answering), speaker labels and the outcome signs.
    AiPageSigns signs{};
    AiPasteRules paste{};

    bool isGeneric() const { return label.isEmpty(); }
};

// The site profile of `provider`, by its chat host; an AI the user adds gets the generic profile
// with its own host.
AiSiteProfile siteProfileFor(const AiProvider& provider);

// The built-in sites' profiles, one per site.
const QList<AiSiteProfile>& builtInSiteProfiles();
// The built-in profile whose hosts hold `host` (lower or upper case, "www." aside); null for none.
const AiSiteProfile* builtInSiteProfile(const QString& host);

// The profile as the runner's calls take it: `siteProfile` (the AI's own, whole) and `otherSites`
// (the other built-in sites' hosts, title forms and company pages, so that a page of another AI is
// told apart).
engine::EncodableMap siteProfileArguments(const AiProvider& provider);

// The profile in a few lines a user can read, for the place where their AIs are shown.
QString siteProfileSummary(const AiSiteProfile& profile);

}  // namespace vexa::app
