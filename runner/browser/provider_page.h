#pragma once

#include "engine/encodable_value.h"
#include "platform/automation.h"
#include "platform/platform.h"
#include "runner/browser/site_profile.h"

#include <QString>

#include <map>
#include <optional>
#include <utility>

namespace vexa::runner {

class AnsweringPages;

// Finding an AI's own page for a look at it: the remembered window (`expectedWindowHandle`)
// and, in it, the tab whose document is on the AI's chat host, whatever window is in front.
// Firefox keeps every tab's page in the tree; a Chromium-family browser only the shown tab's,
// so there a hidden tab is shown for the look and the user's tab is put back when the look
// ends. Such a tab is found by the remembered position (`tabIndex`) and then by the AI's names
// in tab titles, and taken only once its address is the AI's (a conversation renames its tab).
// A tab is never shown in a window the user has in front (they may be working in it), unless the
// user asked for the read there and then (`EvenInFront`).
class ProviderPageLook {
public:
    enum class Showing { Never, WhenNeeded, EvenInFront };

    // Given `kept`, the window's address bar and tabs are asked through what earlier looks found of them.
    ProviderPageLook(const platform::Platform& desktop, const engine::EncodableMap& args, Showing showing,
                     AnsweringPages* kept = nullptr);
    ~ProviderPageLook();
    ProviderPageLook(const ProviderPageLook&) = delete;
    ProviderPageLook& operator=(const ProviderPageLook&) = delete;

    // `showNow` in the arguments asks for EvenInFront in place of WhenNeeded.
    static Showing showingFor(const engine::EncodableMap& args, Showing showing);

    // The AI's page; null when it was not found or not looked at (see `detail`).
    const platform::ElementPtr& document() const { return m_document; }
    platform::WindowId window() const { return m_window; }
    // Its tab is not the one its window shows (it may have been shown for this look).
    bool hidden() const { return m_hidden; }
    // The tab was shown for this look: its first reads may still show it as it was when hidden.
    bool shownForLook() const { return m_previous != nullptr; }
    // No look was made now, and one may be made later: the tab would have had to be shown.
    bool later() const { return m_later; }
    // No look was made now: the AI's tab is hidden in a minimised window (later() too).
    bool minimized() const { return m_minimized; }
    // The window was looked at and no tab of it is on the AI's chat host: the page left it.
    bool offHost() const { return m_offHost; }
    // Why there is no document ("Not read: ..."), or how the page was found.
    const QString& detail() const { return m_detail; }
    // The same for a state look, which says what the check found without "Not read: ".
    QString stateDetail() const {
        return m_detail.startsWith(QStringLiteral("Not read: ")) ? m_detail.mid(10) : m_detail;
    }

private:
    void findInWindow(const engine::EncodableMap& args, Showing showing);
    bool showHiddenTab(const engine::EncodableMap& args);
    // The page of the tab the window shows, if it is on the AI's host.
    void takeShownPage(const QString& name, const SiteProfile& site);
    void keepOnlyOwnPage(const QString& name, const SiteProfile& site);
    bool onOwnHost(const QString& name, const SiteProfile& site, QString& detail) const;

    const platform::Platform& m_desktop;
    AnsweringPages* m_kept = nullptr;
    platform::WindowId m_window = 0;
    platform::ElementPtr m_document;
    platform::ElementPtr m_previous;  // the tab the user had shown, put back at the end
    bool m_hidden = false;
    bool m_later = false;
    bool m_minimized = false;
    bool m_offHost = false;
    QString m_detail;
};

// The names of the controls that show the AI answering (`answeringNames`, from the provider
// catalogue), or the generic ones when the call brings none.
QStringList AnsweringNamesArg(const engine::EncodableMap& args);

// A page that the last look at it found writing, known again through what that look kept: the page
// its window showed, that page's tab and the control that showed the AI answering. While the page
// writes, a look asks only these few elements (is the page still the AI's and shown, is the control
// still there) instead of searching the window and the page: for the browser each search is a walk
// of its whole tree, and a long conversation makes that tree large.
struct AnsweringPage {
    platform::ElementPtr page;
    QString controlName;
};
// What the looks found, by window and AI. Used from one thread at a time (the browser worker's).
class AnsweringPages {
public:
    // The page again, by the window (`expectedWindowHandle`) and the AI (`name`, `domain`) of the
    // call; nullopt when no look kept one or anything of it changed: then the page is looked for afresh.
    std::optional<AnsweringPage> stillAnswering(const platform::Platform& desktop,
                                                const engine::EncodableMap& args);
    // Keeps what a look found on a shown page that showed its answering `control`.
    void remember(const platform::Platform& desktop, const engine::EncodableMap& args,
                  const platform::ElementPtr& page, const platform::ElementPtr& control);

