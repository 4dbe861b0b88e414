#include "runner/browser/provider_page.h"

#include "runner/browser/automation_readers.h"
#include "runner/browser/foreground_probes.h"
#include "runner/browser/paste_submit.h"
#include "runner/browser/poll_pause.h"
#include "runner/browser/provider_matching.h"
#include "runner/browser/send_probes.h"
#include "runner/browser/tab_selection.h"
#include "runner/runner_utils.h"

#include <QRegion>

#include <chrono>

namespace vexa::runner {

using engine::EncodableMap;
using platform::AutomationCondition;
using platform::ControlType;
using platform::ElementPtr;
using platform::WindowId;

namespace {

// Tabs shown in turn to find a hidden AI page: the remembered one and a couple named like it.
constexpr int kMostTabsTried = 3;

bool ExposesOnlyShownTab(const platform::Platform& desktop, WindowId window) {
    const std::optional<platform::WindowInfo> info = desktop.windows.windowInfo(window);
    const QString image = info ? ProcessImageName(desktop.windows, info->processId) : QString();
    return BrowserLabelForProcess(image) != u"Firefox";
}

// ShownTabPage of the window; the window's first page on screen where that is the window as a whole.
ElementPtr ShownTabPageOf(const platform::Platform& desktop, WindowId window, QString& failure) {
    auto root = desktop.automation.elementFromWindow(window);
    if (!root.ok() || !root.value)
        return nullptr;
    const ElementPtr page = ShownTabPage(root.value, failure);
    if (!page || page != root.value)
        return page;
    auto found = root.value->findFirst(AutomationCondition::allOf(
        {AutomationCondition::ofType(ControlType::Document), AutomationCondition::onScreen()}));
    return found.ok() ? found.value : nullptr;
}

// A browser of Chromium's family: only those stop updating a covered window's page. Any other window
// (another program's, or one the runner was wrongly pointed at) is never said to be covered.
bool ChromiumFamily(const platform::Platform& desktop, platform::ProcessId process) {
    const QString image = ProcessImageName(desktop.windows, process);
    return SupportedBrowsers(image) && BrowserLabelForProcess(image) != u"Firefox";
}

// Whether the windows above `window` hide all of it.
bool CoveredWhole(const platform::WindowSystem& windows, WindowId window, const QRect& rect) {
    QRegion left(rect);
    for (const WindowId above : windows.topLevelWindows()) {
        if (above == window || left.isEmpty())
            break;
        const std::optional<platform::WindowInfo> info = windows.windowInfo(above);
        if (info && info->visible && !info->minimized)
            left -= QRegion(info->rect);
    }
    return left.isEmpty();
}

// VerifyProviderAddress, through the address bar the looks before found where they are kept.
bool OnProviderHost(const platform::Platform& desktop, WindowId window, const QString& name,
                    const SiteProfile& site, AnsweringPages* kept, QString& detail) {
    if (!kept || site.hosts.isEmpty())
        return VerifyProviderAddress(desktop, window, name, site, detail);
    QString why;
    const QString address = kept->addressBarText(desktop, window, &why);
    return ProviderAddressVerdict(address, why, name, site, detail);
}

// The page's address, once the browser shows the tab just selected (a busy browser
// shows the old address for a moment).
bool WaitForProviderAddress(const platform::Platform& desktop, WindowId window, const QString& name,
                            const SiteProfile& site, AnsweringPages* kept, QString& detail) {
    constexpr int kChecks = 12;
    for (int check = 0; check < kChecks; ++check) {
        if (OnProviderHost(desktop, window, name, site, kept, detail))
            return true;
        PollPause(desktop.clock, std::chrono::milliseconds(125));
    }
    return false;
}

// Firefox exposes every tab's page: the AI's page, shown or not, is the document whose own
// address is on the AI's chat host. Null, with `detail` saying so, when no tab holds one.
ElementPtr PageOnProviderHost(const platform::Platform& desktop, WindowId window, const QString& name,
                              const SiteProfile& site, QString& detail) {
    auto root = desktop.automation.elementFromWindow(window);
    auto pages = root.ok() && root.value
                     ? root.value->findAll(AutomationCondition::ofType(ControlType::Document))
                     : platform::AutomationResult<QList<ElementPtr>>{};
    if (pages.ok()) {
        for (const ElementPtr& page : pages.value) {
            const std::optional<QString> address = page->documentAddress();
            if (address && ProviderAddressMatches(*address, site))
                return page;
        }
    }
    detail += QStringLiteral("; no tab of the window holds a page on the chat host of ") + name;
    return nullptr;
}

// The page of the tab the window shows, told as the send tells it. A Chromium-family browser exposes
// that page alone: it is the window's one page on screen. Firefox exposes every tab's page as on
// screen, so there the first on screen may be another tab's, even one of the same site; given
// `kept`, the page found is asked again while the same tab stays selected. Null, with `failure`
// saying why when it is known, when there is none or it cannot be told.
ElementPtr ShownPage(const platform::Platform& desktop, WindowId window, AnsweringPages* kept,
                     QString& failure) {
    if (!ExposesOnlyShownTab(desktop, window))
        return kept ? kept->shownTabPage(desktop, window, failure) : ShownTabPageOf(desktop, window, failure);
    auto root = desktop.automation.elementFromWindow(window);
    if (!root.ok() || !root.value)
        return nullptr;
    const auto shownPage = AutomationCondition::allOf(
        {AutomationCondition::ofType(ControlType::Document), AutomationCondition::onScreen()});
    auto found = root.value->findFirst(shownPage);
    return found.ok() ? found.value : nullptr;
}

// The tabs worth showing, best first: the remembered position, then tabs whose title names the
// AI. The shown tab is left out (its page was looked at already) and returned in `shown`.
QList<ElementPtr> HiddenTabCandidates(const QList<ElementPtr>& tabs, const EncodableMap& args,
                                      ElementPtr& shown) {
    const std::optional<std::int64_t> remembered = HandleArg(&args, QStringLiteral("tabIndex"));
    QStringList needles = StringListArg(&args);
    needles.append(StringArg(&args, QStringLiteral("name")));
    QList<ElementPtr> candidates;
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        const ElementPtr& tab = tabs.at(i);
        if (!tab)
            continue;
        if (tab->isSelected().value_or(false)) {
            shown = tab;
            continue;
        }
        if (remembered && *remembered == i)
            candidates.prepend(tab);
    }
    for (const ElementPtr& tab : tabs) {
        if (!tab || tab == shown || candidates.contains(tab))
            continue;
        const QString title = ToLowerWide(ElementName(tab.get()));
        for (const QString& needle : needles) {
            if (!needle.trimmed().isEmpty() && title.contains(ToLowerWide(needle))) {
                candidates.append(tab);
                break;
            }
        }
    }
    return candidates.mid(0, kMostTabsTried);
}

bool HasHiddenTabCandidate(const platform::Platform& desktop, WindowId window, const EncodableMap& args) {
    auto root = desktop.automation.elementFromWindow(window);
    if (!root.ok() || !root.value)
        return true;  // not known: waited for as before
    auto tabs = root.value->findAll(AutomationCondition::ofType(ControlType::TabItem));
    if (!tabs.ok())
        return true;
    ElementPtr shown;
    return !HiddenTabCandidates(tabs.value, args, shown).isEmpty();
}

}  // namespace

