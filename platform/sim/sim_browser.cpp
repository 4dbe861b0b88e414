#include "platform/sim/sim_browser.h"

#include "platform/sim/sim_clipboard.h"
#include "platform/sim/sim_desktop.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace vexa::platform::sim {

namespace {

// A page's own address, scheme and all, from the address bar's form of it.
QString DocumentAddress(const QString& shown) {
    return shown.contains(QStringLiteral("://")) ? shown : QStringLiteral("https://") + shown;
}

// The character a letter or digit key types (lower case without Shift); none for other keys.
std::optional<QChar> typedCharacter(Key key, Qt::KeyboardModifiers modifiers) {
    const char16_t code = char16_t(key);
    if (!((code >= u'A' && code <= u'Z') || (code >= u'0' && code <= u'9')))
        return std::nullopt;
    const QChar c(code);
    return modifiers & Qt::ShiftModifier ? c : c.toLower();
}

}  // namespace

SimPromptBox::SimPromptBox(SimDesktop& desktop, WindowId window, SimElementProps props,
                           SimPromptBehaviour behaviour)
    : SimElement(desktop, window, std::move(props)), behaviour(behaviour) {
    patterns = {Pattern::Value, Pattern::LegacyAccessible};
    if (behaviour.valueHidden)
        patterns = {Pattern::LegacyAccessible};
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

QString SimPromptBox::currentValue() const {
    if (m_staleValue && (m_staleUntilMs < 0 || m_desktop.clock().elapsedMs() < m_staleUntilMs))
        return *m_staleValue;
    return text();
}

AutomationStatus SimPromptBox::setFocus() {
    if (behaviour.focusLagMs <= 0)
        return SimElement::setFocus();
    if (!isAttached())
        return AutomationStatus::ElementNotAvailable;
    SimWindow* window = m_desktop.window(nativeWindow());
    window->requestedFocus = weak_from_this();
    window->focusAtRequest = window->focusedElement;
    window->focusLandsAtMs = m_desktop.clock().elapsedMs() + behaviour.focusLagMs;
    return AutomationStatus::Ok;
}

bool SimPromptBox::responding() const { return m_desktop.clock().elapsedMs() < m_respondingUntilMs; }

void SimPromptBox::changeValue(const QString& value) {
    m_pending.reset();
    m_staleValue.reset();
    m_text = value;
    m_allSelected = false;
}

void SimPromptBox::insert(const QString& text) {
    settle();
    m_staleValue.reset();
    m_text = m_allSelected ? text : m_text + text;
    m_allSelected = false;
}

void SimPromptBox::submit() {
    settle();
    if (m_text.trimmed().isEmpty())
        return;
    m_messages.append(m_text);
    if (behaviour.staleValueMs != 0) {
        m_staleValue = m_text;
        m_staleUntilMs =
            behaviour.staleValueMs < 0 ? -1 : m_desktop.clock().elapsedMs() + behaviour.staleValueMs;
    }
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
            QString pasted = m_desktop.clipboard().pasteText();
            if (pasted.isEmpty())
                return true;
            if (behaviour.pasteAsLineFeeds)
                pasted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            if (behaviour.pasteAddsSpace)
                pasted += u' ';
            m_staleValue.reset();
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
        if ((modifiers & Qt::ShiftModifier) || behaviour.enterInsertsNewline)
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
    if (const auto c = typedCharacter(key, modifiers)) {
        insert(QString(*c));
        return true;
    }
    return false;
}

bool SimPromptBox::handleText(const QString& text) {
    insert(text);
    return true;
}

AutomationStatus SimTabItem::select() {
    selectRequests.append(m_desktop.clock().elapsedMs());
    if (failingSelects > 0 && isAttached()) {
        --failingSelects;
        return failStatus;
    }
    return SimElement::select();
}

namespace {

// The address bar, which may follow a tab switch late.
class SimAddressBar final : public SimElement {
public:
    using SimElement::SimElement;

    int lagMs = 0;

    void show(const QString& address) {
        m_previous = currentValue();
        storedValue = address;
        m_switchedAt = m_desktop.clock().elapsedMs();
    }

protected:
    QString currentValue() const override {
        return m_desktop.clock().elapsedMs() - m_switchedAt < lagMs ? m_previous : storedValue;
    }

private:
    QString m_previous;
    qint64 m_switchedAt = 0;
};

}  // namespace

SimBrowser::SimBrowser(SimDesktop& desktop, const SimBrowserLayout& layout)
    : m_desktop(desktop), m_layout(layout) {
    m_process = layout.process != 0 ? layout.process : desktop.addProcess(layout.imagePath);
    SimWindow window;
    window.processId = m_process;
    window.className = layout.className;
    window.rect = layout.rect;
    m_window = desktop.addWindow(window);
    m_root = desktop.window(m_window)->automationRoot;

    const int width = layout.rect.width();
    m_tabStrip = m_root->addChild({.type = ControlType::Tab, .rect = QRect(0, 0, width, 44)});
    auto addressBar =
        std::make_shared<SimAddressBar>(m_desktop, m_window,
                                        SimElementProps{.type = ControlType::Edit,
                                                        .name = QStringLiteral("Address and search bar"),
                                                        .className = QStringLiteral("OmniboxViewViews"),
                                                        .rect = QRect(120, 48, width - 240, 30),
                                                        .focusable = true});
    addressBar->lagMs = layout.addressLagMs;
    m_root->appendChild(addressBar);
    m_addressBar = addressBar;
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
    tab.item = std::make_shared<SimTabItem>(m_desktop, m_window,
                                            SimElementProps{.type = ControlType::TabItem,
                                                            .name = layout.title,
                                                            .className = QStringLiteral("Tab"),
                                                            .rect = QRect(12 + index * 230, 8, 220, 32)});
    m_tabStrip->appendChild(tab.item);
    tab.item->patterns = {Pattern::SelectionItem, Pattern::LegacyAccessible};
    tab.item->onSelect = [this, index] { selectTab(index); };

    // The page is built detached; selectTab hangs it into the window's tree.
    tab.document = std::make_shared<SimPageDocument>(
        m_desktop, m_window,
        SimElementProps{.type = ControlType::Document,
                        .name = layout.title,
                        .rect = QRect(0, 88, width, height - 88),
                        .focusable = true,
                        .documentAddress = DocumentAddress(layout.address)});
    if (!layout.signInButton.isEmpty()) {
        // A sign-in page: a heading and the button, nothing to type into.
        tab.document->addChild(
            {.type = ControlType::Text, .name = layout.title, .rect = QRect(width / 4, 200, width / 2, 40)});
        tab.signIn = tab.document->addChild({.type = ControlType::Button,
                                             .name = layout.signInButton,
                                             .rect = QRect(width / 2 - 120, 300, 240, 44),
                                             .focusable = true});
        tab.signIn->patterns = {Pattern::Invoke, Pattern::LegacyAccessible};
        m_tabs.push_back(std::move(tab));
        return;
    }
    tab.prompt =
        std::make_shared<SimPromptBox>(m_desktop, m_window,
                                       SimElementProps{.type = ControlType::Edit,
                                                       .name = layout.promptName,
                                                       .automationId = QStringLiteral("prompt-textarea"),
                                                       .rect = QRect(width / 4, height - 190, width / 2, 64),
                                                       .focusable = true},
                                       layout.behaviour);
    // The composer: the prompt box, its attachment chips, Send and Stop in one group,
    // as chat pages lay them out in one form.
    const auto composer =
        tab.document->addChild({.type = ControlType::Group,
                                .className = QStringLiteral("composer"),
                                .rect = QRect(width / 4 - 16, height - 250, width / 2 + 88, 140)});
    composer->appendChild(tab.prompt);

    const QRect buttonRect(width / 4 + width / 2 + 12, height - 178, 40, 40);
    std::weak_ptr<SimPromptBox> prompt = tab.prompt;
    tab.send = composer->addChild({.type = ControlType::Button,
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
        if (const auto box = prompt.lock()) {
            if (box->behaviour.ignoredSendClicks > 0)
                --box->behaviour.ignoredSendClicks;
            else
                box->submit();
        }
        return AutomationStatus::Ok;
    };

    tab.stop = composer->addChild({.type = ControlType::Button,
                                   .name = layout.stopName,
                                   .automationId = QStringLiteral("stop-button"),
                                   .rect = buttonRect,
                                   .focusable = true});
    tab.stop->patterns = {Pattern::Invoke, Pattern::LegacyAccessible};
    tab.stop->shownWhen = [prompt, answering = tab.answering] {
        const auto box = prompt.lock();
        return *answering || (box && box->responding());
    };
    // A real page drops its stop control when the answer ends; a hidden one cannot be pressed.
    tab.stop->enabledWhen = tab.stop->shownWhen;
    m_tabs.push_back(std::move(tab));
}

std::shared_ptr<SimElement> SimBrowser::conversation(int index) {
    Tab& tab = m_tabs.at(index);
    if (!tab.conversation && tab.prompt) {
        tab.conversation = std::make_shared<SimElement>(
            m_desktop, m_window,
            SimElementProps{.type = ControlType::Group,
                            .rect = QRect(m_layout.rect.width() / 4, 100, m_layout.rect.width() / 2, 500),
                            .roleName = QStringLiteral("log")});
        tab.document->insertChild(0, tab.conversation);
    }
    return tab.conversation;
}

std::shared_ptr<SimElement> SimBrowser::addSidebar(int index, const QStringList& chatTitles) {
    auto sidebar = addContainer(*m_tabs.at(index).document, QStringLiteral("landmark"));
    for (const QString& title : chatTitles)
        addTextBlock(*sidebar, QStringLiteral("link"), title)->props.type = ControlType::Hyperlink;
    return sidebar;
}

void SimBrowser::setAnswering(int index, bool answering) { *m_tabs.at(index).answering = answering; }

std::shared_ptr<SimElement> addTextBlock(SimElement& parent, const QString& role, const QString& text) {
    return parent.addChild({.type = ControlType::Text, .roleName = role, .text = text});
}

std::shared_ptr<SimElement> addContainer(SimElement& parent, const QString& role) {
    return parent.addChild({.type = ControlType::Group, .roleName = role});
}

std::shared_ptr<SimElement> addTurn(SimElement& conversation, bool fromUser) {
    auto turn = addContainer(conversation, QStringLiteral("section"));
    auto message = addContainer(*turn, QStringLiteral("section"));
    auto button = turn->addChild({.type = ControlType::Button,
                                  .name = fromUser ? QStringLiteral("Edit") : QStringLiteral("Copy"),
                                  .roleName = QStringLiteral("push button")});
    button->patterns = {Pattern::Invoke};
    return message;
}

std::shared_ptr<SimElement> addList(SimElement& parent, const QStringList& items) {
    auto list = addContainer(parent, QStringLiteral("list"));
    for (const QString& item : items)
        addTextBlock(*list, QStringLiteral("list item"), item);
    return list;
}

std::shared_ptr<SimElement> addTable(SimElement& parent, const QList<QStringList>& rows) {
    auto table = addContainer(parent, QStringLiteral("table"));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        auto row = addContainer(*table, QStringLiteral("table row"));
        for (const QString& cell : rows.at(r))
            addTextBlock(*row, r == 0 ? QStringLiteral("column header") : QStringLiteral("table cell"), cell);
    }
    return table;
}

int SimBrowser::openTab(const SimTabSpec& tab) {
    const int index = tabCount();
    buildTab(tab, index);
    selectTab(index);
    return index;
}

void SimBrowser::selectTab(int index) {
    if (index < 0 || index >= tabCount())
        return;
    SimWindow* window = m_desktop.window(m_window);
    if (!window)
        return;
    if (m_selected >= 0 && !m_layout.exposesEveryTab) {
        Tab& hidden = m_tabs.at(m_selected);
        m_root->removeChild(hidden.document);
        hidden.turnsWhenHidden = hidden.conversation ? hidden.conversation->children().size() : 0;
    }
    m_selected = index;
    if (m_layout.staleAfterShowMs > 0 && m_tabs.at(index).conversation) {
        const std::size_t stale = m_tabs.at(index).turnsWhenHidden;
        const qint64 freshFrom = m_desktop.clock().elapsedMs() + m_layout.staleAfterShowMs;
        SimDesktop* desktop = &m_desktop;
        m_tabs.at(index).conversation->exposedChildren = [desktop, stale, freshFrom] {
            return desktop->clock().elapsedMs() < freshFrom ? stale : std::numeric_limits<std::size_t>::max();
        };
    }
    const Tab& tab = m_tabs.at(index);
    if (!m_layout.exposesEveryTab) {
        m_root->appendChild(tab.document);
    } else {
        for (const Tab& page : m_tabs) {
            if (!page.document->isAttached())
                m_root->appendChild(page.document);
            page.document->props.offscreen = !m_layout.everyPageOnScreen && page.document != tab.document;
        }
    }
    for (const Tab& other : m_tabs)
        other.item->selected = other.item == tab.item;
    window->title = tab.layout.title + m_layout.titleSuffix;
    std::static_pointer_cast<SimAddressBar>(m_addressBar)->show(tab.layout.address);
    window->focusedElement = tab.document;
}

std::shared_ptr<SimElement> SimBrowser::addAttachment(int index, const QString& fileName,
                                                      const QString& removeName, int appearAfterMs) {
    Tab& tab = m_tabs.at(index);
    if (!tab.prompt)
        return nullptr;
    const auto container = tab.prompt->parent() ? tab.prompt->parent() : tab.document;
    const int slot = int(tab.attachments.size());
    const QRect promptRect = tab.prompt->props.rect;
    auto chip =
        container->addChild({.type = ControlType::Group,
                             .name = fileName,
                             .rect = QRect(promptRect.left() + slot * 180, promptRect.top() - 44, 170, 36)});
    auto remove =
        chip->addChild({.type = ControlType::Button,
                        .name = removeName,
                        .rect = QRect(promptRect.left() + slot * 180 + 136, promptRect.top() - 40, 28, 28),
                        .focusable = true});
    remove->patterns = {Pattern::Invoke, Pattern::LegacyAccessible};
    if (appearAfterMs > 0) {
        const qint64 shownFrom = m_desktop.clock().elapsedMs() + appearAfterMs;
        SimDesktop* desktop = &m_desktop;
        const auto shown = [desktop, shownFrom] { return desktop->clock().elapsedMs() >= shownFrom; };
        chip->shownWhen = shown;
        remove->shownWhen = shown;
    }
    std::weak_ptr<SimElement> weakChip = chip;
    std::weak_ptr<SimElement> weakContainer = container;
    remove->onInvoke = [this, index, weakChip, weakContainer] {
        const auto gone = weakChip.lock();
        if (const auto parent = weakContainer.lock(); parent && gone)
            parent->removeChild(gone);
        auto& list = m_tabs.at(index).attachments;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const Tab::Attachment& a) { return a.chip == gone; }),
                   list.end());
        return AutomationStatus::Ok;
    };
    tab.attachments.push_back({fileName, chip});
    return chip;
}

