#pragma once

// Internal to office/: a small, forgiving XML scanner for the package parts we read, and the
// escaping used when we write them. Workbooks can be large, so both work on UTF-8 bytes
// without building a DOM or allocating per element.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <vector>

namespace vexa::office {

// The value of one hexadecimal digit (either case), or -1.
constexpr int hexDigitValue(char16_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace vexa::office

namespace vexa::office::detail {

// Equal bytes. Names and short values are a few bytes: compared inline, they cost less than a
// call to memcmp, and scanning a sheet compares several per cell.
inline bool sameName(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.data()[i] != b.data()[i])
            return false;
    }
    return true;
}

struct XmlAttribute {
    QByteArrayView name;       // qualified, as written
    QByteArrayView value;      // raw, entities not decoded
    qsizetype begin = 0;       // offset of the name in the document
    qsizetype valueBegin = 0;  // offset of the first value byte
    qsizetype end = 0;         // offset just past the closing quote
    QByteArrayView local;      // name without its prefix

    QByteArrayView localName() const { return local; }
};

// Pull scanner over one XML document. Names are matched by local name: writers differ in the
// prefixes they bind to the SpreadsheetML namespaces. Comments, processing instructions and
// the document type are skipped; entities other than the predefined and numeric ones are left
// as written. Anything it cannot make sense of ends the scan with Invalid.
class XmlScanner {
public:
    enum Token { StartElement, EndElement, Text, EndOfDocument, Invalid };

    explicit XmlScanner(QByteArrayView document);
    // Goes on with a document inside `openElements` (qualified names, the root first), for a part
    // read a piece at a time. The names must outlive the scanner.
    XmlScanner(QByteArrayView fragment, const std::vector<QByteArrayView>& openElements);
    // Scans only [begin, end) of `document`, inside `openElements`; offsets stay the document's, so
    // they can slice it as a whole-document scan's do.
    XmlScanner(QByteArrayView document, qsizetype begin, qsizetype end,
               const std::vector<QByteArrayView>& openElements);

    Token next();
    Token token() const { return m_token; }

    // Current element (StartElement, EndElement).
    QByteArrayView name() const { return m_name; }
    QByteArrayView localName() const { return m_localName; }
    QByteArrayView prefix() const;  // "" or "x" for <x:c>
    bool isSelfClosing() const { return m_selfClosing; }
    const std::vector<XmlAttribute>& attributes() const { return m_attributes; }
    const XmlAttribute* attribute(QByteArrayView localName) const;
    // Raw value of an attribute; a null view when absent.
    QByteArrayView attributeValue(QByteArrayView localName) const;

    // Current text (Text): raw characters, or the content of a CDATA section.
    QByteArrayView rawText() const { return m_text; }
    bool isCData() const { return m_cdata; }
    // Appends the text with entities resolved and line ends normalised, as UTF-8.
    void appendText(QByteArray& out) const;

    // Offsets of the current token in the document: [tokenBegin, tokenEnd).
    qsizetype tokenBegin() const { return m_tokenBegin; }
    qsizetype tokenEnd() const { return m_tokenEnd; }
    // Elements open around the current position (a start tag counts itself).
    int depth() const { return int(m_stack.size()) + (m_pendingEnd ? 1 : 0); }

    // Nothing left to scan (the end of the range) and no token waiting.
    bool atEnd() const { return m_pos >= m_size && !m_pendingEnd && !m_failed; }
    // Goes on from `offset` with the elements open now. The caller vouches that the document at
    // `offset` continues the current position at this depth (its rows were read some other way).
    void moveTo(qsizetype offset) { m_pos = offset; }

    // After StartElement: skips to the matching EndElement. False when the document ends first.
    bool skipElement();
    // After StartElement: appends the decoded text of the element and its descendants.
    bool readElementText(QByteArray& out);

private:
    Token fail();
    Token scanStartTag();
    bool skipMarkupDeclaration();

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    Token m_token = Invalid;
    QByteArrayView m_name;
    QByteArrayView m_localName;
    QByteArrayView m_text;
    bool m_cdata = false;
    bool m_selfClosing = false;
    bool m_pendingEnd = false;
    bool m_sawRoot = false;
    bool m_failed = false;
    qsizetype m_tokenBegin = 0;
    qsizetype m_tokenEnd = 0;
    std::vector<XmlAttribute> m_attributes;
    std::vector<QByteArrayView> m_stack;
};

// Text of an attribute or character data, entities resolved, as UTF-8 (attribute values also get
// XML's whitespace normalisation).
void appendDecoded(QByteArray& out, QByteArrayView raw, bool attribute);
QString decodeAttribute(QByteArrayView raw);

// Replaces the _xHHHH_ escapes that OOXML uses for characters XML cannot carry ("_x005F_" is a
// literal underscore, so "_x005F_x0041_" reads "_x0041_").
QString decodeOoxmlEscapes(const QString& text);

// Growable output buffer with amortised appends (QByteArray::reserve grows only to the size asked).
class ByteWriter {
public:
    explicit ByteWriter(qsizetype initialCapacity = 4096);

    void append(QByteArrayView bytes);
    void append(char c);
    void appendNumber(qint64 value);
    void appendDouble(double value);  // shortest text that reads back to the same double
    // Character data or an attribute value, UTF-16 to UTF-8, with &, <, > (and " in attributes)
    // as entities.
    void appendEscaped(QStringView text, bool attribute);
    // Cell text: as appendEscaped, and characters XML 1.0 cannot carry (control characters other
    // than tab, LF and CR; lone surrogates; U+FFFE, U+FFFF) as _xHHHH_; an underscore that would
    // read as the start of such an escape becomes _x005F_. CR is written as a character reference
    // so that parsers do not fold it into LF.
    void appendCellText(QStringView text);

    qsizetype size() const { return m_size; }
    QByteArrayView view() const { return {m_buffer.constData(), m_size}; }
    // Empties the writer, keeping its buffer for what comes next.
    void clear() { m_size = 0; }
    QByteArray take();

private:
    char* reserveTail(qsizetype extra);

    QByteArray m_buffer;
    qsizetype m_size = 0;
};

}  // namespace vexa::office::detail