const QString kKeepsCoveredCurrent = QStringLiteral("--disable-backgrounding-occluded-windows");

bool AnsweringPages::coveredAndStill(const platform::Platform& desktop, WindowId window) {
    const std::optional<platform::WindowInfo> info =
        window != 0 ? desktop.windows.windowInfo(window) : std::nullopt;
    // The browser's command line says whether it keeps a covered window current; read once per process.
    const auto known = info ? m_keepsCoveredCurrent.find(info->processId) : m_keepsCoveredCurrent.end();
    if (!info || info->minimized || (known != m_keepsCoveredCurrent.end() && known->second) ||
        !ChromiumFamily(desktop, info->processId) || !CoveredWhole(desktop.windows, window, info->rect))
        return false;
    if (known != m_keepsCoveredCurrent.end())
        return true;
    if (m_keepsCoveredCurrent.size() > 32)
        m_keepsCoveredCurrent.clear();
    bool keeps = false;
    for (const platform::ProcessEntry& entry : desktop.shell.processes())
        if (entry.pid == info->processId)
            keeps = entry.arguments.contains(kKeepsCoveredCurrent);
    m_keepsCoveredCurrent[info->processId] = keeps;
    return !keeps;
}

std::optional<EncodableMap> CoveredWindowReply(const platform::Platform& desktop, const EncodableMap& args,
                                               AnsweringPages* kept) {
    const std::optional<std::int64_t> window = HandleArg(&args, QStringLiteral("expectedWindowHandle"));
    if (!kept || !window || !kept->coveredAndStill(desktop, WindowId(*window)))
        return std::nullopt;
    EncodableMap reply{{QStringLiteral("observed"), false},
                       {QStringLiteral("responding"), false},
                       {QStringLiteral("text"), QString()},
                       {QStringLiteral("covered"), true},
                       {QStringLiteral("detail"),
                        QStringLiteral("Not looked at yet: the browser window is covered by others, and the "
                                       "browser does not update a covered window's page (it was not started "
                                       "with ") +
                            kKeepsCoveredCurrent + u')'}};
    StampLook(desktop, reply);
    return reply;
}

