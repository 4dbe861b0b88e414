#pragma once

#include "platform/sim/sim_automation.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexa::platform::sim {

class SimBrowser;

// How a chat page's prompt box behaves; the defaults are a quick, well-behaved page.
struct SimPromptBehaviour {
    int pasteDelayMs = 0;      // a slow page: a paste shows in the box only after this long
    bool ignorePaste = false;  // the page swallows Ctrl+V
    int respondingMs = 0;      // after a submit the page shows "Stop generating" this long

    int ignoredSendClicks = 0;         // the Send button's first presses do nothing (page not ready)
    bool enterInsertsNewline = false;  // Enter adds a line break instead of sending
    bool valueHidden = false;          // the box offers no Value pattern
    // After a submit the box keeps reporting the sent text to accessibility this long
    // (-1: for good) while the page itself is empty again, so its Send button is disabled.
    int staleValueMs = 0;
    // What the page makes of a paste: CR LF stored as LF, a space added at the end.
    bool pasteAsLineFeeds = false;
    bool pasteAddsSpace = false;
    // A busy page: the box takes a focus request only after this long on the desktop's clock.
    int focusLagMs = 0;
};

struct SimTabSpec {
    QString title;
    QString address;  // as the address bar shows it (Chromium drops the scheme)
    QString promptName = QStringLiteral("Message");
    SimPromptBehaviour behaviour{};
    // When set, the tab shows a sign-in page instead of the chat page: its title, a
    // heading and one button of this name ("Log in", "Continue with Google"), and no
    // prompt box, Send or Stop.
    QString signInButton{};
    // The control the page shows while it answers (ChatGPT: "Stop streaming").
    QString stopName = QStringLiteral("Stop generating");
};

struct SimBrowserLayout {
    // Another window of a browser that runs already: its process. 0: a process of its own.
    ProcessId process = 0;
    QString imagePath = QStringLiteral("/usr/lib/chromium/chromium");
    QString titleSuffix = QStringLiteral(" - Chromium");
    QString className = QStringLiteral("Chromium-browser");
    QRect rect{100, 60, 1200, 900};
    QList<SimTabSpec> tabs;
    int selectedTab = 0;
    // A busy browser: after a tab switch its address bar shows the old address for this
    // long on the desktop's clock.
    int addressLagMs = 0;
    // Every tab's page hangs in the window's tree, the pages not shown off screen, each
    // document telling its own address (as Firefox does); else only the shown tab's page.
    bool exposesEveryTab = false;
    // With exposesEveryTab: the pages not shown read as on screen too, as Firefox ESR gives them;
    // only the selected tab tells which page is shown.
    bool everyPageOnScreen = false;
    // A tab shown again exposes its conversation as it was when it was hidden for this long on
    // the desktop's clock (Chromium's first read of a page it shows).
    int staleAfterShowMs = 0;
};

// The chat page's prompt box: an Edit that holds text and reacts to the keys a
// user (or the runner) sends while it has the focus.
class SimPromptBox final : public SimElement {
public:
    SimPromptBox(SimDesktop& desktop, WindowId window, SimElementProps props, SimPromptBehaviour behaviour);

    SimPromptBehaviour behaviour;

    // The text as the page holds it now (a slow paste may still be on its way).
    QString text() const;
    bool allSelected() const { return m_allSelected; }
    // What the user submitted, oldest first.
    const QStringList& messages() const { return m_messages; }
    bool responding() const;
    // Sends the text as a message: the Enter key and the Send button both do this.
    void submit();

    bool handleKey(Key key, Qt::KeyboardModifiers modifiers) override;
    bool handleText(const QString& text) override;
    AutomationStatus setFocus() override;

protected:
    QString currentValue() const override;
    void changeValue(const QString& value) override;

private:
    void insert(const QString& text);
    void settle() const;

