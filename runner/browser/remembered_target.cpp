#include "runner/browser/remembered_target.h"

#include "runner/browser/automation_readers.h"
#include "runner/browser/poll_pause.h"
#include "runner/browser/provider_matching.h"
#include "runner/browser/tab_composer_checks.h"
#include "runner/browser/tab_selection.h"
#include "runner/runner_utils.h"

#include <chrono>
#include <optional>

namespace vexa::runner {

using platform::AutomationCondition;
using platform::AutomationStatus;
using platform::ControlType;
using platform::WindowId;
using std::chrono::milliseconds;

namespace {

const int kWarmChecks = 25;
const milliseconds kWarmCheckInterval{20};

const QString kWarmTarget = QStringLiteral("Warm target");
const QString kWarmTiming = QStringLiteral("Timing warm targeted");

QString Quoted(const QString& text) { return u'"' + QuoteForLog(text) + u'"'; }

struct ProviderCheck {
    bool passed = false;
    QString address;  // the last address read; empty when none could be read
};

// Up to 25 readings 20 ms apart: the page may still be switching after a selection.
ProviderCheck VerifyWarmProvider(const platform::Platform& desktop, WindowId window,
                                 const SiteProfile& site) {
    ProviderCheck check;
    // A site without a host must not match a page that is no provider's.
    if (site.hosts.isEmpty())
        return check;
    for (int attempt = 0; attempt < kWarmChecks; ++attempt) {
        if (attempt > 0)
            PollPause(desktop.clock, kWarmCheckInterval);
        const auto root = desktop.automation.elementFromWindow(window);
        if (!root.ok() || !root.value)
            continue;
        check.address = ReadAddressBarUrl(root.value.get());
        if (IsUsableSitePage(site, check.address)) {
            check.passed = true;
            return check;
        }
        if (check.address.isEmpty() && site.strictTabs &&
            VerifySiteComposer(&desktop.automation, root.value.get(), WindowTitle(desktop.windows, window),
                               site, nullptr)) {
            check.passed = true;
            return check;
        }
    }
    return check;
}

QString VerificationText(const ProviderCheck& check, const QString& name) {
    return (check.passed ? QStringLiteral("PASS") : QStringLiteral("FAIL")) + QStringLiteral("; provider=") +
           name + QStringLiteral("; address=") + Quoted(check.address);
}

// A strict site's window must be confirmed in front; the others are asked once.
bool BringWarmWindowForward(const platform::Platform& desktop, WindowId window, bool strict, StepLog& log) {
    const bool confirmed = strict ? ForceForegroundWindow(desktop, window) : RefocusWindow(desktop, window);
    AppendLogEntry(log, QStringLiteral("Warm foreground"),
                   confirmed ? QStringLiteral("PASS") : QStringLiteral("REQUESTED"));
    return confirmed;
}

bool IsVisibleWindow(const platform::WindowSystem& windows, WindowId window) {
    const auto info = windows.windowInfo(window);
    return info && info->visible;
}

}  // namespace

bool InspectRememberedWindow(const platform::Platform& desktop, WindowId window,
                             QList<ProviderCandidate>* records, StepLog* log) {
    if (!desktop.automation.isAvailable() || !records || !desktop.windows.isWindow(window))
        return false;
    records->clear();

    const auto info = desktop.windows.windowInfo(window);
    const platform::ProcessId process = info ? info->processId : 0;
    const QString image = ProcessImageName(desktop.windows, process);
    if (!SupportedBrowsers(image))
        return false;
    const QString label = BrowserLabelForProcess(image);

    const auto root = desktop.automation.elementFromWindow(window);
    if (!root.ok() || !root.value)
        return false;
    const auto items = root.value->findAll(AutomationCondition::ofType(ControlType::TabItem));
    if (!items.ok())
        return false;

    for (int i = 0; i < items.value.size(); ++i) {
        const platform::AutomationElement* item = items.value.at(i).get();
        const QString title = ElementName(item);
        // Unnamed items get no record but keep their place in the count.
        if (title.isEmpty())
            continue;
        ProviderCandidate record;
        record.windowHandle = window;
        record.processId = process;
        record.browser = label;
        record.title = title;
        record.automationId = ElementAutomationId(item);
        record.tabIndex = i;
        record.selected = IsTabItemSelected(item);
        records->append(record);
    }

    if (log)
        AppendLogEntry(*log, QStringLiteral("Warm target inspection"),
                       WindowIdText(window) + QStringLiteral("; browser=") + label +
                           QStringLiteral("; tabs=") + QString::number(records->size()));
    return true;
}

bool ChooseStrictSiteDestination(const platform::Platform& desktop, const SiteCatalogue& sites, StepLog& log,
                                 const QString& rememberedTitle, WindowId rememberedWindowHandle,
                                 int rememberedTabIndex, ProviderCandidate& target) {
    if (!desktop.automation.isAvailable() || !sites.own.strictTabs)
        return false;

    QList<ProviderCandidate> inventory;
    DiscoveryContext context;
    context.desktop = &desktop;
    context.providerName = sites.own.label;
    context.domain = sites.own.hosts.value(0);
    context.sites = sites;
    context.inventory = &inventory;
    EnumerateBrowserWindows(context);

    QList<ProviderCandidate> kept;
    for (const ProviderCandidate& record : inventory)
        if (record.selected && SiteServesAddress(sites.own, record.url) &&
            desktop.windows.isWindow(record.windowHandle) &&
            IsVisibleWindow(desktop.windows, record.windowHandle))
            kept.append(record);

    const QString step = sites.own.label + QStringLiteral(" destination priority");
    if (kept.isEmpty()) {
        AppendLogEntry(log, step,
                       QStringLiteral("No verified selected %1 tab; remembered target may be used")
                           .arg(sites.own.label));
        return false;
    }

    const WindowId foreground = desktop.windows.foregroundWindow();
    const auto remembered = [&](const ProviderCandidate& record) {
        const bool byPosition = rememberedWindowHandle != 0 && rememberedTabIndex >= 0 &&
                                record.windowHandle == rememberedWindowHandle &&
                                record.tabIndex == rememberedTabIndex;
        const bool byTitle = !rememberedTitle.isEmpty() && TitleAnchorsMatch(record.title, rememberedTitle);
        return byPosition || byTitle;
    };
    std::optional<ProviderCandidate> chosen;
    QString decision;
    const QString site = sites.own.label.toUpper();
    for (const ProviderCandidate& record : kept)
        if (record.windowHandle == foreground) {
            chosen = record;
            decision = QStringLiteral("ALREADY_FOREGROUND_%1_WINDOW").arg(site);
            break;
        }
    if (!chosen)
        for (const ProviderCandidate& record : kept)
            if (remembered(record)) {
                chosen = record;
                decision = QStringLiteral("REMEMBERED_VALID_%1_WINDOW").arg(site);
                break;
            }
    if (!chosen) {
        chosen = kept.first();
        decision = (kept.size() == 1 ? QStringLiteral("ONLY_SELECTED_%1_WINDOW")
                                     : QStringLiteral("FIRST_VERIFIED_%1_WINDOW"))
                       .arg(site);
    }

    AppendLogEntry(log, step,
                   decision + QStringLiteral("; selectedCandidates=") + QString::number(kept.size()) +
                       QStringLiteral("; title=") + Quoted(chosen->title));

    const bool inFront = ForceForegroundWindow(desktop, chosen->windowHandle);
    AppendLogEntry(log, QStringLiteral("Selected %1 foreground").arg(sites.own.label),
                   inFront ? QStringLiteral("PASS") : QStringLiteral("FAIL: foreground not confirmed"));
    if (!inFront)
        return false;
    target = *chosen;
    return true;
}

namespace {

// The remembered window's named tabs, when the remembered target is complete, its window
// still exists and still belongs to the remembered browser.
bool ReadRememberedTabs(const platform::Platform& desktop, const QString& rememberedBrowser, WindowId window,
                        int rememberedTabIndex, StepLog& log, QList<ProviderCandidate>& records) {
    if (window == 0 && rememberedTabIndex < 0 && rememberedBrowser.isEmpty()) {
        // The first send to this AI: nothing is remembered yet, which is no fault.
        AppendLogEntry(
            log, kWarmTarget,
            QStringLiteral("INFO: no window remembered yet for this AI; every browser window is searched"));
        return false;
    }
    if (!desktop.automation.isAvailable() || window == 0 || rememberedTabIndex < 0 ||
        rememberedBrowser.isEmpty()) {
        AppendLogEntry(log, kWarmTarget, QStringLiteral("SKIP: remembered target is incomplete"));
        return false;
    }
    if (!desktop.windows.isWindow(window)) {
        AppendLogEntry(log, kWarmTarget, QStringLiteral("MISS: remembered window no longer exists"));
        return false;
    }

    const auto info = desktop.windows.windowInfo(window);
    const QString label =
        BrowserLabelForProcess(ProcessImageName(desktop.windows, info ? info->processId : 0));
    if (ToLowerWide(label) != ToLowerWide(rememberedBrowser)) {
        AppendLogEntry(log, kWarmTarget, QStringLiteral("MISS: remembered window browser changed"));
        return false;
    }

    if (!InspectRememberedWindow(desktop, window, &records, &log)) {
        AppendLogEntry(log, kWarmTarget, QStringLiteral("MISS: targeted tab enumeration failed"));
        return false;
    }
    return true;
}

// The tab the warm path goes for, and the tab that was selected before it.
struct WarmChoice {
    ProviderCandidate chosen;
    std::optional<ProviderCandidate> current;
};

// Resolves the remembered tab among the window's tabs: by index and title, by a unique
// title, or by index alone when that tab does not show a non-chat page.
std::optional<WarmChoice> ChooseWarmTab(const QList<ProviderCandidate>& records,
                                        const QString& rememberedTitle, int rememberedTabIndex,
                                        StepLog& log) {
    WarmChoice choice;
    std::optional<ProviderCandidate> atIndex;
    std::optional<ProviderCandidate> lastTitleMatch;
    int titleMatches = 0;
    for (const ProviderCandidate& record : records) {
        if (record.selected)
            choice.current = record;
        if (record.tabIndex == rememberedTabIndex)
            atIndex = record;
        if (TitleAnchorsMatch(record.title, rememberedTitle)) {
            lastTitleMatch = record;
            ++titleMatches;
        }
    }

    QString decision;
    if (atIndex && TitleAnchorsMatch(atIndex->title, rememberedTitle)) {
        choice.chosen = *atIndex;
        decision = QStringLiteral("REMEMBERED_INDEX_AND_TITLE");
    } else if (titleMatches == 1) {
        choice.chosen = *lastTitleMatch;
        decision = QStringLiteral("UNIQUE_REMEMBERED_TITLE");
    } else if (atIndex && !NonChatTitles(atIndex->title)) {
        choice.chosen = *atIndex;
        decision = QStringLiteral("REMEMBERED_INDEX_PENDING_PROVIDER_VERIFICATION");
    } else {
        AppendLogEntry(log, kWarmTarget, QStringLiteral("MISS: remembered tab cannot be resolved safely"));
        return std::nullopt;
    }

    // Selecting a tab blind could not be undone: the tab to put back would be unknown.
    if (!choice.chosen.selected && !choice.current) {
        AppendLogEntry(log, kWarmTarget,
                       QStringLiteral("MISS: current tab is unknown, so warm selection was not attempted"));
        return std::nullopt;
    }

    AppendLogEntry(log, QStringLiteral("Warm target choice"),
                   decision + QStringLiteral("; title=") + Quoted(choice.chosen.title));
    return choice;
}

// One warm activation: where it runs, for which provider, since when, and its step log.
struct WarmRun {
    const platform::Platform& desktop;
    const QString& name;
    const SiteProfile& site;
    WindowId window;
    bool strict;
    qint64 start;
    StepLog& log;
};

// A tab the warm path reached, with the title and automation id it shows now.
struct ReachedTab {
    ProviderCandidate tab;
    QString title;
    QString automationId;
};

// Selects the chosen tab unless it already is; true when it is selected.
bool SelectWarmTab(const WarmRun& run, ReachedTab& reached) {
    if (reached.tab.selected) {
        AppendLogEntry(run.log, QStringLiteral("Warm tab selection"),
                       QStringLiteral("PASS: target was already selected"));
        return true;
    }
    const AutomationStatus status =
        SelectActivationTab(run.desktop, reached.tab, &reached.title, &reached.automationId, &run.log);
    const bool selected = status == AutomationStatus::Ok;
    AppendLogEntry(run.log, QStringLiteral("Warm tab selection"),
                   selected ? QStringLiteral("PASS") : QStringLiteral("FAIL: ") + StatusWords(status));
    return selected;
}

// Puts the window's previously selected tab back; it is the tab reached when it shows the
// provider's chat itself.
std::optional<ReachedTab> RestoreOriginalTab(const WarmRun& run, const ProviderCandidate& current) {
    ReachedTab restored{current, {}, {}};
    const AutomationStatus status =
        SelectActivationTab(run.desktop, current, &restored.title, &restored.automationId, &run.log);
    AppendLogEntry(run.log, QStringLiteral("Warm restoration"),
                   status == AutomationStatus::Ok
                       ? QStringLiteral("PASS: original tab restored")
                       : QStringLiteral("FAIL: original tab could not be restored"));
    if (status != AutomationStatus::Ok)
        return std::nullopt;
    const ProviderCheck again = VerifyWarmProvider(run.desktop, run.window, run.site);
    AppendLogEntry(run.log, QStringLiteral("Warm restored-provider verification"),
                   VerificationText(again, run.name));
    if (!again.passed)
        return std::nullopt;
    return restored;
}

// A verified tab is the target: its window comes forward, and for a strict site it must be
// confirmed there.
bool AcceptWarmTab(const WarmRun& run, const ReachedTab& reached, const QString& timingNote,
                   ProviderCandidate& target, QString& freshTitle, QString& freshAutomationId) {
    const bool inFront = BringWarmWindowForward(run.desktop, run.window, run.strict, run.log);
    AppendLogEntry(run.log, kWarmTiming, TimingText(ElapsedMs(run.desktop.clock, run.start)) + timingNote);
    target = reached.tab;
    freshTitle = reached.title;
    freshAutomationId = reached.automationId;
    return run.strict ? inFront : true;
}

}  // namespace

bool ActivateRememberedTarget(const platform::Platform& desktop, const QString& name,
                              const SiteCatalogue& sites, const QString& rememberedTitle,
                              const QString& rememberedBrowser, WindowId rememberedWindowHandle,
                              int rememberedTabIndex, StepLog& log, ProviderCandidate& target,
                              QString& freshTitle, QString& freshAutomationId) {
    const qint64 start = desktop.clock.elapsedMs();
    AppendLogEntry(log, QStringLiteral("Activation route"),
                   QStringLiteral("WARM TARGETED: remembered browser first"));

    QList<ProviderCandidate> records;
    if (!ReadRememberedTabs(desktop, rememberedBrowser, rememberedWindowHandle, rememberedTabIndex, log,
                            records))
        return false;
    const std::optional<WarmChoice> choice = ChooseWarmTab(records, rememberedTitle, rememberedTabIndex, log);
    if (!choice)
        return false;

    const WarmRun run{desktop, name, sites.own, rememberedWindowHandle, sites.own.strictTabs, start, log};
    ReachedTab reached{choice->chosen, choice->chosen.title, choice->chosen.automationId};
    const bool selected = SelectWarmTab(run, reached);
    const ProviderCheck check =
        selected ? VerifyWarmProvider(desktop, run.window, sites.own) : ProviderCheck{};
    AppendLogEntry(log, QStringLiteral("Warm provider verification"), VerificationText(check, name));
    if (check.passed)
        return AcceptWarmTab(run, reached, QStringLiteral("; fallback=NO"), target, freshTitle,
                             freshAutomationId);

    if (choice->current && choice->current->tabIndex != reached.tab.tabIndex)
        if (const std::optional<ReachedTab> restored = RestoreOriginalTab(run, *choice->current))
            return AcceptWarmTab(run, *restored, QStringLiteral("; fallback=NO; recovered=RESTORED_TARGET"),
                                 target, freshTitle, freshAutomationId);

    AppendLogEntry(log, kWarmTiming,
                   TimingText(ElapsedMs(desktop.clock, start)) + QStringLiteral("; fallback=YES"));
    return false;
}

}  // namespace vexa::runner
