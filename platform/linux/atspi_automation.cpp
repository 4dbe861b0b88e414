#include "platform/linux/atspi_automation.h"

#include "platform/frame_matching.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

// glib's headers use `signals` as a member name; Qt defines it as a keyword.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

namespace vexa::platform::linux_backend {

namespace {

// One lock for every libatspi call of the process: the library keeps global caches
// and a single bus connection and is not safe to call from two threads at once.
std::recursive_mutex& atspiLock() {
    static std::recursive_mutex lock;
    return lock;
}

thread_local QString t_lastError;

// libatspi keeps names, states and children in a cache that the browser's change
// signals update, but it handles those signals only while one of its own calls waits
// for a reply: a read served from the cache would otherwise see the page as it was.
// Hands every signal that has arrived to the library first. (Switching the cache off
// is no way out: the library's signal handlers then call back into the browser from
// inside a dispatch and deadlock.)
void dispatchPendingSignals() {
    DBusConnection* bus = atspi_get_a11y_bus();
    if (!bus)
        return;
    dbus_connection_read_write(bus, 0);
    while (dbus_connection_dispatch(bus) == DBUS_DISPATCH_DATA_REMAINS) {
    }
}

// Owns one reference of a GObject.
template <typename T> class GRef {
public:
    GRef() = default;
    explicit GRef(T* object) : m_object(object) {}
    ~GRef() { reset(); }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    GRef(GRef&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    GRef& operator=(GRef&& other) noexcept {
        if (this != &other) {
            reset();
            m_object = other.m_object;
            other.m_object = nullptr;
        }
        return *this;
    }
    void reset() {
        if (m_object) {
            std::lock_guard guard(atspiLock());
            g_object_unref(m_object);
            m_object = nullptr;
        }
    }
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// Frees one GError.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error)
            g_error_free(error);
    }
    GError** out() { return &error; }
};

// Frees one g_malloc'ed string and turns it into a QString.
std::optional<QString> takeString(gchar* text) {
    if (!text)
        return std::nullopt;
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

AutomationStatus statusOf(const GError* error) {
    if (!error)
        return AutomationStatus::Failed;
    const QByteArray message(error->message ? error->message : "");
    if (message.contains("NoReply") || message.contains("Timeout") || message.contains("timed out") ||
        message.contains("did not receive a reply"))
        return AutomationStatus::Timeout;
    if (message.contains("ServiceUnknown") || message.contains("NameHasNoOwner") ||
        message.contains("Disconnected"))
        return AutomationStatus::Disconnected;
    if (message.contains("UnknownObject") || message.contains("UnknownMethod") || message.contains("defunct"))
        return AutomationStatus::ElementNotAvailable;
    return AutomationStatus::Failed;
}

// AT-SPI roles of each control type, the first being the usual one. The reverse
// lookup takes the first control type that lists a role.
struct RoleMapping {
    ControlType type;
    std::vector<AtspiRole> roles;
};

const std::vector<RoleMapping>& roleTable() {
    static const std::vector<RoleMapping> table = {
        {ControlType::Button, {ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_TOGGLE_BUTTON}},
        {ControlType::Edit, {ATSPI_ROLE_ENTRY, ATSPI_ROLE_PASSWORD_TEXT}},
        {ControlType::Hyperlink, {ATSPI_ROLE_LINK}},
        {ControlType::Image, {ATSPI_ROLE_IMAGE}},
        {ControlType::List, {ATSPI_ROLE_LIST, ATSPI_ROLE_LIST_BOX}},
        {ControlType::ListItem, {ATSPI_ROLE_LIST_ITEM}},
        {ControlType::Tab, {ATSPI_ROLE_PAGE_TAB_LIST}},
        {ControlType::TabItem, {ATSPI_ROLE_PAGE_TAB}},
        {ControlType::Text, {ATSPI_ROLE_STATIC, ATSPI_ROLE_LABEL}},
        {ControlType::ToolBar, {ATSPI_ROLE_TOOL_BAR}},
        {ControlType::Group, {ATSPI_ROLE_SECTION, ATSPI_ROLE_GROUPING, ATSPI_ROLE_FORM, ATSPI_ROLE_LANDMARK}},
        {ControlType::Document, {ATSPI_ROLE_DOCUMENT_WEB, ATSPI_ROLE_DOCUMENT_FRAME}},
        {ControlType::Window, {ATSPI_ROLE_FRAME, ATSPI_ROLE_WINDOW, ATSPI_ROLE_DIALOG}},
        {ControlType::Pane, {ATSPI_ROLE_PANEL, ATSPI_ROLE_FILLER, ATSPI_ROLE_SCROLL_PANE}},
    };
    return table;
}

ControlType controlTypeOfRole(AtspiRole role) {
    for (const auto& mapping : roleTable())
        for (AtspiRole candidate : mapping.roles)
            if (candidate == role)
                return mapping.type;
    return ControlType::Unknown;
}

const std::vector<AtspiRole>* rolesOf(ControlType type) {
    for (const auto& mapping : roleTable())
        if (mapping.type == type)
            return &mapping.roles;
    return nullptr;
}

// The legacy (MSAA) role number of a control type, for legacyInfo().
quint32 legacyRoleOf(ControlType type) {
    switch (type) {
    case ControlType::Button:
        return 0x2B;
    case ControlType::Edit:
        return 0x2A;
    case ControlType::Hyperlink:
        return 0x1E;
    case ControlType::Image:
        return 0x28;
    case ControlType::List:
        return 0x21;
    case ControlType::ListItem:
        return 0x22;
    case ControlType::Tab:
        return 0x3C;
    case ControlType::TabItem:
        return 0x25;
    case ControlType::Text:
        return 0x29;
    case ControlType::ToolBar:
        return 0x16;
    case ControlType::Group:
        return 0x14;
    case ControlType::Document:
        return 0x0F;
    case ControlType::Window:
        return 0x09;
    case ControlType::Pane:
        return 0x10;
    case ControlType::Unknown:
        break;
    }
    return 0;
}

// How long setFocus waits for the browser to report the focus it was asked to move.
constexpr std::chrono::milliseconds kFocusSettleTime{500};
// The browser takes a few milliseconds: asked often, the wait ends soon after it.
constexpr std::chrono::milliseconds kFocusPollPause{1};

// How often, and how far apart, a rectangle that the browser has not worked out yet is
// asked for again.
constexpr int kExtentsAttempts = 6;
// How long an enabled button may take to announce its press action.
constexpr std::chrono::milliseconds kActionSettleTime{1000};
constexpr std::chrono::milliseconds kActionRetryPause{25};
constexpr std::chrono::milliseconds kExtentsRetryPause{20};

// Walks without Collection stop after this many elements, so a huge page cannot hold
// the worker for long.
constexpr int kWalkLimit = 20000;

// How long after a first reading the active state of same-looking frames is read again:
// the browser hears of a new foreground window a moment after the window manager.
constexpr std::chrono::milliseconds kActiveSettleTime{120};

}  // namespace

struct AtspiAutomation::Context {
    std::atomic<quint64> calls{0};
    // The accessibility applications of each browser process seen, under the library lock.
    std::map<ProcessId, std::vector<GRef<AtspiAccessible>>> applications;
    int timeoutMs = kDefaultCallTimeoutMs;
    // 0 = not tried, 1 = connected, 2 = no accessibility bus.
    int state = 0;
    QString unavailableReason;

