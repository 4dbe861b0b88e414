#include "runner/browser/answer_reading.h"

#include "runner/runner_utils.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

// How a page's accessibility tree becomes text, and where in it the user's own turn and the
// answer after it are. Browsers expose the same page differently: Firefox gives a block's
// text with one U+FFFC per child element, and pads each character outside the BMP with
// U+FEFF; Chromium gives the text runs between those elements as children too, and leaves
// plain wrappers (a div around a message's paragraphs) out of its tree.

namespace vexa::runner {

using platform::AutomationCondition;
using platform::AutomationElement;
using platform::ControlType;
using platform::ElementPtr;
using platform::TreeScope;

namespace {

constexpr QChar kEmbeddedObject(0xFFFC);
constexpr QChar kPadding(0xFEFF);

// The page's own text is kept up to this many answers' worth: an earlier turn longer than an
// answer may be must not hide the turns after it.
constexpr qsizetype kPageCapFactor = 16;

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
        QStringLiteral("alert"),
        QStringLiteral("notification"),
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
    explicit PageText(qsizetype cap) : m_cap(cap), m_pageCap(cap * kPageCapFactor) {}
    PageText(qsizetype cap, qsizetype pageCap) : m_cap(cap), m_pageCap(pageCap) {}

    struct Node {
        qsizetype start = 0;
        qsizetype end = 0;
        int parent = -1;
        bool link = false;
        bool holdsEdit = false;  // the prompt box lies in it: the composer, or a page part around it
        bool heading = false;
        QString role{};
        QString controlName{};  // a button's or picture's name; empty for content
        bool control = false;
        bool edit = false;  // a box to type into
        std::vector<int> kids{};
        ElementPtr element{};  // asked again only for a link's address, or to read the answer's place alone
    };

    void render(const AutomationElement& element, int parent, const ElementPtr& handle = nullptr) {
        if (m_cut)
            return;
        const QString role = element.roleName().value_or(QString()).toLower();
        const std::optional<ControlType> type = role.isEmpty() ? element.controlType() : std::nullopt;
        const Kind kind = KindOf(role, type);
        const int index = int(m_nodes.size());
        m_nodes.push_back(Node{.parent = parent,
                               .link = role == u"link" || type == ControlType::Hyperlink,
                               .heading = role == u"heading",
                               .role = role.isEmpty() && type ? QString::number(int(*type)) : role,
                               .control = kind == Kind::Control});
        if (kind == Kind::Control)
            m_nodes[index].controlName = element.name().value_or(QString());
        m_nodes[index].element = handle;
        if (parent >= 0)
            m_nodes[parent].kids.push_back(index);
        const bool block = IsBlockRole(role) || type == ControlType::Document || type == ControlType::Group ||
                           type == ControlType::ListItem || type == ControlType::List;
        if (block)
            m_breakPending = true;
        m_nodes[index].start = m_out.size();
        if (kind == Kind::Edit) {
            m_nodes[index].edit = true;
            markEdit(index);
        } else if (kind == Kind::Content)
            renderContent(element, index, role, type);
        m_nodes[index].end = m_out.size();
        if (block)
            m_breakPending = true;
    }

    // A root that stands for an element whose children are rendered one by one (renderChild),
    // from any of them on: a part of the page read without the rest.
    void beginPart() { m_nodes.push_back(Node{.role = QStringLiteral("part")}); }
    // The child's node.
    int renderChild(const ElementPtr& kid) {
        const int index = int(m_nodes.size());
        render(*kid, 0, kid);
        m_nodes[0].end = m_out.size();
        return index;
    }
    static QList<ElementPtr> childrenOf(const AutomationElement& element) { return children(element); }

    const QString& out() const { return m_out; }
    bool cut() const { return m_cut; }
    const std::vector<Node>& nodes() const { return m_nodes; }
    QStringView view(qsizetype start, qsizetype end) const {
        return QStringView(m_out).mid(start, end - start);
    }
    QStringView view(int index) const { return view(m_nodes[index].start, m_nodes[index].end); }
    // Whether text between these positions could not be read from the browser.
    bool unreadableWithin(qsizetype start, qsizetype end) const {
        return std::any_of(m_unreadable.begin(), m_unreadable.end(),
                           [&](qsizetype at) { return at > start && at <= end; });
    }
    // Whether text the page holds was left out of the buffer between these positions.
    bool cutWithin(qsizetype start, qsizetype end) const {
        if (m_cut && end >= m_out.size())
            return true;
        return std::any_of(m_pieceCuts.begin(), m_pieceCuts.end(),
                           [&](qsizetype at) { return at > start && at <= end; });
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
                render(*cell, index, cell);
            }
            return;
        }
        const std::optional<QString> text = element.textContent();
        if (text && text->contains(kEmbeddedObject)) {
            renderHypertext(*text, children(element), index);
            return;
        }
        if (text && text->isEmpty() && !children(element).isEmpty()) {
            // Words the browser could not give (Chromium's answer for text holding a lone
            // surrogate is an empty text): one U+FFFD stands for them, and the read says so.
            append(QString(QChar(QChar::ReplacementCharacter)));
            m_unreadable.push_back(m_out.size());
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
            render(*kid, index, kid);
    }