ProviderPageLook::Showing ProviderPageLook::showingFor(const EncodableMap& args, Showing showing) {
    const auto now = args.find(QStringLiteral("showNow"));
    const bool* asked = now != args.end() ? now->second.getIf<bool>() : nullptr;
    return asked && *asked && showing == Showing::WhenNeeded ? Showing::EvenInFront : showing;
}

ProviderPageLook::ProviderPageLook(const platform::Platform& desktop, const EncodableMap& args,
                                   Showing showing, AnsweringPages* kept)
    : m_desktop(desktop), m_kept(kept) {
    if (const std::optional<std::int64_t> expected =
            HandleArg(&args, QStringLiteral("expectedWindowHandle"))) {
        m_window = WindowId(*expected);
        if (m_window == 0 || !desktop.windows.isWindow(m_window)) {
            m_detail = QStringLiteral("Not read: the AI's window is gone");
            return;
        }
    } else {
        // No window remembered: only a window in front that names the AI can be its own.
        m_window = desktop.windows.foregroundWindow();
        if (!VerifyForegroundTarget(desktop, m_window, args, m_detail)) {
            m_detail = QStringLiteral("Not read: ") + m_detail;
            return;
        }
    }
    findInWindow(args, showing);
}

ProviderPageLook::~ProviderPageLook() {
    if (m_previous)
        SelectTabItem(m_previous.get());
}

void ProviderPageLook::findInWindow(const EncodableMap& args, Showing showing) {
    const QString name = StringArg(&args, QStringLiteral("name"));
    const SiteProfile site = SiteCatalogueArg(args).own;
    QString addressDetail;
    if (onOwnHost(name, site, addressDetail)) {
        takeShownPage(name, site);
        return;
    }
    m_hidden = true;
    if (!ExposesOnlyShownTab(m_desktop, m_window)) {
        m_document = m_kept ? m_kept->pageOnHost(m_desktop, args, addressDetail)
                            : PageOnProviderHost(m_desktop, m_window, name, site, addressDetail);
        m_offHost = !m_document;
        if (!m_document)
            m_detail = QStringLiteral("Not read: ") + addressDetail;
        return;
    }
    // A minimised window must be restored before a tab of it can be shown: that is the user's to do.
    const std::optional<platform::WindowInfo> info = m_desktop.windows.windowInfo(m_window);
    m_minimized = info && info->minimized && showing != Showing::Never;
    if (showing == Showing::Never || m_minimized ||
        (showing == Showing::WhenNeeded && m_desktop.windows.foregroundWindow() == m_window)) {
        m_later = true;
        // A tab closed meanwhile is not waited for: no other tab of the window may be the AI's.
        if (showing != Showing::Never && !HasHiddenTabCandidate(m_desktop, m_window, args)) {
            m_later = false;
            m_offHost = true;
            m_detail = QStringLiteral("Not read: ") + addressDetail +
                       QStringLiteral("; no tab of the window is on the chat host of ") + name;
            return;
        }
        m_detail = showing == Showing::Never ? QStringLiteral("Not looked at yet: the AI's tab is not shown")
                   : m_minimized ? QStringLiteral("Not looked at yet: the browser window is minimised")
                                 : QStringLiteral("Not looked at yet: the browser window is in use");
        return;
    }
    if (!showHiddenTab(args)) {
        m_offHost = true;
        m_detail = QStringLiteral("Not read: ") + addressDetail +
                   QStringLiteral("; no tab of the window is on the chat host of ") + name;
        return;
    }
    takeShownPage(name, site);
}