    void count(int n = 1) { calls.fetch_add(quint64(n), std::memory_order_relaxed); }
};

namespace {

using Context = AtspiAutomation::Context;

// A native pre-filter for a search: the roles that the Collection interface matches
// on the browser's side. `exact` says the whole condition is expressed, so the
// results need no second look. Ids are compared on our side: Chromium's Collection
// does not honour attribute rules (it answered the address bar for a page's id).
struct NativeRule {
    std::vector<AtspiRole> roles;
    bool onScreen = false;  // showing and visible, as isOffscreen() reads them
    bool editable = false;  // the editable state
    bool exact = true;
};

// `exact` turns false when a role matched may still not be of the type (an edit field
// that is a combo box, told apart by its state).
bool rolesOnly(const AutomationCondition& condition, std::vector<AtspiRole>& roles, bool& exact) {
    if (condition.kind == AutomationCondition::Kind::ControlTypeIs) {
        const auto* mapped = rolesOf(condition.controlType);
        if (!mapped)
            return false;
        roles.insert(roles.end(), mapped->begin(), mapped->end());
        if (condition.controlType == ControlType::Edit) {
            roles.push_back(ATSPI_ROLE_COMBO_BOX);
            exact = false;
        }
        return true;
    }
    if (condition.kind == AutomationCondition::Kind::Or) {
        for (const auto& operand : condition.operands)
            if (!rolesOnly(operand, roles, exact))
                return false;
        return !condition.operands.empty();
    }
    return false;
}

NativeRule nativeRuleOf(const AutomationCondition& condition) {
    NativeRule rule;
    switch (condition.kind) {
    case AutomationCondition::Kind::True:
        return rule;
    case AutomationCondition::Kind::OnScreen:
        rule.onScreen = true;
        return rule;
    case AutomationCondition::Kind::Editable:
        rule.editable = true;
        return rule;
    case AutomationCondition::Kind::And: {
        bool haveRoles = false;
        for (const auto& operand : condition.operands) {
            std::vector<AtspiRole> roles;
            bool exact = true;
            if (operand.kind == AutomationCondition::Kind::OnScreen) {
                rule.onScreen = true;
            } else if (operand.kind == AutomationCondition::Kind::Editable) {
                rule.editable = true;
            } else if (!haveRoles && rolesOnly(operand, roles, exact)) {
                rule.roles = std::move(roles);
                rule.exact = rule.exact && exact;
                haveRoles = true;
            } else {
                rule.exact = false;
            }
        }
        return rule;
    }
    default:
        break;
    }
    std::vector<AtspiRole> roles;
    bool exact = true;
    if (rolesOnly(condition, roles, exact)) {
        rule.roles = std::move(roles);
        rule.exact = exact;
        return rule;
    }
    rule.exact = false;
    return rule;
}

class AtspiElement final : public AutomationElement {
public:
    AtspiElement(std::shared_ptr<Context> context, GRef<AtspiAccessible> accessible, WindowId window)
        : m_context(std::move(context)), m_accessible(std::move(accessible)), m_window(window) {}

    AtspiAccessible* accessible() const { return m_accessible.get(); }

    std::optional<QString> name() const override { return stringOf(atspi_accessible_get_name); }

    std::optional<ControlType> controlType() const override {
        const auto role = atspiRole();
        if (!role)
            return std::nullopt;
        // A text field with a suggestion list, as Firefox shows its address bar, is an
        // edit field to the callers; a drop-down list is not.
        if (*role == ATSPI_ROLE_COMBO_BOX)
            return state(ATSPI_STATE_EDITABLE).value_or(false) ? ControlType::Edit : ControlType::Unknown;
        return controlTypeOfRole(*role);
    }

    std::optional<QString> automationId() const override { return attribute("id"); }
    std::optional<QString> pageRole() const override { return attribute("xml-roles"); }
    std::optional<QString> className() const override { return attribute("class"); }

    std::optional<QString> frameworkId() const override {
        return stringOf(atspi_accessible_get_toolkit_name);
    }

    std::optional<QString> helpText() const override { return stringOf(atspi_accessible_get_description); }

    std::optional<QRect> boundingRectangle() const override {
        Guard guard(*this);
        GRef<AtspiComponent> component(atspi_accessible_get_component_iface(ptr()));
        if (!component)
            return std::nullopt;
        // Firefox answers the first question about an element with a rectangle of -1s
        // while it fetches the bounds from the page's process, and the true one a moment
        // later.
        for (int attempt = 0; attempt < kExtentsAttempts; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(kExtentsRetryPause);
            m_context->count();
            ErrorHolder error;
            AtspiRect* extents =
                atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out());
            // On failure the library still hands back a rectangle, of -1s.
            if (!extents || error.error) {
                g_free(extents);
                return std::nullopt;
            }
            const QRect rect(extents->x, extents->y, extents->width, extents->height);
            const bool unknown =
                extents->x == -1 && extents->y == -1 && extents->width == -1 && extents->height == -1;
            g_free(extents);
            if (!unknown)
                return rect;
        }
        return std::nullopt;
    }

