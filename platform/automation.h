#pragma once

#include "platform/platform_types.h"

#include <QList>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vexa::platform {

// Outcome code of an automation call. The values are the result codes that step
// logs print in hexadecimal ("hr=0x80040201"), so they stay fixed.
enum class AutomationStatus : quint32 {
    Ok = 0,
    Failed = 0x80004005,
    InvalidArgument = 0x80070057,
    NullPointer = 0x80004003,
    NotSupported = 0x80004002,         // the element does not offer that capability
    ElementNotAvailable = 0x80040201,  // the element has gone from the page
    Disconnected = 0x80010108,         // the program that owned the element has gone
    Timeout = 0x80131505,              // the program did not answer in time (a frozen browser)
    Ambiguous = 0x8002802C,            // more than one element fits equally; none is taken
};

// Short name of a status for step logs: "S_OK", "E_FAIL", "UIA_E_ELEMENTNOTAVAILABLE", "timeout",
// "ambiguous" ...
inline QString automationStatusText(AutomationStatus status) {
    switch (status) {
    case AutomationStatus::Ok:
        return QStringLiteral("S_OK");
    case AutomationStatus::Failed:
        return QStringLiteral("E_FAIL");
    case AutomationStatus::InvalidArgument:
        return QStringLiteral("E_INVALIDARG");
    case AutomationStatus::NullPointer:
        return QStringLiteral("E_POINTER");
    case AutomationStatus::NotSupported:
        return QStringLiteral("E_NOINTERFACE");
    case AutomationStatus::ElementNotAvailable:
        return QStringLiteral("UIA_E_ELEMENTNOTAVAILABLE");
    case AutomationStatus::Disconnected:
        return QStringLiteral("RPC_E_DISCONNECTED");
    case AutomationStatus::Timeout:
        return QStringLiteral("timeout");
    case AutomationStatus::Ambiguous:
        return QStringLiteral("ambiguous");
    }
    return QStringLiteral("0x") + QString::number(quint32(status), 16).toUpper();
}

// A status together with the value it delivers when it is Ok.
template <typename T> struct AutomationResult {
    AutomationStatus status = AutomationStatus::Failed;
    T value{};

    bool ok() const { return status == AutomationStatus::Ok; }
};

// Roles of the elements the runner reads. The values are the control type ids
// that step logs print ("role=50004").
enum class ControlType : int {
    Unknown = 0,
    Button = 50000,
    Edit = 50004,
    Hyperlink = 50005,
    Image = 50006,
    List = 50008,
    ListItem = 50007,
    Tab = 50018,
    TabItem = 50019,
    Text = 50020,
    ToolBar = 50021,
    Group = 50026,
    Document = 50030,
    Window = 50032,
    Pane = 50033,
};

// The legacy accessibility view of an element (name, value, role and state as
// assistive technology of old read them, plus the element's default action).
struct LegacyAccessibleInfo {
    QString name;
    QString value;
    QString defaultAction;
    quint32 role = 0;
    quint32 state = 0;
};

// Optional capabilities of an element.
enum class Pattern {
    Value,          // holds a text that can be read and set
    Invoke,         // can be pressed
    SelectionItem,  // can be the selected one among its siblings (a tab)
    LegacyAccessible,
};

class AutomationElement;
// Callers own the handles they get and drop them before the call that fetched
// them returns; no element is kept from one channel call to the next.
using ElementPtr = std::shared_ptr<AutomationElement>;

// Which elements a search wants. Conditions combine with allOf/anyOf.
struct AutomationCondition {
    enum class Kind {
        True,
        ControlTypeIs,
        NameEquals,
        NameContains,
        AutomationIdEquals,
        OnScreen,
        Editable,
        And,
        Or
    };

    Kind kind = Kind::True;
    ControlType controlType = ControlType::Unknown;
    QString text;
    std::vector<AutomationCondition> operands;