    // A text in which each U+FFFC stands for the next child element. Where there are more
    // children than U+FFFC, the browser also gives the text runs around them as children
    // (Chromium): each run is the next part of the text before an U+FFFC and is passed over,
    // the text itself already holds its words.
    void renderHypertext(const QString& text, const QList<ElementPtr>& kids, int index) {
        const bool runsToo = kids.size() > text.count(kEmbeddedObject);
        qsizetype next = 0;
        qsizetype from = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text.at(i) != kEmbeddedObject)
                continue;
            const QStringView literal = QStringView(text).mid(from, i - from);
            append(literal);
            if (runsToo)
                next = pastRuns(kids, next, literal);
            from = i + 1;
            if (i < text.size() && next < kids.size()) {
                render(*kids.at(next), index, kids.at(next));
                ++next;
            }
        }
    }

    static qsizetype pastRuns(const QList<ElementPtr>& kids, qsizetype next, QStringView literal) {
        qsizetype at = 0;
        while (at < literal.size() && next < kids.size()) {
            const std::optional<QString> run = kids.at(next)->textContent();
            if (!run || run->isEmpty() || run->contains(kEmbeddedObject) || !literal.mid(at).startsWith(*run))
                break;
            at += run->size();
            ++next;
        }
        return next;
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
        if (text.size() > m_cap) {
            text = text.left(m_cap);
            m_pieceCuts.push_back(m_out.size() + m_cap);
        }
        if (m_out.size() + text.size() > m_pageCap) {
            text = text.left(m_pageCap - m_out.size());
            m_cut = true;
        }
        appendClean(text);
    }

    // The browser's artefacts out, the page's characters kept: Firefox's U+FEFF after a
    // character outside the BMP goes; a NUL or a lone surrogate (which no file or later
    // reader takes) becomes U+FFFD, so the paragraph around it stays whole.
    void appendClean(QStringView text) {
        const auto odd = [](QChar c) { return c == kPadding || c.isNull() || c.isSurrogate(); };
        if (std::none_of(text.begin(), text.end(), odd)) {
            m_out.append(text);
            return;
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == kPadding && !m_out.isEmpty() && m_out.back().isLowSurrogate())
                continue;
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                m_out.append(c);
                m_out.append(text.at(++i));
                continue;
            }
            m_out.append(c.isNull() || c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c);
        }
    }

    qsizetype m_cap;
    qsizetype m_pageCap;
    QString m_out;
    std::vector<Node> m_nodes;
    std::vector<qsizetype> m_pieceCuts;   // where a text longer than an answer may be was cut
    std::vector<qsizetype> m_unreadable;  // where the browser gave no words for a text
    bool m_breakPending = false;
    bool m_cut = false;  // the page ran past kPageCapFactor answers: the rest is not read
};

QString TrimLineBreaks(QStringView text) {
    qsizetype from = 0;
    while (from < text.size() && (text.at(from) == u'\n' || text.at(from) == u'\r'))
        ++from;
    qsizetype to = text.size();
    while (to > from && text.at(to - 1).isSpace())
        --to;
    return text.mid(from, to - from).toString();
}

// A text as compared with the prompt: white space of any kind and line breaks as one space,
// none at the ends, and the browser's U+FEFF padding gone.
QString Fold(QStringView text) {
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (const QChar c : text) {
        if (c == kPadding)
            continue;
        if (c.isSpace()) {
            space = !out.isEmpty();
            continue;
        }
        if (space)
            out.append(u' ');
        space = false;
        out.append(c);
    }
    return out;
}

// Sibling elements `first` to `last` under `parent`: one element, or the lines of a message
// shown as blocks with no element of their own around them.
struct Span {
    int parent = -1;
    int first = -1;
    int last = -1;
};