    mutable QString m_text;
    bool m_allSelected = false;
    struct PendingPaste {
        QString result;
        qint64 dueMs = 0;
    };
    mutable std::optional<PendingPaste> m_pending;
    QStringList m_messages;
    qint64 m_respondingUntilMs = -1;
    std::optional<QString> m_staleValue;  // see SimPromptBehaviour::staleValueMs
    qint64 m_staleUntilMs = -1;
};

// A tab item of a SimBrowser. Its Select can be told to fail a number of times (a tab
// the browser is still re-creating) or to answer success without switching; every
// Select request is recorded.
class SimTabItem final : public SimElement {
public:
    using SimElement::SimElement;

    int failingSelects = 0;
    AutomationStatus failStatus = AutomationStatus::ElementNotAvailable;  // Ok: success, no switch
    QList<qint64> selectRequests;  // the desktop clock's time of each Select request

    AutomationStatus select() override;
};

// A tab's page document. Keys that reach it while it has the focus go to `onKey` first
// (the browser's own shortcuts, such as the tab search).
class SimPageDocument final : public SimElement {
public:
    using SimElement::SimElement;

    std::function<bool(Key, Qt::KeyboardModifiers)> onKey;

    bool handleKey(Key key, Qt::KeyboardModifiers modifiers) override {
        return onKey ? onKey(key, modifiers) : SimElement::handleKey(key, modifiers);
    }
};

// Chrome's tab search, opened with Ctrl+Shift+A on the page: a pop-up in the browser
// window whose field filters the tabs of the browser and of its linked browsers by
// address and title; Enter switches to the first match (bringing its window forward),
// Escape closes the pop-up. Off unless a test turns it on.
struct SimTabSearchSpec {
    bool enabled = true;
    QString fieldName = QStringLiteral("Search tabs");
    ControlType fieldType = ControlType::Edit;
    bool acceptsValue = true;  // false: the field takes text only as keys (Chromium on AT-SPI)
    int showAfterMs = 0;       // the field reads as not there yet until the clock has run this long
    bool focusField = true;    // false: the pop-up opens but the focus stays on the page
};

// A browser window: an address bar, a tab strip with one tab item per tab, and the
// selected tab's page (a document with a composer group that holds the prompt box, a
// Send button and a Stop button that shows while the page answers). Only the selected tab's page hangs in
// the tree, as in Chromium.
class SimBrowser {
public:
    SimBrowser(SimDesktop& desktop, const SimBrowserLayout& layout);

    WindowId window() const { return m_window; }
    ProcessId processId() const { return m_process; }
    int tabCount() const { return int(m_tabs.size()); }
    int selectedTab() const { return m_selected; }
    // Switches tabs as a click on the tab would.
    void selectTab(int index);
    // A new tab after the others, shown at once, as a browser opens an address it is handed.
    int openTab(const SimTabSpec& tab);

    std::shared_ptr<SimElement> addressBar() const { return m_addressBar; }
    std::shared_ptr<SimElement> tabItem(int index) const { return m_tabs.at(index).item; }
    // The same tab item with its selection knobs.
    std::shared_ptr<SimTabItem> tabItemControl(int index) const {
        return std::static_pointer_cast<SimTabItem>(m_tabs.at(index).item);
    }
    std::shared_ptr<SimElement> document(int index) const { return m_tabs.at(index).document; }
    std::shared_ptr<SimPromptBox> promptBox(int index) const { return m_tabs.at(index).prompt; }
    std::shared_ptr<SimElement> sendButton(int index) const { return m_tabs.at(index).send; }
    std::shared_ptr<SimElement> stopButton(int index) const { return m_tabs.at(index).stop; }

