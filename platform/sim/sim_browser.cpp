#include "platform/sim/sim_browser.h"

#include "platform/sim/sim_clipboard.h"
#include "platform/sim/sim_desktop.h"

namespace vexa::platform::sim {

SimPromptBox::SimPromptBox(SimDesktop& desktop, WindowId window, SimElementProps props,
                           SimPromptBehaviour behaviour)
    : SimElement(desktop, window, std::move(props)), behaviour(behaviour) {
    patterns = {Pattern::Value, Pattern::LegacyAccessible};
}

void SimPromptBox::settle() const {
    if (m_pending && m_desktop.clock().elapsedMs() >= m_pending->dueMs) {
        m_text = m_pending->result;
        m_pending.reset();
    }
}

QString SimPromptBox::text() const {
    settle();
    return m_text;
}

bool SimPromptBox::responding() const { return m_desktop.clock().elapsedMs() < m_respondingUntilMs; }

void SimPromptBox::changeValue(const QString& value) {
    m_pending.reset();
    m_text = value;
    m_allSelected = false;
}

void SimPromptBox::insert(const QString& text) {
    settle();
    m_text = m_allSelected ? text : m_text + text;
    m_allSelected = false;
}

void SimPromptBox::submit() {
    settle();
    if (m_text.trimmed().isEmpty())
        return;
    m_messages.append(m_text);
    m_text.clear();
    m_allSelected = false;
    if (behaviour.respondingMs > 0)
        m_respondingUntilMs = m_desktop.clock().elapsedMs() + behaviour.respondingMs;
}

bool SimPromptBox::handleKey(Key key, Qt::KeyboardModifiers modifiers) {
    settle();
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (modifiers & Qt::ControlModifier) {
        if (key == Key::A) {
            m_allSelected = true;
            return true;
        }
        if (key == Key::V) {
            if (behaviour.ignorePaste)
                return true;
            const QString pasted = m_desktop.clipboard().pasteText();
            if (pasted.isEmpty())
                return true;
            const QString result = m_allSelected ? pasted : m_text + pasted;
            m_allSelected = false;
            if (behaviour.pasteDelayMs > 0)
                m_pending = PendingPaste{result, m_desktop.clock().elapsedMs() + behaviour.pasteDelayMs};
            else
                m_text = result;
            return true;
        }
        return false;
    }
    switch (key) {
    case Key::Return:
        if (modifiers & Qt::ShiftModifier)
            insert(QStringLiteral("\n"));
        else
            submit();
        return true;
    case Key::Backspace:
        if (m_allSelected)
            m_text.clear();
        else
            m_text.chop(1);
        m_allSelected = false;
        return true;
    case Key::Space:
        insert(QStringLiteral(" "));
        return true;
    default:
        break;
    }
    const char16_t code = char16_t(key);
    if ((code >= u'A' && code <= u'Z') || (code >= u'0' && code <= u'9')) {
        const QChar c(code);
        insert(modifiers & Qt::ShiftModifier ? QString(c) : QString(c.toLower()));
        return true;
    }
    return false;
}

bool SimPromptBox::handleText(const QString& text) {
    insert(text);
    return true;
}

SimBrowser::SimBrowser(SimDesktop& desktop, const SimBrowserLayout& layout) : m_desktop(desktop), m_layout(layout) {
    m_process = desktop.addProcess(layout.imagePath);
    SimWindow window;
    window.processId = m_process;
    window.className = layout.className;
    window.rect = layout.rect;
    m_window = desktop.addWindow(window);
    m_root = desktop.window(m_window)->automationRoot;

    const int width = layout.rect.width();
    m_tabStrip = m_root->addChild({.type = ControlType::Tab, .rect = QRect(0, 0, width, 44)});
    m_addressBar = m_root->addChild({.type = ControlType::Edit,
                                     .name = QStringLiteral("Address and search bar"),
                                     .className = QStringLiteral("OmniboxViewViews"),
                                     .rect = QRect(120, 48, width - 240, 30),
                                     .focusable = true});
    m_addressBar->patterns = {Pattern::Value, Pattern::LegacyAccessible};

    for (int i = 0; i < layout.tabs.size(); ++i)
        buildTab(layout.tabs.at(i), i);
    if (!m_tabs.empty())
        selectTab(qBound(0, layout.selectedTab, tabCount() - 1));
}

void SimBrowser::buildTab(const SimTabSpec& layout, int index) {
    const int width = m_layout.rect.width();
    const int height = m_layout.rect.height();
    Tab tab;
    tab.layout = layout;
    tab.item = m_tabStrip->addChild({.type = ControlType::TabItem,
                                     .name = layout.title,
                                     .className = QStringLiteral("Tab"),
                                     .rect = QRect(12 + index * 230, 8, 220, 32)});
    tab.item->patterns = {Pattern::SelectionItem, Pattern::LegacyAccessible};
    tab.item->onSelect = [this, index] { selectTab(index); };

    // The page is built detached; selectTab hangs it into the window's tree.
    tab.document = std::make_shared<SimElement>(m_desktop, m_window,
                                                SimElementProps{.type = ControlType::Document,
                                                                .name = layout.title,
                                                                .rect = QRect(0, 88, width, height - 88),
                                                                .focusable = true});
    tab.prompt =
        std::make_shared<SimPromptBox>(m_desktop, m_window,
                                       SimElementProps{.type = ControlType::Edit,
                                                       .name = layout.promptName,
                                                       .automationId = QStringLiteral("prompt-textarea"),
                                                       .rect = QRect(width / 4, height - 190, width / 2, 64),
                                                       .focusable = true},
                                       layout.behaviour);
    tab.document->appendChild(tab.prompt);

    const QRect buttonRect(width / 4 + width / 2 + 12, height - 178, 40, 40);
    std::weak_ptr<SimPromptBox> prompt = tab.prompt;
    tab.send = tab.document->addChild({.type = ControlType::Button,
                                       .name = QStringLiteral("Send message"),
                                       .automationId = QStringLiteral("send-button"),
                                       .rect = buttonRect,
                                       .focusable = true});
    tab.send->patterns = {Pattern::Invoke, Pattern::LegacyAccessible};
    tab.send->enabledWhen = [prompt] {
        const auto box = prompt.lock();
        return box && !box->text().trimmed().isEmpty();
    };
    tab.send->onInvoke = [prompt] {
        if (const auto box = prompt.lock())
            box->submit();
        return AutomationStatus::Ok;
    };

    tab.stop = tab.document->addChild({.type = ControlType::Button,
                                       .name = QStringLiteral("Stop generating"),
                                       .automationId = QStringLiteral("stop-button"),
                                       .rect = buttonRect,
                                       .focusable = true});
    tab.stop->patterns = {Pattern::Invoke, Pattern::LegacyAccessible};
    tab.stop->shownWhen = [prompt] {
        const auto box = prompt.lock();
        return box && box->responding();
    };
    m_tabs.push_back(std::move(tab));
}

void SimBrowser::selectTab(int index) {
    if (index < 0 || index >= tabCount())
        return;
    SimWindow* window = m_desktop.window(m_window);
    if (!window)
        return;
    if (m_selected >= 0)
        m_root->removeChild(m_tabs.at(m_selected).document);
    m_selected = index;
    const Tab& tab = m_tabs.at(index);
    m_root->appendChild(tab.document);
    for (const Tab& other : m_tabs)
        other.item->selected = other.item == tab.item;
    window->title = tab.layout.title + m_layout.titleSuffix;
    m_addressBar->storedValue = tab.layout.address;
    window->focusedElement = tab.document;
}

}  // namespace vexa::platform::sim
