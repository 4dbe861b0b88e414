#include "runner/browser/provider_activation.h"

#include "runner/browser/automation_readers.h"
#include "runner/browser/browser_channel.h"
#include "runner/browser/conversation_tab.h"
#include "runner/browser/poll_pause.h"
#include "runner/browser/provider_matching.h"
#include "runner/browser/remembered_target.h"
#include "runner/browser/step_log.h"
#include "runner/browser/tab_composer_checks.h"
#include "runner/browser/tab_discovery.h"
#include "runner/browser/tab_search_assist.h"
#include "runner/browser/tab_selection.h"
#include "runner/runner_utils.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <limits>

namespace vexa::runner {

using platform::AutomationStatus;
using platform::WindowId;
using std::chrono::milliseconds;

namespace {

std::atomic<quint64> g_activationSearchCounter{0};

const milliseconds kSecondPassWait{150};
const milliseconds kThirdPassWait{300};
const int kMaxPasses = 3;
// Waits before the three selection attempts.
const milliseconds kSelectionWaits[] = {milliseconds(0), milliseconds(120), milliseconds(280)};
const milliseconds kIdentityWait{120};
const milliseconds kStrictIdentityWait{180};
const milliseconds kForegroundWait{100};
// How long an address bar that still shows the previously selected tab is read again: a
// busy browser can take well over a second to follow the switch, and the reading stops
// as soon as it has.
const milliseconds kSwitchedAddressWait{2000};
const milliseconds kSwitchedAddressInterval{20};

const QString kSuccess = QStringLiteral("success");
const QString kLogs = QStringLiteral("logs");
const QString kResult = QStringLiteral("Result");
const QString kRoute = QStringLiteral("Activation route");
const QString kReady = QStringLiteral("Ready");

QString Quoted(const QString& text) { return u'"' + QuoteForLog(text) + u'"'; }

// The state of one call; nothing of it outlives the call.
struct Activation {
    explicit Activation(const platform::Platform& on) : desktop(on), start(on.clock.elapsedMs()) {}

    const platform::Platform& desktop;
    qint64 start = 0;
    StepLog logs;
    QString name;
    QString domain;
    // The call's site profile and the other sites it must not take for it.
    SiteCatalogue sites;
    // The site's tabs are taken on hard evidence only, and brought to the front for sure.
    bool strict = false;

    // The strict path's step names, spelled with the site's label ("ChatGPT Method 1").
    QString method1() const { return sites.own.label + QStringLiteral(" Method 1"); }
    QString method2() const { return sites.own.label + QStringLiteral(" Method 2"); }
    QString summary() const { return sites.own.label + QStringLiteral(" Diagnostic Summary"); }
    QString assistResult(bool verified) const {
        return verified ? QStringLiteral("PASS: bounded Tab Search selected a verified %1 page")
                              .arg(sites.own.label)
                        : QStringLiteral("FAIL: bounded Tab Search did not verify ") + sites.own.label;
    }

