#include "runner/browser/site_profile.h"

#include "runner/browser/provider_matching.h"
#include "runner/runner_utils.h"

#include <algorithm>

namespace vexa::runner {

namespace {

using engine::EncodableMap;
using engine::EncodableValue;

// Lower-cased as given: a title form's leading blank (" - claude") is part of it. Blank texts are dropped.
QStringList LowerList(const EncodableMap* map, const QString& key) {
    QStringList texts;
    for (const QString& text : StringListArg(map, key))
        if (!text.trimmed().isEmpty())
            texts.append(ToLowerWide(text));
    return texts;
}

QString BareHost(const QString& host) {
    const QString lower = ToLowerWide(host.trimmed());
    return lower.startsWith(u"www.") ? lower.mid(4) : lower;
}

const EncodableMap* MapArg(const EncodableMap& args, const QString& key) {
    const auto found = args.find(key);
    return found == args.end() ? nullptr : found->second.asMap();
}

bool BoolArg(const EncodableMap& map, const QString& key) {
    const auto found = map.find(key);
    const bool* value = found == map.end() ? nullptr : found->second.getIf<bool>();
    return value && *value;
}

SiteControl ControlOf(const EncodableMap* profile, const QString& key, SiteControl control) {
    const EncodableMap* map = MapArg(*profile, key);
    if (!map)
        return control;
    control.names = LowerList(map, QStringLiteral("names"));
    control.ids = StringListArg(map, QStringLiteral("ids"));
    control.roles = LowerList(map, QStringLiteral("roles"));
    control.lowerPlace = StringArg(map, QStringLiteral("place")) != u"anywhere";
    control.topPercent = int(NumberArg(map, QStringLiteral("topPercent"), control.topPercent));
    control.minWidth = int(NumberArg(map, QStringLiteral("minWidth"), control.minWidth));
    control.focusProxy = BoolArg(*map, QStringLiteral("focusProxy"));
    return control;
}

// The identity of a site, as every entry of the call has it.
SiteProfile IdentityOf(const EncodableMap* map) {
    SiteProfile site;
    site.label = StringArg(map, QStringLiteral("label")).trimmed();
    site.key = ToLowerWide(site.label);
    for (const QString& host : StringListArg(map, QStringLiteral("hosts")))
        if (const QString bare = BareHost(host); !bare.isEmpty())
            site.hosts.append(bare);
    site.titleForms = LowerList(map, QStringLiteral("titleForms"));
    for (const QString& host : StringListArg(map, QStringLiteral("companyHosts")))
        if (const QString bare = BareHost(host); !bare.isEmpty())
            site.companyHosts.append(bare);
    return site;
}

}  // namespace

PasteRules PasteRulesNamed(const QString& text) {
    if (text == u"watchComposer")
        return PasteRules::WatchComposer;
    if (text == u"settleEnter")
        return PasteRules::SettleEnter;
    if (text == u"settleSend")
        return PasteRules::SettleSend;
    if (text == u"namedComposer")
        return PasteRules::NamedComposer;
    if (text == u"strict")
        return PasteRules::Strict;
    return PasteRules::Generic;
}

SiteCatalogue SiteCatalogueArg(const EncodableMap& args) {
    SiteCatalogue catalogue;
    SiteProfile& own = catalogue.own;
    // The generic composer, for a call that brings no profile.
    own.composer.names = {QStringLiteral("prompt"), QStringLiteral("message"), QStringLiteral("chat"),
                          QStringLiteral("ask")};
    own.composer.roles = {QStringLiteral("edit")};
    own.send.roles = {QStringLiteral("button")};
    if (const EncodableMap* profile = MapArg(args, QStringLiteral("siteProfile"))) {
        const SiteControl composer = own.composer;
        const SiteControl send = own.send;
        own = IdentityOf(profile);
        own.pagePaths = LowerList(profile, QStringLiteral("pagePaths"));
        own.signInPaths = LowerList(profile, QStringLiteral("signInPaths"));
        own.companyTitles = LowerList(profile, QStringLiteral("companyTitles"));
        own.strictTabs = BoolArg(*profile, QStringLiteral("strictTabs"));
        own.composer = ControlOf(profile, QStringLiteral("composer"), composer);
        own.workspaceMark = ToLowerWide(StringArg(profile, QStringLiteral("workspaceMark")));
        own.workspaceComposerNames = LowerList(profile, QStringLiteral("workspaceComposerNames"));
        own.send = ControlOf(profile, QStringLiteral("send"), send);
        own.stopNames = LowerList(profile, QStringLiteral("stopNames"));
        own.userTurnLabels = LowerList(profile, QStringLiteral("userTurnLabels"));
        own.pasteRules = PasteRulesNamed(StringArg(profile, QStringLiteral("pasteRules")));
    }
    // The host the user set up for the AI is always its own.
    if (const QString domain = BareHost(StringArg(&args, QStringLiteral("domain")));
        !domain.isEmpty() && !own.hosts.contains(domain))
        own.hosts.append(domain);
    const auto others = args.find(QStringLiteral("otherSites"));
    if (const engine::EncodableList* list = others == args.end() ? nullptr : others->second.asList())
        for (const EncodableValue& entry : *list)
            if (const EncodableMap* map = entry.asMap())
                catalogue.others.append(IdentityOf(map));
    return catalogue;
}

bool SiteServesAddress(const SiteProfile& site, const QString& address) {
    const std::optional<AddressParts> parts = ParseAddress(address);
    if (!parts || (parts->scheme != u"https" && parts->scheme != u"http"))
        return false;
    const QString host = parts->host.startsWith(u"www.") ? parts->host.mid(4) : parts->host;
    return std::any_of(site.hosts.begin(), site.hosts.end(), [&](const QString& entry) {
        const qsizetype slash = entry.indexOf(u'/');
        if (slash < 0)
            return host == entry;
        const QString path = entry.mid(slash);
        return host == entry.left(slash) && (parts->path == path || parts->path.startsWith(path + u'/'));
    });
}

const SiteProfile* SiteOfAddress(const SiteCatalogue& catalogue, const QString& address) {
    if (SiteServesAddress(catalogue.own, address))
        return &catalogue.own;
    for (const SiteProfile& other : catalogue.others)
        if (SiteServesAddress(other, address))
            return &other;
    return nullptr;
}

bool IsUsableSitePage(const SiteProfile& site, const QString& address) {
    if (!SiteServesAddress(site, address))
        return false;
    if (site.pagePaths.isEmpty())
        return true;
    const std::optional<AddressParts> parts = ParseAddress(address);
    const auto onPath = [&](const QString& path) {
        if (path == u"/")
            // The site root, over https (an address bar without scheme shows https).
            return parts->scheme == u"https" && (parts->path.isEmpty() || parts->path == u"/") &&
                   parts->query.isEmpty() && parts->fragment.isEmpty();
        if (path.endsWith(u'/'))
            return parts->path.startsWith(path);
        return parts->path == path || parts->path.startsWith(path + u'/');
    };
    return std::any_of(site.pagePaths.begin(), site.pagePaths.end(), onPath) ||
           std::any_of(site.signInPaths.begin(), site.signInPaths.end(), onPath);
}

}  // namespace vexa::runner
