#include "runner/browser/answer_reading.h"

#include "runner/browser/automation_readers.h"
#include "runner/browser/foreground_probes.h"
#include "runner/browser/paste_submit.h"
#include "runner/browser/poll_pause.h"
#include "runner/browser/provider_matching.h"
#include "runner/browser/provider_page.h"
#include "runner/browser/send_probes.h"
#include "runner/browser/tab_selection.h"
#include "runner/runner_utils.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace vexa::runner {

using platform::AutomationCondition;
using platform::AutomationElement;
using platform::ControlType;
using platform::ElementPtr;
using platform::TreeScope;
using platform::WindowId;

namespace {

constexpr QChar kEmbeddedObject(0xFFFC);

// Roles that start a line of their own, as the page lays them out.
bool IsBlockRole(const QString& role) {
    static const QSet<QString> blocks{
        QStringLiteral("paragraph"),
        QStringLiteral("heading"),
        QStringLiteral("list"),
        QStringLiteral("list item"),
        QStringLiteral("table"),
        QStringLiteral("table row"),
        QStringLiteral("section"),
        QStringLiteral("block quote"),
        QStringLiteral("article"),
        QStringLiteral("panel"),
        QStringLiteral("form"),
        QStringLiteral("document web"),
        QStringLiteral("document frame"),
        QStringLiteral("description list"),
        QStringLiteral("landmark"),
        QStringLiteral("caption"),
        QStringLiteral("separator"),
        QStringLiteral("grouping"),
        QStringLiteral("math"),
        QStringLiteral("footer"),
        QStringLiteral("header"),
        QStringLiteral("definition"),
        QStringLiteral("description term"),
        QStringLiteral("description value"),
        QStringLiteral("log"),
    };
    return blocks.contains(role);
}

// Controls whose words are not the page's content: the prompt box, buttons, pictures.
enum class Kind { Content, Edit, Control };

Kind KindOf(const QString& role, std::optional<ControlType> type) {
    static const QSet<QString> edits{QStringLiteral("entry"), QStringLiteral("password text"),
                                     QStringLiteral("combo box")};
    static const QSet<QString> controls{QStringLiteral("push button"), QStringLiteral("toggle button"),
                                        QStringLiteral("image"),       QStringLiteral("menu"),
                                        QStringLiteral("menu item"),   QStringLiteral("tool bar"),
                                        QStringLiteral("check box"),   QStringLiteral("radio button")};
    if (!role.isEmpty())
        return edits.contains(role) ? Kind::Edit : controls.contains(role) ? Kind::Control : Kind::Content;
    if (type == ControlType::Edit)
        return Kind::Edit;
    if (type == ControlType::Button || type == ControlType::Image || type == ControlType::ToolBar)
        return Kind::Control;
    return Kind::Content;
}

// The page rendered once into one buffer; each element's text is one slice of it, so the
// prompt's element and the turns after it are found without reading the page again.
class PageText {
public:
    explicit PageText(qsizetype cap) : m_cap(cap) {}

    struct Node {
        qsizetype start = 0;
        qsizetype end = 0;
        int parent = -1;
        bool link = false;
        bool holdsEdit = false;  // the prompt box lies in it: the composer, or a page part around it
        QString role{};
        QString controlName{};  // a button's or picture's name; empty for content
        bool control = false;
        std::vector<int> kids{};
    };

    void render(const AutomationElement& element, int parent) {
        if (m_cut)
            return;
        const QString role = element.roleName().value_or(QString()).toLower();
        const std::optional<ControlType> type = role.isEmpty() ? element.controlType() : std::nullopt;
        const Kind kind = KindOf(role, type);
        const int index = int(m_nodes.size());
        m_nodes.push_back(Node{.parent = parent,
                               .link = role == u"link" || type == ControlType::Hyperlink,
                               .role = role.isEmpty() && type ? QString::number(int(*type)) : role,
                               .control = kind == Kind::Control});
        if (kind == Kind::Control)
            m_nodes[index].controlName = element.name().value_or(QString());
        if (parent >= 0)
            m_nodes[parent].kids.push_back(index);
        const bool block = IsBlockRole(role) || type == ControlType::Document || type == ControlType::Group ||
                           type == ControlType::ListItem || type == ControlType::List;
        if (block)
            m_breakPending = true;
        m_nodes[index].start = m_out.size();
        if (kind == Kind::Edit)
            markEdit(index);
        else if (kind == Kind::Content)
            renderContent(element, index, role, type);
        m_nodes[index].end = m_out.size();
        if (block)
            m_breakPending = true;
    }