void ProviderPageLook::takeShownPage(const QString& name, const SiteProfile& site) {
    QString failure;
    m_document = ShownPage(m_desktop, m_window, m_kept, failure);
    if (!m_document)
        m_detail = failure.isEmpty()
                       ? QStringLiteral("Not read: the window shows no page to read")
                       : QStringLiteral("Not read: the page of the tab shown could not be told from the "
                                        "window's other tabs");
    else
        keepOnlyOwnPage(name, site);
}

// The address bar and the page are read one after the other: a tab switched in between shows
// another page under the AI's address. A page that tells its own address must be on the AI's host.
void ProviderPageLook::keepOnlyOwnPage(const QString& name, const SiteProfile& site) {
    const std::optional<QString> address = m_document->documentAddress();
    if (!address || address->isEmpty() || ProviderAddressMatches(*address, site))
        return;
    m_document = nullptr;
    m_detail = QStringLiteral("Not read: the page shown is not on the chat host of ") + name;
}

bool ProviderPageLook::onOwnHost(const QString& name, const SiteProfile& site, QString& detail) const {
    return OnProviderHost(m_desktop, m_window, name, site, m_kept, detail);
}

bool ProviderPageLook::showHiddenTab(const EncodableMap& args) {
    ElementPtr shown;
    QList<ElementPtr> tabs;
    if (m_kept) {
        tabs = m_kept->tabsOf(m_desktop, m_window, shown);
    } else {
        auto root = m_desktop.automation.elementFromWindow(m_window);
        if (!root.ok() || !root.value)
            return false;
        auto found = root.value->findAll(AutomationCondition::ofType(ControlType::TabItem));
        if (!found.ok())
            return false;
        tabs = found.value;
    }
    const QList<ElementPtr> candidates = HiddenTabCandidates(tabs, args, shown);
    const QString name = StringArg(&args, QStringLiteral("name"));
    const SiteProfile site = SiteCatalogueArg(args).own;
    for (const ElementPtr& tab : candidates) {
        if (SelectTabItem(tab.get()) != platform::AutomationStatus::Ok)
            continue;
        m_previous = shown;
        QString ignored;
        if (WaitForProviderAddress(m_desktop, m_window, name, site, m_kept, ignored))
            return true;
    }
    if (m_kept)
        m_kept->forgetTabs(m_window);
    return false;
}

QStringList AnsweringNamesArg(const EncodableMap& args) {
    return StringListArg(&args, QStringLiteral("answeringNames"));
}

namespace {

std::pair<WindowId, QString> LookKey(const EncodableMap& args) {
    const std::optional<std::int64_t> window = HandleArg(&args, QStringLiteral("expectedWindowHandle"));
    return {window ? WindowId(*window) : WindowId(0), StringArg(&args, QStringLiteral("name"))};
}

}  // namespace

std::optional<AnsweringPage> AnsweringPages::stillAnswering(const platform::Platform& desktop,
                                                            const EncodableMap& args) {
    const auto key = LookKey(args);
    const auto found = m_looks.find(key);
    if (key.first == 0 || found == m_looks.end())
        return std::nullopt;
    const Look last = found->second;
    m_looks.erase(found);
    if (!last.page || !last.tab || !last.control || !desktop.windows.isWindow(key.first))
        return std::nullopt;
    // Chromium gives its pages no address: there the tab still selected says the page is the one
    // shown (a page the tab went on to is another element).
    const std::optional<QString> address = last.page->documentAddress();
    if (!address || (!address->isEmpty() && !ProviderAddressMatches(*address, SiteCatalogueArg(args).own)) ||
        last.tab->isSelected() != std::optional(true) || last.page->isOffscreen() != std::optional(false) ||
        !IsRespondingControl(*last.control, AnsweringNamesArg(args), true))
        return std::nullopt;
    m_looks[key] = last;
    return AnsweringPage{last.page, last.control->name().value_or(QString())};
}

