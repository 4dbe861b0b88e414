#include "runner/browser/tab_discovery.h"

#include "runner/browser/automation_readers.h"
#include "runner/browser/provider_matching.h"
#include "runner/browser/tab_composer_checks.h"
#include "runner/runner_utils.h"

#include <algorithm>

namespace vexa::runner {

namespace {

using platform::AutomationCondition;
using platform::AutomationStatus;
using platform::ControlType;
using platform::WindowId;

QString yesNo(bool value) { return value ? QStringLiteral("Y") : QStringLiteral("N"); }

QString statusCode(AutomationStatus status) { return StatusWords(status); }

QString quoted(const QString& text) { return u'"' + QuoteForLog(text) + u'"'; }

void trace(const DiscoveryContext& context, const QString& step, const QString& result) {
    if (context.logs)
        AppendLogEntry(*context.logs, step, result);
}

// The plain reason the accessibility layer gives for a window without a tree (a
// Chromium started without accessibility), so the log tells the user what to change.
QString rootFailureReason(const platform::Automation& automation) {
    const QString reason = automation.lastErrorText();
    return reason.isEmpty() ? QString() : QStringLiteral("; reason=") + quoted(reason);
}

// What one inventoried tab says about the requested provider.
struct TabFacts {
    bool domainMatch = false;
    bool remembered = false;
    bool exactAnchor = false;
    bool rememberedAutomationId = false;
    bool rememberedPosition = false;
    bool explicitTitle = false;
    bool verifiedContent = false;
    bool rawTitle = false;
    bool companyHomepage = false;
    bool otherProviderAddress = false;
    bool nonChatPage = false;
    bool otherProviderTitle = false;
};

// The comparison values of one pass, prepared once.
struct PassTerms {
    const SiteCatalogue* sites = nullptr;
    QString siteKey;       // the own site's key
    bool strict = false;   // its tabs are taken only on hard evidence
    QString providerName;  // as received
    QString name;          // lower-cased
    QString domain;
    QStringList patterns;
    QString rememberedAutomationId;  // case kept
    QString rememberedBrowser;       // lower-cased
    QString anchorTitle;
    QString anchor;  // normalised anchor title
    WindowId rememberedWindowHandle = 0;
    int rememberedTabIndex = -1;
};

TabFacts factsOf(const ProviderCandidate& record, const PassTerms& terms) {
    TabFacts facts;
    const QString browser = ToLowerWide(record.browser);
    facts.domainMatch = record.selected && !record.url.isEmpty() && !terms.domain.isEmpty() &&
                        ContainsNoCase(record.url, terms.domain);
    facts.remembered = !terms.anchor.isEmpty() && TitleAnchorsMatch(record.title, terms.anchorTitle);
    facts.exactAnchor = !terms.anchor.isEmpty() && StripTabStateSuffixes(record.title) == terms.anchor;
    facts.rememberedAutomationId = facts.remembered && !terms.rememberedAutomationId.isEmpty() &&
                                   !terms.rememberedBrowser.isEmpty() && browser == terms.rememberedBrowser &&
                                   record.automationId == terms.rememberedAutomationId;
    facts.rememberedPosition =
        terms.strict && terms.rememberedWindowHandle != 0 && terms.rememberedTabIndex >= 0 &&
        record.windowHandle == terms.rememberedWindowHandle && record.tabIndex == terms.rememberedTabIndex &&
        !terms.rememberedBrowser.isEmpty() && terms.rememberedBrowser == browser;
    const SiteProfile& own = terms.sites->own;
    const QString titleKey = MatchProviderTitleSuffix(record.title, *terms.sites);
    const QString normalised = StripTabStateSuffixes(record.title);
    // The whole title is the AI's name, or one of its site's title forms ("Google Gemini").
    const bool titleIsForm = std::any_of(own.titleForms.begin(), own.titleForms.end(),
                                         [&](const QString& form) { return normalised == form.trimmed(); });
    facts.explicitTitle =
        normalised == terms.name || titleIsForm || (!titleKey.isEmpty() && titleKey == terms.siteKey);
    facts.verifiedContent = terms.strict && record.selected && record.contentVerified;
    facts.rawTitle = ContainsNoCase(record.title, terms.providerName);
    for (const QString& pattern : terms.patterns)
        facts.rawTitle = facts.rawTitle || ContainsNoCase(record.title, pattern);
    const QString urlKey = MatchProviderHost(record.url, *terms.sites);
    facts.companyHomepage = record.selected && CompanyHomepageHosts(record.url, *terms.sites);
    facts.otherProviderAddress =
        record.selected && !urlKey.isEmpty() && urlKey != terms.siteKey && !facts.domainMatch;
    facts.nonChatPage = !own.pagePaths.isEmpty() && record.selected && !record.url.isEmpty() &&
                        !IsUsableSitePage(own, record.url);
    facts.otherProviderTitle = (!titleKey.isEmpty() && titleKey != terms.siteKey) ||
                               TitleNamesOtherProvider(record.title, *terms.sites);
    return facts;
}

QString traceText(int k, const ProviderCandidate& record, const TabFacts& facts) {
    return u'#' + QString::number(k) + u' ' + WindowIdText(quint64(record.windowHandle)) +
           QStringLiteral("; selected=") + yesNo(record.selected) + QStringLiteral("; title=") +
           quoted(record.title) + QStringLiteral("; url=") + quoted(record.url) +
           QStringLiteral("; domain=") + yesNo(facts.domainMatch) + QStringLiteral("; automationId=") +
           quoted(record.automationId) + QStringLiteral("; tabIndex=") + QString::number(record.tabIndex) +
           QStringLiteral("; remembered=") + yesNo(facts.remembered) +
           QStringLiteral("; rememberedAutomationId=") + yesNo(facts.rememberedAutomationId) +
           QStringLiteral("; rememberedPosition=") + yesNo(facts.rememberedPosition) +
           QStringLiteral("; anchoredTitle=") + yesNo(facts.explicitTitle) +
           QStringLiteral("; verifiedContent=") + yesNo(facts.verifiedContent) +
           QStringLiteral("; rawTitle=") + yesNo(facts.rawTitle);
}

struct MatchOutcome {
    bool accepted = false;
    bool explicitMatch = false;
    bool strictTitle = false;
};

MatchOutcome matchOf(const ProviderCandidate& record, const TabFacts& facts, const PassTerms& terms) {
    MatchOutcome outcome;
    if (terms.strict) {
        // A strict site's tabs are never taken on a title that merely resembles: a selected tab
        // needs its address or its composer, an inactive one an explicit title, the exact
        // remembered title in the remembered browser, or the remembered position.
        const bool inactive = !record.selected;
        const bool chatTitle =
            !NonChatTitles(record.title) && !IsCompanyPageTitle(record.title, terms.sites->own);
        const bool inactiveExactTitle = inactive && facts.exactAnchor && !terms.rememberedBrowser.isEmpty() &&
                                        terms.rememberedBrowser == ToLowerWide(record.browser) && chatTitle;
        const bool inactiveExplicit =
            inactive && facts.explicitTitle && !IsCompanyPageTitle(record.title, terms.sites->own);
        const bool inactivePosition = inactive && facts.rememberedPosition && chatTitle;
        outcome.accepted = facts.domainMatch || facts.verifiedContent || inactiveExactTitle ||
                           inactiveExplicit || inactivePosition;
        outcome.explicitMatch = facts.domainMatch || facts.verifiedContent;
        outcome.strictTitle = inactiveExplicit || inactiveExactTitle;
    } else {
        outcome.accepted = facts.domainMatch || facts.explicitTitle || facts.remembered ||
                           facts.verifiedContent || facts.rawTitle;
        outcome.explicitMatch = facts.domainMatch || facts.explicitTitle || facts.verifiedContent;
    }
    return outcome;
}

int scoreOf(const ProviderCandidate& record, const TabFacts& facts, const PassTerms& terms) {
    int score = 0;
    if (facts.domainMatch)
        score += 300;
    if (facts.explicitTitle)
        score += 200;
    if (facts.remembered)
        score += 260;
    if (facts.verifiedContent)
        score += 280;
    if (terms.strict && record.strictTitle)
        score += 250;
    if (facts.rememberedPosition)
        score += 320;
    if (facts.rememberedAutomationId)
        score += 40;
    if (facts.rawTitle && !facts.explicitTitle)
        score += 60;
    if (record.selected)
        score += 20;
    return score;
}

// Traces and inventories the tab items of one browser window whose element was had.
void inventoryTabs(DiscoveryContext& context, WindowId window, platform::ProcessId processId,
                   const QString& label, const QString& windowTitle,
                   const platform::AutomationElement& root) {
    const platform::Platform& desktop = *context.desktop;
    const QString address = ReadAddressBarUrl(&root);
    const bool composerFound =
        context.sites.own.strictTabs &&
        VerifySiteComposer(&desktop.automation, &root, windowTitle, context.sites.own, context.logs);

    const auto tabControls = root.findAll(AutomationCondition::ofType(ControlType::Tab));
    const qsizetype controlCount = tabControls.ok() ? tabControls.value.size() : 0;

    const QString ordinal = QString::number(context.browserOrdinal);
    const QString hwnd = WindowIdText(quint64(window));
    const auto items = root.findAll(AutomationCondition::ofType(ControlType::TabItem));
    if (!items.ok()) {
        trace(context, QStringLiteral("X-Ray tabs"),
              QStringLiteral("browser#=") + ordinal + QStringLiteral("; ") + hwnd +
                  QStringLiteral("; tabControls=") + QString::number(controlCount) +
                  QStringLiteral("; FAILED FindAll(TabItem) result=") + statusCode(items.status));
        return;
    }
    const qsizetype count = items.value.size();
    context.tabItems += quint32(count);
    const QString pass = QString::number(context.pass);
    trace(context, QStringLiteral("X-Ray tabs"),
          QStringLiteral("pass=") + pass + QStringLiteral("; browser#=") + ordinal + QStringLiteral("; ") +
              hwnd + QStringLiteral("; tabControls=") + QString::number(controlCount) +
              QStringLiteral("; tabItems=") + QString::number(count) + QStringLiteral("; address=") +
              quoted(address));

    for (qsizetype i = 0; i < count; ++i) {
        const platform::ElementPtr& item = items.value.at(i);
        if (!item) {
            trace(context, QStringLiteral("X-Ray tab"),
                  QStringLiteral("browser#=") + ordinal + QStringLiteral("; index=") + QString::number(i) +
                      QStringLiteral("; FAILED GetElement result=") + statusCode(AutomationStatus::Ok));
            continue;
        }
        const QString name = ElementName(item.get());
        const QString automationId = ElementAutomationId(item.get());
        const QString className = ElementClassName(item.get());
        const QString framework = item->frameworkId().value_or(QString());
        const bool uiaSelected = IsTabItemSelected(item.get());
        const bool windowTitleSelected = !name.isEmpty() && ContainsNoCase(windowTitle, name);
        const bool selected = uiaSelected || windowTitleSelected;
        trace(context, QStringLiteral("X-Ray tab"),
              QStringLiteral("pass=") + pass + QStringLiteral("; browser#=") + ordinal +
                  QStringLiteral("; ") + hwnd + QStringLiteral("; index=") + QString::number(i) +
                  QStringLiteral("; selected=") + yesNo(selected) + QStringLiteral("; uiaSelected=") +
                  yesNo(uiaSelected) + QStringLiteral("; windowTitleSelected=") + yesNo(windowTitleSelected) +
                  QStringLiteral("; offscreen=") + yesNo(item->isOffscreen() == true) +
                  QStringLiteral("; title=") + quoted(name) + QStringLiteral("; automationId=") +
                  quoted(automationId) + QStringLiteral("; class=") + quoted(className) +
                  QStringLiteral("; framework=") + quoted(framework) + QStringLiteral("; bounds=") +
                  ElementBoundsText(item.get()));
        if (name.isEmpty())
            continue;
        ProviderCandidate record;
        record.windowHandle = window;
        record.processId = processId;
        record.browser = label;
        record.title = name;
        record.url = selected ? address : QString();
        record.selected = selected;
        record.contentVerified = selected && composerFound;
        record.automationId = automationId;
        record.tabIndex = int(i);
        context.inventory->append(record);
    }
}

}  // namespace

bool XRayEnumWindowsProc(WindowId window, DiscoveryContext* context) {
    if (!context || !context->desktop || !context->inventory)
        return true;
    const platform::Platform& desktop = *context->desktop;
    ++context->topLevelWindows;
    if (!desktop.windows.isWindow(window) || desktop.windows.rootWindow(window) != window)
        return true;
    const auto info = desktop.windows.windowInfo(window);
    if (!info)
        return true;
    const QString image = ProcessImageName(desktop.windows, info->processId);
    if (!SupportedBrowsers(image))
        return true;

    ++context->browserWindows;
    ++context->browserOrdinal;
    const QString label = BrowserLabelForProcess(image);
    const QString windowTitle = WindowTitle(desktop.windows, window);
    const QString hwnd = WindowIdText(quint64(window));
    trace(*context, QStringLiteral("X-Ray window"),
          QStringLiteral("pass=") + QString::number(context->pass) + QStringLiteral("; browser#=") +
              QString::number(context->browserOrdinal) + QStringLiteral("; ") + hwnd +
              QStringLiteral("; pid=") + QString::number(info->processId) + QStringLiteral("; process=") +
              QuoteForLog(image) + QStringLiteral("; browser=") + QuoteForLog(label) +
              QStringLiteral("; visible=") + yesNo(info->visible) + QStringLiteral("; minimized=") +
              yesNo(info->minimized) + QStringLiteral("; foreground=") +
              yesNo(desktop.windows.foregroundWindow() == window) + QStringLiteral("; windowTitle=") +
              quoted(windowTitle));

    const auto root = desktop.automation.elementFromWindow(window);
    if (!root.ok() || !root.value) {
        trace(*context, QStringLiteral("X-Ray root"),
              hwnd + QStringLiteral("; FAILED result=") + statusCode(root.status) +
                  rootFailureReason(desktop.automation));
        return true;
    }
    ++context->uiaRoots;
    inventoryTabs(*context, window, info->processId, label, windowTitle, *root.value);
    return true;
}

void EnumerateBrowserWindows(DiscoveryContext& context) {
    if (!context.desktop)
        return;
    for (WindowId window : context.desktop->windows.topLevelWindows())
        XRayEnumWindowsProc(window, &context);
}

DiscoveryContext DiscoverProviderTabs(const platform::Platform& desktop, int& pass,
                                      QList<ProviderCandidate>& inventory,
                                      QList<ProviderCandidate>& candidates, const QString& providerName,
                                      const QString& domain, const QString& rememberedTitle,
                                      const engine::EncodableMap& args, StepLog& logs,
                                      const QString& rememberedAutomationId, const QString& rememberedBrowser,
                                      WindowId rememberedWindowHandle, int rememberedTabIndex) {
    const qint64 startMs = desktop.clock.elapsedMs();
    ++pass;
    inventory.clear();
    candidates.clear();

    DiscoveryContext context;
    context.desktop = &desktop;
    context.providerName = providerName;
    context.domain = domain;
    context.rememberedTitle = rememberedTitle;
    context.patterns = StringListArg(&args);
    context.sites = SiteCatalogueArg(args);
    context.inventory = &inventory;
    context.logs = &logs;
    context.pass = pass;
    EnumerateBrowserWindows(context);

    PassTerms terms;
    terms.sites = &context.sites;
    terms.siteKey = SiteKey(context.sites.own);
    terms.strict = context.sites.own.strictTabs;
    terms.providerName = providerName;
    terms.name = ToLowerWide(providerName);
    terms.domain = domain;
    terms.patterns = context.patterns;
    terms.rememberedAutomationId = rememberedAutomationId;
    terms.rememberedBrowser = ToLowerWide(rememberedBrowser);
    terms.rememberedWindowHandle = rememberedWindowHandle;
    terms.rememberedTabIndex = rememberedTabIndex;
    // A remembered title in another provider's title form would pull this provider's
    // search towards the wrong chat.
    const bool rememberedTitleIgnored =
        !rememberedTitle.isEmpty() && TitleNamesOtherProvider(rememberedTitle, context.sites);
    terms.anchorTitle = rememberedTitleIgnored ? QString() : rememberedTitle;
    terms.anchor = StripTabStateSuffixes(terms.anchorTitle);

    int k = 0;
    for (ProviderCandidate& record : inventory) {
        ++k;
        const TabFacts facts = factsOf(record, terms);
        const QString text = traceText(k, record, facts);
        QString decision;
        if (facts.companyHomepage) {
            decision = QStringLiteral("; decision=REJECT_COMPANY_HOMEPAGE");
        } else if (facts.nonChatPage) {
            decision =
                QStringLiteral("; decision=REJECT_NON_CHAT_%1_PAGE").arg(context.sites.own.label.toUpper());
        } else if (facts.otherProviderAddress || facts.otherProviderTitle) {
            decision = QStringLiteral("; decision=REJECT_OTHER_PROVIDER");
        } else {
            const MatchOutcome match = matchOf(record, facts, terms);
            record.accepted = match.accepted;
            record.explicitMatch = match.accepted && match.explicitMatch;
            record.strictTitle = match.accepted && match.strictTitle;
            if (!match.accepted) {
                decision = QStringLiteral("; decision=NO_MATCH");
            } else {
                record.score += scoreOf(record, facts, terms);
                decision = QStringLiteral("; decision=ACCEPT; score=") + QString::number(record.score);
                candidates.append(record);
            }
        }
        AppendLogEntry(logs, QStringLiteral("Trace tab"), text + decision);
    }

    if (candidates.isEmpty() && terms.strict) {
        const QString label = context.sites.own.label;
        AppendLogEntry(logs, label + QStringLiteral(" inactive-tab probes"),
                       QStringLiteral("DISABLED: provider isolation safeguard"));
        AppendLogEntry(logs, label + QStringLiteral(" fallback"),
                       QStringLiteral("No explicit candidate or verified session tab was found"));
    }
    if (!rememberedAutomationId.isEmpty())
        AppendLogEntry(logs, QStringLiteral("Remembered AutomationId"), QuoteForLog(rememberedAutomationId));
    if (rememberedTitleIgnored)
        AppendLogEntry(logs, QStringLiteral("Remembered title"),
                       QStringLiteral("Ignored because it belongs to another provider"));
    else if (!terms.anchorTitle.isEmpty())
        AppendLogEntry(logs, QStringLiteral("Remembered title"), QuoteForLog(terms.anchorTitle));
    AppendLogEntry(logs, QStringLiteral("Timing discovery pass ") + QString::number(pass),
                   TimingText(ElapsedMs(desktop.clock, startMs)));
    return context;
}

void RankCandidates(QList<ProviderCandidate>& candidates) {
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const ProviderCandidate& a, const ProviderCandidate& b) { return a.score > b.score; });
}

}  // namespace vexa::runner