    std::optional<bool> isOffscreen() const override {
        const auto states = stateSet();
        if (!states)
            return std::nullopt;
        return !(has(*states, ATSPI_STATE_SHOWING) && has(*states, ATSPI_STATE_VISIBLE));
    }
    std::optional<bool> isEnabled() const override {
        const auto states = stateSet();
        if (!states)
            return std::nullopt;
        return has(*states, ATSPI_STATE_ENABLED) || has(*states, ATSPI_STATE_SENSITIVE);
    }
    std::optional<bool> isKeyboardFocusable() const override { return state(ATSPI_STATE_FOCUSABLE); }
    std::optional<bool> isEditable() const override { return state(ATSPI_STATE_EDITABLE); }
    std::optional<bool> isModal() const override { return state(ATSPI_STATE_MODAL); }
    std::optional<bool> hasKeyboardFocus() const override { return state(ATSPI_STATE_FOCUSED); }
    // A frame's: it is the window that has the user's input.
    std::optional<bool> isActive() const { return state(ATSPI_STATE_ACTIVE); }
    std::optional<bool> isPassword() const override {
        const auto role = atspiRole();
        if (!role)
            return std::nullopt;
        return *role == ATSPI_ROLE_PASSWORD_TEXT;
    }

    std::optional<ProcessId> processId() const override {
        Guard guard(*this);
        ErrorHolder error;
        const guint pid = atspi_accessible_get_process_id(raw(), error.out());
        if (error.error || pid == 0)
            return std::nullopt;
        return ProcessId(pid);
    }

    WindowId nativeWindow() const override { return m_window; }

    AutomationStatus setFocus() override {
        Guard guard(*this);
        GRef<AtspiComponent> component(atspi_accessible_get_component_iface(ptr()));
        if (!component)
            return AutomationStatus::NotSupported;
        m_context->count();
        ErrorHolder error;
        if (!atspi_component_grab_focus(component.get(), error.out()))
            return error.error ? statusOf(error.error) : AutomationStatus::Failed;
        // The browser moves its focus after it has answered: wait (briefly) until the
        // element says it has it, so that a focus query right after this call sees it,
        // as it would on a desktop whose focus call returns once the focus has moved.
        const auto deadline = std::chrono::steady_clock::now() + kFocusSettleTime;
        while (!state(ATSPI_STATE_FOCUSED).value_or(true) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(kFocusPollPause);
        return AutomationStatus::Ok;
    }

    bool hasPattern(Pattern pattern) const override {
        Guard guard(*this);
        switch (pattern) {
        case Pattern::Value: {
            GRef<AtspiText> text(atspi_accessible_get_text_iface(ptr()));
            if (text)
                return true;
            GRef<AtspiValue> value(atspi_accessible_get_value_iface(ptr()));
            return bool(value);
        }
        case Pattern::Invoke:
            return invokeAction().has_value();
        case Pattern::SelectionItem: {
            const auto role = atspiRole();
            return role && (*role == ATSPI_ROLE_PAGE_TAB || *role == ATSPI_ROLE_LIST_ITEM);
        }
        case Pattern::LegacyAccessible:
            return true;
        }
        return false;
    }

    std::optional<QString> value() const override {
        Guard guard(*this);
        // A text field's value is its text; a slider's or a progress bar's, its number.
        if (GRef<AtspiText>(atspi_accessible_get_text_iface(ptr())))
            return textContent();
        GRef<AtspiValue> numeric(atspi_accessible_get_value_iface(ptr()));
        if (numeric) {
            m_context->count();
            ErrorHolder error;
            const double current = atspi_value_get_current_value(numeric.get(), error.out());
            if (error.error)
                return std::nullopt;
            return QString::number(current);
        }
        return std::nullopt;
    }

    AutomationStatus setValue(const QString& value) override {
        Guard guard(*this);
        // Chromium offers no EditableText: callers type the text instead.
        GRef<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(ptr()));
        if (!editable)
            return AutomationStatus::NotSupported;
        m_context->count();
        ErrorHolder error;
        if (!atspi_editable_text_set_text_contents(editable.get(), value.toUtf8().constData(), error.out()))
            return error.error ? statusOf(error.error) : AutomationStatus::Failed;
        return AutomationStatus::Ok;
    }

    AutomationStatus invoke() override {
        Guard guard(*this);
        const auto index = invokeAction();
        if (!index)
            return AutomationStatus::NotSupported;
        return doAction(*index);
    }

    AutomationStatus select() override {
        Guard guard(*this);
        // Chromium switches tabs on the tab's default action; the tab list's
        // Selection interface does not.
        GRef<AtspiAction> action(atspi_accessible_get_action_iface(ptr()));
        if (action) {
            m_context->count();
            ErrorHolder error;
            if (atspi_action_get_n_actions(action.get(), error.out()) > 0)
                return doAction(0);
        }
        ErrorHolder parentError;
        GRef<AtspiAccessible> parent(atspi_accessible_get_parent(raw(), parentError.out()));
        if (!parent)
            return parentError.error ? statusOf(parentError.error) : AutomationStatus::NotSupported;
        GRef<AtspiSelection> selection(atspi_accessible_get_selection_iface(parent.get()));
        if (!selection)
            return AutomationStatus::NotSupported;
        m_context->count();
        ErrorHolder error;
        const gint index = atspi_accessible_get_index_in_parent(raw(), error.out());
        if (index < 0)
            return error.error ? statusOf(error.error) : AutomationStatus::Failed;
        if (!atspi_selection_select_child(selection.get(), index, error.out()))
            return error.error ? statusOf(error.error) : AutomationStatus::Failed;
        return AutomationStatus::Ok;
    }

    std::optional<bool> isSelected() const override { return state(ATSPI_STATE_SELECTED); }