    const QString& out() const { return m_out; }
    const std::vector<Node>& nodes() const { return m_nodes; }
    bool cut() const { return m_cut; }
    QString slice(int index) const {
        const Node& node = m_nodes[index];
        return m_out.mid(node.start, node.end - node.start);
    }

private:
    void renderContent(const AutomationElement& element, int index, const QString& role,
                       std::optional<ControlType> type) {
        if (role == u"table row") {
            bool first = true;
            for (const ElementPtr& cell : children(element)) {
                if (!first)
                    append(QStringLiteral("\t"));
                first = false;
                render(*cell, index);
            }
            return;
        }
        const std::optional<QString> text = element.textContent();
        if (text && text->contains(kEmbeddedObject)) {
            const QList<ElementPtr> kids = children(element);
            qsizetype next = 0;
            qsizetype from = 0;
            for (qsizetype i = 0; i < text->size(); ++i) {
                if (text->at(i) != kEmbeddedObject)
                    continue;
                append(QStringView(*text).mid(from, i - from));
                from = i + 1;
                if (next < kids.size())
                    render(*kids.at(next++), index);
            }
            append(QStringView(*text).mid(from));
            return;
        }
        if (text) {
            append(*text);  // a leaf: its children, if any, only repeat its words
            return;
        }
        const QList<ElementPtr> kids = children(element);
        if (kids.isEmpty() && (role == u"static" || role == u"label" || type == ControlType::Text))
            append(element.name().value_or(QString()));
        for (const ElementPtr& kid : kids)
            render(*kid, index);
    }

    static QList<ElementPtr> children(const AutomationElement& element) {
        auto found = element.findAll(AutomationCondition::any(), TreeScope::Children);
        return found.ok() ? found.value : QList<ElementPtr>{};
    }

    void markEdit(int index) {
        for (int at = index; at >= 0 && !m_nodes[at].holdsEdit; at = m_nodes[at].parent)
            m_nodes[at].holdsEdit = true;
    }

    void append(QStringView text) {
        if (text.isEmpty() || m_cut)
            return;
        if (m_breakPending && !m_out.isEmpty() && !m_out.endsWith(u'\n'))
            m_out.append(u'\n');
        m_breakPending = false;
        if (m_out.size() + text.size() > m_cap) {
            m_out.append(text.left(m_cap - m_out.size()));
            m_cut = true;
            return;
        }
        m_out.append(text);
    }

    qsizetype m_cap;
    QString m_out;
    std::vector<Node> m_nodes;
    bool m_breakPending = false;
    bool m_cut = false;
};

QString TrimLineBreaks(QString text) {
    qsizetype from = 0;
    while (from < text.size() && (text.at(from) == u'\n' || text.at(from) == u'\r'))
        ++from;
    qsizetype to = text.size();
    while (to > from && text.at(to - 1).isSpace())
        --to;
    return text.mid(from, to - from);
}

// The last element, in page order, that shows exactly the prompt (white space aside).
int FindPromptNode(const PageText& page, const QString& prompt) {
    const QString wanted = prompt.simplified();
    if (wanted.isEmpty())
        return -1;
    const qsizetype longest = prompt.size() * 2 + 256;
    int found = -1;
    const auto& nodes = page.nodes();
    for (int i = 0; i < int(nodes.size()); ++i) {
        const qsizetype length = nodes[i].end - nodes[i].start;
        if (nodes[i].link || nodes[i].holdsEdit || length < wanted.size() || length > longest)
            continue;
        if (page.slice(i).simplified() == wanted)
            found = i;
    }
    return found;
}

// What a turn looks like apart from its words: its role, its children's roles and the names
// of the buttons in it. The page lays every user turn out alike and the AI's answers
// differently (other buttons), so the next element shaped like the prompt's own turn is the
// user's next turn. Empty for a bare block of text, which tells nothing apart.
QString ShapeOf(const PageText& page, int node) {
    const auto& nodes = page.nodes();
    if (nodes[node].kids.empty())
        return {};
    QString shape = nodes[node].role + u'(';
    for (int kid : nodes[node].kids)
        shape += nodes[kid].role + u',';
    shape += u')';
    std::vector<int> pending(nodes[node].kids.rbegin(), nodes[node].kids.rend());
    while (!pending.empty()) {
        const int at = pending.back();
        pending.pop_back();
        if (nodes[at].control)
            shape += u'[' + nodes[at].controlName + u']';
        pending.insert(pending.end(), nodes[at].kids.rbegin(), nodes[at].kids.rend());
    }
    return shape;
}

// From the prompt's element outwards: the first level at which something follows it is
// the answer, up to the composer or the user's next turn.
QString AnswerAfter(const PageText& page, int promptNode) {
    const auto& nodes = page.nodes();
    for (int node = promptNode; nodes[node].parent >= 0; node = nodes[node].parent) {
        const std::vector<int>& siblings = nodes[nodes[node].parent].kids;
        auto at = std::find(siblings.begin(), siblings.end(), node);
        QString turnShape = ShapeOf(page, node);
        int first = -1;
        int last = -1;
        bool composer = false;
        for (++at; at != siblings.end(); ++at) {
            if (nodes[*at].holdsEdit) {
                composer = true;
                break;
            }
            if (page.slice(*at).trimmed().isEmpty())
                continue;
            if (!turnShape.isEmpty() && ShapeOf(page, *at) == turnShape) {
                if (first >= 0)
                    break;
                turnShape.clear();  // the answer looks like our turn: shapes cannot tell them apart
            }
            if (first < 0)
                first = *at;
            last = *at;
        }
        if (first >= 0)
            return TrimLineBreaks(page.out().mid(nodes[first].start, nodes[last].end - nodes[first].start));
        if (composer)
            return {};
    }
    return {};
}

}  // namespace