    // A file waiting in the composer of tab `index`: a chip named by the file beside the
    // prompt box (in the prompt box's container) with a remove button named `removeName`;
    // pressing it takes the chip off the page. With `appearAfterMs` the chip shows only
    // once the desktop's clock has run that long (an upload on its way). Returns the chip.
    std::shared_ptr<SimElement> addAttachment(int index, const QString& fileName,
                                              const QString& removeName = QStringLiteral("Remove file"),
                                              int appearAfterMs = 0);
    // The files still waiting in the composer, oldest first.
    QStringList pendingAttachments(int index) const;
    // A button elsewhere on the page (the tab's side panel, outside the composer) that
    // the runner must never press; its presses are counted. Returns the button.
    std::shared_ptr<SimElement> addDecoyButton(int index, const QString& name);
    int decoyPresses(int index) const { return m_tabs.at(index).decoyPresses; }
    // The page's conversation, above the composer: turns added to it read as a chat page's
    // turns do (see addTurn). Made on first use; null on a sign-in page.
    std::shared_ptr<SimElement> conversation(int index);
    // A sidebar of past chats beside the conversation: one link per title.
    std::shared_ptr<SimElement> addSidebar(int index, const QStringList& chatTitles);
    // The page answers (its Stop control shows) until `answering(false)`, whatever the prompt box does.
    void setAnswering(int index, bool answering);

    // The sign-in page's button; null on a chat page.
    std::shared_ptr<SimElement> signInButton(int index) const { return m_tabs.at(index).signIn; }

    // The tab search pop-up (see SimTabSearchSpec). Linked browsers are listed by this
    // browser's tab search after its own tabs; neither owns the other.
    void setTabSearch(const SimTabSearchSpec& spec);
    void linkTabSearch(SimBrowser* other);
    bool tabSearchOpen() const { return m_tabSearchOpen; }
    // The field; null before setTabSearch.
    std::shared_ptr<SimElement> tabSearchField() const { return m_tabSearchField; }
    void openTabSearch();
    void closeTabSearch();
    // Switches to the first tab the field's text matches; false when none matches.
    bool commitTabSearch();

private:
    struct Tab {
        SimTabSpec layout;
        std::shared_ptr<SimElement> item;
        std::shared_ptr<SimElement> document;
        std::shared_ptr<SimPromptBox> prompt;
        std::shared_ptr<SimElement> send;
        std::shared_ptr<SimElement> stop;
        std::shared_ptr<SimElement> signIn;
        std::shared_ptr<SimElement> sidePanel;
        std::shared_ptr<SimElement> conversation;
        std::shared_ptr<bool> answering = std::make_shared<bool>(false);
        std::size_t turnsWhenHidden = 0;
        struct Attachment {
            QString fileName;
            std::shared_ptr<SimElement> chip;
        };
        std::vector<Attachment> attachments;
        int decoyPresses = 0;
    };
    void buildTab(const SimTabSpec& layout, int index);

    SimDesktop& m_desktop;
    SimBrowserLayout m_layout;
    ProcessId m_process = 0;
    WindowId m_window = 0;
    std::shared_ptr<SimElement> m_root;
    std::shared_ptr<SimElement> m_addressBar;
    std::shared_ptr<SimElement> m_tabStrip;
    std::vector<Tab> m_tabs;
    int m_selected = -1;
    SimTabSearchSpec m_tabSearch{.enabled = false};
    std::shared_ptr<SimElement> m_tabSearchPopup;
    std::shared_ptr<SimElement> m_tabSearchField;
    QList<SimBrowser*> m_tabSearchLinks;
    bool m_tabSearchOpen = false;
};

// Page content as browsers give it to assistive technology: blocks with a role and a text in
// which each child stands as U+FFFC. Each returns the element it adds to `parent`.
std::shared_ptr<SimElement> addTextBlock(SimElement& parent, const QString& role, const QString& text);
std::shared_ptr<SimElement> addContainer(SimElement& parent, const QString& role);
// A turn of the conversation: a section holding the message's blocks, plus an "Edit" or "Copy"
// button as chat pages show beside a message.
std::shared_ptr<SimElement> addTurn(SimElement& conversation, bool fromUser);
std::shared_ptr<SimElement> addList(SimElement& parent, const QStringList& items);
// Rows of cells; the first row is the heading row.
std::shared_ptr<SimElement> addTable(SimElement& parent, const QList<QStringList>& rows);

}  // namespace vexa::platform::sim
