#include "runner/browser/tab_search_assist.h"

#include "platform/linux/atspi_automation.h"
#include "runner/browser/automation_readers.h"
#include "runner/browser/poll_pause.h"
#include "runner/browser/provider_matching.h"
#include "runner/browser/tab_composer_checks.h"
#include "runner/runner_utils.h"

#include <chrono>
#include <map>

namespace vexa::runner {

using platform::AutomationCondition;
using platform::AutomationStatus;
using platform::ControlType;
using platform::Key;
using platform::KeyEvent;
using platform::WindowId;

namespace {

using std::chrono::milliseconds;

const QString kChromeLabel = QStringLiteral("chrome");
// UI Automation's id of a combo box, which Chromium's tab search field is on AT-SPI.
const ControlType kComboBox = ControlType(50003);

const QString kAssistStep = QStringLiteral("Browser Assist");
const QString kFieldStep = QStringLiteral("Browser Assist search field");

bool sendKey(platform::Input& input, Key key, bool release) {
    return input.sendKeys({KeyEvent{key, release}}) == 1;
}

void pressEscape(platform::Input& input) {
    sendKey(input, Key::Escape, false);
    sendKey(input, Key::Escape, true);
}

bool isChromeImage(const QString& imageName) {
    return SupportedBrowsers(imageName) && ToLowerWide(BrowserLabelForProcess(imageName)) == kChromeLabel;
}

// One attempt to bring the window forward, then a look whether it came.
bool refocusOnce(const platform::Platform& desktop, WindowId window) {
    if (!desktop.windows.isWindow(window))
        return false;
    if (const auto info = desktop.windows.windowInfo(window); info && info->minimized)
        desktop.windows.show(window, platform::ShowCommand::Restore);
    desktop.windows.activate(window,
                             {.forceInput = true, .raise = true, .setActive = false, .setFocus = true});
    desktop.clock.sleep(milliseconds(120));
    return desktop.windows.foregroundWindow() == window;
}

// The run of one assist: the desktop, the options and the target window.
struct AssistRun {
    const platform::Platform& desktop;
    const TabSearchAssistOptions& options;
    WindowId target = 0;
    platform::ProcessId targetProcess = 0;

    // The target is in front. On Chromium's AT-SPI desktop the tab search opens in a
    // pop-up window of the same browser process, which counts as the target.
    bool targetInFront() const {
        const WindowId foreground = desktop.windows.foregroundWindow();
        if (foreground == 0)
            return false;
        if (foreground == target)
            return true;
        if (!options.linuxChromium || targetProcess == 0)
            return false;
        const auto info = desktop.windows.windowInfo(foreground);
        return info && info->processId == targetProcess;
    }

    bool isSearchField(const platform::AutomationElement& element) const {
        const auto type = element.controlType();
        bool typeOk = type == ControlType::Edit;
        if (options.linuxChromium)
            typeOk = typeOk || type == kComboBox || type == ControlType::Unknown;
        return typeOk && ContainsNoCase(element.name().value_or(QString()), QStringLiteral("search tabs"));
    }

    // The focused element when it is the tab search field and the target is in front.
    platform::ElementPtr verifiedField() const {
        if (!targetInFront())
            return nullptr;
        const auto focused = desktop.automation.focusedElement();
        if (!focused.ok() || !focused.value || !isSearchField(*focused.value))
            return nullptr;
        return focused.value;
    }

    // Whether the focus is still on `field` while the target is in front.
    bool fieldStillFocused(const platform::AutomationElement& field) const {
        if (!targetInFront())
            return false;
        const auto focused = desktop.automation.focusedElement();
        return focused.ok() && focused.value && desktop.automation.sameElement(*focused.value, field);
    }

