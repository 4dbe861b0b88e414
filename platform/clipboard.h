#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vexa::platform {

// The rich-text pair the draft editor copies and pastes.
struct ClipboardContent {
    // The "HTML Format" document: the ASCII header with its byte offsets
    // (Version, StartHTML, EndHTML, StartFragment, EndFragment) followed by the
    // HTML. Empty when the clipboard holds no HTML. The caller builds and parses
    // the header; a backend whose desktop keeps plain HTML converts at its edge
    // with the helpers below.
    QByteArray htmlDocument;
    QString text;  // empty when the clipboard holds no text
};

// An image on the clipboard, as it was found there.
struct ClipboardImage {
    enum class Format {
        Png,  // a complete PNG file
        Dib,  // a device-independent bitmap block (header, masks, colours, pixels) without a file header
    };
    Format format = Format::Png;
    QByteArray bytes;
};

// The system clipboard. A read or write fails (nullopt, false) while another
// program holds the clipboard; callers decide whether to try again.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Changes whenever the clipboard's content changes, by whatever program.
    virtual qint64 sequenceNumber() const = 0;

    virtual std::optional<ClipboardContent> read() = 0;
    // PNG when the clipboard has one, else a bitmap; nullopt when it has neither.
    virtual std::optional<ClipboardImage> readImage() = 0;

    // Replaces the clipboard's content with the pair (both formats, or as many as
    // were accepted). True only when both were accepted.
    virtual bool writeHtmlAndText(const QByteArray& htmlDocument, const QString& text) = 0;
    virtual bool writeText(const QString& text) = 0;
};

// The "HTML Format" document. Offsets in its header are byte offsets from the start
// of the document.
namespace html_format {

// The header we write: five lines, every number with exactly ten digits.
inline constexpr qsizetype kHeaderSize = 105;
inline constexpr QByteArrayView kStartMarker = "<!--StartFragment-->";
inline constexpr QByteArrayView kEndMarker = "<!--EndFragment-->";
// A header key counts only when it begins within this many bytes of the start.
inline constexpr qsizetype kHeaderKeyLimit = 4096;

// Header, "<html><body><!--StartFragment-->", the fragment unchanged,
// "<!--EndFragment--></body></html>". No terminating NUL.
QByteArray build(QByteArrayView fragment);

// The number after `key` ("StartFragment:"): leading white space and a sign allowed,
// digits up to the first non-digit (none read as 0). -1 when the key is missing or
// begins after kHeaderKeyLimit.
qint64 headerOffset(QByteArrayView document, QByteArrayView key);

// The fragment: by the header's StartFragment/EndFragment when they make sense,
// else between the comment markers, else empty. The bytes as stored.
QByteArray fragment(QByteArrayView document);

// For desktops whose clipboard keeps plain HTML ("text/html"): the HTML part of a
// document (StartHTML to EndHTML, the text after the header when those do not make
// sense), and a document around plain HTML. The document's fragment is the part
// between the comment markers when the HTML has them, else the body's content when
// it has a body, else the whole HTML.
QByteArray toPlainHtml(QByteArrayView document);
QByteArray fromPlainHtml(QByteArrayView html);

}  // namespace html_format

}  // namespace vexa::platform
