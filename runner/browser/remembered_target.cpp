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

const QString kChatGptChatHost = QStringLiteral("chatgpt.com");

namespace {

const int kWarmChecks = 25;
const milliseconds kWarmCheckInterval{20};

const QString kChatGpt = QStringLiteral("chatgpt");
const QString kWarmTarget = QStringLiteral("Warm target");
const QString kWarmTiming = QStringLiteral("Timing warm targeted");

QString Quoted(const QString& text) { return u'"' + QuoteForLog(text) + u'"'; }

struct ProviderCheck {
    bool passed = false;
    QString address;  // the last address read; empty when none could be read
};

// Up to 25 readings 20 ms apart: the page may still be switching after a selection.
ProviderCheck VerifyWarmProvider(const platform::Platform& desktop, WindowId window, const QString& name) {
    const QString key = ToLowerWide(name);
    ProviderCheck check;
    // An empty name is no provider key: it must not match a page that is no provider's.
    if (key.isEmpty())
        return check;
    for (int attempt = 0; attempt < kWarmChecks; ++attempt) {
        if (attempt > 0)
            PollPause(desktop.clock, kWarmCheckInterval);
        const auto root = desktop.automation.elementFromWindow(window);
        if (!root.ok() || !root.value)
            continue;
        check.address = ReadAddressBarUrl(root.value.get());
        if (MatchProviderHost(check.address) == key && AcceptClaudeTab(name, check.address)) {
            check.passed = true;
            return check;
        }
        if (check.address.isEmpty() && key == kChatGpt &&
            VerifyChatGptComposer(&desktop.automation, root.value.get(), WindowTitle(desktop.windows, window),
                                  nullptr)) {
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

// ChatGPT's window must be confirmed in front; the others are asked once.
bool BringWarmWindowForward(const platform::Platform& desktop, WindowId window, bool chatGpt, StepLog& log) {
    const bool confirmed = chatGpt ? ForceForegroundWindow(desktop, window) : RefocusWindow(desktop, window);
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
                       QStringLiteral("hwnd=0x") + QString::number(window, 16) +
                           QStringLiteral("; browser=") + label + QStringLiteral("; tabs=") +
                           QString::number(records->size()));
    return true;
}

bool ChooseChatGptDestination(const platform::Platform& desktop, StepLog& log, const QString& rememberedTitle,
                              WindowId rememberedWindowHandle, int rememberedTabIndex,
                              ProviderCandidate& target) {
    if (!desktop.automation.isAvailable())
        return false;

    QList<ProviderCandidate> inventory;
    DiscoveryContext context;
    context.desktop = &desktop;
    context.providerName = QStringLiteral("ChatGPT");
    context.domain = kChatGptChatHost;
    context.inventory = &inventory;
    EnumerateBrowserWindows(context);

    QList<ProviderCandidate> kept;
    for (const ProviderCandidate& record : inventory)
        if (record.selected && MatchProviderHost(record.url) == kChatGpt &&
            desktop.windows.isWindow(record.windowHandle) &&
            IsVisibleWindow(desktop.windows, record.windowHandle))
            kept.append(record);

    const QString step = QStringLiteral("ChatGPT destination priority");
    if (kept.isEmpty()) {
        AppendLogEntry(log, step,
                       QStringLiteral("No verified selected ChatGPT tab; remembered target may be used"));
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
    for (const ProviderCandidate& record : kept)
        if (record.windowHandle == foreground) {
            chosen = record;
            decision = QStringLiteral("ALREADY_FOREGROUND_CHATGPT_WINDOW");
            break;
        }
    if (!chosen)
        for (const ProviderCandidate& record : kept)
            if (remembered(record)) {
                chosen = record;
                decision = QStringLiteral("REMEMBERED_VALID_CHATGPT_WINDOW");
                break;
            }
    if (!chosen) {
        chosen = kept.first();
        decision = kept.size() == 1 ? QStringLiteral("ONLY_SELECTED_CHATGPT_WINDOW")
                                    : QStringLiteral("FIRST_VERIFIED_CHATGPT_WINDOW");
    }

    AppendLogEntry(log, step,
                   decision + QStringLiteral("; selectedCandidates=") + QString::number(kept.size()) +
                       QStringLiteral("; title=") + Quoted(chosen->title));

    const bool inFront = ForceForegroundWindow(desktop, chosen->windowHandle);
    AppendLogEntry(log, QStringLiteral("Selected ChatGPT foreground"),
                   inFront ? QStringLiteral("PASS") : QStringLiteral("FAIL: foreground not confirmed"));
    if (!inFront)
        return false;
    target = *chosen;
    return true;
}

bool ActivateRememberedTarget(const platform::Platform& desktop, const QString& name,
                              const QString& rememberedTitle, const QString& rememberedBrowser,
                              WindowId rememberedWindowHandle, int rememberedTabIndex, StepLog& log,
                              ProviderCandidate& target, QString& freshTitle, QString& freshAutomationId) {
    const qint64 start = desktop.clock.elapsedMs();
    AppendLogEntry(log, QStringLiteral("Activation route"),
                   QStringLiteral("WARM TARGETED: remembered browser first"));

    if (!desktop.automation.isAvailable() || rememberedWindowHandle == 0 || rememberedTabIndex < 0 ||
        rememberedBrowser.isEmpty()) {
        AppendLogEntry(log, kWarmTarget, QStringLiteral("SKIP: remembered target is incomplete"));
        return false;
    }
    const WindowId window = rememberedWindowHandle;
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

    QList<ProviderCandidate> records;
    if (!InspectRememberedWindow(desktop, window, &records, &log)) {
        AppendLogEntry(log, kWarmTarget, QStringLiteral("MISS: targeted tab enumeration failed"));
        return false;
    }

    std::optional<ProviderCandidate> current;
    std::optional<ProviderCandidate> atIndex;
    std::optional<ProviderCandidate> lastTitleMatch;
    int titleMatches = 0;
    for (const ProviderCandidate& record : records) {
        if (record.selected)
            current = record;
        if (record.tabIndex == rememberedTabIndex)
            atIndex = record;
        if (TitleAnchorsMatch(record.title, rememberedTitle)) {
            lastTitleMatch = record;
            ++titleMatches;
        }
    }

    ProviderCandidate chosen;
    QString decision;
    if (atIndex && TitleAnchorsMatch(atIndex->title, rememberedTitle)) {
        chosen = *atIndex;
        decision = QStringLiteral("REMEMBERED_INDEX_AND_TITLE");
    } else if (titleMatches == 1) {
        chosen = *lastTitleMatch;
        decision = QStringLiteral("UNIQUE_REMEMBERED_TITLE");
    } else if (atIndex && !NonChatTitles(atIndex->title)) {
        chosen = *atIndex;
        decision = QStringLiteral("REMEMBERED_INDEX_PENDING_PROVIDER_VERIFICATION");
    } else {
        AppendLogEntry(log, kWarmTarget, QStringLiteral("MISS: remembered tab cannot be resolved safely"));
        return false;
    }

    // Selecting a tab blind could not be undone: the tab to put back would be unknown.
    if (!chosen.selected && !current) {
        AppendLogEntry(log, kWarmTarget,
                       QStringLiteral("MISS: current tab is unknown, so warm selection was not attempted"));
        return false;
    }

    AppendLogEntry(log, QStringLiteral("Warm target choice"),
                   decision + QStringLiteral("; title=") + Quoted(chosen.title));

    const bool chatGpt = ToLowerWide(name) == kChatGpt;
    QString workingTitle = chosen.title;
    QString workingAutomationId = chosen.automationId;
    bool selected = chosen.selected;
    if (selected) {
        AppendLogEntry(log, QStringLiteral("Warm tab selection"),
                       QStringLiteral("PASS: target was already selected"));
    } else {
        const AutomationStatus status =
            SelectActivationTab(desktop, chosen, &workingTitle, &workingAutomationId, &log);
        selected = status == AutomationStatus::Ok;
        AppendLogEntry(log, QStringLiteral("Warm tab selection"),
                       selected ? QStringLiteral("PASS")
                                : QStringLiteral("FAIL: ") + FormatHwnd(quint32(status)));
    }

    const ProviderCheck check = selected ? VerifyWarmProvider(desktop, window, name) : ProviderCheck{};
    AppendLogEntry(log, QStringLiteral("Warm provider verification"), VerificationText(check, name));

    if (check.passed) {
        const bool inFront = BringWarmWindowForward(desktop, window, chatGpt, log);
        AppendLogEntry(log, kWarmTiming,
                       TimingText(ElapsedMs(desktop.clock, start)) + QStringLiteral("; fallback=NO"));
        target = chosen;
        freshTitle = workingTitle;
        freshAutomationId = workingAutomationId;
        return chatGpt ? inFront : true;
    }

    if (current && current->tabIndex != chosen.tabIndex) {
        QString restoredTitle;
        QString restoredAutomationId;
        const AutomationStatus restored =
            SelectActivationTab(desktop, *current, &restoredTitle, &restoredAutomationId, &log);
        AppendLogEntry(log, QStringLiteral("Warm restoration"),
                       restored == AutomationStatus::Ok
                           ? QStringLiteral("PASS: original tab restored")
                           : QStringLiteral("FAIL: original tab could not be restored"));
        if (restored == AutomationStatus::Ok) {
            const ProviderCheck again = VerifyWarmProvider(desktop, window, name);
            AppendLogEntry(log, QStringLiteral("Warm restored-provider verification"),
                           VerificationText(again, name));
            if (again.passed) {
                const bool inFront = BringWarmWindowForward(desktop, window, chatGpt, log);
                AppendLogEntry(log, kWarmTiming,
                               TimingText(ElapsedMs(desktop.clock, start)) +
                                   QStringLiteral("; fallback=NO; recovered=RESTORED_TARGET"));
                target = *current;
                freshTitle = restoredTitle;
                freshAutomationId = restoredAutomationId;
                return chatGpt ? inFront : true;
            }
        }
    }

    AppendLogEntry(log, kWarmTiming,
                   TimingText(ElapsedMs(desktop.clock, start)) + QStringLiteral("; fallback=YES"));
    return false;
}

}  // namespace vexa::runner