    void log(const QString& step, const QString& result) { AppendLogEntry(logs, step, result); }
    void logTotal() {
        log(QStringLiteral("Timing activation total"), TimingText(ElapsedMs(desktop.clock, start)));
    }
    EncodableMap reply(bool success) const { return EncodableMap{{kSuccess, success}, {kLogs, logs}}; }
};

void AddSelection(EncodableMap& reply, const QString& browser, WindowId window, const QString& title,
                  int tabIndex, const QString& automationId) {
    reply[QStringLiteral("browser")] = browser;
    reply[QStringLiteral("windowHandle")] = std::int64_t(window);
    reply[QStringLiteral("selectedTitle")] = title;
    reply[QStringLiteral("selectedTabIndex")] = std::int32_t(tabIndex);
    reply[QStringLiteral("selectedAutomationId")] = automationId;
}

QString OrElse(const QString& preferred, const QString& fallback) {
    return preferred.isEmpty() ? fallback : preferred;
}

// The address of the window's selected tab; empty when the window's element or its
// address bar cannot be read.
QString ReadWindowAddress(const platform::Platform& desktop, WindowId window) {
    const auto root = desktop.automation.elementFromWindow(window);
    return root.ok() && root.value ? ReadAddressBarUrl(root.value.get()) : QString();
}

// Puts back the tab that was selected in the candidate's window before it, when the
// inventory knows one.
void RestoreOriginalTab(Activation& call, const QList<ProviderCandidate>& inventory,
                        const ProviderCandidate& candidate, const QString& step) {
    for (const ProviderCandidate& record : inventory) {
        if (record.windowHandle != candidate.windowHandle || !record.selected ||
            record.tabIndex == candidate.tabIndex)
            continue;
        const AutomationStatus status =
            SelectActivationTab(call.desktop, record, nullptr, nullptr, &call.logs);
        call.log(step, status == AutomationStatus::Ok
                           ? QStringLiteral("PASS: original tab restored")
                           : QStringLiteral("FAIL: original tab could not be restored"));
        return;
    }
}

// The address bar of the candidate's window after its tab was switched to it. The browser
// updates its address bar a moment after the tab strip: while it reads empty or still
// shows the address of the tab that was selected before, read again (20 ms apart, for up
// to 2 s), so the new page is not judged by the old one's address.
QString ReadSwitchedAddress(const platform::Platform& desktop, const QList<ProviderCandidate>& inventory,
                            const ProviderCandidate& candidate) {
    if (candidate.selected)
        return ReadWindowAddress(desktop, candidate.windowHandle);
    QString previous;
    for (const ProviderCandidate& record : inventory)
        if (record.windowHandle == candidate.windowHandle && record.selected &&
            record.tabIndex != candidate.tabIndex && !record.url.isEmpty()) {
            previous = record.url;
            break;
        }
    const qint64 start = desktop.clock.elapsedMs();
    QString address = ReadWindowAddress(desktop, candidate.windowHandle);
    while ((address.isEmpty() || address == previous) &&
           desktop.clock.elapsedMs() - start < kSwitchedAddressWait.count()) {
        PollPause(desktop.clock, kSwitchedAddressInterval);
        address = ReadWindowAddress(desktop, candidate.windowHandle);
    }
    return address;
}

// Company page and site identity of a selected tab (a strict site's address or composer, a
// usable page of a site that names them); false (with the original
// tab put back) when the page must not be used.
bool CheckIdentity(Activation& call, const QList<ProviderCandidate>& inventory,
                   const ProviderCandidate& candidate) {
    const platform::Platform& desktop = call.desktop;
    const WindowId window = candidate.windowHandle;

    desktop.clock.sleep(kIdentityWait);
    const QString switched = ReadSwitchedAddress(desktop, inventory, candidate);
    if (CompanyHomepageHosts(switched, call.sites)) {
        call.log(QStringLiteral("Company homepage safeguard"),
                 QStringLiteral("BLOCKED: selected page is provider information, not an AI session"));
        RestoreOriginalTab(call, inventory, candidate, QStringLiteral("Company homepage restoration"));
        return false;
    }

    if (call.strict) {
        desktop.clock.sleep(kStrictIdentityWait);
        QString address;
        bool composer = false;
        const auto root = desktop.automation.elementFromWindow(window);
        if (root.ok() && root.value) {
            address = ReadAddressBarUrl(root.value.get());
            composer = VerifySiteComposer(&desktop.automation, root.value.get(),
                                          WindowTitle(desktop.windows, window), call.sites.own, &call.logs);
        }
        // The composer stands in only for an address that cannot be read.
        const QString& label = call.sites.own.label;
        const bool verified = SiteServesAddress(call.sites.own, address) || (address.isEmpty() && composer);
        call.log(label + QStringLiteral(" final identity"),
                 verified ? QStringLiteral("PASS: selected tab verified before foreground")
                          : QStringLiteral("FAIL: selected tab is not verified ") + label);
        if (!verified) {
            RestoreOriginalTab(call, inventory, candidate, label + QStringLiteral(" final restoration"));
            return false;
        }
    }

    // A site that names its usable pages: the selected one must be among them (or its sign-in page,
    // which the send then reads as signed out).
    if (!call.sites.own.pagePaths.isEmpty()) {
        const QString& label = call.sites.own.label;
        const bool usable = IsUsableSitePage(call.sites.own, switched);
        call.log(label + QStringLiteral(" final identity"),
                 usable
                     ? QStringLiteral("PASS: selected URL is a usable %1 chat/composer page").arg(label)
                     : QStringLiteral("FAIL: selected %1 page is not a usable chat/composer URL").arg(label));
        if (!usable) {
            RestoreOriginalTab(call, inventory, candidate, label + QStringLiteral(" final restoration"));
            return false;
        }
    }
    return true;
}

// Selects the candidate's tab: up to three attempts, retried only while the tab item
// is reported gone or disconnected (the browser re-creates its tab strip at times).
AutomationStatus SelectCandidateTab(Activation& call, const ProviderCandidate& candidate, QString& freshTitle,
                                    QString& freshAutomationId) {
    AutomationStatus status = AutomationStatus::Ok;
    for (int attempt = 0; attempt < int(std::size(kSelectionWaits)); ++attempt) {
        call.desktop.clock.sleep(kSelectionWaits[attempt]);
        freshTitle.clear();
        freshAutomationId.clear();
        status = SelectActivationTab(call.desktop, candidate, &freshTitle, &freshAutomationId, &call.logs);
        call.log(QStringLiteral("Fresh tab resolution"),
                 QStringLiteral("attempt=") + QString::number(attempt + 1) + QStringLiteral("; result=") +
                     StatusWords(status) + QStringLiteral("; title=") + Quoted(freshTitle) +
                     QStringLiteral("; automationId=") + Quoted(freshAutomationId));
        if (status == AutomationStatus::Ok)
            break;
        if (status != AutomationStatus::ElementNotAvailable && status != AutomationStatus::Disconnected)
            break;
    }
    return status;
}

EncodableMap ActivateCandidate(Activation& call, QList<ProviderCandidate>& candidates,
                               const QList<ProviderCandidate>& inventory) {
    const platform::Platform& desktop = call.desktop;
    RankCandidates(candidates);
    const ProviderCandidate candidate = candidates.first();
    call.log(QStringLiteral("Selected"), QuoteForLog(candidate.title) + QStringLiteral(" [score ") +
                                             QString::number(candidate.score) + QStringLiteral("]"));
    if (!candidate.url.isEmpty())
        call.log(QStringLiteral("URL"), QuoteForLog(candidate.url));

    QString freshTitle = candidate.title;
    QString freshAutomationId = candidate.automationId;
    bool selected = false;
    if (candidate.selected) {
        call.log(QStringLiteral("Fresh tab resolution"),
                 QStringLiteral("Skipped because target tab is already selected"));
        selected = true;
        call.log(QStringLiteral("Tab selection"), QStringLiteral("PASS"));
    } else {
        const AutomationStatus status = SelectCandidateTab(call, candidate, freshTitle, freshAutomationId);
        selected = status == AutomationStatus::Ok;
        call.log(QStringLiteral("Tab selection"),
                 selected ? QStringLiteral("PASS")
                          : QStringLiteral("FAILED (") + StatusWords(status) + QStringLiteral(")"));
    }

    const bool counts = selected && CheckIdentity(call, inventory, candidate);

    desktop.clock.sleep(kForegroundWait);
    bool inFront = false;
    if (counts)
        inFront = call.strict ? ForceForegroundWindow(desktop, candidate.windowHandle)
                              : RefocusWindow(desktop, candidate.windowHandle);
    QString foreground;
    if (!counts)
        foreground = QStringLiteral("BLOCKED: provider identity was not verified");
    else if (inFront)
        foreground = QStringLiteral("PASS");
    else
        foreground =
            call.strict ? QStringLiteral("FAIL: foreground not confirmed") : QStringLiteral("REQUESTED");
    call.log(QStringLiteral("Foreground"), foreground);
    call.log(QStringLiteral("Cleanup"),
             QStringLiteral("By design, no accessibility element is cached after activation"));

    const bool success = counts && (!call.strict || inFront);
    if (call.strict) {
        if (success) {
            call.log(call.method1(), QStringLiteral("PASS: accessibility candidate activated successfully"));
            call.log(call.method2(), QStringLiteral("DISABLED: standard activation succeeded"));
            call.log(call.summary(), QStringLiteral("Method 1=PASS; Method 2=DISABLED; overall=PASS"));
        } else {
            call.log(call.method1(), QStringLiteral("FAIL: accessibility candidate activation failed"));
            call.log(call.method2(), QStringLiteral("DISABLED: no visible browser fallback is allowed"));
            call.log(call.summary(), QStringLiteral("Method 1=FAIL; Method 2=DISABLED; overall=FAIL"));
        }
    }
    call.log(kResult, success ? kReady : QStringLiteral("Activation failed"));
    call.logTotal();

    EncodableMap reply = call.reply(success);
    AddSelection(reply, candidate.browser, candidate.windowHandle, OrElse(freshTitle, candidate.title),
                 candidate.tabIndex,
                 candidate.explicitMatch ? OrElse(freshAutomationId, candidate.automationId) : QString());
    return reply;
}

// The kept conversation's own tab, found or opened; never another chat of the AI in its place.
EncodableMap ActivateConversation(Activation& call, const QString& conversation, const QString& browser,
                                  const EncodableMap& args) {
    const ConversationReach reach =
        ReachConversation(call.desktop, call.name, call.domain, conversation, browser, args, call.logs);
    if (reach.kind == ConversationReach::Kind::Refused ||
        reach.kind == ConversationReach::Kind::PageChanged) {
        call.log(kResult, QStringLiteral("Activation failed"));
        call.logTotal();
        EncodableMap reply = call.reply(false);
        reply[QStringLiteral("conversationOutcome")] = reach.kind == ConversationReach::Kind::Refused
                                                           ? QStringLiteral("refused")
                                                           : QStringLiteral("pageChanged");
        reply[QStringLiteral("conversationDetail")] = reach.detail;
        return reply;
    }
    const ProviderCandidate& target = reach.target;
    call.log(kRoute, reach.kind == ConversationReach::Kind::Found
                         ? QStringLiteral("KEPT CONVERSATION: PASS")
                         : QStringLiteral("KEPT CONVERSATION OPENED: PASS"));
    call.desktop.clock.sleep(kForegroundWait);
    const bool inFront = call.strict ? ForceForegroundWindow(call.desktop, target.windowHandle)
                                     : RefocusWindow(call.desktop, target.windowHandle);
    call.log(QStringLiteral("Foreground"), inFront ? QStringLiteral("PASS") : QStringLiteral("REQUESTED"));
    const bool success = inFront || !call.strict;
    call.log(kResult, success ? kReady : QStringLiteral("Activation failed"));
    call.logTotal();
    EncodableMap reply = call.reply(success);
    AddSelection(reply, target.browser, target.windowHandle, target.title, target.tabIndex,
                 target.automationId);
    return reply;
}

}  // namespace

quint64 ActivationSearchCount() { return g_activationSearchCounter.load(); }

EncodableMap ActivateProviderTab(const platform::Platform& desktop, const EncodableMap& args) {
    Activation call(desktop);
    call.log(QStringLiteral("Search ID"), QString::number(++g_activationSearchCounter));
    call.log(QStringLiteral("Safety"),
             QStringLiteral(
                 "Discovery never types, pastes, sends, or changes the clipboard; ambiguous ChatGPT tabs "
                 "may be selected briefly and are restored on failure"));

    call.name = StringArg(&args, QStringLiteral("name"));
    call.domain = StringArg(&args, QStringLiteral("domain"));
    call.sites = SiteCatalogueArg(args);
    call.strict = call.sites.own.strictTabs;
    if (call.strict)
        call.log(call.method1(), QStringLiteral("Standard accessibility discovery started"));

    const QString rememberedTitle = StringArg(&args, QStringLiteral("rememberedTitle"));
    const QString rememberedAutomationId = StringArg(&args, QStringLiteral("rememberedAutomationId"));
    const QString rememberedBrowser = StringArg(&args, QStringLiteral("rememberedBrowser"));
    // A handle is never negative; text that does not read as one names no window.
    const qint64 handleValue = DecimalTextValue(StringArg(&args, QStringLiteral("rememberedWindowHandle")));
    const WindowId rememberedWindow = handleValue > 0 ? WindowId(handleValue) : 0;
    const int rememberedTabIndex = RememberedTabIndex(StringArg(&args, QStringLiteral("rememberedTabIndex")));

    // A look asked for only while its window is in front (the one after a send): the user has
    // gone to another window, and nothing is raised or focused over them.
    if (const std::optional<std::int64_t> inFront = HandleArg(&args, QStringLiteral("whileInFront"));
        inFront && desktop.windows.foregroundWindow() != WindowId(*inFront)) {
        call.log(kResult, QStringLiteral("SKIPPED: another window is in front; nothing was activated"));
        call.logTotal();
        return call.reply(false);
    }

    if (!desktop.automation.isAvailable()) {
        call.log(QStringLiteral("Native accessibility"), QStringLiteral("Initialization failed"));
        call.logTotal();
        return call.reply(false);
    }

    const QString conversation = StringArg(&args, QStringLiteral("conversation")).trimmed();
    if (!conversation.isEmpty())
        return ActivateConversation(call, conversation, rememberedBrowser, args);

    ProviderCandidate target;
    QString freshTitle;
    QString freshAutomationId;
    const bool destination =
        call.strict && ChooseStrictSiteDestination(desktop, call.sites, call.logs, rememberedTitle,
                                                   rememberedWindow, rememberedTabIndex, target);
    const bool warm =
        !destination && ActivateRememberedTarget(desktop, call.name, call.sites, rememberedTitle,
                                                 rememberedBrowser, rememberedWindow, rememberedTabIndex,
                                                 call.logs, target, freshTitle, freshAutomationId);
    if (destination || warm) {
        call.log(kRoute, destination ? QStringLiteral("SELECTED %1: PASS").arg(call.sites.own.label.toUpper())
                                     : QStringLiteral("WARM TARGETED: PASS"));
        call.logTotal();
        call.log(kResult, kReady);
        EncodableMap reply = call.reply(true);
        AddSelection(reply, target.browser, target.windowHandle, OrElse(freshTitle, target.title),
                     target.tabIndex, OrElse(freshAutomationId, target.automationId));
        return reply;
    }

    call.log(kRoute, QStringLiteral("FULL DISCOVERY: warm path unavailable"));
    int pass = 0;
    QList<ProviderCandidate> inventory;
    QList<ProviderCandidate> candidates;
    DiscoveryContext context;
    for (int run = 0; run < kMaxPasses; ++run) {
        if (run == 1)
            desktop.clock.sleep(kSecondPassWait);
        else if (run == 2)
            desktop.clock.sleep(kThirdPassWait);
        context = DiscoverProviderTabs(desktop, pass, inventory, candidates, call.name, call.domain,
                                       rememberedTitle, args, call.logs, rememberedAutomationId,
                                       rememberedBrowser, rememberedWindow, rememberedTabIndex);
        if (!candidates.isEmpty())
            break;
    }
    call.log(QStringLiteral("Top-level windows"), QString::number(context.topLevelWindows));
    call.log(QStringLiteral("Browser windows"), QString::number(context.browserWindows));
    call.log(QStringLiteral("Accessibility roots"), QString::number(context.uiaRoots));
    call.log(QStringLiteral("Tab items"), QString::number(context.tabItems));
    call.log(QStringLiteral("Silent retries"), QString::number(pass - 1));
    call.log(QStringLiteral("Visible probes"), QStringLiteral("0"));
    call.log(QStringLiteral("Provider candidates"), QString::number(candidates.size()));
    if (call.strict)
        call.log(call.method1(),
                 candidates.isEmpty()
                     ? QStringLiteral("FAIL: standard accessibility found no explicit or verified candidate")
                     : QStringLiteral("CANDIDATE FOUND: accessibility activation and verification pending"));

    if (!candidates.isEmpty())
        return ActivateCandidate(call, candidates, inventory);

    if (call.strict) {
        TabSearchAssistOptions options = TabSearchAssistOptionsFor(desktop);
        options.site = call.sites.own;
        options.refocusWindow = [&desktop](WindowId window) { return RefocusWindow(desktop, window); };
        WindowId assistWindow = 0;
        QString assistTitle;
        if (RunTabSearchAssist(desktop, inventory, call.logs, &assistWindow, &assistTitle, options) &&
            assistWindow != 0) {
            call.log(call.method2(), call.assistResult(true));
            call.log(call.summary(), QStringLiteral("Method 1=FAIL; Method 2=PASS; overall=PASS"));
            call.log(kResult, kReady);
            call.logTotal();
            EncodableMap reply = call.reply(true);
            AddSelection(reply, QStringLiteral("Chrome"), assistWindow, assistTitle, -1, QString());
            return reply;
        }
        call.log(call.method2(), call.assistResult(false));
        call.log(call.summary(), QStringLiteral("Method 1=FAIL; Method 2=FAIL; overall=FAIL"));
    }

    call.log(kResult, QStringLiteral("No ongoing ") + OrElse(call.name, QStringLiteral("AI")) +
                          QStringLiteral(" session found."));
    call.logTotal();
    return call.reply(false);
}

qint64 DecimalTextValue(const QString& text) {
    qsizetype i = 0;
    const auto isBlank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
    };
    while (i < text.size() && isBlank(text.at(i)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    // Accumulated as a negative number, whose range reaches the minimum.
    qint64 value = 0;
    bool clamped = false;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const int digit = text.at(i).unicode() - u'0';
        if (clamped || value < (std::numeric_limits<qint64>::min() + digit) / 10) {
            clamped = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (clamped)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    if (negative)
        return value;
    return value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -value;
}

int RememberedTabIndex(const QString& text) {
    if (text.isEmpty())
        return -1;
    const qint64 lowest = std::numeric_limits<int>::min();
    const qint64 highest = std::numeric_limits<int>::max();
    return int(qBound(lowest, DecimalTextValue(text), highest));
}

}  // namespace vexa::runner