void AnsweringPages::remember(const platform::Platform& desktop, const EncodableMap& args,
                              const ElementPtr& page, const ElementPtr& control) {
    const auto key = LookKey(args);
    if (key.first == 0 || !page || !control)
        return;
    ElementPtr selected;
    tabsOf(desktop, key.first, selected);
    if (!selected)
        return;
    // Windows closed since are forgotten with them; the rest are a handful of AIs.
    if (m_looks.size() > 32)
        m_looks.clear();
    m_looks[key] = Look{page, selected, control};
}

QString AnsweringPages::addressBarText(const platform::Platform& desktop, WindowId window, QString* why) {
    if (window == 0 || !desktop.windows.isWindow(window)) {
        m_windows.erase(window);
        return {};
    }
    if (m_windows.size() > 32 && !m_windows.count(window))
        m_windows.clear();  // windows closed since go with them; the rest are a handful
    // The bar the browser keeps for the window's life shows each tab's address in turn; one that
    // shows none (gone, or being typed in) is looked for again, as a first look would.
    WindowParts& parts = m_windows[window];
    if (parts.addressBar) {
        if (QString address = AddressShownBy(*parts.addressBar); !address.isEmpty())
            return address;
    }
    const platform::AutomationResult<ElementPtr> root = desktop.automation.elementFromWindow(window);
    if (!root.ok() || !root.value) {
        if (why)
            *why = desktop.automation.lastErrorText();
        parts.addressBar = nullptr;
        return {};
    }
    AddressBar bar = FindAddressBar(root.value.get());
    parts.addressBar = bar.element;
    return bar.address;
}

QList<ElementPtr> AnsweringPages::tabsOf(const platform::Platform& desktop, WindowId window,
                                         ElementPtr& shown) {
    shown = nullptr;
    WindowParts& parts = m_windows[window];
    // The tabs found before hold while exactly one of them is selected: a tab opened and shown since,
    // or one closed, makes them be found again.
    int selected = 0;
    for (const ElementPtr& tab : parts.tabs) {
        const std::optional<bool> on = tab ? tab->isSelected() : std::nullopt;
        if (!on) {
            selected = 0;
            break;
        }
        if (*on) {
            ++selected;
            shown = tab;
        }
    }
    if (selected == 1)
        return parts.tabs;
    shown = nullptr;
    parts.tabs.clear();
    auto root = desktop.automation.elementFromWindow(window);
    auto tabs = root.ok() && root.value
                    ? root.value->findAll(AutomationCondition::ofType(ControlType::TabItem))
                    : platform::AutomationResult<QList<ElementPtr>>{};
    if (!tabs.ok())
        return {};
    for (const ElementPtr& tab : tabs.value)
        if (tab && tab->isSelected().value_or(false))
            shown = tab;
    parts.tabs = tabs.value;
    return parts.tabs;
}

bool AnsweringPages::findRespondingControl(const platform::Automation& automation, const ElementPtr& page,
                                           const EncodableMap& args, bool pageShown, QString& detail,
                                           ElementPtr* found) {
    // A search of the page's buttons makes the browser walk its whole tree, a long conversation's too.
    const auto key = LookKey(args);
    const QStringList names = AnsweringNamesArg(args);
    const auto last = m_controls.find(key);
    if (last != m_controls.end() && automation.sameElement(*last->second.page, *page) &&
        IsRespondingControl(*last->second.control, names, pageShown)) {
        detail = (pageShown ? QStringLiteral("PASS: AI responding control is visible: ")
                            : QStringLiteral("PASS: AI responding control is on its page: ")) +
                 last->second.control->name().value_or(QString());
        if (found)
            *found = last->second.control;
        return true;
    }
    ElementPtr control;
    const bool responding = FindRespondingControlIn(*page, names, pageShown, detail, &control);
    if (found)
        *found = control;
    if (!responding || key.first == 0) {
        m_controls.erase(key);
        return responding;
    }
    if (m_controls.size() > 32)
        m_controls.clear();
    m_controls[key] = SeenAnswering{page, control};
    return true;
}