    std::optional<LegacyAccessibleInfo> legacyInfo() const override {
        Guard guard(*this);
        const auto role = atspiRole();
        const auto states = stateSet();
        if (!role || !states)
            return std::nullopt;
        LegacyAccessibleInfo info;
        info.name = name().value_or(QString());
        info.value = value().value_or(QString());
        info.role = legacyRoleOf(controlTypeOfRole(*role));
        // The legacy state bits: unavailable, selected, focused, invisible, off-screen,
        // focusable, selectable, protected.
        if (!has(*states, ATSPI_STATE_ENABLED) && !has(*states, ATSPI_STATE_SENSITIVE))
            info.state |= 0x1;
        if (has(*states, ATSPI_STATE_SELECTED))
            info.state |= 0x2;
        if (has(*states, ATSPI_STATE_FOCUSED))
            info.state |= 0x4;
        if (!has(*states, ATSPI_STATE_VISIBLE))
            info.state |= 0x8000;
        if (!has(*states, ATSPI_STATE_SHOWING))
            info.state |= 0x10000;
        if (has(*states, ATSPI_STATE_FOCUSABLE))
            info.state |= 0x100000;
        if (has(*states, ATSPI_STATE_SELECTABLE))
            info.state |= 0x200000;
        if (*role == ATSPI_ROLE_PASSWORD_TEXT)
            info.state |= 0x20000000;
        GRef<AtspiAction> action(atspi_accessible_get_action_iface(ptr()));
        if (action) {
            m_context->count();
            ErrorHolder error;
            info.defaultAction =
                takeString(atspi_action_get_action_name(action.get(), 0, error.out())).value_or(QString());
        }
        return info;
    }

    AutomationStatus doDefaultAction() override {
        Guard guard(*this);
        GRef<AtspiAction> action(atspi_accessible_get_action_iface(ptr()));
        if (!action)
            return AutomationStatus::NotSupported;
        return doAction(0);
    }

    std::optional<QString> roleName() const override { return stringOf(atspi_accessible_get_role_name); }

    // A NUL in the page's text ends the reply's string, and a character the browser cannot put
    // into UTF-8 (a lone surrogate) fails the whole reply: the text is then read in pieces around
    // it, which stands as U+FFFD, so its paragraph is neither cut short nor lost.
    std::optional<QString> textContent() const override {
        Guard guard(*this);
        GRef<AtspiText> text(atspi_accessible_get_text_iface(ptr()));
        if (!text)
            return std::nullopt;
        const std::optional<QString> whole = textBetween(text.get(), 0, -1);
        m_context->count();
        ErrorHolder error;
        const gint count = atspi_text_get_character_count(text.get(), error.out());
        if (error.error || count <= 0 || (whole && (whole->size() >= count || codePoints(*whole) >= count)))
            return whole;
        return textAround(text.get(), 0, count);
    }

    static gint codePoints(const QString& text) {
        gint count = 0;
        for (qsizetype i = 0; i < text.size(); ++i, ++count)
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
        return count;
    }

    std::optional<QString> textBetween(AtspiText* text, gint from, gint to) const {
        m_context->count();
        ErrorHolder error;
        gchar* content = atspi_text_get_text(text, from, to, error.out());
        if (error.error)
            return std::nullopt;
        return content ? takeString(content) : QString();
    }

    // The characters from `from` to `to`: a piece that fails is halved until the character at
    // fault stands alone; a piece that comes back short stopped at a NUL.
    QString textAround(AtspiText* text, gint from, gint to) const {
        QString out;
        while (from < to) {
            const std::optional<QString> piece = textBetween(text, from, to);
            if (!piece) {
                if (to - from == 1)
                    return out + QChar(QChar::ReplacementCharacter);
                const gint middle = from + (to - from) / 2;
                return out + textAround(text, from, middle) + textAround(text, middle, to);
            }
            out += *piece;
            from += codePoints(*piece);
            if (from < to) {
                out += QChar(QChar::ReplacementCharacter);
                ++from;
            }
        }
        return out;
    }

    std::optional<QString> documentAddress() const override {
        Guard guard(*this);
        GRef<AtspiDocument> document(atspi_accessible_get_document_iface(ptr()));
        if (!document)
            return std::nullopt;
        m_context->count();
        ErrorHolder error;
        gchar attribute[] = "DocURL";  // libatspi takes it as a mutable string
        gchar* address = atspi_document_get_document_attribute_value(document.get(), attribute, error.out());
        if (error.error || !address)
            return std::nullopt;
        return takeString(address);
    }

    std::optional<QString> linkAddress() const override {
        Guard guard(*this);
        m_context->count();
        GRef<AtspiHyperlink> link(atspi_accessible_get_hyperlink(ptr()));
        if (!link)
            return std::nullopt;
        m_context->count();
        ErrorHolder error;
        gchar* address = atspi_hyperlink_get_uri(link.get(), 0, error.out());
        if (error.error || !address)
            return std::nullopt;
        std::optional<QString> text = takeString(address);
        return text && !text->isEmpty() ? text : std::nullopt;
    }

    AutomationResult<ElementPtr> parentElement() const override {
        Guard guard(*this);
        ErrorHolder error;
        GRef<AtspiAccessible> parent(atspi_accessible_get_parent(raw(), error.out()));
        if (error.error)
            return {statusOf(error.error), nullptr};
        if (!parent)
            return {AutomationStatus::Ok, nullptr};
        // Above the window's frame lies the application, which belongs to no window.
        m_context->count();
        ErrorHolder roleError;
        const AtspiRole role = atspi_accessible_get_role(parent.get(), roleError.out());
        if (roleError.error)
            return {statusOf(roleError.error), nullptr};
        if (role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_DESKTOP_FRAME)
            return {AutomationStatus::Ok, nullptr};
        return {AutomationStatus::Ok, std::make_shared<AtspiElement>(m_context, std::move(parent), m_window)};
    }

    AutomationResult<QList<ElementPtr>> findAll(const AutomationCondition& condition,
                                                TreeScope scope) const override {
        return search(condition, scope, 0);
    }

    AutomationResult<ElementPtr> findFirst(const AutomationCondition& condition,
                                           TreeScope scope) const override {
        auto found = search(condition, scope, 1);
        if (!found.ok())
            return {found.status, nullptr};
        return {AutomationStatus::Ok, found.value.isEmpty() ? nullptr : found.value.first()};
    }

    std::optional<int> indexInParent() const override {
        Guard guard(*this);
        ErrorHolder error;
        const gint index = atspi_accessible_get_index_in_parent(raw(), error.out());
        if (error.error || index < 0)
            return std::nullopt;
        return int(index);
    }

    AutomationResult<QList<ElementPtr>> childrenFrom(int from) const override {
        Guard guard(*this);
        return searchChildren(AutomationCondition::any(), 0, std::max(0, from));
    }

private:
    // Holds the library lock and counts nothing; each D-Bus call counts itself.
    struct Guard {
        explicit Guard(const AtspiElement&) : lock(atspiLock()) { dispatchPendingSignals(); }
        std::lock_guard<std::recursive_mutex> lock;
    };

