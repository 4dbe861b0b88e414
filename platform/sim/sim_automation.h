#pragma once

#include "platform/automation.h"
#include "platform/input.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexa::platform::sim {

class SimDesktop;

// The static facts of a simulated element.
struct SimElementProps {
    ControlType type = ControlType::Unknown;
    QString name{};
    QString automationId{};
    QString className{};
    QString frameworkId = QStringLiteral("Chrome");
    QString helpText{};
    QRect rect{};  // relative to the top-left corner of its window
    bool offscreen = false;
    bool enabled = true;
    bool focusable = false;
    bool password = false;
    // Takes typed text in place although not an edit field (a page's editable document or section);
    // edit fields are editable whatever this says.
    bool editable = false;
    bool modal = false;  // a dialog that keeps the rest of its page from input
    // Page content (see AutomationElement::roleName and textContent). An element with a role
    // and no text of its own reads as one U+FFFC per child.
    QString roleName{};
    std::optional<QString> text{};
    std::optional<QString> documentAddress{};  // a page document's own address
    std::optional<QString> linkAddress{};      // a link's address
};

// One node of a simulated accessibility tree. It lives while it hangs in the tree
// of an existing window; a handle to an element that was taken out (a closed
// window, a tab's page that is no longer shown) answers "element not available".
class SimElement : public AutomationElement, public std::enable_shared_from_this<SimElement> {
public:
    SimElement(SimDesktop& desktop, WindowId window, SimElementProps props);

    SimElementProps props;
    QList<Pattern> patterns;
    QString storedValue;  // the Value pattern's text, for elements that only hold one
    bool selected = false;
    LegacyAccessibleInfo legacy;
    // Behaviour hooks of buttons and tabs.
    std::function<AutomationStatus()> onInvoke;
    std::function<void()> onSelect;
    // When set, the element is shown or enabled only while the hook says so
    // (a Stop button while the page answers, a Send button while there is text).
    std::function<bool()> shownWhen;
    std::function<bool()> enabledWhen;
    // When set, only this many of the first children are exposed (a page shown a moment ago
    // that the browser still exposes as it was when hidden).
    std::function<std::size_t()> exposedChildren;

    // Building the tree.
    std::shared_ptr<SimElement> addChild(SimElementProps childProps);
    void appendChild(const std::shared_ptr<SimElement>& child);
    void insertChild(std::size_t position, const std::shared_ptr<SimElement>& child);
    void removeChild(const std::shared_ptr<SimElement>& child);
    const std::vector<std::shared_ptr<SimElement>>& children() const { return m_children; }
    std::shared_ptr<SimElement> parent() const { return m_parent.lock(); }
    SimDesktop& desktop() const { return m_desktop; }
    WindowId window() const { return m_window; }
    // Whether the element hangs in the tree of an existing window.
    bool isAttached() const;

    // Keys and text reach the focused element of the foreground window; true when handled.
    virtual bool handleKey(Key key, Qt::KeyboardModifiers modifiers);
    virtual bool handleText(const QString& text);

    std::optional<QString> name() const override;
    std::optional<ControlType> controlType() const override;
    std::optional<QString> automationId() const override;
    std::optional<QString> className() const override;
    std::optional<QString> frameworkId() const override;
    std::optional<QString> helpText() const override;
    std::optional<QRect> boundingRectangle() const override;
    std::optional<bool> isOffscreen() const override;
    std::optional<bool> isEnabled() const override;
    std::optional<bool> isKeyboardFocusable() const override;
    std::optional<bool> hasKeyboardFocus() const override;
    std::optional<bool> isPassword() const override;
    std::optional<bool> isEditable() const override;
    std::optional<bool> isModal() const override;
    std::optional<ProcessId> processId() const override;
    WindowId nativeWindow() const override { return m_window; }
    AutomationStatus setFocus() override;
    bool hasPattern(Pattern pattern) const override;
    std::optional<QString> value() const override;
    AutomationStatus setValue(const QString& value) override;
    AutomationStatus invoke() override;
    AutomationStatus select() override;
    std::optional<bool> isSelected() const override;
    std::optional<LegacyAccessibleInfo> legacyInfo() const override;
    AutomationStatus doDefaultAction() override;
    std::optional<QString> roleName() const override;
    std::optional<QString> textContent() const override;
    std::optional<QString> documentAddress() const override;
    std::optional<QString> linkAddress() const override;
    AutomationResult<ElementPtr> parentElement() const override;
    AutomationResult<QList<ElementPtr>> findAll(const AutomationCondition& condition,
                                                TreeScope scope = TreeScope::Descendants) const override;
    AutomationResult<ElementPtr> findFirst(const AutomationCondition& condition,
                                           TreeScope scope = TreeScope::Descendants) const override;
    std::optional<int> indexInParent() const override;
    AutomationResult<QList<ElementPtr>> childrenFrom(int from) const override;

protected:
    // The Value pattern's text; subclasses that keep richer state override these.
    virtual QString currentValue() const { return storedValue; }
    virtual void changeValue(const QString& value) { storedValue = value; }

    SimDesktop& m_desktop;

private:
    bool isWindowRoot() const;
    void collect(const AutomationCondition& condition, TreeScope scope, QList<ElementPtr>& out,
                 bool firstOnly) const;

    WindowId m_window;
    std::weak_ptr<SimElement> m_parent;
    std::vector<std::shared_ptr<SimElement>> m_children;
};

// Entry points into the simulated trees.
class SimAutomation final : public Automation {
public:
    explicit SimAutomation(SimDesktop& desktop) : m_desktop(desktop) {}

    // Off: every entry point fails, as on a desktop without an accessibility bus.
    void setAvailable(bool available) { m_available = available; }
    // On: a window's tree is found as an accessibility layer without window handles finds
    // it (AT-SPI): among the trees of the window's process, by title, place on screen and
    // active state (platform/frame_matching.h), so two windows of one program that look
    // alike may get each other's tree or none. Off (the default): every window its own.
    void setMatchesTreesLikeAtSpi(bool on) { m_matchLikeAtSpi = on; }

    bool isAvailable() const override { return m_available; }
    AutomationResult<ElementPtr> elementFromWindow(WindowId window) override;
    AutomationResult<ElementPtr> focusedElement() override;
    bool sameElement(const AutomationElement& a, const AutomationElement& b) const override;

    // How many elements searches and child listings have gone through, as a browser walks its
    // tree to answer them: what a look costs the browser.
    quint64 elementsVisited() const { return m_visited; }
    void noteVisited() { ++m_visited; }

private:
    SimDesktop& m_desktop;
    quint64 m_visited = 0;
    bool m_available = true;
    bool m_matchLikeAtSpi = false;
};

}  // namespace vexa::platform::sim
