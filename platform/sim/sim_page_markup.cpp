#include "platform/sim/sim_page_markup.h"

#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>

#include <variant>
#include <vector>

namespace vexa::platform::sim {

namespace {

constexpr QChar kEmbeddedObject(0xFFFC);

struct MarkupNode {
    QString tag{};   // empty: a text node
    QString text{};  // a text node's words
    QString href{};  // a link's address
    std::vector<MarkupNode> kids{};
};

MarkupNode parse(const QString& xhtml) {
    QXmlStreamReader reader(QStringLiteral("<fragment>") + xhtml + QStringLiteral("</fragment>"));
    MarkupNode root;
    std::vector<MarkupNode*> open{&root};
    bool first = true;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (first) {
                first = false;
                break;
            }
            open.back()->kids.push_back(
                MarkupNode{.tag = reader.name().toString().toLower(),
                           .text = {},
                           .href = reader.attributes().value(QStringLiteral("href")).toString(),
                           .kids = {}});
            open.push_back(&open.back()->kids.back());
            break;
        case QXmlStreamReader::EndElement:
            if (open.size() > 1)
                open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            open.back()->kids.push_back(
                MarkupNode{.tag = {}, .text = reader.text().toString(), .href = {}, .kids = {}});
            break;
        default:
            break;
        }
    }
    Q_ASSERT_X(!reader.hasError(), "addMarkup", qPrintable(reader.errorString()));
    return root;
}

// What one markup node becomes: words that join the text of the element around, or elements.
using Item = std::variant<QString, std::shared_ptr<SimElement>>;

class Builder {
public:
    Builder(SimElement& owner, SimPageFlavour flavour) : m_owner(owner), m_flavour(flavour) {}

    std::vector<Item> build(const MarkupNode& node, int listDepth) {
        if (node.tag.isEmpty())
            return {words(node.text)};
        if (node.tag == u"br")
            return {QStringLiteral("\n")};
        const bool list = node.tag == u"ul" || node.tag == u"ol";
        std::vector<Item> inner;
        if (node.tag == u"li")
            inner.push_back(marker(listDepth));
        for (const MarkupNode& kid : node.kids) {
            if (kid.tag.isEmpty() && kid.text.trimmed().isEmpty() && (list || isRowish(node.tag)))
                continue;  // the white space between list items and cells is no text
            for (Item& item : build(kid, list ? listDepth + 1 : listDepth))
                inner.push_back(std::move(item));
        }
        const QString role = roleOf(node.tag);
        if (role.isEmpty())
            return inner;  // a wrapper the browser leaves out: its content goes to the element around
        auto element = std::make_shared<SimElement>(
            m_owner.desktop(), m_owner.window(), SimElementProps{.type = typeOf(node.tag), .roleName = role});
        if (!node.href.isEmpty())
            element->props.linkAddress = node.href;
        fill(*element, inner);
        return {element};
    }

    // Gives `element` the items as its text and children.
    void fill(SimElement& element, const std::vector<Item>& items) {
        QString text = element.props.text.value_or(QString());
        QString run;
        const auto endRun = [&] {
            if (!run.isEmpty() && m_flavour == SimPageFlavour::Chromium)
                element.addChild(
                    {.type = ControlType::Text, .roleName = QStringLiteral("static"), .text = run});
            run.clear();
        };
        for (const Item& item : items) {
            if (const QString* words = std::get_if<QString>(&item)) {
                // Each text node, and a list item's marker, is a run of its own.
                endRun();
                text += *words;
                run += *words;
                continue;
            }
            endRun();
            text += kEmbeddedObject;
            element.appendChild(std::get<std::shared_ptr<SimElement>>(item));
        }
        // A block whose only content is words: Chromium gives those words as one run still.
        endRun();
        element.props.text = text;
    }

private:
    QString words(const QString& text) const {
        QString collapsed = text;
        collapsed.replace(QChar(u'\n'), u' ');
        if (m_flavour != SimPageFlavour::Firefox)
            return collapsed;
        QString padded;
        for (qsizetype i = 0; i < collapsed.size(); ++i) {
            padded.append(collapsed.at(i));
            if (collapsed.at(i).isLowSurrogate())
                padded.append(QChar(0xFEFF));
        }
        return padded;
    }

    static QString marker(int depth) {
        static const QString markers[] = {QStringLiteral("\u2022 "), QStringLiteral("\u25E6 "),
                                          QStringLiteral("\u25AA ")};
        return markers[std::min(depth - 1, 2)];
    }

    static bool isRowish(const QString& tag) {
        return tag == u"table" || tag == u"tr" || tag == u"tbody" || tag == u"thead";
    }

    QString roleOf(const QString& tag) const {
        if (tag.size() == 2 && tag.front() == u'h' && tag.back().isDigit())
            return QStringLiteral("heading");
        static const QHash<QString, QString> roles{
            {QStringLiteral("p"), QStringLiteral("paragraph")},
            {QStringLiteral("ul"), QStringLiteral("list")},
            {QStringLiteral("ol"), QStringLiteral("list")},
            {QStringLiteral("li"), QStringLiteral("list item")},
            {QStringLiteral("table"), QStringLiteral("table")},
            {QStringLiteral("tr"), QStringLiteral("table row")},
            {QStringLiteral("th"), QStringLiteral("column header")},
            {QStringLiteral("td"), QStringLiteral("table cell")},
            {QStringLiteral("pre"), QStringLiteral("section")},
            {QStringLiteral("code"), QStringLiteral("static")},
            {QStringLiteral("a"), QStringLiteral("link")},
            {QStringLiteral("em"), QStringLiteral("static")},
            {QStringLiteral("strong"), QStringLiteral("static")},
            {QStringLiteral("article"), QStringLiteral("article")},
        };
        return roles.value(tag);  // a plain div or span: left out by both
    }

    static ControlType typeOf(const QString& tag) {
        if (tag == u"a")
            return ControlType::Hyperlink;
        if (tag == u"ul" || tag == u"ol")
            return ControlType::List;
        if (tag == u"li")
            return ControlType::ListItem;
        return ControlType::Text;
    }

    SimElement& m_owner;
    SimPageFlavour m_flavour;
};

}  // namespace

QList<std::shared_ptr<SimElement>> addMarkup(SimElement& parent, const QString& xhtml,
                                             SimPageFlavour flavour) {
    Builder builder(parent, flavour);
    std::vector<Item> items;
    for (const MarkupNode& node : parse(xhtml).kids)
        for (Item& item : builder.build(node, 0))
            items.push_back(std::move(item));
    // The parent's text so far: its own, else one U+FFFC for each child it has.
    if (!parent.props.text)
        parent.props.text = QString(qsizetype(parent.children().size()), kEmbeddedObject);
    QList<std::shared_ptr<SimElement>> added;
    for (const Item& item : items)
        if (const auto* element = std::get_if<std::shared_ptr<SimElement>>(&item))
            added.append(*element);
    builder.fill(parent, items);
    return added;
}

}  // namespace vexa::platform::sim