    static AutomationCondition any() { return {}; }
    static AutomationCondition ofType(ControlType type) { return {Kind::ControlTypeIs, type, {}, {}}; }
    // Exact, with case.
    static AutomationCondition nameEquals(QString name) {
        return {Kind::NameEquals, ControlType::Unknown, std::move(name), {}};
    }
    // Substring, without regard to case.
    static AutomationCondition nameContains(QString part) {
        return {Kind::NameContains, ControlType::Unknown, std::move(part), {}};
    }
    static AutomationCondition automationIdEquals(QString id) {
        return {Kind::AutomationIdEquals, ControlType::Unknown, std::move(id), {}};
    }
    // Elements whose isOffscreen() reads false. A backend can answer it without reading every
    // element, so a search that must look at names skips the elements nobody can see.
    static AutomationCondition onScreen() { return {Kind::OnScreen, ControlType::Unknown, {}, {}}; }
    // Elements whose isEditable() reads true: text fields, and editors of any role (a page's
    // editable document or section). Like onScreen, a backend can answer it from states alone.
    static AutomationCondition editable() { return {Kind::Editable, ControlType::Unknown, {}, {}}; }
    static AutomationCondition allOf(std::vector<AutomationCondition> conditions) {
        return {Kind::And, ControlType::Unknown, {}, std::move(conditions)};
    }
    static AutomationCondition anyOf(std::vector<AutomationCondition> conditions) {
        return {Kind::Or, ControlType::Unknown, {}, std::move(conditions)};
    }

    // Evaluates the condition on one element; a property that cannot be read does not match.
    inline bool matches(const AutomationElement& element) const;
};

enum class TreeScope { Children, Descendants };

// One node of another program's accessibility tree. Every read can fail on its
// own (the element has gone, the program is busy): reads give nullopt then, and
// actions give a status other than Ok.
class AutomationElement {
public:
    virtual ~AutomationElement() = default;

    virtual std::optional<QString> name() const = 0;
    virtual std::optional<ControlType> controlType() const = 0;
    virtual std::optional<QString> automationId() const = 0;  // the page's own id for the element
    virtual std::optional<QString> className() const = 0;
    virtual std::optional<QString> frameworkId() const = 0;  // the toolkit behind it ("Chrome", "Gecko" ...)
    virtual std::optional<QString> helpText() const = 0;
    // Physical desktop pixels.
    virtual std::optional<QRect> boundingRectangle() const = 0;
    virtual std::optional<bool> isOffscreen() const = 0;
    virtual std::optional<bool> isEnabled() const = 0;
    virtual std::optional<bool> isKeyboardFocusable() const = 0;
    virtual std::optional<bool> hasKeyboardFocus() const = 0;
    virtual std::optional<bool> isPassword() const = 0;
    // Takes typed text in place, whatever its role (a text field, a page's editable document);
    // nullopt where the layer does not tell it.
    virtual std::optional<bool> isEditable() const { return std::nullopt; }
    // A dialog that keeps the rest of its page from input while it is shown.
    virtual std::optional<bool> isModal() const { return std::nullopt; }
    virtual std::optional<ProcessId> processId() const = 0;
    // The top-level window the element lives in; 0 when unknown.
    virtual WindowId nativeWindow() const = 0;

    virtual AutomationStatus setFocus() = 0;

    virtual bool hasPattern(Pattern pattern) const = 0;
    // Value: nullopt when the element offers no value or it cannot be read.
    virtual std::optional<QString> value() const = 0;
    virtual AutomationStatus setValue(const QString& value) = 0;
    // Invoke.
    virtual AutomationStatus invoke() = 0;
    // SelectionItem.
    virtual AutomationStatus select() = 0;
    virtual std::optional<bool> isSelected() const = 0;
    // LegacyAccessible.
    virtual std::optional<LegacyAccessibleInfo> legacyInfo() const = 0;
    virtual AutomationStatus doDefaultAction() = 0;

