#include "platform/sim/sim_automation.h"

#include "platform/frame_matching.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_window_system.h"

#include <algorithm>

namespace vexa::platform::sim {

SimElement::SimElement(SimDesktop& desktop, WindowId window, SimElementProps props)
    : props(std::move(props)), m_desktop(desktop), m_window(window) {}

std::shared_ptr<SimElement> SimElement::addChild(SimElementProps childProps) {
    auto child = std::make_shared<SimElement>(m_desktop, m_window, std::move(childProps));
    appendChild(child);
    return child;
}

void SimElement::appendChild(const std::shared_ptr<SimElement>& child) {
    child->m_parent = weak_from_this();
    m_children.push_back(child);
}

void SimElement::insertChild(std::size_t position, const std::shared_ptr<SimElement>& child) {
    child->m_parent = weak_from_this();
    m_children.insert(m_children.begin() + qsizetype(std::min(position, m_children.size())), child);
}

void SimElement::removeChild(const std::shared_ptr<SimElement>& child) {
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    (*it)->m_parent.reset();
    m_children.erase(it);
}

bool SimElement::isWindowRoot() const {
    const SimWindow* window = m_desktop.window(m_window);
    return window && window->automationRoot.get() == this;
}

bool SimElement::isAttached() const {
    const SimElement* element = this;
    while (auto parent = element->m_parent.lock()) {
        if (parent->m_window != m_window)
            return false;
        element = parent.get();
    }
    return element->isWindowRoot();
}

bool SimElement::handleKey(Key, Qt::KeyboardModifiers) { return false; }

bool SimElement::handleText(const QString&) { return false; }

std::optional<QString> SimElement::name() const {
    if (!isAttached())
        return std::nullopt;
    // A window's root element is named by the window's title, whatever it is now.
    if (isWindowRoot())
        return m_desktop.window(m_window)->title;
    return props.name;
}

std::optional<ControlType> SimElement::controlType() const {
    return isAttached() ? std::optional(props.type) : std::nullopt;
}

std::optional<QString> SimElement::automationId() const {
    return isAttached() ? std::optional(props.automationId) : std::nullopt;
}

std::optional<QString> SimElement::className() const {
    return isAttached() ? std::optional(props.className) : std::nullopt;
}

std::optional<QString> SimElement::frameworkId() const {
    return isAttached() ? std::optional(props.frameworkId) : std::nullopt;
}

std::optional<QString> SimElement::helpText() const {
    return isAttached() ? std::optional(props.helpText) : std::nullopt;
}

std::optional<QRect> SimElement::boundingRectangle() const {
    if (!isAttached())
        return std::nullopt;
    const SimWindow* window = m_desktop.window(m_window);
    if (isWindowRoot())
        return window->rect;
    if (props.rect.isNull())
        return QRect();
    return props.rect.translated(window->rect.topLeft());
}

std::optional<bool> SimElement::isOffscreen() const {
    if (!isAttached())
        return std::nullopt;
    const SimWindow* window = m_desktop.window(m_window);
    return props.offscreen || !window->visible || window->minimized || (shownWhen && !shownWhen());
}

std::optional<bool> SimElement::isEnabled() const {
    if (!isAttached())
        return std::nullopt;
    return props.enabled && (!enabledWhen || enabledWhen());
}

std::optional<bool> SimElement::isKeyboardFocusable() const {
    return isAttached() ? std::optional(props.focusable) : std::nullopt;
}

std::optional<bool> SimElement::isEditable() const {
    return isAttached() ? std::optional(props.editable || props.type == ControlType::Edit) : std::nullopt;
}

std::optional<bool> SimElement::isModal() const {
    return isAttached() ? std::optional(props.modal) : std::nullopt;
}

std::optional<bool> SimElement::hasKeyboardFocus() const {
    if (!isAttached())
        return std::nullopt;
    SimWindow* window = m_desktop.window(m_window);
    return m_desktop.foreground() == m_window && window->focused(m_desktop.clock().elapsedMs()).get() == this;
}

std::optional<bool> SimElement::isPassword() const {
    return isAttached() ? std::optional(props.password) : std::nullopt;
}

std::optional<ProcessId> SimElement::processId() const {
    if (!isAttached())
        return std::nullopt;
    return m_desktop.window(m_window)->processId;
}

AutomationStatus SimElement::setFocus() {
    if (!isAttached())
        return AutomationStatus::ElementNotAvailable;
    if (!props.focusable || !isEnabled().value_or(false))
        return AutomationStatus::Failed;
    m_desktop.window(m_window)->focusedElement = weak_from_this();
    return AutomationStatus::Ok;
}

bool SimElement::hasPattern(Pattern pattern) const { return isAttached() && patterns.contains(pattern); }

std::optional<QString> SimElement::value() const {
    if (!hasPattern(Pattern::Value))
        return std::nullopt;
    return currentValue();
}

std::optional<QString> SimElement::roleName() const {
    if (!isAttached() || props.roleName.isEmpty())
        return std::nullopt;
    return props.roleName;
}

std::optional<QString> SimElement::textContent() const {
    if (!isAttached())
        return std::nullopt;
    if (props.text)
        return props.text;
    if (props.roleName.isEmpty())
        return std::nullopt;
    const std::size_t exposed =
        exposedChildren ? std::min(exposedChildren(), m_children.size()) : m_children.size();
    return QString(qsizetype(exposed), QChar(0xFFFC));
}

std::optional<QString> SimElement::documentAddress() const {
    return isAttached() ? props.documentAddress : std::nullopt;
}

std::optional<QString> SimElement::linkAddress() const {
    return isAttached() ? props.linkAddress : std::nullopt;
}

AutomationStatus SimElement::setValue(const QString& value) {
    if (!isAttached())
        return AutomationStatus::ElementNotAvailable;
    if (!patterns.contains(Pattern::Value))
        return AutomationStatus::NotSupported;
    changeValue(value);
    return AutomationStatus::Ok;
}

AutomationStatus SimElement::invoke() {
    if (!isAttached())
        return AutomationStatus::ElementNotAvailable;
    if (!patterns.contains(Pattern::Invoke))
        return AutomationStatus::NotSupported;
    if (!isEnabled().value_or(false))
        return AutomationStatus::Failed;
    return onInvoke ? onInvoke() : AutomationStatus::Ok;
}

AutomationStatus SimElement::select() {
    if (!isAttached())
        return AutomationStatus::ElementNotAvailable;
    if (!patterns.contains(Pattern::SelectionItem))
        return AutomationStatus::NotSupported;
    // One selected item among the siblings that can be selected.
    if (auto parent = m_parent.lock())
        for (const auto& sibling : parent->m_children)
            if (sibling->patterns.contains(Pattern::SelectionItem))
                sibling->selected = false;
    selected = true;
    if (onSelect)
        onSelect();
    return AutomationStatus::Ok;
}

std::optional<bool> SimElement::isSelected() const {
    if (!hasPattern(Pattern::SelectionItem))
        return std::nullopt;
    return selected;
}

std::optional<LegacyAccessibleInfo> SimElement::legacyInfo() const {
    if (!hasPattern(Pattern::LegacyAccessible))
        return std::nullopt;
    LegacyAccessibleInfo info = legacy;
    if (info.name.isEmpty())
        info.name = props.name;
    if (info.value.isEmpty() && patterns.contains(Pattern::Value))
        info.value = currentValue();
    return info;
}

AutomationStatus SimElement::doDefaultAction() {
    if (!isAttached())
        return AutomationStatus::ElementNotAvailable;
    if (!patterns.contains(Pattern::LegacyAccessible))
        return AutomationStatus::NotSupported;
    // What a browser does for a button or a tab: press it, switch to it.
    if (patterns.contains(Pattern::Invoke))
        return invoke();
    if (patterns.contains(Pattern::SelectionItem))
        return select();
    return AutomationStatus::Ok;
}

void SimElement::collect(const AutomationCondition& condition, TreeScope scope, QList<ElementPtr>& out,
                         bool firstOnly) const {
    const std::size_t exposed =
        exposedChildren ? std::min(exposedChildren(), m_children.size()) : m_children.size();
    for (std::size_t k = 0; k < exposed; ++k) {
        const auto& child = m_children[k];
        if (firstOnly && !out.isEmpty())
            return;
        m_desktop.automation().noteVisited();
        if (condition.matches(*child))
            out.append(child);
        if (scope == TreeScope::Descendants)
            child->collect(condition, scope, out, firstOnly);
    }
}

AutomationResult<ElementPtr> SimElement::parentElement() const {
    if (!isAttached())
        return {AutomationStatus::ElementNotAvailable, nullptr};
    return {AutomationStatus::Ok, isWindowRoot() ? nullptr : m_parent.lock()};
}

AutomationResult<QList<ElementPtr>> SimElement::findAll(const AutomationCondition& condition,
                                                        TreeScope scope) const {
    if (!isAttached())
        return {AutomationStatus::ElementNotAvailable, {}};
    QList<ElementPtr> found;
    collect(condition, scope, found, false);
    return {AutomationStatus::Ok, found};
}

AutomationResult<ElementPtr> SimElement::findFirst(const AutomationCondition& condition,
                                                   TreeScope scope) const {
    if (!isAttached())
        return {AutomationStatus::ElementNotAvailable, nullptr};
    QList<ElementPtr> found;
    collect(condition, scope, found, true);
    return {AutomationStatus::Ok, found.isEmpty() ? nullptr : found.first()};
}

std::optional<int> SimElement::indexInParent() const {
    const std::shared_ptr<SimElement> parent = m_parent.lock();
    if (!parent || !isAttached() || isWindowRoot())
        return std::nullopt;
    // Only among the children its parent exposes, as findAll gives them.
    const auto& siblings = parent->m_children;
    const std::size_t exposed =
        parent->exposedChildren ? std::min(parent->exposedChildren(), siblings.size()) : siblings.size();
    for (std::size_t k = 0; k < exposed; ++k)
        if (siblings[k].get() == this)
            return int(k);
    return std::nullopt;
}

AutomationResult<QList<ElementPtr>> SimElement::childrenFrom(int from) const {
    if (!isAttached())
        return {AutomationStatus::ElementNotAvailable, {}};
    const std::size_t exposed =
        exposedChildren ? std::min(exposedChildren(), m_children.size()) : m_children.size();
    QList<ElementPtr> found;
    for (std::size_t k = std::size_t(std::max(0, from)); k < exposed; ++k) {
        m_desktop.automation().noteVisited();
        found.append(m_children[k]);
    }
    return {AutomationStatus::Ok, found};
}

AutomationResult<ElementPtr> SimAutomation::elementFromWindow(WindowId window) {
    if (!m_available)
        return {AutomationStatus::Failed, nullptr};
    const SimWindow* w = m_desktop.window(window);
    if (!w)
        return {AutomationStatus::InvalidArgument, nullptr};
    if (!m_matchLikeAtSpi)
        return {AutomationStatus::Ok, w->automationRoot};

    // The process's trees in the order their windows were made, each named by its
    // window's title and placed where its window is.
    QList<WindowId> frames;
    QStringList names;
    QList<WindowId> all = m_desktop.zOrder();
    std::sort(all.begin(), all.end());
    for (WindowId id : all) {
        if (m_desktop.window(id)->processId == w->processId) {
            frames.append(id);
            names.append(m_desktop.window(id)->title);
        }
    }
    const WindowId foreground = m_desktop.foreground();
    const SimWindow* front = m_desktop.window(foreground);
    const ForegroundIs side = foreground == window ? ForegroundIs::ThisWindow
                              : front && front->processId == w->processId && front->title == w->title
                                  ? ForegroundIs::TwinWindow
                                  : ForegroundIs::Elsewhere;
    const auto info = m_desktop.windowSystem().windowInfo(window);
    const FrameChoice choice = ChooseFrame(*info, side, names, [&](int index) {
        const WindowId frame = frames.at(index);
        return FrameLayout{m_desktop.window(frame)->rect, frame == foreground};
    });
    switch (choice.outcome) {
    case FrameChoice::Outcome::Chosen:
        return {AutomationStatus::Ok, m_desktop.window(frames.at(choice.index))->automationRoot};
    case FrameChoice::Outcome::Ambiguous:
        return {AutomationStatus::Ambiguous, nullptr};
    case FrameChoice::Outcome::NoMatch:
        break;
    }
    return {AutomationStatus::ElementNotAvailable, nullptr};
}

AutomationResult<ElementPtr> SimAutomation::focusedElement() {
    if (!m_available)
        return {AutomationStatus::Failed, nullptr};
    SimWindow* w = m_desktop.window(m_desktop.foreground());
    if (!w)
        return {AutomationStatus::Failed, nullptr};
    if (m_matchLikeAtSpi) {
        // Looked for in the tree the foreground window is matched to, as AT-SPI does.
        const AutomationResult<ElementPtr> root = elementFromWindow(m_desktop.foreground());
        if (!root.ok())
            return root;
        w = m_desktop.window(root.value->nativeWindow());
    }
    if (auto focused = w->focused(m_desktop.clock().elapsedMs()); focused && focused->isAttached())
        return {AutomationStatus::Ok, focused};
    return {AutomationStatus::Ok, w->automationRoot};
}

bool SimAutomation::sameElement(const AutomationElement& a, const AutomationElement& b) const {
    return &a == &b;
}

}  // namespace vexa::platform::sim
