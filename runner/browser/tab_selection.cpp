#include "runner/browser/tab_selection.h"

#include "runner/browser/automation_readers.h"
#include "runner/browser/provider_matching.h"
#include "runner/browser/tab_composer_checks.h"

#include <chrono>
#include <optional>

namespace vexa::runner {

using platform::ActivationSteps;
using platform::AutomationCondition;
using platform::AutomationStatus;
using platform::ControlType;
using platform::ElementPtr;
using platform::WindowId;
using std::chrono::milliseconds;

namespace {

const milliseconds kSelectionSettle{100};
const milliseconds kRestoreSettle{60};
const milliseconds kForceFirstWait{120};
const int kForceWaitStep = 80;
const int kForceAttempts = 3;
const milliseconds kRefocusWait{120};

QString YesNo(bool value) { return value ? QStringLiteral("Y") : QStringLiteral("N"); }

QString Quoted(const QString& text) { return u'"' + QuoteForLog(text) + u'"'; }

void Log(StepLog* log, const QString& step, const QString& result) {
    if (log)
        AppendLogEntry(*log, step, result);
}

bool IsMinimized(const platform::WindowSystem& windows, WindowId window) {
    const auto info = windows.windowInfo(window);
    return info && info->minimized;
}

// Borrowing the foreground owner's input stands for attaching to its thread; the
// backends undo that before they return, so nothing stays attached during the waits.
const ActivationSteps kForceSteps{.forceInput = true, .raise = true, .setActive = true, .setFocus = true};
const ActivationSteps kRefocusSteps{.forceInput = true, .raise = true, .setActive = false, .setFocus = true};

void RequestRefocus(platform::WindowSystem& windows, WindowId window) {
    if (!windows.isWindow(window))
        return;
    if (IsMinimized(windows, window))
        windows.show(window, platform::ShowCommand::Restore);
    windows.activate(window, kRefocusSteps);
}

struct ListedTab {
    ElementPtr element;
    QString name;
    QString automationId;
};

}  // namespace

AutomationStatus SelectTabItem(platform::AutomationElement* tabItem) {
    if (!tabItem)
        return AutomationStatus::NullPointer;
    if (!tabItem->hasPattern(platform::Pattern::SelectionItem))
        return AutomationStatus::NotSupported;
    // No Invoke or default action afterwards: on AT-SPI the selection already is the
    // tab's default action, and pressing it again would act twice.
    return tabItem->select();
}

AutomationStatus SelectActivationTab(const platform::Platform& desktop, const ProviderCandidate& candidate,
                                     QString* resolvedTitle, QString* resolvedAutomationId, StepLog* log) {
    if (!desktop.automation.isAvailable() || !desktop.windows.isWindow(candidate.windowHandle))
        return AutomationStatus::InvalidArgument;

    const auto root = desktop.automation.elementFromWindow(candidate.windowHandle);
    if (!root.ok())
        return root.status;
    if (!root.value)
        return AutomationStatus::Failed;
    const auto items = root.value->findAll(AutomationCondition::ofType(ControlType::TabItem));
    if (!items.ok())
        return items.status;
    const QList<ElementPtr>& tabs = items.value;

    Log(log, QStringLiteral("Activation target"),
        QStringLiteral("requestedIndex=") + QString::number(candidate.tabIndex) +
            QStringLiteral("; requestedTitle=") + Quoted(candidate.title) +
            QStringLiteral("; requestedAutomationId=") + Quoted(candidate.automationId) +
            QStringLiteral("; enumeratedTabs=") + QString::number(tabs.size()));

    const QString key = StripTabStateSuffixes(candidate.title);
    std::optional<ListedTab> atIndex;
    std::optional<ListedTab> lastTitleMatch;
    int titleMatches = 0;
    for (int i = 0; i < tabs.size(); ++i) {
        const ElementPtr& item = tabs.at(i);
        if (!item)
            continue;
        const QString name = ElementName(item.get());
        const QString automationId = ElementAutomationId(item.get());
        const bool titleMatch = !key.isEmpty() && StripTabStateSuffixes(name) == key;
        const bool automationMatch =
            !candidate.automationId.isEmpty() && candidate.automationId == automationId;
        const bool indexMatch = i == candidate.tabIndex;
        Log(log, QStringLiteral("Activation tab"),
            QStringLiteral("index=") + QString::number(i) + QStringLiteral("; title=") + Quoted(name) +
                QStringLiteral("; automationId=") + Quoted(automationId) + QStringLiteral("; selected=") +
                YesNo(IsTabItemSelected(item.get())) + QStringLiteral("; indexMatch=") + YesNo(indexMatch) +
                QStringLiteral("; titleMatch=") + YesNo(titleMatch) + QStringLiteral("; automationMatch=") +
                YesNo(automationMatch));
        if (indexMatch)
            atIndex = ListedTab{item, name, automationId};
        if (titleMatch) {
            ++titleMatches;
            lastTitleMatch = ListedTab{item, name, automationId};
        }
    }

    std::optional<ListedTab> chosen;
    QString reason;
    if (!candidate.strictTitle && atIndex && StripTabStateSuffixes(atIndex->name) == key) {
        chosen = atIndex;
        reason = QStringLiteral("INDEX_AND_TITLE");
    } else if (titleMatches == 1) {
        chosen = lastTitleMatch;
        reason = QStringLiteral("UNIQUE_TITLE");
    } else if (atIndex && !candidate.strictTitle) {
        chosen = atIndex;
        reason = QStringLiteral("INDEX_FALLBACK");
    } else {
        Log(log, QStringLiteral("Activation choice"),
            candidate.strictTitle
                ? QStringLiteral("FAILED: strict ChatGPT title no longer identifies one tab")
                : QStringLiteral("FAILED: recorded tab index no longer exists and title was not "
                                 "unique"));
        return AutomationStatus::ElementNotAvailable;
    }

    Log(log, QStringLiteral("Activation choice"),
        QStringLiteral("reason=") + reason + QStringLiteral("; resolvedTitle=") + Quoted(chosen->name) +
            QStringLiteral("; resolvedAutomationId=") + Quoted(chosen->automationId));
    if (resolvedTitle)
        *resolvedTitle = chosen->name;
    if (resolvedAutomationId)
        *resolvedAutomationId = chosen->automationId;

    const AutomationStatus selected = SelectTabItem(chosen->element.get());
    if (selected != AutomationStatus::Ok)
        return selected;

    desktop.clock.sleep(kSelectionSettle);
    const bool isSelected = IsTabItemSelected(chosen->element.get());
    Log(log, QStringLiteral("Activation verification"),
        isSelected ? QStringLiteral("PASS: resolved tab is selected")
                   : QStringLiteral("FAILED: Select returned success but resolved tab is not selected"));
    return isSelected ? AutomationStatus::Ok : AutomationStatus::ElementNotAvailable;
}

bool ForceForegroundWindow(const platform::Platform& desktop, WindowId window) {
    platform::WindowSystem& windows = desktop.windows;
    if (!windows.isWindow(window))
        return false;
    for (int attempt = 0; attempt < kForceAttempts; ++attempt) {
        if (!windows.isWindow(window))
            return false;
        if (IsMinimized(windows, window)) {
            windows.show(window, platform::ShowCommand::Restore);
            desktop.clock.sleep(kRestoreSettle);
        } else {
            windows.show(window, platform::ShowCommand::Show);
        }
        if (windows.foregroundWindow() == window)
            return true;
        windows.activate(window, kForceSteps);
        desktop.clock.sleep(kForceFirstWait + milliseconds(kForceWaitStep * attempt));
        if (windows.foregroundWindow() == window)
            return true;
    }
    return false;
}

bool RefocusWindow(const platform::Platform& desktop, WindowId window) {
    if (!desktop.windows.isWindow(window))
        return false;
    RequestRefocus(desktop.windows, window);
    desktop.clock.sleep(kRefocusWait);
    return desktop.windows.foregroundWindow() == window;
}

}  // namespace vexa::runner
