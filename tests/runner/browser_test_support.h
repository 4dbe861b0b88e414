#pragma once
// Small helpers shared by the runner's browser tests: readable failure output for Qt
// strings, a tab of the simulated browser, and a real Chromium window of served chat
// pages.
#include "app/providers/ai_page_signs.h"
#include "app/providers/ai_site_profile.h"
#include "engine/encodable_value.h"
#include "platform/automation.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_desktop.h"
#include "runner/browser/site_profile.h"
#include "tests/e2e/real_browser_desktop.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/wait_until.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <ostream>

namespace vexa::test {

// The provider catalogue's site profile (and the other sites) for the AI whose chat host is `host`,
// as the application sends them with each call.
inline engine::EncodableMap siteArguments(const QString& host) {
    return app::siteProfileArguments(app::AiProvider{.url = QStringLiteral("https://") + host});
}

// The runner's reading of them: the profile of the site on `host` and the others.
inline runner::SiteCatalogue siteCatalogue(const QString& host) {
    return runner::SiteCatalogueArg(siteArguments(host));
}
inline runner::SiteProfile siteOf(const QString& host) { return siteCatalogue(host).own; }

// The profile of the built-in site labelled `name` (without regard to case); the generic one, with
// no host, for any other name.
inline runner::SiteCatalogue catalogueNamed(const QString& name) {
    for (const app::AiSiteProfile& site : app::builtInSiteProfiles())
        if (site.label.compare(name, Qt::CaseInsensitive) == 0)
            return siteCatalogue(site.hosts.first());
    return siteCatalogue(QString());
}
inline runner::SiteProfile siteNamed(const QString& name) { return catalogueNamed(name).own; }

// `args` with the site profile the application sends for the built-in AI labelled `name` (without
// regard to case); unchanged for any other name.
inline engine::EncodableMap withSiteNamed(engine::EncodableMap args, const QString& name) {
    for (const app::AiSiteProfile& site : app::builtInSiteProfiles())
        if (site.label.compare(name, Qt::CaseInsensitive) == 0)
            args.merge(siteArguments(site.hosts.first()));
    return args;
}

// The provider catalogue's signs and site profile for the AI whose chat host is `host`, added to a
// call's arguments as the application sends them with a send or a read.
inline engine::EncodableMap withSiteSigns(engine::EncodableMap args, const QString& host) {
    const app::AiPageSigns& signs =
        app::pageSignsFor(app::AiProvider{.url = QStringLiteral("https://") + host});
    args.merge(app::pageSignArguments(signs, true));
    args.merge(siteArguments(host));
    return args;
}

inline platform::sim::SimTabSpec tab(const QString& title, const QString& address = {}) {
    platform::sim::SimTabSpec spec;
    spec.title = title;
    spec.address = address;
    return spec;
}

// A browser on the simulated desktop with `tabs`, tab `selected` shown.
inline platform::sim::SimBrowser&
addBrowser(platform::sim::SimDesktop& desktop, QList<platform::sim::SimTabSpec> tabs, int selected,
           const QString& image = QStringLiteral("/usr/lib/chromium/chromium")) {
    platform::sim::SimBrowserLayout layout;
    layout.imagePath = image;
    layout.tabs = std::move(tabs);
    layout.selectedTab = selected;
    return desktop.addBrowser(layout);
}

struct RealChatWindow {
    platform::WindowId window = 0;
    bool skip = false;  // no real browser can run here; `problem` says why
    QString problem;
};

// Starts `real` and opens one window with a served chat page for each title, the first
// selected, once that page's prompt box is in the accessibility tree.
inline RealChatWindow OpenRealChatWindow(RealBrowserDesktop& real, const QStringList& titles) {
    RealChatWindow result;
    result.problem = real.start(result.skip);
    if (!result.problem.isEmpty())
        return result;
    QStringList urls;
    for (const QString& title : titles)
        urls.append(real.server.url(QStringLiteral("chat.html?title=") +
                                    QString::fromUtf8(QUrl::toPercentEncoding(title))));
    const auto ready = platform::AutomationCondition::allOf(
        {platform::AutomationCondition::ofType(platform::ControlType::Edit),
         platform::AutomationCondition::automationIdEquals(QStringLiteral("prompt-textarea"))});
    result.window = real.openWindow(urls, titles.value(0), ready, result.problem);
    if (result.window == 0)
        return result;
    // The window is there once the first page has loaded; a page in a background tab may
    // still show its address as its tab's name for a while on a busy machine.
    const platform::Platform desktop = real.platform();
    const auto allTitled = [&] {
        const auto frame = desktop.automation.elementFromWindow(result.window);
        if (!frame.ok() || !frame.value)
            return false;
        const auto tabs =
            frame.value->findAll(platform::AutomationCondition::ofType(platform::ControlType::TabItem));
        if (!tabs.ok())
            return false;
        QStringList names;
        for (const auto& tab : tabs.value)
            names.append(tab->name().value_or(QString()));
        for (const QString& title : titles)
            if (!std::any_of(names.begin(), names.end(),
                             [&](const QString& name) { return name.startsWith(title); }))
                return false;
        return true;
    };
    if (!waitUntil(allTitled, 60000, 50)) {
        result.problem = QStringLiteral("the tabs did not all show their page titles");
        result.window = 0;
    }
    return result;
}

}  // namespace vexa::test

// The names the simulated-browser tests use; a test file takes them with one
// using-directive.
namespace vexa::test::sim_browser_names {
using platform::ManualClock;
using platform::Platform;
using platform::WindowId;
using platform::sim::SimBrowser;
using platform::sim::SimBrowserLayout;
using platform::sim::SimDesktop;
using platform::sim::SimTabSpec;
using platform::sim::SimWindow;
using test::tab;
}  // namespace vexa::test::sim_browser_names
