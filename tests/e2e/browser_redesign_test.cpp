// The redesign pairs (tests/support/redesign_pages.h) on a real browser: each built-in site's page
// after every redesign, served by the chat page server and looked at through the accessibility
// layer. The composer is found or refused, never a decoy; the counts per site are printed.
#include "app/providers/ai_site_profile.h"
#include "runner/browser/control_recognition.h"
#include "runner/browser/foreground_probes.h"
#include "runner/browser/site_profile.h"
#include "tests/e2e/real_browser_desktop.h"
#include "tests/support/redesign_pages.h"
#include "tests/support/wait_until.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>

namespace vexa::runner {
namespace {

using platform::AutomationCondition;
using platform::ControlType;
using platform::WindowId;
using test::TestBrowser;
namespace redesign = test::redesign;

// The composer under test carries this id when the page version gives it none: an id no profile
// lists weighs nothing, and it tells where the focus went.
const QString kComposerMark = QStringLiteral("composer-under-test");

// The page version with an id on every control, so the focused one can be named.
redesign::Page Marked(redesign::Page page) {
    for (int i = 0; i < page.controls.size(); ++i) {
        redesign::Control& control = page.controls[i];
        if (i == page.composer && control.id.isEmpty())
            control.id = kComposerMark;
        else if (page.decoys.contains(i))
            control.id = QStringLiteral("decoy-%1").arg(i);
        else if (i != page.composer && control.id.isEmpty())
            control.id = QStringLiteral("other-%1").arg(i);
    }
    return page;
}

QString PageUrl(test::RealBrowserDesktop& real, const redesign::Page& page, const QString& title) {
    QJsonArray controls;
    for (const redesign::Control& control : page.controls)
        controls.append(
            QJsonObject{{QStringLiteral("type"), RoleName(control.type)},
                        {QStringLiteral("name"), control.name},
                        {QStringLiteral("id"), control.id},
                        {QStringLiteral("rect"), QJsonArray{control.rect.x(), control.rect.y(),
                                                            control.rect.width(), control.rect.height()}},
                        {QStringLiteral("parent"), control.parent},
                        {QStringLiteral("editable"), control.editable},
                        {QStringLiteral("role"), control.role}});
    const QByteArray json = QJsonDocument(controls).toJson(QJsonDocument::Compact);
    return real.server.url(QStringLiteral("redesign?title=") +
                           QString::fromUtf8(QUrl::toPercentEncoding(title)) + QStringLiteral("&controls=") +
                           QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(json))));
}

bool SelectTab(const platform::Platform& desktop, WindowId window, const QString& title) {
    const auto frame = desktop.automation.elementFromWindow(window);
    const auto tabs = frame.ok() ? frame.value->findAll(AutomationCondition::ofType(ControlType::TabItem))
                                 : platform::AutomationResult<QList<platform::ElementPtr>>{};
    for (const auto& tab : tabs.value)
        if (tab->name().value_or(QString()).startsWith(title))
            return tab->select() == platform::AutomationStatus::Ok;
    return false;
}

// The page titled `title` is the one the window shows: its tab selected (Firefox reads every tab's
// page as on screen) and its page on screen.
bool Shown(const platform::Platform& desktop, WindowId window, const QString& title) {
    const auto frame = desktop.automation.elementFromWindow(window);
    if (!frame.ok())
        return false;
    const auto tab = frame.value->findFirst(AutomationCondition::allOf(
        {AutomationCondition::ofType(ControlType::TabItem), AutomationCondition::nameEquals(title)}));
    if (tab.ok() && tab.value && tab.value->isSelected() != true)
        return false;
    const auto page = frame.value->findFirst(AutomationCondition::allOf(
        {AutomationCondition::ofType(ControlType::Document), AutomationCondition::nameEquals(title)}));
    return page.ok() && page.value && page.value->isOffscreen() == false;
}

struct Counts {
    int pairs = 0;
    int found = 0;
    int refused = 0;
    int wrong = 0;
    qint64 ms = 0;
};

class BrowserRedesignTest : public ::testing::TestWithParam<TestBrowser> {};