PageAnswer ReadAnswerAfterPrompt(const AutomationElement& document, const QString& prompt, qsizetype cap) {
    PageText page(cap);
    page.render(document, -1);
    PageAnswer answer;
    const int promptNode = FindPromptNode(page, prompt);
    answer.promptFound = promptNode >= 0;
    if (answer.promptFound)
        answer.text = AnswerAfter(page, promptNode);
    answer.cut = page.cut();
    return answer;
}

QString PlainTextOf(const AutomationElement& element, qsizetype cap) {
    PageText page(cap);
    page.render(element, -1);
    return TrimLineBreaks(page.out());
}

namespace {

const QString kObserved = QStringLiteral("observed");
const QString kResponding = QStringLiteral("responding");
const QString kText = QStringLiteral("text");
const QString kDetail = QStringLiteral("detail");
const QString kHidden = QStringLiteral("hidden");
const QString kLater = QStringLiteral("later");
constexpr std::chrono::milliseconds kConfirmPause{300};

engine::EncodableMap NotRead(const QString& detail) {
    return engine::EncodableMap{
        {kObserved, false}, {kResponding, false}, {kText, QString()}, {kDetail, detail}};
}

struct PageRead {
    PageAnswer answer;
    bool responding = false;
    QString respondingDetail;
    bool operator==(const PageRead& other) const {
        return answer.text == other.answer.text && answer.promptFound == other.answer.promptFound &&
               responding == other.responding;
    }
};

PageRead ReadPage(const platform::AutomationElement& document, const engine::EncodableMap& args, bool shown) {
    PageRead read;
    read.responding =
        FindRespondingControlIn(document, AnsweringNamesArg(args), shown, read.respondingDetail);
    read.answer = ReadAnswerAfterPrompt(document, StringArg(&args, QStringLiteral("prompt")));
    return read;
}

// A tab shown just now may first be read as it was when it was hidden: its read counts once a
// second read agrees. One that keeps changing is still being written.
PageRead ConfirmedRead(const platform::Platform& desktop, const ProviderPageLook& look,
                       const engine::EncodableMap& args) {
    constexpr int kMostReads = 4;
    const bool shown = !look.hidden() || look.shownForLook();
    PageRead read = ReadPage(*look.document(), args, shown);
    if (!look.shownForLook())
        return read;
    for (int count = 1; count < kMostReads; ++count) {
        PollPause(desktop.clock, kConfirmPause);
        PageRead again = ReadPage(*look.document(), args, shown);
        const bool agreed = again == read;
        read = std::move(again);
        if (agreed)
            return read;
    }
    read.responding = true;
    read.respondingDetail = QStringLiteral("its text changed between reads");
    return read;
}

QString AnswerDetail(const PageAnswer& answer, bool responding, const QString& respondingDetail) {
    if (!answer.promptFound)
        return QStringLiteral("The prompt that was sent is not on the page");
    QString detail = answer.text.isEmpty()
                         ? QStringLiteral("No answer yet")
                         : QStringLiteral("Answer read: %1 characters").arg(answer.text.size());
    if (answer.cut)
        detail += QStringLiteral("; cut at %1 characters").arg(kAnswerTextCap);
    if (responding)
        detail += QStringLiteral("; still answering (") + respondingDetail + u')';
    return detail;
}

}  // namespace

engine::EncodableMap ReadProviderResponse(const platform::Platform& desktop,
                                          const engine::EncodableMap& args) {
    const ProviderPageLook look(desktop, args, ProviderPageLook::Showing::WhenNeeded);
    if (!look.document()) {
        engine::EncodableMap reply = NotRead(look.detail());
        reply[kHidden] = look.hidden();
        reply[kLater] = look.later();
        return reply;
    }
    const PageRead read = ConfirmedRead(desktop, look, args);
    return engine::EncodableMap{{kObserved, true},
                                {kResponding, read.responding},
                                {kText, read.answer.text},
                                {kDetail, AnswerDetail(read.answer, read.responding, read.respondingDetail)},
                                {kHidden, look.hidden()},
                                {kLater, false}};
}

}  // namespace vexa::runner
