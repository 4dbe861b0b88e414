// The reader of an AI's answer off its chat page (runner/browser/answer_reading.h) on whatever
// accessibility tree a page can show. The input is the tree as text: the first line is the prompt
// sent, each further line one element, indented by one space per level under the line before,
//   <role>[|<text content>[|<name>[|<control type>]]]
// ("-" for a text content the element does not have; U+FFFC in a text stands for a child). The
// read never fails, keeps to its cap, and finds no answer where it found no prompt.

#include "platform/automation.h"
#include "runner/browser/answer_reading.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using vexa::platform::AutomationCondition;
using vexa::platform::AutomationElement;
using vexa::platform::AutomationResult;
using vexa::platform::AutomationStatus;
using vexa::platform::ControlType;
using vexa::platform::ElementPtr;
using vexa::platform::TreeScope;

namespace {

// An element of the tree the input describes: what the reader looks at, and nothing it may not.
class FuzzElement final : public AutomationElement {
public:
    QString role;
    std::optional<QString> text;
    std::optional<QString> elementName;
    std::optional<ControlType> type;
    QList<std::shared_ptr<FuzzElement>> kids;
    std::weak_ptr<FuzzElement> parent;

    std::optional<QString> name() const override { return elementName; }
    std::optional<ControlType> controlType() const override { return type; }
    std::optional<QString> automationId() const override { return std::nullopt; }
    std::optional<QString> className() const override { return std::nullopt; }
    std::optional<QString> frameworkId() const override { return QStringLiteral("Chrome"); }
    std::optional<QString> helpText() const override { return std::nullopt; }
    std::optional<QRect> boundingRectangle() const override { return std::nullopt; }
    std::optional<bool> isOffscreen() const override { return false; }
    std::optional<bool> isEnabled() const override { return true; }
    std::optional<bool> isKeyboardFocusable() const override { return false; }
    std::optional<bool> hasKeyboardFocus() const override { return false; }
    std::optional<bool> isPassword() const override { return false; }
    std::optional<vexa::platform::ProcessId> processId() const override { return std::nullopt; }
    vexa::platform::WindowId nativeWindow() const override { return {}; }
    AutomationStatus setFocus() override { return refused(); }
    bool hasPattern(vexa::platform::Pattern) const override { return false; }
    std::optional<QString> value() const override { return std::nullopt; }
    AutomationStatus setValue(const QString&) override { return refused(); }
    AutomationStatus invoke() override { return refused(); }
    AutomationStatus select() override { return refused(); }
    std::optional<bool> isSelected() const override { return std::nullopt; }
    std::optional<vexa::platform::LegacyAccessibleInfo> legacyInfo() const override { return std::nullopt; }
    AutomationStatus doDefaultAction() override { return refused(); }
    std::optional<QString> roleName() const override { return role; }
    std::optional<QString> textContent() const override { return text; }

    AutomationResult<ElementPtr> parentElement() const override {
        if (const auto up = parent.lock())
            return {AutomationStatus::Ok, up};
        return {AutomationStatus::ElementNotAvailable, nullptr};
    }
    AutomationResult<QList<ElementPtr>> findAll(const AutomationCondition& condition,
                                                TreeScope scope) const override {
        QList<ElementPtr> found;
        collect(condition, scope, found, false);
        return {AutomationStatus::Ok, found};
    }
    AutomationResult<ElementPtr> findFirst(const AutomationCondition& condition,
                                           TreeScope scope) const override {
        QList<ElementPtr> found;
        collect(condition, scope, found, true);
        if (found.isEmpty())
            return {AutomationStatus::ElementNotAvailable, nullptr};
        return {AutomationStatus::Ok, found.front()};
    }

private:
    static AutomationStatus refused() {
        // A read that acts on the page is a fault of the reader.
        std::fprintf(stderr, "the answer reader acted on the page\n");
        std::abort();
    }
    void collect(const AutomationCondition& condition, TreeScope scope, QList<ElementPtr>& out,
                 bool firstOnly) const {
        for (const auto& kid : kids) {
            if (firstOnly && !out.isEmpty())
                return;
            if (condition.matches(*kid))
                out.append(kid);
            if (scope == TreeScope::Descendants)
                kid->collect(condition, scope, out, firstOnly);
        }
    }
};

constexpr ControlType kTypes[] = {ControlType::Unknown,   ControlType::Button,   ControlType::Edit,
                                  ControlType::Hyperlink, ControlType::Image,    ControlType::List,
                                  ControlType::ListItem,  ControlType::Text,     ControlType::ToolBar,
                                  ControlType::Group,     ControlType::Document, ControlType::Pane};

std::shared_ptr<FuzzElement> elementOf(const QString& line) {
    auto element = std::make_shared<FuzzElement>();
    const QStringList fields = line.split(u'|');
    element->role = fields.value(0);
    if (fields.size() > 1 && fields[1] != u"-")
        element->text = fields[1];
    if (fields.size() > 2)
        element->elementName = fields[2];
    if (fields.size() > 3)
        element->type = kTypes[fields[3].toUInt() % std::size(kTypes)];
    return element;
}

void checkRead(const AutomationElement& document, const QString& prompt, qsizetype cap) {
    const vexa::runner::PageAnswer answer = vexa::runner::ReadAnswerAfterPrompt(document, prompt, {}, cap);
    const QString plain = vexa::runner::PlainTextOf(document, cap);
    if (answer.text.size() > cap || plain.size() > cap || (!answer.promptFound && !answer.text.isEmpty())) {
        std::fprintf(stderr, "a read past its cap of %lld, or an answer without its prompt\n",
                     qlonglong(cap));
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList lines = input.split(u'\n');
    const QString prompt = lines.takeFirst();
    auto document = std::make_shared<FuzzElement>();
    document->role = QStringLiteral("document web");
    QList<std::shared_ptr<FuzzElement>> open{document};  // the element at each depth
    for (const QString& line : lines) {
        qsizetype depth = 0;
        while (depth < line.size() && line.at(depth) == u' ')
            ++depth;
        depth = std::min<qsizetype>(depth, open.size() - 1);
        auto element = elementOf(line.mid(depth));
        element->parent = open[depth];
        open[depth]->kids.append(element);
        open.resize(depth + 1);
        open.append(element);
    }
    checkRead(*document, prompt, vexa::runner::kAnswerTextCap);
    checkRead(*document, prompt, 16);
    return 0;
}
