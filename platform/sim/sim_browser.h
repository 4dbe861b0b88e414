#pragma once

#include "platform/sim/sim_automation.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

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
};

struct SimTabSpec {
    QString title;
    QString address;  // as the address bar shows it (Chromium drops the scheme)
    QString promptName = QStringLiteral("Message");
    SimPromptBehaviour behaviour;
};

struct SimBrowserLayout {
    QString imagePath = QStringLiteral("/usr/lib/chromium/chromium");
    QString titleSuffix = QStringLiteral(" - Chromium");
    QString className = QStringLiteral("Chromium-browser");
    QRect rect{100, 60, 1200, 900};
    QList<SimTabSpec> tabs;
    int selectedTab = 0;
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

protected:
    QString currentValue() const override { return text(); }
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
};

// A browser window: an address bar, a tab strip with one tab item per tab, and the
// selected tab's page (a document with the prompt box, a Send button and a Stop
// button that shows while the page answers). Only the selected tab's page hangs in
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

    std::shared_ptr<SimElement> addressBar() const { return m_addressBar; }
    std::shared_ptr<SimElement> tabItem(int index) const { return m_tabs.at(index).item; }
    std::shared_ptr<SimElement> document(int index) const { return m_tabs.at(index).document; }
    std::shared_ptr<SimPromptBox> promptBox(int index) const { return m_tabs.at(index).prompt; }
    std::shared_ptr<SimElement> sendButton(int index) const { return m_tabs.at(index).send; }
    std::shared_ptr<SimElement> stopButton(int index) const { return m_tabs.at(index).stop; }

private:
    struct Tab {
        SimTabSpec layout;
        std::shared_ptr<SimElement> item;
        std::shared_ptr<SimElement> document;
        std::shared_ptr<SimPromptBox> prompt;
        std::shared_ptr<SimElement> send;
        std::shared_ptr<SimElement> stop;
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
};

}  // namespace vexa::platform::sim