    // The object for one D-Bus call on it, counted.
    AtspiAccessible* raw() const {
        m_context->count();
        return m_accessible.get();
    }
    // The object for a local look-up (its interface list is known), not counted.
    AtspiAccessible* ptr() const { return m_accessible.get(); }

    // One of the object's own strings (name, description, toolkit, role name); none when the
    // call fails.
    std::optional<QString> stringOf(gchar* (*getter)(AtspiAccessible*, GError**)) const {
        Guard guard(*this);
        ErrorHolder error;
        auto text = takeString(getter(raw(), error.out()));
        if (error.error)
            return std::nullopt;
        return text;
    }

    std::optional<AtspiRole> atspiRole() const {
        Guard guard(*this);
        ErrorHolder error;
        const AtspiRole role = atspi_accessible_get_role(raw(), error.out());
        if (error.error || role == ATSPI_ROLE_INVALID)
            return std::nullopt;
        return role;
    }

    struct States {
        GRef<AtspiStateSet> set;
    };
    static bool has(const States& states, AtspiStateType type) {
        return atspi_state_set_contains(states.set.get(), type);
    }

    std::optional<States> stateSet() const {
        Guard guard(*this);
        // Asked of the browser every time: the library's cached states go stale when the
        // browser announces a change on an ancestor only (Firefox hiding a tab's page) or
        // before this process has listened (a control the page has just shown).
        atspi_accessible_clear_cache(ptr());
        GRef<AtspiStateSet> set(atspi_accessible_get_state_set(raw()));
        if (!set || atspi_state_set_contains(set.get(), ATSPI_STATE_DEFUNCT))
            return std::nullopt;
        return States{std::move(set)};
    }

    std::optional<bool> state(AtspiStateType type) const {
        const auto states = stateSet();
        if (!states)
            return std::nullopt;
        return has(*states, type);
    }

    std::optional<QString> attribute(const char* key) const {
        Guard guard(*this);
        ErrorHolder error;
        GHashTable* attributes = atspi_accessible_get_attributes(raw(), error.out());
        if (!attributes)
            return error.error ? std::nullopt : std::optional<QString>(QString());
        const auto* found = static_cast<const gchar*>(g_hash_table_lookup(attributes, key));
        QString result = found ? QString::fromUtf8(found) : QString();
        g_hash_table_unref(attributes);
        return result;
    }

    // An enabled button or link: something that has a press action once the browser has
    // caught up.
    bool isPressable() const {
        const auto role = atspiRole();
        if (!role || (*role != ATSPI_ROLE_PUSH_BUTTON && *role != ATSPI_ROLE_TOGGLE_BUTTON &&
                      *role != ATSPI_ROLE_LINK))
            return false;
        const auto states = stateSet();
        return states && (has(*states, ATSPI_STATE_ENABLED) || has(*states, ATSPI_STATE_SENSITIVE));
    }

    // The action that presses the element: by name, else the only one there is.
    std::optional<int> invokeAction() const {
        GRef<AtspiAction> action(atspi_accessible_get_action_iface(ptr()));
        if (!action)
            return std::nullopt;
        m_context->count();
        ErrorHolder error;
        gint count = atspi_action_get_n_actions(action.get(), error.out());
        // Firefox announces a button's action a moment after the button turned enabled: a
        // busy machine can read no action yet for a button that shows as enabled.
        const auto deadline = std::chrono::steady_clock::now() + kActionSettleTime;
        while (count == 0 && !error.error && std::chrono::steady_clock::now() < deadline && isPressable()) {
            std::this_thread::sleep_for(kActionRetryPause);
            m_context->count();
            count = atspi_action_get_n_actions(action.get(), error.out());
        }
        for (gint i = 0; i < count; ++i) {
            m_context->count();
            ErrorHolder nameError;
            const QString name = takeString(atspi_action_get_action_name(action.get(), i, nameError.out()))
                                     .value_or(QString())
                                     .toLower();
            if (name == u"press" || name == u"click" || name == u"activate" || name == u"dodefault" ||
                name == u"jump")
                return i;
        }
        if (count == 1)
            return 0;
        return std::nullopt;
    }

    AutomationStatus doAction(int index) {
        GRef<AtspiAction> action(atspi_accessible_get_action_iface(ptr()));
        if (!action)
            return AutomationStatus::NotSupported;
        m_context->count();
        ErrorHolder error;
        if (!atspi_action_do_action(action.get(), index, error.out()))
            return error.error ? statusOf(error.error) : AutomationStatus::Failed;
        return AutomationStatus::Ok;
    }

    ElementPtr wrap(AtspiAccessible* accessible) const {
        return std::make_shared<AtspiElement>(m_context, GRef<AtspiAccessible>(accessible), m_window);
    }

