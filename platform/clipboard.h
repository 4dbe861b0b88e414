#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vexa::platform {

// The rich-text pair the draft editor copies and pastes.
struct ClipboardContent {
    // The "HTML Format" document: the ASCII header with its byte offsets
    // (Version, StartHTML, EndHTML, StartFragment, EndFragment) followed by the
    // HTML. Empty when the clipboard holds no HTML. The caller builds and parses
    // the header; a backend whose desktop keeps plain HTML converts at its edge.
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

}  // namespace vexa::platform
