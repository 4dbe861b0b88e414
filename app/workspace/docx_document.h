#pragma once

// Word documents (.docx) as VexaAI writes them — the saved AI sessions and the project guide —
// and the plain-text reader that turns any DOCX body back into lines.
//
// The package always has the same seven parts: content types, package relationships, the
// document body, the styles, the body's relationships, core and extended properties. Every part
// is one line of XML; each paragraph holds one run with one text element (a link's paragraph: its
// words and its address apart by a tab), so the text reads back line for line.

#include "app/kit/service_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace vexa::app {

// A file that is not a DOCX, or whose body cannot be read.
class DocxFormatError : public ServiceError {
public:
    using ServiceError::ServiceError;
};

// One paragraph of a body as read back: its style id (empty for the default style) and its text,
// w:tab and w:br read as a tab and a line feed.
struct DocxParagraph {
    QString style;
    QString text;
    bool operator==(const DocxParagraph&) const = default;
};

class DocxDocument {
public:
    // `styleElements` are the `w:style` elements of the styles part, in order; each writer keeps
    // its own set.
    explicit DocxDocument(QString styleElements);

    // One paragraph with one run. `style` is a paragraph style id; empty for the default style.
    void addParagraph(const QString& text, const QString& style = {});
    // One paragraph: `text` as a live link to `address` (an external relationship of the body),
    // a tab, then the address itself; `address` none keeps `text` as words only. Reads back as
    // "text<tab>address".
    void addLinkParagraph(const QString& text, const QString& address, bool live, const QString& style = {});

    // The complete package. `title` is plain text; `created` is written in UTC. Throws
    // ServiceError when the archive cannot be built.
    QByteArray package(const QString& title, const QDateTime& created) const;

    // The body part alone (word/document.xml).
    QByteArray documentPart() const;

    // Text for element content or attribute values: & < > " ' become entities. A character
    // that XML 1.0 cannot carry at all (control characters other than tab, line feed and
    // carriage return, lone surrogates, U+FFFE, U+FFFF) becomes U+FFFD, since a single one would
    // make the whole document unreadable.
    static QString escape(QStringView text);

    // yyyy-MM-ddTHH:mm:ss.zzz in the time's own zone, without a zone suffix. QDateTime holds
    // milliseconds, so the optional microsecond digits never appear.
    static QString isoTimestamp(const QDateTime& time);

    // The plain text of a body part: paragraphs (empty ones too) end with a line feed, empty w:tab and w:br
    // elements become a tab and a line feed, other markup is dropped, the five predefined
    // entities are resolved, runs of three or more line feeds shrink to two, and the result is
    // trimmed. Malformed UTF-8 reads as U+FFFD.
    static QString plainText(const QByteArray& documentXml);

    // The body's paragraphs in order, with their styles. Throws DocxFormatError when the XML is
    // not well-formed.
    static QList<DocxParagraph> paragraphs(const QByteArray& documentXml);

    // The body part of a DOCX file, with readText's errors.
    static QByteArray readBody(const QString& path);

    // plainText of the file's body. A file that cannot be read throws FileSystemError; one that
    // is not a ZIP archive, is damaged, or has no word/document.xml throws DocxFormatError.
    static QString readText(const QString& path);

    static inline const QString kDocumentPartName = QStringLiteral("word/document.xml");
    static inline const QString kNoBodyMessage = QStringLiteral("The DOCX has no Word document body.");

private:
    QString m_styleElements;
    QString m_paragraphs;
    QStringList m_linkTargets;  // relationship rIdLink<n> is m_linkTargets[n - 1]
};

}  // namespace vexa::app
