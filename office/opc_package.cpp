#include "office/opc_package.h"

#include "office/xml_text.h"

#include <QStringList>

namespace vexa::office::detail {

namespace {
using Token = XmlScanner::Token;
}  // namespace

QString normalizedPartName(QString name) {
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name;
}

QString directoryOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

QString relsPartFor(const QString& part) {
    if (part.isEmpty())
        return QStringLiteral("_rels/.rels");
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QString sourceOfRelsPart(const QString& relsPart) {
    const qsizetype marker = relsPart.lastIndexOf(QStringLiteral("_rels/"));
    if (marker < 0 || !relsPart.endsWith(QStringLiteral(".rels")))
        return {};
    const QString file = relsPart.mid(marker + 6);
    return relsPart.left(marker) + file.left(file.size() - 5);
}

QString resolveTarget(const QString& sourcePart, const QString& target) {
    QString t = target;
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype hash = t.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        t.truncate(hash);
    const QString joined = t.startsWith(QLatin1Char('/')) ? t : directoryOf(sourcePart) + t;
    QStringList parts;
    for (const QString& piece : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(piece);
    }
    return parts.join(QLatin1Char('/'));
}

bool relTypeIs(const QString& type, QLatin1String kind) {
    // The two namespaces differ only before the last slash.
    return type.endsWith(kind) && type.size() > kind.size() && type[type.size() - kind.size() - 1] == u'/';
}

std::optional<QList<Relationship>> parseRelationships(QByteArrayView xml) {
    XmlScanner x(xml);
    QList<Relationship> rels;
    if (x.next() != Token::StartElement || x.localName() != "Relationships")
        return std::nullopt;
    for (;;) {
        switch (x.next()) {
        case Token::StartElement:
            if (x.localName() == "Relationship" && x.depth() == 2) {
                Relationship rel;
                rel.id = decodeAttribute(x.attributeValue("Id"));
                rel.type = decodeAttribute(x.attributeValue("Type"));
                rel.target = decodeAttribute(x.attributeValue("Target"));
                rel.external = x.attributeValue("TargetMode") == "External";
                rels.append(rel);
            }
            if (!x.skipElement())
                return std::nullopt;
            break;
        case Token::EndElement:
        case Token::Text:
            break;
        case Token::EndOfDocument:
            return rels;
        case Token::Invalid:
            return std::nullopt;
        }
    }
}

std::optional<QList<ContentType>> parseContentTypes(QByteArrayView xml) {
    XmlScanner x(xml);
    QList<ContentType> types;
    if (x.next() != Token::StartElement || x.localName() != "Types")
        return std::nullopt;
    for (;;) {
        switch (x.next()) {
        case Token::StartElement:
            if (x.depth() == 2 && (x.localName() == "Default" || x.localName() == "Override")) {
                ContentType type;
                type.isDefault = x.localName() == "Default";
                type.key = decodeAttribute(x.attributeValue(type.isDefault ? "Extension" : "PartName"));
                type.contentType = decodeAttribute(x.attributeValue("ContentType"));
                types.append(type);
            }
            if (!x.skipElement())
                return std::nullopt;
            break;
        case Token::EndElement:
        case Token::Text:
            break;
        case Token::EndOfDocument:
            return types;
        case Token::Invalid:
            return std::nullopt;
        }
    }
}

QByteArray writeRelationships(const QList<Relationship>& rels) {
    ByteWriter out;
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"");
    out.append(ns::kPackageRelationships);
    out.append("\">");
    for (const Relationship& rel : rels) {
        out.append("<Relationship Id=\"");
        out.appendEscaped(rel.id, true);
        out.append("\" Type=\"");
        out.appendEscaped(rel.type, true);
        out.append("\" Target=\"");
        out.appendEscaped(rel.target, true);
        out.append(rel.external ? QByteArrayView("\" TargetMode=\"External\"/>") : QByteArrayView("\"/>"));
    }
    out.append("</Relationships>");
    return out.take();
}

QByteArray writeContentTypes(const QList<ContentType>& types) {
    ByteWriter out;
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types xmlns=\"");
    out.append(ns::kContentTypes);
    out.append("\">");
    for (const ContentType& type : types) {
        out.append(type.isDefault ? QByteArrayView("<Default Extension=\"")
                                  : QByteArrayView("<Override PartName=\""));
        out.appendEscaped(type.key, true);
        out.append("\" ContentType=\"");
        out.appendEscaped(type.contentType, true);
        out.append("\"/>");
    }
    out.append("</Types>");
    return out.take();
}

}  // namespace vexa::office::detail
