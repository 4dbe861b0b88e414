#pragma once

#include "platform/clipboard.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vexa::runner {

class ChannelMethodTable;

// Larger clipboard data reads as empty, and larger data is never written.
inline constexpr qsizetype kClipboardDataLimit = 8'388'608;  // bytes: HTML documents, text with its NUL
inline constexpr qsizetype kClipboardTextLimit = 4'194'304;  // UTF-16 units written

// The "HTML Format" document around a UTF-8 fragment: the 105-byte header, then
// "<html><body><!--StartFragment-->", the fragment, "<!--EndFragment--></body></html>".
QByteArray BuildHtmlClipboardDocument(const QByteArray& fragment);

// The fragment of the clipboard's HTML document as stored (header offsets, else the
// comment markers); empty when there is none or the document is over the limit.
QByteArray ReadClipboardHtml(const platform::ClipboardContent& content);
// The clipboard's text up to its first NUL; empty when none or over the limit.
QString ReadClipboardText(const platform::ClipboardContent& content);
// The text read of the experimental providers' paste path: empty when the clipboard
// holds no text or cannot be read. Safe on any thread.
QString ReadClipboardText(platform::Clipboard& clipboard);

// A BMP file of a clipboard bitmap block: the 14-byte file header, then the whole
// block. nullopt when the block's header does not describe a usable image.
std::optional<QByteArray> BmpFileFromDib(const QByteArray& dib);
// The clipboard's image as a PNG file (as found) or a BMP file; nullopt when there is
// none or it is unusable.
std::optional<QByteArray> ReadClipboardImageBytes(platform::Clipboard& clipboard);

// Replaces the clipboard's content with the HTML fragment and the text. False, with
// nothing touched, when either is over its limit; false when either format was refused.
bool WriteClipboardHtmlAndText(platform::Clipboard& clipboard, const QByteArray& fragment,
                               const QString& text);

// readVDraftClipboard, clipboardSequenceNumber and readClipboardImage answer at once on
// the GUI thread; writeVDraftClipboard replaces the clipboard and queues on the worker.
void RegisterClipboardWindowMethods(ChannelMethodTable& table);

}  // namespace vexa::runner