ElementPtr AnsweringPages::shownTabPage(const platform::Platform& desktop, WindowId window,
                                        QString& failure) {
    ElementPtr selected;
    tabsOf(desktop, window, selected);
    WindowParts& parts = m_windows[window];
    // Finding it walks every tab's page: the one found is kept while its tab stays the one selected.
    if (selected && parts.shownTab == selected && parts.shownPage &&
        parts.shownPage->documentAddress().has_value())
        return parts.shownPage;
    parts.shownTab = selected;
    parts.shownPage = ShownTabPageOf(desktop, window, failure);
    return parts.shownPage;
}

ElementPtr AnsweringPages::pageOnHost(const platform::Platform& desktop, const EncodableMap& args,
                                      QString& detail) {
    const auto key = LookKey(args);
    const SiteProfile site = SiteCatalogueArg(args).own;
    if (const auto last = m_pagesOnHost.find(key); last != m_pagesOnHost.end()) {
        const std::optional<QString> address = last->second->documentAddress();
        if (address && ProviderAddressMatches(*address, site))
            return last->second;
        m_pagesOnHost.erase(last);
    }
    ElementPtr page = PageOnProviderHost(desktop, key.first, key.second, site, detail);
    if (page && key.first != 0) {
        if (m_pagesOnHost.size() > 32)
            m_pagesOnHost.clear();
        m_pagesOnHost[key] = page;
    }
    return page;
}

EncodableMap ReadResponseStateOfPage(const platform::Platform& desktop, const EncodableMap& args,
                                     AnsweringPages* kept) {
    if (std::optional<EncodableMap> covered = CoveredWindowReply(desktop, args, kept))
        return *covered;
    if (const std::optional<AnsweringPage> again =
            kept ? kept->stillAnswering(desktop, args) : std::nullopt) {
        EncodableMap map{{QStringLiteral("observed"), true},
                         {QStringLiteral("responding"), true},
                         {QStringLiteral("detail"),
                          QStringLiteral("PASS: AI responding control is visible: ") + again->controlName}};
        StampLook(desktop, map);
        return map;
    }
    const ProviderPageLook look(desktop, args, ProviderPageLook::Showing::Never, kept);
    const auto reply = [&look, &desktop](bool observed, bool responding, const QString& detail) {
        EncodableMap map{{QStringLiteral("observed"), observed},
                         {QStringLiteral("responding"), responding},
                         {QStringLiteral("detail"), detail}};
        StampLook(desktop, map);
        // Said only when so: a page its window shows answers as it always has.
        if (look.hidden())
            map[QStringLiteral("hidden")] = true;
        if (look.later())
            map[QStringLiteral("later")] = true;
        if (look.offHost())
            map[QStringLiteral("offHost")] = true;
        return map;
    };
    if (!look.document())
        return reply(false, false, look.stateDetail());
    QString detail;
    ElementPtr control;
    const bool responding = kept ? kept->findRespondingControl(desktop.automation, look.document(), args,
                                                               !look.hidden(), detail, &control)
                                 : FindRespondingControlIn(*look.document(), AnsweringNamesArg(args),
                                                           !look.hidden(), detail, &control);
    // Only a shown page: a hidden tab's page is looked at seldom and found afresh.
    if (kept && !look.hidden() && responding)
        kept->remember(desktop, args, look.document(), control);
    return reply(true, responding, detail);
}

EncodableMap WindowInFrontOf(const platform::Platform& desktop, const EncodableMap& args) {
    const std::optional<std::int64_t> handle = HandleArg(&args, QStringLiteral("windowHandle"));
    const bool exists = handle && *handle != 0 && desktop.windows.isWindow(WindowId(*handle));
    const std::optional<platform::WindowInfo> info =
        exists ? desktop.windows.windowInfo(WindowId(*handle)) : std::nullopt;
    EncodableMap reply{
        {QStringLiteral("exists"), exists},
        {QStringLiteral("inFront"), exists && desktop.windows.foregroundWindow() == WindowId(*handle)},
        {QStringLiteral("minimized"), info && info->minimized}};
    StampLook(desktop, reply);
    return reply;
}

void StampLook(const platform::Platform& desktop, EncodableMap& reply) {
    reply[QStringLiteral("lookedAtMs")] = std::int64_t{desktop.clock.now().toMSecsSinceEpoch()};
}

}  // namespace vexa::runner
