#include "app/workspace/docx_document.h"

#include "app/kit/file_io.h"
#include "app/kit/shared_lock_work.h"
#include "office/zip_package.h"

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <optional>

namespace vexa::app {

namespace {

const QString kDeclaration = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");
const QString kWordNamespace = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kRelationshipsNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kOfficeRelationships =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

QByteArray part(const QString& xml) { return (kDeclaration + xml).toUtf8(); }

QString contentTypes() {
    return QStringLiteral(
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/word/document.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(<Override PartName="/word/styles.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
        R"(<Override PartName="/docProps/core.xml" )"
        R"(ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
        R"(<Override PartName="/docProps/app.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)"
        R"(</Types>)");
}

QString relationship(const QString& id, const QString& type, const QString& target) {
    return QStringLiteral(R"(<Relationship Id="%1" Type="%2" Target="%3"/>)").arg(id, type, target);
}

QString packageRelationships() {
    return QStringLiteral(R"(<Relationships xmlns="%1">)").arg(kRelationshipsNamespace) +
           relationship(QStringLiteral("rId1"), kOfficeRelationships + QStringLiteral("/officeDocument"),
                        QStringLiteral("word/document.xml")) +
           relationship(QStringLiteral("rId2"),
                        kRelationshipsNamespace + QStringLiteral("/metadata/core-properties"),
                        QStringLiteral("docProps/core.xml")) +
           relationship(QStringLiteral("rId3"), kOfficeRelationships + QStringLiteral("/extended-properties"),
                        QStringLiteral("docProps/app.xml")) +
           QStringLiteral("</Relationships>");
}

QString documentRelationships(const QStringList& linkTargets) {
    QString rels = QStringLiteral(R"(<Relationships xmlns="%1">)").arg(kRelationshipsNamespace) +
                   relationship(QStringLiteral("rId1"), kOfficeRelationships + QStringLiteral("/styles"),
                                QStringLiteral("styles.xml"));
    for (qsizetype i = 0; i < linkTargets.size(); ++i)
        rels += QStringLiteral(R"(<Relationship Id="rIdLink%1" Type="%2/hyperlink" Target="%3" )"
                               R"(TargetMode="External"/>)")
                    .arg(i + 1)
                    .arg(kOfficeRelationships, DocxDocument::escape(linkTargets.at(i)));
    return rels + QStringLiteral("</Relationships>");
}

QString coreProperties(const QString& title, const QDateTime& created) {
    return QStringLiteral(
               R"(<cp:coreProperties )"
               R"(xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
               R"(xmlns:dc="http://purl.org/dc/elements/1.1/" )"
               R"(xmlns:dcterms="http://purl.org/dc/terms/" )"
               R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)") +
           QStringLiteral("<dc:title>") + DocxDocument::escape(title) + QStringLiteral("</dc:title>") +
           QStringLiteral("<dc:creator>VexaAI</dc:creator>") +
           QStringLiteral(R"(<dcterms:created xsi:type="dcterms:W3CDTF">)") +
           DocxDocument::isoTimestamp(created.toUTC()) + QStringLiteral("Z</dcterms:created>") +
           QStringLiteral("</cp:coreProperties>");
}

QString extendedProperties() {
    return QStringLiteral(
        R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)"
        R"(<Application>VexaAI</Application></Properties>)");
}

// US Letter with one-inch margins, in twentieths of a point.
const QString kSectionProperties =
    QStringLiteral(R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/>)"
                   R"(<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/></w:sectPr>)");

bool isXmlForbidden(char16_t c) {
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

}  // namespace

DocxDocument::DocxDocument(QString styleElements) : m_styleElements(std::move(styleElements)) {}

void DocxDocument::addParagraph(const QString& text, const QString& style) {
    m_paragraphs += QStringLiteral("<w:p>");
    if (!style.isEmpty())
        m_paragraphs += QStringLiteral(R"(<w:pPr><w:pStyle w:val="%1"/></w:pPr>)").arg(escape(style));
    m_paragraphs += QStringLiteral(R"(<w:r><w:t xml:space="preserve">)") + escape(text) +
                    QStringLiteral("</w:t></w:r></w:p>");
}

void DocxDocument::addLinkParagraph(const QString& text, const QString& address, bool live,
                                    const QString& style) {
    m_paragraphs += QStringLiteral("<w:p>");
    if (!style.isEmpty())
        m_paragraphs += QStringLiteral(R"(<w:pPr><w:pStyle w:val="%1"/></w:pPr>)").arg(escape(style));
    const QString words =
        QStringLiteral(R"(<w:t xml:space="preserve">)") + escape(text) + QStringLiteral("</w:t>");
    if (live) {
        m_linkTargets.append(address);
        m_paragraphs += QStringLiteral(R"(<w:hyperlink r:id="rIdLink%1" w:history="1"><w:r><w:rPr>)")
                            .arg(m_linkTargets.size()) +
                        QStringLiteral(R"(<w:color w:val="0563C1"/><w:u w:val="single"/></w:rPr>)") + words +
                        QStringLiteral("</w:r></w:hyperlink>");
    } else {
        m_paragraphs += QStringLiteral("<w:r>") + words + QStringLiteral("</w:r>");
    }
    m_paragraphs += QStringLiteral(R"(<w:r><w:tab/><w:t xml:space="preserve">)") + escape(address) +
                    QStringLiteral("</w:t></w:r></w:p>");
}