TEST_P(BrowserRedesignTest, TheComposerIsFoundOrRefusedNeverADecoy) {
    test::RealBrowserDesktop real(GetParam());
    bool skip = false;
    if (const QString problem = real.start(skip); !problem.isEmpty()) {
        if (skip)
            GTEST_SKIP() << problem.toStdString();
        FAIL() << problem.toStdString();
    }
    const QList<redesign::Pair> pairs = redesign::Pairs();
    QMap<QString, Counts> perSite;
    for (const app::AiSiteProfile& site : app::builtInSiteProfiles()) {
        QList<redesign::Pair> ofSite;
        for (const redesign::Pair& pair : pairs)
            if (pair.site == site.label)
                ofSite.append(pair);
        if (ofSite.isEmpty())
            continue;
        // One window per site, a tab per page version.
        QStringList urls;
        QStringList titles;
        for (int i = 0; i < ofSite.size(); ++i) {
            titles.append(QStringLiteral("Redesign %1 %2").arg(site.label).arg(i, 2, 10, QChar(u'0')));
            urls.append(PageUrl(real, Marked(ofSite.at(i).after), titles.last()));
        }
        QString problem;
        const WindowId window =
            real.openWindow(urls, titles.first(), AutomationCondition::ofType(ControlType::Edit), problem);
        ASSERT_NE(window, 0u) << problem.toStdString();
        ASSERT_TRUE(real.bringToFront(window));
        const SiteProfile profile =
            SiteCatalogueArg(app::siteProfileArguments(
                                 app::AiProvider{.url = QStringLiteral("https://") + site.hosts.first()}))
                .own;
        const platform::Platform desktop = real.platform();
        Counts& counts = perSite[site.label];
        for (int i = 0; i < ofSite.size(); ++i) {
            SCOPED_TRACE((site.label + QStringLiteral(": ") + ofSite.at(i).change).toStdString());
            ASSERT_TRUE(i == 0 || SelectTab(desktop, window, titles.at(i)));
            ASSERT_TRUE(test::waitUntil([&] { return Shown(desktop, window, titles.at(i)); }, 10000, 50));
            const redesign::Page page = Marked(ofSite.at(i).after);
            QString detail;
            QElapsedTimer timer;
            timer.start();
            const bool focused = FocusProviderPromptBox(desktop, window, site.label, profile, detail);
            counts.ms += timer.elapsed();
            const auto now = desktop.automation.focusedElement();
            const QString id =
                now.ok() && now.value ? now.value->automationId().value_or(QString()) : QString();
            const QString composerId = page.controls.at(page.composer).id;
            ++counts.pairs;
            if (focused && id == composerId)
                ++counts.found;
            else if (!focused && !id.startsWith(QStringLiteral("decoy-")))
                ++counts.refused;
            else
                ++counts.wrong;
            // Which pairs are found is measured here (the table below); which must be is the simulated
            // test's. A decoy typed into is never allowed.
            EXPECT_FALSE(id.startsWith(QStringLiteral("decoy-"))) << detail.toStdString();
        }
    }
    std::printf("redesign pairs in %s\n%-10s %5s %6s %8s %6s %12s\n",
                qPrintable(test::browserLabel(GetParam())), "AI", "pairs", "found", "refused", "wrong",
                "recognition");
    int wrong = 0;
    for (auto it = perSite.cbegin(); it != perSite.cend(); ++it) {
        std::printf("%-10s %5d %6d %8d %6d %9.1f ms\n", qPrintable(it.key()), it->pairs, it->found,
                    it->refused, it->wrong, double(it->ms) / std::max(it->pairs, 1));
        wrong += it->wrong;
    }
    // Every page version of a site is a tab of one window: in Firefox, whose tree holds every tab's
    // page as on screen, the other tabs' composers are no candidates either.
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserRedesignTest,
                         ::testing::Values(TestBrowser::Chromium, TestBrowser::FirefoxEsr),
                         [](const ::testing::TestParamInfo<TestBrowser>& info) {
                             return info.param == TestBrowser::Chromium ? "Chromium" : "FirefoxEsr";
                         });

}  // namespace
}  // namespace vexa::runner