    // The same kind of search, cheaper for the browser: each of these asks the few elements an
    // earlier look found instead of searching the window's or the page's whole tree, while what they
    // show still holds, and searches afresh otherwise.

    // The window's address bar text, as ReadWindowAddressBar reads it.
    QString addressBarText(const platform::Platform& desktop, platform::WindowId window,
                           QString* why = nullptr);
    // The window's tabs, and the one selected in `shown` (null when none is).
    QList<platform::ElementPtr> tabsOf(const platform::Platform& desktop, platform::WindowId window,
                                       platform::ElementPtr& shown);
    // The tabs were not what the look took them for (none led to the AI's page): found afresh next time.
    void forgetTabs(platform::WindowId window) { m_windows[window].tabs.clear(); }
    // FindRespondingControlIn on the AI's `page`, the control it found last on that page asked first.
    bool findRespondingControl(const platform::Automation& automation, const platform::ElementPtr& page,
                               const engine::EncodableMap& args, bool pageShown, QString& detail,
                               platform::ElementPtr* found);
    // Whether `window` is a window of a Chromium-family browser that others cover whole, and the
    // browser was not started with --disable-backgrounding-occluded-windows: it then stops updating
    // the window's page, so a look there sees the page as it was when it was covered.
    bool coveredAndStill(const platform::Platform& desktop, platform::WindowId window);
    // The page of the tab the window shows, in a browser that keeps every tab's page in its tree
    // (ShownTabPage): the one found last while the same tab is selected.
    platform::ElementPtr shownTabPage(const platform::Platform& desktop, platform::WindowId window,
                                      QString& failure);
    // The page of a browser that keeps every tab's page in its tree whose own address is on the AI's
    // host (PageOnProviderHost): the one found last while its address still is.
    platform::ElementPtr pageOnHost(const platform::Platform& desktop, const engine::EncodableMap& args,
                                    QString& detail);

private:
    struct Look {
        platform::ElementPtr page;
        platform::ElementPtr tab;  // its tab, selected then
        platform::ElementPtr control;
    };
    struct WindowParts {
        platform::ElementPtr addressBar;
        QList<platform::ElementPtr> tabs;
        platform::ElementPtr shownTab;  // the tab selected when shownPage was found
        platform::ElementPtr shownPage;
    };
    std::map<std::pair<platform::WindowId, QString>, Look> m_looks;
    std::map<platform::WindowId, WindowParts> m_windows;
    struct SeenAnswering {
        platform::ElementPtr page;
        platform::ElementPtr control;
    };
    std::map<std::pair<platform::WindowId, QString>, SeenAnswering> m_controls;
    std::map<std::pair<platform::WindowId, QString>, platform::ElementPtr> m_pagesOnHost;
    std::map<platform::ProcessId, bool> m_keepsCoveredCurrent;
};

// `getProviderResponseState` on the AI's own page: {observed, responding, detail, hidden, later}.
// Never shows a tab: a hidden tab of a Chromium-family browser answers later = true.
// Given `kept`, a page seen writing is looked at again through what the look before kept of it.
engine::EncodableMap ReadResponseStateOfPage(const platform::Platform& desktop,
                                             const engine::EncodableMap& args,
                                             AnsweringPages* kept = nullptr);

// The reply of a look not made because the AI's window is covered and its browser does not update
// it (AnsweringPages::coveredAndStill): {observed: false, covered: true, detail}; nullopt otherwise.
std::optional<engine::EncodableMap>
CoveredWindowReply(const platform::Platform& desktop, const engine::EncodableMap& args, AnsweringPages* kept);

// `windowInFront` {windowHandle}: {exists, inFront, minimized}. Only the window system is asked: this is the
// look that waits for the user to leave a browser window runs often.
engine::EncodableMap WindowInFrontOf(const platform::Platform& desktop, const engine::EncodableMap& args);

// When the look was made, as milliseconds since the epoch on the desktop's clock: a reply may wait
// behind other calls, and the page's change is dated by the look, not by the reply's arrival.
void StampLook(const platform::Platform& desktop, engine::EncodableMap& reply);

}  // namespace vexa::runner