QStringList SimBrowser::pendingAttachments(int index) const {
    QStringList names;
    for (const Tab::Attachment& attachment : m_tabs.at(index).attachments)
        names.append(attachment.fileName);
    return names;
}

std::shared_ptr<SimElement> SimBrowser::addDecoyButton(int index, const QString& name) {
    Tab& tab = m_tabs.at(index);
    const int width = m_layout.rect.width();
    if (!tab.sidePanel)
        tab.sidePanel =
            tab.document->addChild({.type = ControlType::Group,
                                    .name = QStringLiteral("Project files"),
                                    .rect = QRect(0, 100, width / 5, m_layout.rect.height() - 300)});
    const int row = int(tab.sidePanel->children().size());
    auto button = tab.sidePanel->addChild({.type = ControlType::Button,
                                           .name = name,
                                           .rect = QRect(12, 120 + row * 40, width / 5 - 24, 32),
                                           .focusable = true});
    button->patterns = {Pattern::Invoke, Pattern::LegacyAccessible};
    button->onInvoke = [this, index] {
        ++m_tabs.at(index).decoyPresses;
        return AutomationStatus::Ok;
    };
    return button;
}

namespace {

// The tab search field: it takes typed text, Enter and Escape, and reads as not there
// yet (no name, no edit role) until its pop-up has finished showing.
class SimTabSearchField final : public SimElement {
public:
    SimTabSearchField(SimDesktop& desktop, WindowId window, SimElementProps props, SimBrowser& browser)
        : SimElement(desktop, window, std::move(props)), m_browser(browser) {}

