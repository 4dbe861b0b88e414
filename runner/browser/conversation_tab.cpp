#include "runner/browser/conversation_tab.h"

#include "runner/browser/automation_readers.h"
#include "runner/browser/poll_pause.h"
#include "runner/browser/provider_matching.h"
#include "runner/browser/tab_selection.h"

#include <chrono>
#include <optional>

namespace vexa::runner {

using platform::AutomationStatus;
using platform::WindowId;
using std::chrono::milliseconds;

namespace {

const QString kStep = QStringLiteral("Kept conversation");
const milliseconds kLookInterval{100};
// A browser that is busy or starts a page's scripts late still shows the new page by then.
const milliseconds kOpenWait{20000};
// A page that forgets a conversation moves to a new chat a moment after it has loaded: the kept
// address counts once the page has stayed on it this long.
const milliseconds kStayWait{1500};
// The address bar follows a tab switch a moment after the tab strip.
const milliseconds kSwitchWait{2000};

QString Quoted(const QString& text) { return u'"' + QuoteForLog(text) + u'"'; }

QString WithoutWww(const QString& host) { return host.startsWith(u"www.") ? host.mid(4) : host; }

QString TrimmedPath(QString path) {
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

bool IsWeb(const AddressParts& parts) { return parts.scheme == u"http" || parts.scheme == u"https"; }

// Every named tab of every browser window, with the address of each window's shown tab.
QList<ProviderCandidate> BrowserTabs(const platform::Platform& desktop) {
    QList<ProviderCandidate> tabs;
    DiscoveryContext context;
    context.desktop = &desktop;
    context.inventory = &tabs;
    EnumerateBrowserWindows(context);
    return tabs;
}

// The address a window shows once it has followed a switch away from `previous`.
QString SwitchedAddress(const platform::Platform& desktop, WindowId window, const QString& previous) {
    const qint64 start = desktop.clock.elapsedMs();
    QString address = ReadWindowAddressBar(desktop, window);
    while ((address.isEmpty() || address == previous) &&
           desktop.clock.elapsedMs() - start < kSwitchWait.count()) {
        PollPause(desktop.clock, milliseconds(20));
        address = ReadWindowAddressBar(desktop, window);
    }
    return address;
}

// A tab of the AI that its window does not show is shown to read its address; one that is not the
// kept conversation gives its place back to the tab the user had there.
std::optional<ProviderCandidate> FindHidden(const platform::Platform& desktop, const QString& providerName,
                                            const QString& domain, const QString& kept,
                                            const engine::EncodableMap& args, StepLog& log) {
    int pass = 0;
    QList<ProviderCandidate> inventory;
    QList<ProviderCandidate> candidates;
    StepLog discovery;
    DiscoverProviderTabs(desktop, pass, inventory, candidates, providerName, domain, QString(), args,
                         discovery, QString(), QString(), 0, -1);
    for (ProviderCandidate candidate : std::as_const(candidates)) {
        if (candidate.selected)
            continue;
        std::optional<ProviderCandidate> shown;
        for (const ProviderCandidate& record : std::as_const(inventory))
            if (record.windowHandle == candidate.windowHandle && record.selected)
                shown = record;
        if (SelectActivationTab(desktop, candidate, nullptr, nullptr, nullptr) != AutomationStatus::Ok)
            continue;
        const QString address =
            SwitchedAddress(desktop, candidate.windowHandle, shown ? shown->url : QString());
        AppendLogEntry(log, kStep,
                       QStringLiteral("tab ") + Quoted(candidate.title) + QStringLiteral(" shows ") +
                           Quoted(address));
        if (SameConversation(address, kept)) {
            candidate.selected = true;
            candidate.url = address;
            return candidate;
        }
        if (shown)
            SelectActivationTab(desktop, *shown, nullptr, nullptr, nullptr);
    }
    return std::nullopt;
}

// Hands the address to the browser the AI was found in (its own program with the options it runs
// with, so a running browser opens it in a new tab of its own profile), else to any running
// browser, else to the desktop's opener. Empty when it was handed on, else why not.
QString OpenAddress(const platform::Platform& desktop, const QList<ProviderCandidate>& tabs,
                    const QString& browserLabel, const QString& address, StepLog& log) {
    std::optional<ProviderCandidate> window;
    for (const ProviderCandidate& tab : tabs)
        if (!window || (tab.browser.compare(browserLabel, Qt::CaseInsensitive) == 0 &&
                        window->browser.compare(browserLabel, Qt::CaseInsensitive) != 0))
            window = tab;
    std::optional<platform::ProcessEntry> process;
    if (window)
        for (const platform::ProcessEntry& entry : desktop.shell.processes())
            if (entry.pid == window->processId && !entry.imagePath.isEmpty())
                process = entry;
    platform::Outcome opened = platform::Outcome::success();
    if (process) {
        AppendLogEntry(log, kStep, QStringLiteral("opening in ") + Quoted(window->browser));
        opened = desktop.shell.startProgram(process->imagePath, ReopenArguments(process->arguments, address));
    } else {
        AppendLogEntry(log, kStep,
                       QStringLiteral("no browser window found; opening with the desktop's opener"));
        opened = desktop.shell.openAddress(address);
    }
    return opened.ok ? QString() : opened.error;
}

bool IsNewTab(const QList<ProviderCandidate>& before, const ProviderCandidate& tab) {
    for (const ProviderCandidate& old : before)
        if (old.windowHandle == tab.windowHandle && old.tabIndex == tab.tabIndex)
            return false;
    return true;
}

// Follows the page opened for `kept` until it has stayed on it (or on another address) long enough.
ConversationReach FollowOpened(const platform::Platform& desktop, const QList<ProviderCandidate>& before,
                               const QString& kept, StepLog& log) {
    const qint64 start = desktop.clock.elapsedMs();
    std::optional<ProviderCandidate> fresh;
    QString shown;
    qint64 shownSince = 0;
    while (desktop.clock.elapsedMs() - start < kOpenWait.count()) {
        PollPause(desktop.clock, kLookInterval);
        std::optional<ProviderCandidate> now;
        for (const ProviderCandidate& tab : BrowserTabs(desktop))
            if (tab.selected && IsNewTab(before, tab) && !tab.url.isEmpty())
                now = tab;
        if (!now)
            continue;
        if (!fresh || now->url != shown) {
            shown = now->url;
            shownSince = desktop.clock.elapsedMs();
        }
        fresh = now;
        if (desktop.clock.elapsedMs() - shownSince < kStayWait.count())
            continue;
        AppendLogEntry(log, kStep, QStringLiteral("opened tab shows ") + Quoted(shown));
        if (SameConversation(shown, kept))
            return ConversationReach{.kind = ConversationReach::Kind::Opened, .target = *fresh};
        return ConversationReach{
            .kind = ConversationReach::Kind::PageChanged,
            .detail = QStringLiteral("The kept conversation %1 opened as %2: the site no longer shows it")
                          .arg(kept, shown)};
    }
    return ConversationReach{
        .kind = ConversationReach::Kind::PageChanged,
        .detail = fresh ? QStringLiteral("The kept conversation %1 opened as %2: the site no longer shows it")
                              .arg(kept, shown)
                        : QStringLiteral("The kept conversation %1 did not open in the browser within %2 s")
                              .arg(kept)
                              .arg(kOpenWait.count() / 1000)};
}

}  // namespace

QStringList ReopenArguments(const QStringList& running, const QString& address) {
    // Name, and whether its value comes as the next argument (Firefox's form).
    static const struct {
        QLatin1String name;
        bool separateValue;
    } kKept[] = {
        {QLatin1String("user-data-dir"), false},
        {QLatin1String("profile-directory"), false},
        {QLatin1String("no-sandbox"), false},
        {QLatin1String("host-resolver-rules"), false},
        {QLatin1String("ignore-certificate-errors"), false},
        {QLatin1String("ignore-certificate-errors-spki-list"), false},
        {QLatin1String("proxy-server"), false},
        {QLatin1String("profile"), true},
        {QLatin1String("P"), true},
    };
    QStringList arguments;
    for (qsizetype i = 0; i < running.size(); ++i) {
        const QString& argument = running[i];
        if (!argument.startsWith(u'-'))
            continue;
        const QString option = argument.mid(argument.startsWith(u"--") ? 2 : 1);
        const qsizetype equals = option.indexOf(u'=');
        const QString name = equals < 0 ? option : option.left(equals);
        for (const auto& kept : kKept) {
            if (name != kept.name)
                continue;
            arguments.append(argument);
            if (kept.separateValue && equals < 0 && i + 1 < running.size())
                arguments.append(running[++i]);
            break;
        }
    }
    arguments.append(address);
    return arguments;
}

bool SameConversation(const QString& shown, const QString& kept) {
    const std::optional<AddressParts> a = ParseAddress(shown);
    const std::optional<AddressParts> b = ParseAddress(kept);
    if (!a || !b || !IsWeb(*a) || !IsWeb(*b))
        return false;
    if (a->schemeGiven && b->schemeGiven && a->scheme != b->scheme)
        return false;
    return WithoutWww(a->host) == WithoutWww(b->host) && TrimmedPath(a->path) == TrimmedPath(b->path);
}

bool ConversationOnOwnHost(const QString& kept, const SiteProfile& site) {
    // Any chat host of the AI's site (chat.openai.com as well as chatgpt.com).
    return SiteServesAddress(site, kept);
}

ConversationReach ReachConversation(const platform::Platform& desktop, const QString& providerName,
                                    const QString& domain, const QString& kept, const QString& browserLabel,
                                    const engine::EncodableMap& args, StepLog& log) {
    AppendLogEntry(log, kStep, Quoted(kept));
    if (!ConversationOnOwnHost(kept, SiteCatalogueArg(args).own)) {
        AppendLogEntry(log, kStep, QStringLiteral("REFUSED: not one of the AI's own addresses"));
        return ConversationReach{
            .kind = ConversationReach::Kind::Refused,
            .detail =
                QStringLiteral("The kept conversation address %1 is not on %2's own hosts; it was not opened")
                    .arg(kept, providerName)};
    }
    const QList<ProviderCandidate> tabs = BrowserTabs(desktop);
    for (const ProviderCandidate& tab : tabs)
        if (tab.selected && SameConversation(tab.url, kept)) {
            AppendLogEntry(log, kStep, QStringLiteral("FOUND: shown in ") + Quoted(tab.title));
            return ConversationReach{.kind = ConversationReach::Kind::Found, .target = tab};
        }
    if (const std::optional<ProviderCandidate> hidden =
            FindHidden(desktop, providerName, domain, kept, args, log)) {
        AppendLogEntry(log, kStep,
                       QStringLiteral("FOUND: tab ") + Quoted(hidden->title) + QStringLiteral(" shown"));
        return ConversationReach{.kind = ConversationReach::Kind::Found, .target = *hidden};
    }
    // No tab shows it: the browser opens it, with the scheme it needs.
    const std::optional<AddressParts> parts = ParseAddress(kept);
    const QString address =
        parts && parts->schemeGiven ? kept.trimmed() : QStringLiteral("https://") + kept.trimmed();
    const QList<ProviderCandidate> before = BrowserTabs(desktop);
    const QString refused = OpenAddress(desktop, before, browserLabel, address, log);
    if (!refused.isEmpty())
        return ConversationReach{
            .kind = ConversationReach::Kind::PageChanged,
            .detail =
                QStringLiteral("The browser did not open the kept conversation %1: %2").arg(kept, refused)};
    ConversationReach reach = FollowOpened(desktop, before, kept, log);
    AppendLogEntry(log, kStep,
                   reach.kind == ConversationReach::Kind::Opened
                       ? QStringLiteral("OPENED")
                       : QStringLiteral("PAGE CHANGED: ") + reach.detail);
    return reach;
}

}  // namespace vexa::runner