QByteArray DocxDocument::documentPart() const {
    // The relationships' namespace is declared only where a link needs it.
    const QString links =
        m_linkTargets.isEmpty() ? QString() : QStringLiteral(R"( xmlns:r="%1")").arg(kOfficeRelationships);
    return part(QStringLiteral(R"(<w:document xmlns:w="%1"%2><w:body>)").arg(kWordNamespace, links) +
                m_paragraphs + kSectionProperties + QStringLiteral("</w:body></w:document>"));
}

QByteArray DocxDocument::package(const QString& title, const QDateTime& created) const {
    const QString styles = QStringLiteral(R"(<w:styles xmlns:w="%1">)").arg(kWordNamespace) +
                           m_styleElements + QStringLiteral("</w:styles>");
    const QList<QPair<QString, QByteArray>> parts{
        {QStringLiteral("[Content_Types].xml"), part(contentTypes())},
        {QStringLiteral("_rels/.rels"), part(packageRelationships())},
        {kDocumentPartName, documentPart()},
        {QStringLiteral("word/styles.xml"), part(styles)},
        {QStringLiteral("word/_rels/document.xml.rels"), part(documentRelationships(m_linkTargets))},
        {QStringLiteral("docProps/core.xml"), part(coreProperties(title, created))},
        {QStringLiteral("docProps/app.xml"), part(extendedProperties())},
    };
    QByteArray bytes = office::writeZipPackage(parts);
    if (bytes.isEmpty())
        throw ServiceError(QStringLiteral("The Word document could not be built."));
    return bytes;
}

QString DocxDocument::escape(QStringView text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'&':
            out += QLatin1String("&amp;");
            continue;
        case u'<':
            out += QLatin1String("&lt;");
            continue;
        case u'>':
            out += QLatin1String("&gt;");
            continue;
        case u'"':
            out += QLatin1String("&quot;");
            continue;
        case u'\'':
            out += QLatin1String("&apos;");
            continue;
        default:
            break;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[++i];
        } else if (QChar::isSurrogate(c) || isXmlForbidden(c)) {
            out += QChar::ReplacementCharacter;
        } else {
            out += text[i];
        }
    }
    return out;
}

QString DocxDocument::isoTimestamp(const QDateTime& time) {
    // The format string is read in the C locale, whatever the system's locale is.
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString DocxDocument::plainText(const QByteArray& documentXml) {
    static const QRegularExpression emptyTab(QStringLiteral(R"(<w:tab[ \t\r\n]*/>)"));
    static const QRegularExpression emptyBreak(QStringLiteral(R"(<w:br[ \t\r\n]*/>)"));
    // Other programs write an empty paragraph as one element (<w:p/>); it is still a line.
    static const QRegularExpression emptyParagraph(QStringLiteral(R"(<w:p(?:[ \t\r\n][^>]*)?/>)"));
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression manyLineFeeds(QStringLiteral("\n{3,}"));

    QString text = QString::fromUtf8(documentXml);
    text.replace(emptyTab, QStringLiteral("\t"));
    text.replace(emptyBreak, QStringLiteral("\n"));
    text.replace(emptyParagraph, QStringLiteral("\n"));
    text.replace(QLatin1String("</w:p>"), QLatin1String("\n"));
    text.remove(tag);
    // &amp; last, so that an escaped entity such as "&amp;lt;" reads as the text "&lt;".
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(manyLineFeeds, QStringLiteral("\n\n"));
    return text.trimmed();
}

QList<DocxParagraph> DocxDocument::paragraphs(const QByteArray& documentXml) {
    QList<DocxParagraph> out;
    QXmlStreamReader xml(documentXml);
    std::optional<DocxParagraph> open;
    bool inText = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        const QStringView name = xml.name();
        if (token == QXmlStreamReader::StartElement) {
            if (name == u"p" && xml.namespaceUri() == kWordNamespace)
                open = DocxParagraph();
            else if (!open)
                continue;
            else if (name == u"pStyle")
                open->style = xml.attributes().value(kWordNamespace, QStringLiteral("val")).toString();
            else if (name == u"t")
                inText = true;
            else if (name == u"tab")
                open->text += u'\t';
            else if (name == u"br")
                open->text += u'\n';
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == u"t") {
                inText = false;
            } else if (name == u"p" && open) {
                out.append(std::move(*open));
                open.reset();
            }
        } else if (token == QXmlStreamReader::Characters && inText && open) {
            open->text += xml.text();
        }
    }
    if (xml.hasError())
        throw DocxFormatError(QStringLiteral("The DOCX body cannot be read: ") + xml.errorString());
    return out;
}

QByteArray DocxDocument::readBody(const QString& path) {
    const QByteArray bytes = readSharedBytes(platform::SharedFile(path, office::kMaxPackageSize));
    const office::ZipReader reader(bytes);
    switch (reader.status()) {
    case office::ZipReader::Status::Ok:
        break;
    case office::ZipReader::Status::Damaged:
        throw DocxFormatError(QStringLiteral("The DOCX %1 is damaged and cannot be read.").arg(path));
    case office::ZipReader::Status::Empty:
    case office::ZipReader::Status::NotZip:
        throw DocxFormatError(QStringLiteral("The file %1 is not a DOCX document.").arg(path));
    }
    const int index = reader.indexOf(kDocumentPartName);
    if (index < 0)
        throw DocxFormatError(kNoBodyMessage);
    const std::optional<QByteArray> body = reader.read(index);
    if (!body)
        throw DocxFormatError(QStringLiteral("The DOCX %1 is damaged and cannot be read.").arg(path));
    return *body;
}

QString DocxDocument::readText(const QString& path) { return plainText(readBody(path)); }

}  // namespace vexa::app