qsizetype StartOf(const PageText& page, const Span& span) { return page.nodes()[span.first].start; }
qsizetype EndOf(const PageText& page, const Span& span) { return page.nodes()[span.last].end; }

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

// The shapes of a span's elements, or their roles where they have no shape.
QString ShapeOf(const PageText& page, const Span& span) {
    const auto& siblings = page.nodes()[span.parent].kids;
    QString shape;
    for (auto at = std::find(siblings.begin(), siblings.end(), span.first); at != siblings.end(); ++at) {
        const QString one = ShapeOf(page, *at);
        shape += (one.isEmpty() ? page.nodes()[*at].role : one) + u';';
        if (*at == span.last)
            break;
    }
    return shape;
}

// Every element, and every run of sibling elements, that shows exactly the prompt (folded
// alike), in page order. Links and the composer never do.
std::vector<Span> PromptSpans(const PageText& page, const QString& wanted) {
    const auto& nodes = page.nodes();
    const qsizetype longest = wanted.size() * 2 + 256;
    const auto usable = [&](int i) { return !nodes[i].link && !nodes[i].holdsEdit; };
    const auto firstWord = [&](int i) {
        const QStringView text = page.view(i);
        const auto at =
            std::find_if(text.begin(), text.end(), [](QChar c) { return !c.isSpace() && c != kPadding; });
        return at != text.end() && *at == wanted.front();
    };
    std::vector<Span> found;
    for (int i = 0; i < int(nodes.size()); ++i) {
        const qsizetype length = nodes[i].end - nodes[i].start;
        if (length < wanted.size() || !usable(i))
            continue;
        if (length <= longest && firstWord(i) && Fold(page.view(i)) == wanted)
            found.push_back(Span{nodes[i].parent, i, i});
        const std::vector<int>& kids = nodes[i].kids;
        for (size_t a = 0; a + 1 < kids.size(); ++a) {
            if (!usable(kids[a]) || nodes[kids[a]].end - nodes[kids[a]].start > longest ||
                !firstWord(kids[a]))
                continue;
            for (size_t b = a; b < kids.size() && usable(kids[b]); ++b) {
                const qsizetype start = nodes[kids[a]].start;
                if (nodes[kids[b]].end - start > longest)
                    break;
                const QString folded = Fold(page.view(start, nodes[kids[b]].end));
                if (!wanted.startsWith(folded))
                    break;
                if (b > a && folded == wanted && Fold(page.view(kids[b])).size() > 0) {
                    found.push_back(Span{i, kids[a], kids[b]});
                    break;
                }
            }
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [&](const Span& x, const Span& y) { return StartOf(page, x) < StartOf(page, y); });
    return found;
}

// Where the answer to a turn lies: from the turn outwards, the first level at which
// something follows it, up to the composer or the user's next turn.
struct Answer {
    Span turn;       // the turn as seen at that level
    int first = -1;  // the answer's first and last element there; -1: none yet
    int last = -1;
};

Answer AnswerAfter(const PageText& page, Span turn) {
    const auto& nodes = page.nodes();
    while (turn.parent >= 0) {
        const std::vector<int>& siblings = nodes[turn.parent].kids;
        auto at = std::find(siblings.begin(), siblings.end(), turn.last);
        QString turnShape = turn.first == turn.last ? ShapeOf(page, turn.first) : QString();
        Answer answer{turn};
        bool composer = false;
        for (++at; at != siblings.end(); ++at) {
            if (nodes[*at].holdsEdit) {
                composer = true;
                break;
            }
            if (page.view(*at).trimmed().isEmpty())
                continue;
            if (!turnShape.isEmpty() && ShapeOf(page, *at) == turnShape) {
                if (answer.first >= 0)
                    break;
                turnShape.clear();  // the answer looks like our turn: shapes cannot tell them apart
            }
            if (answer.first < 0)
                answer.first = *at;
            answer.last = *at;
        }
        if (answer.first >= 0 || composer)
            return answer;
        turn = Span{nodes[turn.parent].parent, turn.parent, turn.parent};
    }
    return Answer{turn};
}

// Whether `span`, lying inside `answer`, is the answer quoting the prompt (a table cell, a
// list item, a heading) rather than the user asking it again: a turn of the user's stands
// whole at the turns' level, shaped as the turn before it.
bool QuotesThePrompt(const PageText& page, const Span& span, const Answer& answer, const QString& wanted) {
    const auto& nodes = page.nodes();
    const auto atLevel = [&](int node) {
        while (node >= 0 && nodes[node].parent != answer.turn.parent)
            node = nodes[node].parent;
        return node;
    };
    const Span whole{answer.turn.parent, atLevel(span.first), atLevel(span.last)};
    if (whole.first < 0 || whole.last < 0 ||
        Fold(page.view(StartOf(page, whole), EndOf(page, whole))) != wanted)
        return true;
    return ShapeOf(page, whole) != ShapeOf(page, answer.turn);
}

// The answer to the user's last turn that asked the prompt. Each showing of the prompt
// after the one before is either that answer quoting it or the user asking it again.
std::optional<Answer> FindOurAnswer(const PageText& page, const QString& prompt) {
    const QString wanted = Fold(prompt);
    if (wanted.isEmpty())
        return std::nullopt;
    std::optional<Answer> ours;
    for (const Span& span : PromptSpans(page, wanted)) {
        if (ours && ours->first >= 0 && StartOf(page, span) >= page.nodes()[ours->first].start &&
            EndOf(page, span) <= page.nodes()[ours->last].end && QuotesThePrompt(page, span, *ours, wanted))
            continue;
        if (ours && StartOf(page, span) >= StartOf(page, ours->turn) &&
            EndOf(page, span) <= EndOf(page, ours->turn))
            continue;  // an element of the same turn
        ours = AnswerAfter(page, span);
    }
    return ours;
}

// A speaker label as compared: folded, without regard to case, and with no space before its
// colon (French writes "a dit :").
QString LabelKey(QStringView text) {
    QString key = Fold(text).toCaseFolded();
    if (key.endsWith(u':'))
        key = key.chopped(1).trimmed() + u':';
    return key;
}

// Whether a heading only says who speaks. Without the site's own labels, the English form
// "<name> said:" stands.
bool IsSpeakerLabel(QStringView heading, const QStringList& labels) {
    if (labels.isEmpty()) {
        static const QRegularExpression english(QStringLiteral("^\\S.{0,40} said:$"));
        return english.match(Fold(heading)).hasMatch();
    }
    const QString key = LabelKey(heading);
    return std::any_of(labels.begin(), labels.end(),
                       [&key](const QString& label) { return LabelKey(label) == key; });
}

// Where the answer's text begins: after a heading that only says who speaks ("ChatGPT
// said:", visually hidden on the page for screen readers) at its very start.
qsizetype PastSpeakerLabel(const PageText& page, int first, const QStringList& labels) {
    const auto& nodes = page.nodes();
    for (int node = first; node >= 0;) {
        if (nodes[node].heading)
            return IsSpeakerLabel(page.view(node), labels) ? nodes[node].end : nodes[first].start;
        int next = -1;
        for (int kid : nodes[node].kids) {
            if (!page.view(kid).trimmed().isEmpty()) {
                next = kid;
                break;
            }
        }
        if (next < 0 || !Fold(page.view(nodes[node].start, nodes[next].start)).isEmpty())
            break;
        node = next;
    }
    return nodes[first].start;
}

// The links shown between two positions of the page, in page order, each once: their words
// folded to one line (the address where they have none) and their addresses as the page gives
// them. A link without an address is only words.
QList<AnswerLink> LinksWithin(const PageText& page, qsizetype start, qsizetype end) {
    QList<AnswerLink> links;
    QSet<QPair<QString, QString>> seen;
    for (const PageText::Node& node : page.nodes()) {
        if (!node.link || !node.element || node.start < start || node.end > end)
            continue;
        const QString address = node.element->linkAddress().value_or(QString()).trimmed();
        if (address.isEmpty())
            continue;
        QString text = Fold(page.view(node.start, node.end));
        if (text.isEmpty())
            text = address;
        if (text.size() > kLinkTextCap) {
            qsizetype keep = kLinkTextCap - 1;
            if (text.at(keep - 1).isHighSurrogate())
                --keep;
            text = text.left(keep) + QChar(0x2026);
        }
        if (seen.contains({text, address}))
            continue;
        seen.insert({text, address});
        links.append(AnswerLink{text, address});
    }
    return links;
}

PageAnswer AnswerIn(const PageText& page, const std::optional<Answer>& found,
                    const QStringList& speakerLabels, qsizetype cap) {
    PageAnswer answer;
    answer.promptFound = found.has_value();
    if (!found || found->first < 0)
        return answer;
    const qsizetype start = PastSpeakerLabel(page, found->first, speakerLabels);
    const qsizetype end = page.nodes()[found->last].end;
    answer.text = TrimLineBreaks(page.view(start, end));
    answer.cut = answer.text.size() > cap || page.cutWithin(start, end);
    answer.unreadable = page.unreadableWithin(start, end);
    answer.text.truncate(cap);
    answer.links = LinksWithin(page, start, end);
    const auto& nodes = page.nodes();
    if (found->turn.parent >= 0)
        answer.place = AnswerPlace{.container = nodes[found->turn.parent].element,
                                   .turnFirst = nodes[found->turn.first].element,
                                   .turnLast = nodes[found->turn.last].element};
    if (!answer.place.container || !answer.place.turnFirst || !answer.place.turnLast)
        answer.place = {};
    return answer;
}

// ---- The page's signs.

// A sign's words as compared: folded as the prompt is, without case, one kind of apostrophe.
QString FoldSign(QStringView text) {
    QString folded = Fold(text).toCaseFolded();
    folded.replace(QChar(0x2019), u'\'');
    return folded;
}

QStringList FoldSigns(const QStringList& signs) {
    QStringList folded;
    for (const QString& sign : signs)
        if (const QString one = FoldSign(sign); !one.isEmpty())
            folded.append(one);
    return folded;
}

bool HoldsAny(const QString& folded, const QStringList& signs) {
    return std::any_of(signs.begin(), signs.end(),
                       [&](const QString& sign) { return folded.contains(sign); });
}

// Where the first of the signs stands in a folded text; -1 when none does.
qsizetype FirstSignAt(const QString& folded, const QStringList& signs) {
    qsizetype first = -1;
    for (const QString& sign : signs) {
        const qsizetype at = folded.indexOf(sign);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    return first;
}

// Whether a quotation mark opens somewhere in `text`; an apostrophe inside a word ("you've") is none.
bool OpensQuote(QStringView text) {
    static const QString quotes = QStringLiteral("\"'\u201C\u201D\u201E\u2018\u00AB\u00BB\u2039\u300C");
    for (qsizetype i = 0; i < text.size(); ++i)
        if (quotes.contains(text.at(i)) &&
            !(text.at(i) == u'\'' && i > 0 && text.at(i - 1).isLetterOrNumber()))
            return true;
    return false;
}

// A message the site shows says it from its first words; an answer that mentions it puts it in
// quotation marks or further into a sentence.
bool SaysItFirst(const QString& folded, const QStringList& signs) {
    constexpr qsizetype kLeadIn = 40;
    const qsizetype at = FirstSignAt(folded, signs);
    if (at < 0 || at > kLeadIn)
        return false;
    return !OpensQuote(QStringView(folded).left(at));
}

// The innermost element between `from` and `to` whose words hold one of the signs, the first in
// page order; -1 when none does.
int InnermostWith(const PageText& page, qsizetype from, qsizetype to, const QStringList& signs) {
    if (signs.isEmpty() || !HoldsAny(FoldSign(page.view(from, to)), signs))
        return -1;
    const auto& nodes = page.nodes();
    int best = -1;
    for (int i = 0; i < int(nodes.size()); ++i) {
        const auto& node = nodes[i];
        if (node.start < from || node.end > to || node.start == node.end)
            continue;
        if (best >= 0 && (node.start < nodes[best].start || node.end > nodes[best].end))
            continue;
        if (HoldsAny(FoldSign(page.view(i)), signs))
            best = i;
    }
    return best;
}

// The innermost elements between `from` and `to` that say one of the signs from their first words,
// in page order.
std::vector<int> SignSayers(const PageText& page, qsizetype from, qsizetype to, const QStringList& signs) {
    std::vector<int> found;
    if (signs.isEmpty() || from >= to || !HoldsAny(FoldSign(page.view(from, to)), signs))
        return found;
    const auto& nodes = page.nodes();
    const auto holds = [&](int node) { return HoldsAny(FoldSign(page.view(node)), signs); };
    for (int i = 0; i < int(nodes.size()); ++i) {
        const auto& node = nodes[i];
        if (node.start < from || node.end > to || node.start == node.end || !holds(i) ||
            std::any_of(node.kids.begin(), node.kids.end(), holds))
            continue;
        if (SaysItFirst(FoldSign(page.view(i)), signs))
            found.push_back(i);
    }
    return found;
}

// At most this many characters of the page's words are quoted.
constexpr qsizetype kSignQuote = 300;
// A limit or error message is a few sentences; an element with more words than this is an answer.
constexpr qsizetype kLongestNotice = 400;

// Whether nothing but a speaker label stands between two positions of the page.
bool OnlyLabelBetween(const PageText& page, qsizetype from, qsizetype to, const QStringList& labels) {
    const QStringView between = page.view(from, to);
    return Fold(between).isEmpty() || IsSpeakerLabel(between, labels);
}

// The whole message around an element that says a sign first: the largest element around it,
// between `from` and `to`, that begins with it and holds no more than a message does. A message
// of several paragraphs is one element around them.
int NoticeAround(const PageText& page, int node, qsizetype from, qsizetype to, const QStringList& labels) {
    const auto& nodes = page.nodes();
    int notice = node;
    for (int up = nodes[node].parent; up >= 0; up = nodes[up].parent) {
        if (nodes[up].start < from || nodes[up].end > to || nodes[up].holdsEdit ||
            !OnlyLabelBetween(page, nodes[up].start, nodes[notice].start, labels) ||
            Fold(page.view(up)).size() > kLongestNotice)
            break;
        notice = up;
    }
    return notice;
}

// Whether the answer read is no more than the message at `notice`: the message is all of it, or,
// where the page left the wrapper around the message's paragraphs out, it leads the answer and the
// paragraphs after it are no more than a message holds.
bool NoticeIsTheAnswer(const PageText& page, const Answer& found, int notice, const QString& quote,
                       const QString& said, const QStringList& labels) {
    const auto& nodes = page.nodes();
    if (quote == said)
        return true;
    if (said.size() > kLongestNotice ||
        !OnlyLabelBetween(page, nodes[found.first].start, nodes[notice].start, labels))
        return false;
    // Paragraphs only: a message's wrapper, or another message after it, is an element of its own.
    const auto& siblings = nodes[found.turn.parent].kids;
    auto at = std::find(siblings.begin(), siblings.end(), found.first);
    for (; at != siblings.end(); ++at) {
        if (!page.view(*at).trimmed().isEmpty() && nodes[*at].role != u"paragraph" &&
            !IsSpeakerLabel(page.view(*at), labels))
            return false;
        if (*at == found.last)
            break;
    }
    return true;
}

// Whether the message at `notice` opens the answer as an element of its own at the answer's level
// (not a quotation inside it) and more of the answer follows it.
bool OpensTheAnswer(const PageText& page, const Answer& found, int notice, const QStringList& labels) {
    const auto& nodes = page.nodes();
    return found.first >= 0 && nodes[notice].parent == found.turn.parent &&
           nodes[notice].role != u"block quote" && Fold(page.view(notice)).size() <= kLongestNotice &&
           OnlyLabelBetween(page, nodes[found.first].start, nodes[notice].start, labels) &&
           !Fold(page.view(nodes[notice].end, nodes[found.last].end)).isEmpty();
}

// Whether a message was on the page before the prompt was sent (a banner that stands there).
bool IsStanding(const QString& quote, const QStringList& standing) {
    const QString folded = FoldSign(quote);
    return std::any_of(standing.begin(), standing.end(), [&](const QString& text) {
        const QString one = FoldSign(text);
        return !one.isEmpty() && (one.contains(folded) || folded.contains(one));
    });
}

// A message that stood on the page before the send is no part of this turn's answer: the answer
// begins after the ones that open it, and is none when they are all of it.
void SkipStanding(const PageText& page, Answer& found, const QStringList& standing) {
    if (standing.isEmpty() || found.first < 0)
        return;
    const auto& siblings = page.nodes()[found.turn.parent].kids;
    auto at = std::find(siblings.begin(), siblings.end(), found.first);
    const auto last = std::find(siblings.begin(), siblings.end(), found.last);
    for (; at != siblings.end() && at <= last; ++at) {
        const QString text = Fold(page.view(*at));
        if (!text.isEmpty() && !IsStanding(text, standing))
            break;
    }
    if (at == siblings.end() || at > last)
        found.first = found.last = -1;
    else
        found.first = *at;
}

void NameSignsWithoutTurn(const PageText& page, const PageSignTexts& signs, PageAnswer& answer) {
    const auto& nodes = page.nodes();
    if (const int node = InnermostWith(page, 0, page.out().size(), FoldSigns(signs.verification));
        node >= 0) {
        answer.sign = PageSign::Verification;
        answer.signText = Fold(page.view(node)).left(kSignQuote);
        return;
    }
    const QStringList signIn = FoldSigns(signs.signIn);
    for (int i = 0; i < int(nodes.size()); ++i) {
        const QString name = nodes[i].control ? nodes[i].controlName
                             : nodes[i].link  ? page.view(i).toString()
                                              : QString();
        if (!name.isEmpty() && signIn.contains(FoldSign(name))) {
            answer.sign = PageSign::SignIn;
            answer.signText = Fold(name).left(kSignQuote);
            return;
        }
    }
    if (std::none_of(nodes.begin(), nodes.end(), [](const PageText::Node& node) { return node.edit; }))
        answer.sign = PageSign::NoComposer;
}

// A limit or error message after the turn names it: in place of the answer when it is all the
// answer says, or apart from the answer, up to the composer (a banner there). A message that was on
// the page before the send is not this turn's, and not its answer either.
void NameSignsAfterTurn(const PageText& page, const Answer& found, const PageSignTexts& signs,
                        PageAnswer& answer) {
    const auto& nodes = page.nodes();
    const qsizetype from = EndOf(page, found.turn);
    qsizetype to = page.out().size();
    for (const auto& node : nodes) {
        if (node.edit && node.start >= from) {
            to = node.start;
            break;
        }
    }
    const bool hasAnswer = found.first >= 0;
    const qsizetype answerFrom = hasAnswer ? nodes[found.first].start : to;
    const qsizetype answerTo = hasAnswer ? nodes[found.last].end : to;
    const QString said = Fold(answer.text);
    for (const auto& [texts, sign] : {std::pair{&signs.usageLimit, PageSign::UsageLimit},
                                      std::pair{&signs.siteError, PageSign::SiteError}}) {
        for (const int node : SignSayers(page, from, to, FoldSigns(*texts))) {
            const int notice = NoticeAround(page, node, from, to, signs.speakerLabels);
            const QString quote =
                Fold(page.view(PastSpeakerLabel(page, notice, signs.speakerLabels), nodes[notice].end));
            const bool inAnswer = nodes[notice].start >= answerFrom && nodes[notice].end <= answerTo;
            const bool whole =
                inAnswer && NoticeIsTheAnswer(page, found, notice, quote, said, signs.speakerLabels);
            if (IsStanding(quote, signs.standing)) {
                if (whole) {
                    answer.text.clear();
                    answer.links.clear();
                    answer.cut = answer.unreadable = false;
                }
                continue;
            }
            if (inAnswer && !whole) {
                // An answer quoting the message or opening with words like it; or the message standing
                // as a message of its own before the answer the page wrote anyway.
                if (answer.openingNotice.isEmpty() &&
                    OpensTheAnswer(page, found, notice, signs.speakerLabels))
                    answer.openingNotice = quote;
                continue;
            }
            answer.sign = sign;
            answer.signText = (whole ? said : quote).left(kSignQuote);
            return;
        }
    }
}

}  // namespace

PageSignTexts PageSignTextsArg(const engine::EncodableMap& args) {
    return PageSignTexts{.signIn = StringListArg(&args, QStringLiteral("signInNames")),
                         .verification = StringListArg(&args, QStringLiteral("verificationTexts")),
                         .usageLimit = StringListArg(&args, QStringLiteral("usageLimitTexts")),
                         .siteError = StringListArg(&args, QStringLiteral("siteErrorTexts")),
                         .speakerLabels = StringListArg(&args, QStringLiteral("speakerLabels")),
                         .standing = StringListArg(&args, QStringLiteral("standingNotices"))};
}

QString PageSignName(PageSign sign) {
    switch (sign) {
    case PageSign::None:
        return {};
    case PageSign::SignIn:
        return QStringLiteral("signIn");
    case PageSign::Verification:
        return QStringLiteral("verification");
    case PageSign::UsageLimit:
        return QStringLiteral("usageLimit");
    case PageSign::SiteError:
        return QStringLiteral("siteError");
    case PageSign::NoComposer:
        return QStringLiteral("noComposer");
    }
    return {};
}

namespace {

// The container's children from the turn's first element on; none when the turn is no longer among
// them. Asked from the turn's own place where the browser tells it: a long conversation before the
// turn is then not asked for, element by element, on every read.
QList<ElementPtr> ChildrenFromTurn(const platform::Automation& automation, const AnswerPlace& place) {
    const auto isTurn = [&](const ElementPtr& kid) {
        return kid && automation.sameElement(*kid, *place.turnFirst);
    };
    if (const std::optional<int> index = place.turnFirst->indexInParent()) {
        const auto kids = place.container->childrenFrom(*index);
        if (kids.ok() && !kids.value.isEmpty() && isTurn(kids.value.first()))
            return kids.value;
        return {};
    }
    const QList<ElementPtr> kids = PageText::childrenOf(*place.container);
    const auto first = std::find_if(kids.begin(), kids.end(), isTurn);
    return first == kids.end() ? QList<ElementPtr>{} : kids.mid(first - kids.begin());
}

}  // namespace

PageAnswer ReadAnswerAfterPrompt(const AutomationElement& document, const QString& prompt,
                                 const QStringList& speakerLabels, qsizetype cap) {
    PageSignTexts labelsOnly;
    labelsOnly.speakerLabels = speakerLabels;
    return ReadAnswerAndSigns(document, prompt, labelsOnly, cap);
}

PageAnswer ReadAnswerAndSigns(const AutomationElement& document, const QString& prompt,
                              const PageSignTexts& signs, qsizetype cap) {
    PageText page(cap);
    page.render(document, -1);
    std::optional<Answer> found = FindOurAnswer(page, prompt);
    if (found)
        SkipStanding(page, *found, signs.standing);
    PageAnswer answer = AnswerIn(page, found, signs.speakerLabels, cap);
    if (signs.isEmpty())
        return answer;
    if (!found)
        NameSignsWithoutTurn(page, signs, answer);
    else
        NameSignsAfterTurn(page, *found, signs, answer);
    return answer;
}

std::optional<PageAnswer> ReadAnswerAt(const platform::Automation& automation, const AnswerPlace& place,
                                       const PageSignTexts& signs, qsizetype cap) {
    if (!place.container || !place.turnFirst || !place.turnLast)
        return std::nullopt;
    const QList<ElementPtr> kids = ChildrenFromTurn(automation, place);
    const auto first = kids.begin();
    if (first == kids.end())
        return std::nullopt;  // the turn left the page, or the page went with its tab
    PageText page(cap);
    page.beginPart();
    Span turn{0, -1, -1};
    for (auto at = first; at != kids.end(); ++at) {
        const int node = page.renderChild(*at);
        if (turn.first < 0)
            turn.first = node;
        if (turn.last < 0 && automation.sameElement(**at, *place.turnLast))
            turn.last = node;
        if (page.nodes()[node].holdsEdit)
            break;  // the composer: the answer lies before it
    }
    if (turn.last < 0)
        return std::nullopt;
    Answer found = AnswerAfter(page, turn);
    if (found.turn.parent != 0 || found.first < 0)
        return std::nullopt;  // the answer is no longer where it was: the whole page tells where
    SkipStanding(page, found, signs.standing);
    PageAnswer answer = AnswerIn(page, found, signs.speakerLabels, cap);
    answer.place = place;
    if (!signs.isEmpty())
        NameSignsAfterTurn(page, found, signs, answer);
    return answer;
}

QStringList StandingNotices(const platform::Automation& automation, const AutomationElement& promptBox,
                            const PageSignTexts& signs) {
    constexpr int kLevels = 6;
    const QStringList sayers = FoldSigns(signs.usageLimit) + FoldSigns(signs.siteError);
    QStringList standing;
    if (sayers.isEmpty())
        return standing;
    auto up = promptBox.parentElement();
    ElementPtr below;  // the element on the way up from the prompt box; none: the box itself
    for (int level = 0; level < kLevels && up.ok() && up.value; ++level) {
        const QList<ElementPtr> kids = PageText::childrenOf(*up.value);
        const AutomationElement& on = below ? *below : promptBox;
        const auto at = std::find_if(kids.begin(), kids.end(), [&](const ElementPtr& kid) {
            return kid && automation.sameElement(*kid, on);
        });
        // The elements before the composer, nearest first, down to the conversation (more words
        // than a message): a banner stands between the two.
        for (auto before = at; before != kids.begin();) {
            --before;
            PageText text(kLongestNotice, kLongestNotice * 2);
            text.render(**before, -1);
            const QString words = Fold(text.out());
            if (text.cut() || words.size() > kLongestNotice)
                return standing;
            // A message that is the whole element; a conversation with one in it opens with the user's words.
            const std::vector<int> said = SignSayers(text, 0, text.out().size(), sayers);
            if (!said.empty() && NoticeAround(text, said.front(), 0, text.out().size(), {}) == 0)
                standing.append(words);
        }
        below = up.value;
        up = up.value->parentElement();
    }
    return standing;
}

QString PlainTextOf(const AutomationElement& element, qsizetype cap) {
    PageText page(cap);
    page.render(element, -1);
    return TrimLineBreaks(page.out()).left(cap);
}

}  // namespace vexa::runner