    bool acceptsValue = true;
    qint64 shownFromMs = 0;

    std::optional<QString> name() const override {
        return shown() ? SimElement::name() : (isAttached() ? std::optional(QString()) : std::nullopt);
    }
    std::optional<ControlType> controlType() const override {
        return shown() ? SimElement::controlType()
                       : (isAttached() ? std::optional(ControlType::Pane) : std::nullopt);
    }
    AutomationStatus setValue(const QString& value) override {
        return acceptsValue ? SimElement::setValue(value) : AutomationStatus::NotSupported;
    }
    bool handleText(const QString& text) override {
        storedValue += text;
        return true;
    }
    bool handleKey(Key key, Qt::KeyboardModifiers modifiers) override {
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        switch (key) {
        case Key::Return:
            m_browser.commitTabSearch();
            return true;
        case Key::Escape:
            m_browser.closeTabSearch();
            return true;
        case Key::Backspace:
            storedValue.chop(1);
            return true;
        default:
            break;
        }
        if (const auto c = typedCharacter(key, modifiers)) {
            storedValue += *c;
            return true;
        }
        return false;
    }

private:
    bool shown() const { return m_desktop.clock().elapsedMs() >= shownFromMs; }

    SimBrowser& m_browser;
};

}  // namespace

void SimBrowser::setTabSearch(const SimTabSearchSpec& spec) {
    m_tabSearch = spec;
    if (!m_tabSearchPopup) {
        const int width = m_layout.rect.width();
        m_tabSearchPopup =
            std::make_shared<SimElement>(m_desktop, m_window,
                                         SimElementProps{.type = ControlType::Group,
                                                         .name = QStringLiteral("Tab search"),
                                                         .rect = QRect(width - 420, 44, 400, 360)});
        m_tabSearchField =
            std::make_shared<SimTabSearchField>(m_desktop, m_window,
                                                SimElementProps{.type = spec.fieldType,
                                                                .name = spec.fieldName,
                                                                .rect = QRect(width - 408, 56, 376, 32),
                                                                .focusable = true},
                                                *this);
        m_tabSearchField->patterns = {Pattern::Value, Pattern::LegacyAccessible};
        m_tabSearchPopup->appendChild(m_tabSearchField);
    }
    m_tabSearchField->props.type = spec.fieldType;
    m_tabSearchField->props.name = spec.fieldName;
    static_cast<SimTabSearchField&>(*m_tabSearchField).acceptsValue = spec.acceptsValue;
    for (const Tab& tab : m_tabs) {
        if (const auto page = std::dynamic_pointer_cast<SimPageDocument>(tab.document)) {
            page->onKey = [this](Key key, Qt::KeyboardModifiers modifiers) {
                if (key != Key::A || modifiers != (Qt::ControlModifier | Qt::ShiftModifier))
                    return false;
                openTabSearch();
                return true;
            };
        }
    }
}