    // Page content as assistive technology reads it. The role's own name ("paragraph",
    // "list item", "table cell", "section" ...); nullopt when the layer has none.
    virtual std::optional<QString> roleName() const { return std::nullopt; }
    // The role the page itself gave the element (its ARIA role: "log", "article", "dialog" ...), where
    // the layer tells it; the layer's own role (roleName) may differ from browser to browser.
    virtual std::optional<QString> pageRole() const { return std::nullopt; }
    // The element's text, in which every child element stands as one U+FFFC, in child
    // order (the hypertext form of web pages); nullopt when the element holds no text.
    virtual std::optional<QString> textContent() const { return std::nullopt; }
    // The address of the page a document element shows, whether its tab is shown or not;
    // nullopt for other elements and where the layer does not tell it.
    virtual std::optional<QString> documentAddress() const { return std::nullopt; }
    // The address a link element points to, as the page gives it (its href made whole);
    // nullopt for other elements and for a link without one.
    virtual std::optional<QString> linkAddress() const { return std::nullopt; }

    // The element's parent in its window's tree; Ok with a null value at the window's
    // root element, which has no parent there.
    virtual AutomationResult<ElementPtr> parentElement() const = 0;

    // Matching elements in tree order (depth first, parents before children).
    virtual AutomationResult<QList<ElementPtr>> findAll(const AutomationCondition& condition,
                                                        TreeScope scope = TreeScope::Descendants) const = 0;
    // The first element findAll would give; Ok with a null value when none matches.
    virtual AutomationResult<ElementPtr> findFirst(const AutomationCondition& condition,
                                                   TreeScope scope = TreeScope::Descendants) const = 0;

    // The element's place among its parent's children, the first being 0; nullopt where the layer
    // does not tell it or the element has gone. With childrenFrom, the end of a long list of
    // children is read without asking for each one before it.
    virtual std::optional<int> indexInParent() const { return std::nullopt; }
    // The children from the `from`-th on, in order.
    virtual AutomationResult<QList<ElementPtr>> childrenFrom(int from) const {
        AutomationResult<QList<ElementPtr>> all = findAll(AutomationCondition::any(), TreeScope::Children);
        if (all.ok())
            all.value = all.value.mid(from);
        return all;
    }
};

// Entry points into the accessibility trees of the desktop's windows.
class Automation {
public:
    virtual ~Automation() = default;

    // False when the desktop offers no accessibility tree at all (no bus, no service).
    virtual bool isAvailable() const = 0;
    // The root element of a top-level window. Ambiguous when the layer cannot tell the
    // window's tree from another window's (two windows of one program that look alike).
    virtual AutomationResult<ElementPtr> elementFromWindow(WindowId window) = 0;
    // The element that has the keyboard focus on the whole desktop.
    virtual AutomationResult<ElementPtr> focusedElement() = 0;
    // Whether two handles name the same element.
    virtual bool sameElement(const AutomationElement& a, const AutomationElement& b) const = 0;
    // Plain words on why the last failed entry-point call of this thread failed (a
    // browser without an accessibility tree, no accessibility bus), for the step log;
    // empty when there is nothing to add to the status.
    virtual QString lastErrorText() const { return {}; }
};

bool AutomationCondition::matches(const AutomationElement& element) const {
    switch (kind) {
    case Kind::True:
        return true;
    case Kind::ControlTypeIs:
        return element.controlType() == controlType;
    case Kind::NameEquals:
        return element.name() == text;
    case Kind::NameContains: {
        const auto name = element.name();
        return name && name->contains(text, Qt::CaseInsensitive);
    }
    case Kind::AutomationIdEquals:
        return element.automationId() == text;
    case Kind::OnScreen:
        return element.isOffscreen() == std::optional(false);
    case Kind::Editable:
        return element.isEditable() == std::optional(true);
    case Kind::And:
        for (const auto& operand : operands)
            if (!operand.matches(element))
                return false;
        return true;
    case Kind::Or:
        for (const auto& operand : operands)
            if (operand.matches(element))
                return true;
        return false;
    }
    return false;
}

}  // namespace vexa::platform