    // Writes the host into the verified field: through its value where the browser takes
    // one, as keys into the still-focused field where it does not.
    bool typeHost(platform::AutomationElement& field) const {
        if (!options.linuxChromium)
            return field.hasPattern(platform::Pattern::Value) &&
                   field.setValue(options.site.hosts.value(0)) == AutomationStatus::Ok;
        if (!fieldStillFocused(field) || !desktop.input.typeText(options.site.hosts.value(0)))
            return false;
        // Typed keys reach the browser a moment later. A field that shows its text must
        // come to show the host; one that hides it is trusted.
        const qint64 start = desktop.clock.elapsedMs();
        for (;;) {
            const auto value = field.value();
            if (!value || value->contains(options.site.hosts.value(0), Qt::CaseInsensitive))
                return true;
            if (desktop.clock.elapsedMs() - start >= options.typedEchoWaitMs)
                return false;
            PollPause(desktop.clock, std::chrono::milliseconds(qMax(1, options.fieldPollMs)));
        }
    }
};

}  // namespace

QString AssistAddressHost(const QString& address) {
    QString host = ToLowerWide(address);
    if (const qsizetype scheme = host.indexOf(QStringLiteral("://")); scheme >= 0)
        host = host.mid(scheme + 3);
    qsizetype cut = host.size();
    for (QChar separator : {u'/', u':', u'?', u'#'}) {
        const qsizetype at = host.indexOf(separator);
        if (at >= 0 && at < cut)
            cut = at;
    }
    return host.left(cut);
}

bool IsAssistSiteHost(const SiteProfile& site, const QString& host) {
    const QString bare = host.startsWith(u"www.") ? host.mid(4) : host;
    return !bare.isEmpty() && site.hosts.contains(bare);
}

TabSearchAssistOptions TabSearchAssistOptionsFor(const platform::Platform& desktop) {
    TabSearchAssistOptions options;
    options.linuxChromium =
        dynamic_cast<const platform::linux_backend::AtspiAutomation*>(&desktop.automation) != nullptr;
    return options;
}

WindowId ChooseAssistChromeWindow(const platform::Platform& desktop,
                                  const QList<ProviderCandidate>& candidates) {
    std::map<WindowId, int> counts;  // ordered by handle, so the lowest wins a tie below
    for (const ProviderCandidate& candidate : candidates) {
        if (ToLowerWide(candidate.browser) != kChromeLabel ||
            !desktop.windows.isWindow(candidate.windowHandle))
            continue;
        const auto info = desktop.windows.windowInfo(candidate.windowHandle);
        if (!info || !info->visible)
            continue;
        ++counts[candidate.windowHandle];
    }
    const WindowId foreground = desktop.windows.foregroundWindow();
    if (foreground != 0 && counts.contains(foreground))
        return foreground;
    WindowId best = 0;
    int bestCount = 0;
    for (const auto& [window, count] : counts) {
        if (count > bestCount) {
            best = window;
            bestCount = count;
        }
    }
    return best;
}

QString ReadSelectedTabTitle(const platform::Platform& desktop, WindowId window) {
    if (!desktop.windows.isWindow(window))
        return {};
    const auto root = desktop.automation.elementFromWindow(window);
    if (!root.ok() || !root.value)
        return {};
    const auto items = root.value->findAll(AutomationCondition::ofType(ControlType::TabItem));
    if (!items.ok())
        return {};
    for (const platform::ElementPtr& item : items.value)
        if (item && IsTabItemSelected(item.get()))
            return ElementName(item.get());
    return {};
}

bool SendTabSearchShortcut(platform::Input& input) {
    if (!sendKey(input, Key::Control, false))
        return false;
    if (!sendKey(input, Key::Shift, false)) {
        sendKey(input, Key::Control, true);
        return false;
    }
    const bool down = sendKey(input, Key::A, false);
    const bool up = sendKey(input, Key::A, true);
    sendKey(input, Key::Shift, true);
    sendKey(input, Key::Control, true);
    return down && up;
}

// The browser at work: the chosen window's, else those the candidates were found in.
static QString AssistBrowsers(const QList<ProviderCandidate>& candidates, WindowId target) {
    QStringList browsers;
    for (const ProviderCandidate& candidate : candidates)
        if ((target == 0 || candidate.windowHandle == target) && !candidate.browser.isEmpty() &&
            !browsers.contains(candidate.browser))
            browsers.append(candidate.browser);
    return browsers.isEmpty() ? QStringLiteral("none") : browsers.join(QStringLiteral(", "));
}

bool RunTabSearchAssist(const platform::Platform& desktop, const QList<ProviderCandidate>& candidates,
                        StepLog& logs, WindowId* outWindow, QString* outTitle) {
    return RunTabSearchAssist(desktop, candidates, logs, outWindow, outTitle,
                              TabSearchAssistOptionsFor(desktop));
}

bool RunTabSearchAssist(const platform::Platform& desktop, const QList<ProviderCandidate>& candidates,
                        StepLog& logs, WindowId* outWindow, QString* outTitle,
                        const TabSearchAssistOptions& options) {
    if (options.site.hosts.isEmpty()) {
        AppendLogEntry(logs, kAssistStep, QStringLiteral("No chat host to search for; nothing typed"));
        return false;
    }
    AssistRun run{desktop, options};
    run.target = ChooseAssistChromeWindow(desktop, candidates);
    AppendLogEntry(logs, kAssistStep,
                   QStringLiteral("provider=%1; browser=%2; strategy=Tab Search")
                       .arg(options.site.label, AssistBrowsers(candidates, run.target)));
    if (run.target == 0) {
        // The tab search is a Chromium feature: a visible Firefox window does not count.
        AppendLogEntry(logs, kAssistStep,
                       QStringLiteral("No visible Chromium-family window was found for the tab search"));
        return false;
    }
    if (const auto info = desktop.windows.windowInfo(run.target))
        run.targetProcess = info->processId;
    AppendLogEntry(logs, QStringLiteral("Browser Assist target"), WindowIdText(quint64(run.target)));

    const bool refocused =
        options.refocusWindow ? options.refocusWindow(run.target) : refocusOnce(desktop, run.target);
    if (!refocused || desktop.windows.foregroundWindow() != run.target) {
        AppendLogEntry(logs, QStringLiteral("Browser Assist foreground"),
                       QStringLiteral("FAIL: no input sent without confirmed Chrome foreground"));
        return false;
    }
    AppendLogEntry(logs, QStringLiteral("Browser Assist foreground"), QStringLiteral("PASS"));

    desktop.clock.sleep(milliseconds(120));
    if (!SendTabSearchShortcut(desktop.input)) {
        AppendLogEntry(logs, QStringLiteral("Browser Assist keys"),
                       QStringLiteral("FAILED sending Ctrl+Shift+A"));
        return false;
    }
    AppendLogEntry(logs, QStringLiteral("Browser Assist keys"), QStringLiteral("Ctrl+Shift+A sent"));
    desktop.clock.sleep(milliseconds(220));

    platform::ElementPtr field = run.verifiedField();
    if (!field && options.linuxChromium) {
        // Chromium builds its tab search page on demand: give it time to show, as long as
        // the browser stays in front.
        const qint64 waitStart = desktop.clock.elapsedMs();
        while (!field && run.targetInFront() && desktop.clock.elapsedMs() - waitStart < options.fieldWaitMs) {
            PollPause(desktop.clock, milliseconds(qMax(1, options.fieldPollMs)));
            field = run.verifiedField();
        }
        if (!field && run.targetInFront()) {
            AppendLogEntry(logs, kFieldStep,
                           QStringLiteral("UNAVAILABLE: Search tabs input did not appear within ") +
                               QString::number(options.fieldWaitMs) +
                               QStringLiteral(" ms; no text or Enter sent"));
            pressEscape(desktop.input);
            return false;
        }
    }
    if (!field) {
        AppendLogEntry(logs, kFieldStep,
                       QStringLiteral("FAIL: Search tabs input not verified; no text or Enter sent"));
        if (run.targetInFront())
            pressEscape(desktop.input);
        return false;
    }

    if (!run.typeHost(*field)) {
        AppendLogEntry(logs, kFieldStep, QStringLiteral("FAIL: cannot set verified search field"));
        if (run.targetInFront())
            pressEscape(desktop.input);
        return false;
    }
    AppendLogEntry(logs, QStringLiteral("Browser Assist type"),
                   options.site.hosts.value(0) + QStringLiteral(" (verified Search tabs field)"));
    desktop.clock.sleep(milliseconds(300));

    if (!run.fieldStillFocused(*field)) {
        AppendLogEntry(logs, QStringLiteral("Browser Assist enter"),
                       QStringLiteral("SKIPPED: search field lost focus"));
        return false;
    }
    const bool pressed = sendKey(desktop.input, Key::Return, false);
    const bool released = pressed && sendKey(desktop.input, Key::Return, true);
    if (!released) {
        AppendLogEntry(logs, QStringLiteral("Browser Assist enter"), QStringLiteral("FAILED"));
        return false;
    }
    AppendLogEntry(logs, QStringLiteral("Browser Assist enter"), QStringLiteral("Sent"));
    desktop.clock.sleep(milliseconds(450));

    const WindowId foreground = desktop.windows.foregroundWindow();
    const auto info = foreground ? desktop.windows.windowInfo(foreground) : std::nullopt;
    if (!info || !isChromeImage(ProcessImageName(desktop.windows, info->processId))) {
        AppendLogEntry(logs, QStringLiteral("Browser Assist verification"),
                       QStringLiteral("FAIL: selected window is not Chrome"));
        return false;
    }
    QString address;
    if (const auto root = desktop.automation.elementFromWindow(foreground); root.ok() && root.value)
        address = ReadAddressBarUrl(root.value.get());
    const QString title = ReadSelectedTabTitle(desktop, foreground);
    // A search that is still open with the focus in its field switched nothing: the host
    // read may then be the field's own text (an empty address bar leaves only it to read).
    const bool searchStillOpen = run.fieldStillFocused(*field);
    const bool verified = !searchStillOpen && IsAssistSiteHost(options.site, AssistAddressHost(address));
    AppendLogEntry(logs, QStringLiteral("Browser Assist verification"),
                   QStringLiteral("address=\"") + QuoteForLog(address) +
                       QStringLiteral("\"; selectedTitle=\"") + QuoteForLog(title) +
                       QStringLiteral("\"; verified=") +
                       (verified ? QStringLiteral("Y") : QStringLiteral("N")));
    if (!verified) {
        // The foreground is a Chrome window here, so Escape only closes what the search left open.
        pressEscape(desktop.input);
        return false;
    }
    if (outWindow)
        *outWindow = foreground;
    if (outTitle)
        *outTitle = title;
    return true;
}

}  // namespace vexa::runner