void SimBrowser::linkTabSearch(SimBrowser* other) {
    if (other && other != this && !m_tabSearchLinks.contains(other))
        m_tabSearchLinks.append(other);
}

void SimBrowser::openTabSearch() {
    if (!m_tabSearch.enabled || !m_tabSearchPopup || m_tabSearchOpen)
        return;
    SimWindow* window = m_desktop.window(m_window);
    if (!window)
        return;
    auto& field = static_cast<SimTabSearchField&>(*m_tabSearchField);
    field.storedValue.clear();
    field.shownFromMs = m_desktop.clock().elapsedMs() + m_tabSearch.showAfterMs;
    m_root->appendChild(m_tabSearchPopup);
    m_tabSearchOpen = true;
    if (m_tabSearch.focusField)
        window->focusedElement = m_tabSearchField;
}

void SimBrowser::closeTabSearch() {
    if (!m_tabSearchOpen)
        return;
    m_root->removeChild(m_tabSearchPopup);
    m_tabSearchOpen = false;
    SimWindow* window = m_desktop.window(m_window);
    if (window && m_selected >= 0)
        window->focusedElement = m_tabs.at(m_selected).document;
}

bool SimBrowser::commitTabSearch() {
    const QString wanted = m_tabSearchField ? m_tabSearchField->storedValue.trimmed().toLower() : QString();
    if (wanted.isEmpty())
        return false;
    QList<SimBrowser*> browsers{this};
    browsers.append(m_tabSearchLinks);
    for (SimBrowser* browser : browsers) {
        if (!m_desktop.window(browser->window()))
            continue;
        for (int i = 0; i < browser->tabCount(); ++i) {
            const SimTabSpec& tab = browser->m_tabs.at(i).layout;
            if (!tab.address.toLower().contains(wanted) && !tab.title.toLower().contains(wanted))
                continue;
            closeTabSearch();
            browser->selectTab(i);
            if (browser != this)
                m_desktop.activate(browser->window(), {.forceInput = true, .raise = true, .setFocus = true});
            return true;
        }
    }
    return false;
}

}  // namespace vexa::platform::sim
