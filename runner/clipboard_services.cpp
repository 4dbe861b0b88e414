#include "runner/clipboard_services.h"

#include "runner/channel_methods.h"
#include "runner/runner_utils.h"
#include "runner/runner_window.h"

#include <QtEndian>

#include <cstdlib>

namespace vexa::runner {

using engine::EncodableMap;
using engine::MethodCall;
using engine::MethodResult;

namespace {

constexpr qsizetype kBitmapHeaderMinimum = 40;
constexpr qsizetype kBmpFileHeaderSize = 14;

quint32 readU32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
qint32 readI32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<qint32>(bytes.constData() + at);
}
quint16 readU16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

void appendU16(QByteArray& out, quint16 value) {
    char le[2];
    qToLittleEndian(value, le);
    out.append(le, 2);
}
void appendU32(QByteArray& out, quint32 value) {
    char le[4];
    qToLittleEndian(value, le);
    out.append(le, 4);
}

}  // namespace

QByteArray BuildHtmlClipboardDocument(const QByteArray& fragment) {
    return platform::html_format::build(fragment);
}

QByteArray ReadClipboardHtml(const platform::ClipboardContent& content) {
    const QByteArray& document = content.htmlDocument;
    if (document.isEmpty() || document.size() > kClipboardDataLimit)
        return {};
    return platform::html_format::fragment(document);
}

QString ReadClipboardText(const platform::ClipboardContent& content) {
    // The block the text would need with its NUL unit.
    if ((content.text.size() + 1) * 2 > kClipboardDataLimit)
        return {};
    const qsizetype nul = content.text.indexOf(QChar(u'\0'));
    return nul < 0 ? content.text : content.text.left(nul);
}

QString ReadClipboardText(platform::Clipboard& clipboard) {
    const std::optional<platform::ClipboardContent> content = clipboard.read();
    return content ? ReadClipboardText(*content) : QString();
}

std::optional<QByteArray> BmpFileFromDib(const QByteArray& dib) {
    const qint64 blockSize = dib.size();
    if (blockSize < kBitmapHeaderMinimum)
        return std::nullopt;
    const qint64 headerSize = readU32(dib, 0);
    const qint64 width = std::llabs(readI32(dib, 4));
    const qint64 height = std::llabs(readI32(dib, 8));
    const qint64 bitCount = readU16(dib, 14);
    qint64 imageSize = readU32(dib, 20);
    if (headerSize < kBitmapHeaderMinimum || headerSize > blockSize || width == 0 || height == 0 ||
        bitCount == 0)
        return std::nullopt;
    if (imageSize == 0) {
        // A row fits 64 bits (65535 bits × 2^31 pixels); the whole image may not, so compare
        // the height with what the block could hold before multiplying.
        const qint64 rowBytes = ((bitCount * width + 31) / 32) * 4;
        if (height > blockSize / rowBytes)
            return std::nullopt;
        imageSize = rowBytes * height;
    }
    if (imageSize == 0 || imageSize > blockSize || blockSize + kBmpFileHeaderSize >= (qint64(1) << 32))
        return std::nullopt;

    // The pixels are taken to end the block.
    QByteArray file;
    file.reserve(kBmpFileHeaderSize + blockSize);
    file.append("BM", 2);
    appendU32(file, quint32(blockSize + kBmpFileHeaderSize));
    appendU16(file, 0);
    appendU16(file, 0);
    appendU32(file, quint32(kBmpFileHeaderSize + blockSize - imageSize));
    file.append(dib);
    return file;
}

std::optional<QByteArray> ReadClipboardImageBytes(platform::Clipboard& clipboard) {
    const std::optional<platform::ClipboardImage> image = clipboard.readImage();
    if (!image || image->bytes.isEmpty())
        return std::nullopt;
    if (image->format == platform::ClipboardImage::Format::Png)
        return image->bytes;
    return BmpFileFromDib(image->bytes);
}

bool WriteClipboardHtmlAndText(platform::Clipboard& clipboard, const QByteArray& fragment,
                               const QString& text) {
    if (fragment.size() > kClipboardDataLimit || text.size() > kClipboardTextLimit)
        return false;
    return clipboard.writeHtmlAndText(BuildHtmlClipboardDocument(fragment), text);
}

void RegisterClipboardWindowMethods(ChannelMethodTable& table) {
    table.add(QStringLiteral("readVDraftClipboard"),
              {[](RunnerWindow& window, const MethodCall&, std::unique_ptr<MethodResult> result) {
                   const std::optional<platform::ClipboardContent> content =
                       window.Desktop().clipboard.read();
                   if (!content) {
                       result->success(EncodableMap{{"success", false}});
                       return;
                   }
                   result->success(EncodableMap{{"success", true},
                                                {"html", QString::fromUtf8(ReadClipboardHtml(*content))},
                                                {"text", ReadClipboardText(*content)}});
               },
               engine::ServeOn::GuiThread});

    table.add(QStringLiteral("writeVDraftClipboard"),
              {[](RunnerWindow& window, const MethodCall& call, std::unique_ptr<MethodResult> result) {
                   // Queued: the main window may have gone in the meantime.
                   if (!ReadMainWindow(window)) {
                       result->success(SuccessReply(false));
                       return;
                   }
                   const EncodableMap& args = MapArgumentsOrEmpty(call);
                   const bool written = WriteClipboardHtmlAndText(
                       window.Desktop().clipboard, StringArg(&args, QStringLiteral("html")).toUtf8(),
                       StringArg(&args, QStringLiteral("text")));
                   result->success(EncodableMap{{"success", written}});
               },
               engine::ServeOn::Worker});

    table.add(QStringLiteral("clipboardSequenceNumber"),
              {[](RunnerWindow& window, const MethodCall&, std::unique_ptr<MethodResult> result) {
                   result->success(
                       EncodableMap{{"success", true},
                                    {"sequence", std::int64_t(window.Desktop().clipboard.sequenceNumber())}});
               },
               engine::ServeOn::GuiThread});

    table.add(QStringLiteral("readClipboardImage"),
              {[](RunnerWindow& window, const MethodCall&, std::unique_ptr<MethodResult> result) {
                   const std::optional<QByteArray> bytes =
                       ReadClipboardImageBytes(window.Desktop().clipboard);
                   if (!bytes) {
                       result->success(EncodableMap{{"success", false}});
                       return;
                   }
                   result->success(EncodableMap{{"success", true}, {"bytes", *bytes}});
               },
               engine::ServeOn::GuiThread});
}

}  // namespace vexa::runner