    AutomationResult<QList<ElementPtr>> search(const AutomationCondition& condition, TreeScope scope,
                                               int limit) const {
        Guard guard(*this);
        if (scope == TreeScope::Children)
            return searchChildren(condition, limit);
        GRef<AtspiCollection> collection(atspi_accessible_get_collection_iface(ptr()));
        if (!collection)
            return walk(condition, limit);

        const NativeRule native = nativeRuleOf(condition);
        GArray* roles = nullptr;
        if (!native.roles.empty()) {
            roles = g_array_new(FALSE, FALSE, sizeof(gint));
            for (AtspiRole role : native.roles) {
                const gint value = role;
                g_array_append_val(roles, value);
            }
        }
        GRef<AtspiStateSet> states;
        if (native.onScreen || native.editable) {
            GArray* wanted = g_array_new(FALSE, FALSE, sizeof(gint));
            if (native.onScreen)
                for (const gint state : {gint(ATSPI_STATE_SHOWING), gint(ATSPI_STATE_VISIBLE)})
                    g_array_append_val(wanted, state);
            if (native.editable) {
                const gint state = ATSPI_STATE_EDITABLE;
                g_array_append_val(wanted, state);
            }
            states = GRef<AtspiStateSet>(atspi_state_set_new(wanted));
            g_array_free(wanted, TRUE);
        }
        GRef<AtspiMatchRule> rule(atspi_match_rule_new(
            states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, roles,
            ATSPI_Collection_MATCH_ANY, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
        if (roles)
            g_array_free(roles, TRUE);
        if (!rule)
            return {AutomationStatus::Failed, {}};

        m_context->count();
        ErrorHolder error;
        GArray* matches =
            atspi_collection_get_matches(collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL,
                                         native.exact ? limit : 0, TRUE, error.out());
        if (!matches)
            return {error.error ? statusOf(error.error) : AutomationStatus::Failed, {}};

        QList<ElementPtr> result;
        const guint length = matches->len;
        guint i = 0;
        for (; i < length; ++i) {
            auto element = wrap(g_array_index(matches, AtspiAccessible*, i));
            if (limit > 0 && result.size() >= limit)
                continue;  // still wrapped, so its reference is dropped
            if (native.exact || condition.matches(*element))
                result.append(std::move(element));
        }
        g_array_free(matches, TRUE);
        return {AutomationStatus::Ok, result};
    }

    AutomationResult<QList<ElementPtr>> searchChildren(const AutomationCondition& condition, int limit,
                                                       int from = 0) const {
        ErrorHolder error;
        const gint count = atspi_accessible_get_child_count(raw(), error.out());
        if (error.error)
            return {statusOf(error.error), {}};
        QList<ElementPtr> result;
        for (gint i = from; i < count && (limit == 0 || result.size() < limit); ++i) {
            ErrorHolder childError;
            AtspiAccessible* child = atspi_accessible_get_child_at_index(raw(), i, childError.out());
            if (!child)
                continue;
            auto element = wrap(child);
            if (condition.matches(*element))
                result.append(std::move(element));
        }
        return {AutomationStatus::Ok, result};
    }

    // Depth first, parents before children, for toolkits without Collection.
    AutomationResult<QList<ElementPtr>> walk(const AutomationCondition& condition, int limit) const {
        QList<ElementPtr> result;
        int visited = 0;
        std::vector<std::shared_ptr<AtspiElement>> stack;
        auto pushChildren = [&](const AtspiElement& parent) {
            ErrorHolder error;
            const gint count = atspi_accessible_get_child_count(parent.raw(), error.out());
            for (gint i = count - 1; i >= 0; --i) {
                ErrorHolder childError;
                AtspiAccessible* child =
                    atspi_accessible_get_child_at_index(parent.raw(), i, childError.out());
                if (child)
                    stack.push_back(
                        std::make_shared<AtspiElement>(m_context, GRef<AtspiAccessible>(child), m_window));
            }
        };
        pushChildren(*this);
        while (!stack.empty() && visited < kWalkLimit && (limit == 0 || result.size() < limit)) {
            auto element = std::move(stack.back());
            stack.pop_back();
            ++visited;
            if (condition.matches(*element))
                result.append(element);
            pushChildren(*element);
        }
        return {AutomationStatus::Ok, result};
    }

    std::shared_ptr<Context> m_context;
    GRef<AtspiAccessible> m_accessible;
    WindowId m_window;
};

}  // namespace

// True when not one element can be reached below the frame (one Collection call).
bool AtspiAutomation::frameIsEmpty(void* frameObject) const {
    auto* frame = static_cast<AtspiAccessible*>(frameObject);
    GRef<AtspiCollection> collection(atspi_accessible_get_collection_iface(frame));
    ErrorHolder error;
    m_context->count();
    if (!collection)
        return atspi_accessible_get_child_count(frame, error.out()) == 0 && !error.error;
    GRef<AtspiMatchRule> rule(atspi_match_rule_new(
        nullptr, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
        ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
    GArray* matches = atspi_collection_get_matches(
        collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, error.out());
    if (!matches)
        return false;  // unknown: let the caller's own search fail
    bool empty = matches->len == 0;
    for (guint i = 0; i < matches->len; ++i)
        g_object_unref(g_array_index(matches, AtspiAccessible*, i));
    g_array_free(matches, TRUE);
    return empty;
}

AtspiAutomation::AtspiAutomation(const WindowSystem* windows, int callTimeoutMs)
    : m_windows(windows), m_context(std::make_shared<Context>()) {
    m_context->timeoutMs = callTimeoutMs;
}

AtspiAutomation::~AtspiAutomation() = default;

quint64 AtspiAutomation::callCount() const { return m_context->calls.load(std::memory_order_relaxed); }

void AtspiAutomation::setError(QString text) const { t_lastError = std::move(text); }

QString AtspiAutomation::lastErrorText() const { return t_lastError; }

bool AtspiAutomation::connect() const {
    std::lock_guard guard(atspiLock());
    if (m_context->state != 0)
        return m_context->state == 1;
    // libatspi aborts the process on any call after a failed connection, so the
    // outcome is remembered and nothing else is called when there is no bus.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        m_context->state = 2;
        m_context->unavailableReason =
            QStringLiteral("no session bus and no display: accessibility is not available");
        return false;
    }
    const int result = atspi_init();
    if (result != 0 && result != 1) {
        m_context->state = 2;
        m_context->unavailableReason =
            QStringLiteral("the accessibility bus could not be reached (is at-spi-bus-launcher running?)");
        return false;
    }
    atspi_set_timeout(m_context->timeoutMs, m_context->timeoutMs);
    // Calls from a worker lose their replies to a GUI thread that runs GLib's default
    // context (see LinuxDesktop::prepareProcess): say so rather than time out silently.
    if (const QCoreApplication* app = QCoreApplication::instance();
        app && QThread::currentThread() != app->thread()) {
        const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread());
        if (dispatcher && dispatcher->inherits("QEventDispatcherGlib"))
            qWarning("accessibility calls from a worker thread while the GUI thread runs the GLib "
                     "event dispatcher: replies can be lost (set QT_NO_GLIB=1 before the application "
                     "is created)");
    }
    m_context->state = 1;
    return true;
}

bool AtspiAutomation::isAvailable() const {
    if (!connect())
        return false;
    std::lock_guard guard(atspiLock());
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    m_context->count();
    return bool(desktop);
}

namespace {

// The named frames of a window's process, gathered from its accessibility applications.
struct ProcessFrames {
    std::vector<std::shared_ptr<AtspiElement>> frames;
    QStringList names;
    AutomationStatus lastFailure = AutomationStatus::Ok;
    bool applicationFound = false;
};

// A window lookup that ends without a frame: the status answered and the error text.
struct FrameFailure {
    AutomationStatus status;
    QString error;
};

// Adds every named frame of `application` to `found`: two windows of one browser may show
// the same title, so the first frame of that name is not enough. False when the application
// did not answer in time (a frozen browser would cost one timeout per frame: the search
// gives up at the first).
bool addApplicationFrames(const std::shared_ptr<Context>& context, AtspiAccessible* application,
                          WindowId window, ProcessFrames& found) {
    ErrorHolder framesError;
    context->count();
    const gint count = atspi_accessible_get_child_count(application, framesError.out());
    if (framesError.error) {
        found.lastFailure = statusOf(framesError.error);
        if (found.lastFailure == AutomationStatus::Timeout)
            return false;
    }
    for (gint f = 0; f < count; ++f) {
        ErrorHolder frameError;
        context->count();
        GRef<AtspiAccessible> frame(atspi_accessible_get_child_at_index(application, f, frameError.out()));
        if (!frame)
            continue;
        ErrorHolder nameError;
        context->count();
        const QString name =
            takeString(atspi_accessible_get_name(frame.get(), nameError.out())).value_or(QString());
        if (nameError.error) {
            found.lastFailure = statusOf(nameError.error);
            if (found.lastFailure == AutomationStatus::Timeout)
                break;
        }
        // Chromium keeps unnamed extra frames; they never stand for a window.
        if (name.isEmpty())
            continue;
        found.names.append(name);
        found.frames.push_back(std::make_shared<AtspiElement>(context, std::move(frame), window));
    }
    return true;
}

// The applications of a process stay the same while it runs: asking the registry for
// all of them and each for its process id costs more than the window's own frames. The
// remembered ones are used while they answer and one of their frames still stands for the
// window; otherwise they are forgotten, `found` is left empty and this answers false.
bool readRememberedApplications(const std::shared_ptr<Context>& context, const WindowInfo& info,
                                WindowId window, ProcessFrames& found) {
    const auto known = context->applications.find(info.processId);
    if (known == context->applications.end())
        return false;
    bool answered = true;
    for (const auto& application : known->second)
        answered = answered && addApplicationFrames(context, application.get(), window, found);
    const bool stillTitled = answered && found.lastFailure == AutomationStatus::Ok &&
                             std::any_of(found.names.begin(), found.names.end(), [&](const QString& name) {
                                 return FrameTitleRank(info.title, name) > 0;
                             });
    // A browser that does not answer would not answer the registry's way either.
    if (stillTitled || found.lastFailure == AutomationStatus::Timeout) {
        found.applicationFound = true;
        return true;
    }
    context->applications.erase(known);
    found.frames.clear();
    found.names.clear();
    found.lastFailure = AutomationStatus::Ok;
    return false;
}

// Asks the registry for the applications of the window's process, adds their frames to
// `found` and remembers the applications when they all answered.
std::optional<FrameFailure> readApplicationsFromRegistry(const std::shared_ptr<Context>& context,
                                                         const WindowInfo& info, WindowId window,
                                                         ProcessFrames& found) {
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    context->count();
    if (!desktop)
        return FrameFailure{AutomationStatus::Failed,
                            QStringLiteral("the accessibility registry does not answer")};
    ErrorHolder countError;
    context->count();
    const gint applications = atspi_accessible_get_child_count(desktop.get(), countError.out());
    if (countError.error)
        return FrameFailure{statusOf(countError.error),
                            QStringLiteral("the accessibility registry does not answer")};
    std::vector<GRef<AtspiAccessible>> ofProcess;
    for (gint i = 0; i < applications; ++i) {
        ErrorHolder appError;
        context->count();
        GRef<AtspiAccessible> application(
            atspi_accessible_get_child_at_index(desktop.get(), i, appError.out()));
        if (!application)
            continue;
        ErrorHolder pidError;
        context->count();
        if (ProcessId(atspi_accessible_get_process_id(application.get(), pidError.out())) != info.processId)
            continue;
        found.applicationFound = true;
        const bool answered = addApplicationFrames(context, application.get(), window, found);
        ofProcess.push_back(std::move(application));
        if (!answered)
            break;
    }
    if (!ofProcess.empty() && found.lastFailure == AutomationStatus::Ok)
        context->applications[info.processId] = std::move(ofProcess);
    return std::nullopt;
}

// The frame among `found`'s that stands for the window, told apart by title, place on the
// screen and active state.
FrameChoice chooseWindowFrame(const WindowSystem& windows, WindowId window, const WindowInfo& info,
                              const ProcessFrames& found) {
    const auto measure = [&frames = found.frames](int index) {
        const AtspiElement& frame = *frames.at(std::size_t(index));
        return FrameLayout{frame.boundingRectangle(), frame.isActive()};
    };
    const auto foregroundSide = [&] {
        const WindowId foreground = windows.foregroundWindow();
        if (foreground == window)
            return ForegroundIs::ThisWindow;
        const auto other = foreground ? windows.windowInfo(foreground) : std::nullopt;
        return other && other->processId == info.processId && other->title == info.title
                   ? ForegroundIs::TwinWindow
                   : ForegroundIs::Elsewhere;
    };
    FrameChoice choice = ChooseFrame(info, foregroundSide(), found.names, measure);
    if (choice.byActiveState) {
        // Trusted only when a second reading, after the browser has had time to hear of
        // the latest change of the foreground window, gives the same frame.
        std::this_thread::sleep_for(kActiveSettleTime);
        dispatchPendingSignals();
        const FrameChoice again = ChooseFrame(info, foregroundSide(), found.names, measure);
        if (!again.chosen() || again.index != choice.index)
            choice = {FrameChoice::Outcome::Ambiguous};
    }
    return choice;
}

// Why no frame stands for the window, when `choice` chose none.
FrameFailure noFrameFailure(const WindowInfo& info, const ProcessFrames& found, const FrameChoice& choice) {
    if (choice.outcome == FrameChoice::Outcome::Ambiguous)
        return {AutomationStatus::Ambiguous,
                QStringLiteral("more than one accessibility frame of process %1 matches the window \"%2\" "
                               "(same title, same place on the screen, no active frame to tell them "
                               "apart); its tree is not read rather than taken for another window's")
                    .arg(info.processId)
                    .arg(info.title)};
    if (!found.applicationFound)
        return {AutomationStatus::NotSupported,
                QStringLiteral("the browser window (process %1) has no accessibility tree: start the browser "
                               "with --force-renderer-accessibility while accessibility is on")
                    .arg(info.processId)};
    if (found.lastFailure == AutomationStatus::Timeout)
        return {AutomationStatus::Timeout,
                QStringLiteral("the browser (process %1) did not answer in time").arg(info.processId)};
    return {AutomationStatus::ElementNotAvailable,
            QStringLiteral("no accessibility frame of process %1 is titled \"%2\" (frames: \"%3\")")
                .arg(info.processId)
                .arg(info.title, found.names.join(QStringLiteral("\", \"")))};
}

}  // namespace

AutomationResult<std::optional<WindowInfo>> AtspiAutomation::readableWindow(WindowId window) const {
    if (!window)
        return {AutomationStatus::InvalidArgument, std::nullopt};
    if (!m_windows) {
        setError(QStringLiteral("no window system to match windows to accessibility frames"));
        return {AutomationStatus::Failed, std::nullopt};
    }
    auto info = m_windows->windowInfo(window);
    if (!info) {
        setError(QStringLiteral("the window is gone"));
        return {AutomationStatus::ElementNotAvailable, std::nullopt};
    }
    // Our own windows are never a browser, and asking our own toolkit's accessibility
    // bridge from here can wait for the very thread that is asking.
    if (info->processId == ProcessId(getpid())) {
        setError(QStringLiteral("the window is one of VexaAI's own; its tree is not read"));
        return {AutomationStatus::Failed, std::nullopt};
    }
    if (!connect()) {
        setError(m_context->unavailableReason);
        return {AutomationStatus::Failed, std::nullopt};
    }
    if (info->processId == 0) {
        setError(QStringLiteral(
            "the window names no process (_NET_WM_PID), so its accessibility tree cannot be found"));
        return {AutomationStatus::Failed, std::nullopt};
    }
    return {AutomationStatus::Ok, std::move(info)};
}

AutomationResult<ElementPtr> AtspiAutomation::elementFromWindow(WindowId window) {
    setError({});
    const auto readable = readableWindow(window);
    if (!readable.ok())
        return {readable.status, nullptr};
    const WindowInfo& info = *readable.value;

    std::lock_guard guard(atspiLock());
    dispatchPendingSignals();

    ProcessFrames found;
    if (!readRememberedApplications(m_context, info, window, found)) {
        if (const auto failure = readApplicationsFromRegistry(m_context, info, window, found)) {
            setError(failure->error);
            return {failure->status, nullptr};
        }
    }
    const FrameChoice choice = chooseWindowFrame(*m_windows, window, info, found);
    if (!choice.chosen()) {
        FrameFailure failure = noFrameFailure(info, found, choice);
        setError(std::move(failure.error));
        return {failure.status, nullptr};
    }
    std::shared_ptr<AtspiElement> frame = found.frames.at(std::size_t(choice.index));
    // A Chromium-family browser started without --force-renderer-accessibility shows
    // its frame and nothing that can be reached inside it.
    if (frameIsEmpty(frame->accessible())) {
        setError(QStringLiteral("the browser window \"%1\" has no accessibility tree: start the browser with "
                                "--force-renderer-accessibility while accessibility is on")
                     .arg(info.title));
        return {AutomationStatus::NotSupported, nullptr};
    }
    return {AutomationStatus::Ok, std::move(frame)};
}

AutomationResult<ElementPtr> AtspiAutomation::focusedElement() {
    setError({});
    if (!m_windows) {
        setError(QStringLiteral("no window system to find the foreground window"));
        return {AutomationStatus::Failed, nullptr};
    }
    // AT-SPI has no desktop-wide focus query: the focused element is looked for in
    // the foreground window's tree, by its focused state.
    const WindowId foreground = m_windows->foregroundWindow();
    if (!foreground) {
        setError(QStringLiteral("no foreground window"));
        return {AutomationStatus::Failed, nullptr};
    }
    auto frame = elementFromWindow(foreground);
    if (!frame.ok())
        return frame;

    std::lock_guard guard(atspiLock());
    auto* element = static_cast<AtspiElement*>(frame.value.get());
    GRef<AtspiCollection> collection(atspi_accessible_get_collection_iface(element->accessible()));
    if (!collection) {
        // A toolkit without Collection: walk for the focused state.
        const auto all = element->findAll(AutomationCondition::any(), TreeScope::Descendants);
        if (!all.ok())
            return {all.status, nullptr};
        for (const auto& candidate : all.value)
            if (candidate->hasKeyboardFocus().value_or(false))
                return {AutomationStatus::Ok, candidate};
        return {AutomationStatus::Ok, nullptr};
    }
    GArray* wanted = g_array_new(FALSE, FALSE, sizeof(gint));
    const gint focused = ATSPI_STATE_FOCUSED;
    g_array_append_val(wanted, focused);
    GRef<AtspiStateSet> states(atspi_state_set_new(wanted));
    g_array_free(wanted, TRUE);
    GRef<AtspiMatchRule> rule(atspi_match_rule_new(
        states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
        ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
    m_context->count();
    ErrorHolder error;
    GArray* matches = atspi_collection_get_matches(
        collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 0, TRUE, error.out());
    if (!matches)
        return {error.error ? statusOf(error.error) : AutomationStatus::Failed, nullptr};
    // The deepest focused element is the one with the keyboard focus (a frame reports
    // focus too in some toolkits): tree order puts it last.
    ElementPtr result;
    for (guint i = 0; i < matches->len; ++i)
        result = std::make_shared<AtspiElement>(
            m_context, GRef<AtspiAccessible>(g_array_index(matches, AtspiAccessible*, i)), foreground);
    g_array_free(matches, TRUE);
    return {AutomationStatus::Ok, result};
}

bool AtspiAutomation::sameElement(const AutomationElement& a, const AutomationElement& b) const {
    if (&a == &b)
        return true;
    const auto* left = dynamic_cast<const AtspiElement*>(&a);
    const auto* right = dynamic_cast<const AtspiElement*>(&b);
    if (!left || !right)
        return false;
    std::lock_guard guard(atspiLock());
    auto* x = ATSPI_OBJECT(left->accessible());
    auto* y = ATSPI_OBJECT(right->accessible());
    if (x == y)
        return true;
    if (!x->app || !y->app || !x->path || !y->path)
        return false;
    return g_strcmp0(x->app->bus_name, y->app->bus_name) == 0 && g_strcmp0(x->path, y->path) == 0;
}

}  // namespace vexa::platform::linux_backend
