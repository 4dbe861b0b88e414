#include "platform/sim/sim_clipboard.h"
#include "runner/clipboard_services.h"
#include "tests/runner/window_method_harness.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace vexa::runner;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::platform::ClipboardContent;
using vexa::platform::ClipboardImage;

namespace {

QByteArray headerWith(const char* startFragment, const char* endFragment) {
    return QByteArray("Version:1.0\r\nStartHTML:0000000000\r\nEndHTML:0000000000\r\nStartFragment:") +
           startFragment + "\r\nEndFragment:" + endFragment + "\r\n";
}

ClipboardContent htmlContent(const QByteArray& document) { return {document, {}}; }

// A bitmap block: the 40-byte (or larger) header followed by the pixels.
QByteArray dib(quint32 headerSize, qint32 width, qint32 height, quint16 bitCount, quint32 sizeImage,
               qsizetype pixelBytes) {
    QByteArray block(headerSize + pixelBytes, '\x7f');
    qToLittleEndian(headerSize, block.data());
    qToLittleEndian(width, block.data() + 4);
    qToLittleEndian(height, block.data() + 8);
    qToLittleEndian(quint16(1), block.data() + 12);
    qToLittleEndian(bitCount, block.data() + 14);
    qToLittleEndian(quint32(0), block.data() + 16);
    qToLittleEndian(sizeImage, block.data() + 20);
    return block;
}

quint32 u32At(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

}  // namespace

TEST(HtmlClipboardDocument, EightByteFragmentHasTheFixedHeaderAndReadsBack) {
    const QByteArray document = BuildHtmlClipboardDocument("<b>hi</b");
    EXPECT_EQ(document,
              QByteArray("Version:1.0\r\nStartHTML:0000000105\r\nEndHTML:0000000177\r\n"
                         "StartFragment:0000000137\r\nEndFragment:0000000145\r\n"
                         "<html><body><!--StartFragment--><b>hi</b<!--EndFragment--></body></html>"));
    EXPECT_EQ(document.size(), 177);
    EXPECT_EQ(ReadClipboardHtml(htmlContent(document)), QByteArray("<b>hi</b"));
}

TEST(HtmlClipboardDocument, EmptyFragmentIsAValidDocument) {
    const QByteArray document = BuildHtmlClipboardDocument({});
    EXPECT_TRUE(document.contains("StartFragment:0000000137\r\nEndFragment:0000000137\r\n"));
    EXPECT_TRUE(document.contains("EndHTML:0000000169\r\n"));
    EXPECT_EQ(ReadClipboardHtml(htmlContent(document)), QByteArray());
}

TEST(HtmlClipboardDocument, FragmentFromOffsetsElseMarkersElseNothing) {
    const QByteArray marked = "<html><body><!--StartFragment-->marked<!--EndFragment--></body></html>";
    const QByteArray farHeader = QByteArray(4097, ' ') + "StartFragment:0\r\nEndFragment:5\r\n" + marked;
    // "EndFragment:" at byte 4075, "StartFragment:" at byte 4096.
    const QByteArray nearHeader =
        QByteArray(4075, ' ') + "EndFragment:4099\r\n   StartFragment:4096\r\n" + marked;
    const QByteArray nul(1, '\0');
    const struct {
        const char* name;
        QByteArray document;
        QByteArray fragment;
    } cases[] = {
        {"offsets win over markers", headerWith("0000000107", "0000000111") + "abcdefghij" + marked, "cdef"},
        {"start after end falls back to the markers", headerWith("300", "200") + marked, "marked"},
        {"start after end without markers", headerWith("300", "200") + "<p>no markers</p>", ""},
        {"end beyond the document", headerWith("90", "9999") + marked, "marked"},
        {"negative start", headerWith("-1", "95") + marked, "marked"},
        {"white space and sign before the number", headerWith(" \t+94", "98") + "abcdefghij", "cdef"},
        {"no digits read as 0", headerWith("x", "0") + "abc", ""},
        {"header key beyond 4096 bytes is ignored", farHeader, "marked"},
        {"header key at byte 4096 counts", nearHeader, "Sta"},
        {"end marker before start marker", QByteArray("<!--EndFragment--><!--StartFragment-->x"), ""},
        {"only markers", QByteArray("x<!--StartFragment-->y<!--EndFragment-->z"), "y"},
        {"the document ends at its first NUL", "<!--StartFragment-->y<!--EndFragment-->" + nul + "z", "y"},
        {"a NUL cuts the markers off", "<!--StartFragment-->y" + nul + "<!--EndFragment-->", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadClipboardHtml(htmlContent(c.document)), c.fragment) << c.name;
}

TEST(HtmlClipboardDocument, OversizedHtmlReadsAsEmpty) {
    QByteArray document = BuildHtmlClipboardDocument("x");
    document.append(QByteArray(kClipboardDataLimit - document.size(), ' '));
    EXPECT_EQ(ReadClipboardHtml(htmlContent(document)), QByteArray("x"));
    document.append(' ');
    EXPECT_EQ(ReadClipboardHtml(htmlContent(document)), QByteArray());
}

TEST(ClipboardText, StopsAtNulAndOversizedReadsAsEmpty) {
    EXPECT_EQ(ReadClipboardText(ClipboardContent{{}, QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")}),
              QStringLiteral("ab"));
    // The block is the text with its NUL unit: 4,194,303 units fill 8 MiB exactly.
    EXPECT_EQ(ReadClipboardText(ClipboardContent{{}, QString(4'194'303, u'a')}).size(), 4'194'303);
    EXPECT_TRUE(ReadClipboardText(ClipboardContent{{}, QString(4'194'304, u'a')}).isEmpty());
}

TEST(ClipboardWrite, LimitsAreCheckedBeforeTheClipboardIsTouched) {
    vexa::platform::sim::SimClipboard clipboard;
    const qint64 before = clipboard.sequenceNumber();
    EXPECT_FALSE(WriteClipboardHtmlAndText(clipboard, "x", QString(kClipboardTextLimit + 1, u'a')));
    EXPECT_FALSE(WriteClipboardHtmlAndText(clipboard, QByteArray(kClipboardDataLimit + 1, 'x'), QString()));
    EXPECT_EQ(clipboard.sequenceNumber(), before);

    EXPECT_TRUE(WriteClipboardHtmlAndText(clipboard, "x", QString(kClipboardTextLimit, u'a')));
    EXPECT_EQ(clipboard.text().size(), kClipboardTextLimit);
    EXPECT_EQ(clipboard.htmlDocument(), BuildHtmlClipboardDocument("x"));
}

TEST(ClipboardImageBytes, BitmapBecomesABmpFile) {
    // A 32-bit bitmap with a V5 header (124 bytes) and no stated image size.
    const QByteArray block = dib(124, 3, -2, 32, 0, 24);
    const std::optional<QByteArray> file = BmpFileFromDib(block);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->startsWith("BM"));
    EXPECT_EQ(u32At(*file, 2), quint32(block.size() + 14));
    EXPECT_EQ(u32At(*file, 6), 0u);
    EXPECT_EQ(u32At(*file, 10), quint32(14 + 124));
    EXPECT_EQ(file->mid(14), block);

    // A stated image size places the pixels at the end of the block, past any colour table.
    const std::optional<QByteArray> stated = BmpFileFromDib(dib(40, 4, 4, 8, 16, 1024 + 16));
    ASSERT_TRUE(stated);
    EXPECT_EQ(u32At(*stated, 10), quint32(14 + 40 + 1024));
}

TEST(ClipboardImageBytes, UnusableBitmapsGiveNothing) {
    const struct {
        const char* name;
        QByteArray block;
    } cases[] = {
        {"height 0", dib(40, 4, 0, 32, 0, 64)},
        {"width 0", dib(40, 0, 4, 32, 0, 64)},
        {"bit count 0", dib(40, 4, 4, 0, 64, 64)},
        {"block shorter than a header", dib(40, 1, 1, 32, 4, 0).left(39)},
        {"header size below 40", dib(36, 1, 1, 32, 4, 8)},
        {"header size beyond the block",
         [] {
             QByteArray b = dib(40, 1, 1, 32, 4, 4);
             qToLittleEndian(quint32(45), b.data());
             return b;
         }()},
        {"image larger than the block", dib(40, 100, 100, 32, 0, 64)},
        // Sizes past 64 bits must not wrap into something that fits the block.
        {"stated dimensions overflow the size", dib(40, 2147483647, 2147483647, 32, 0, 16)},
        {"most negative dimensions", dib(40, -2147483647 - 1, -2147483647 - 1, 65535, 0, 16)},
        {"one row wider than the block", dib(40, 2147483647, 1, 32, 0, 16)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(BmpFileFromDib(c.block)) << c.name;
}

TEST(ClipboardWindowMethods, PlacementFollowsWhatTheyChange) {
    ChannelMethodTable table;
    RegisterClipboardWindowMethods(table);
    using vexa::engine::ServeOn;
    EXPECT_EQ(table.placement(QStringLiteral("writeVDraftClipboard"), ServeOn::GuiThread), ServeOn::Worker);
    for (const char* method : {"readVDraftClipboard", "clipboardSequenceNumber", "readClipboardImage"})
        EXPECT_EQ(table.placement(QString::fromLatin1(method), ServeOn::Worker), ServeOn::GuiThread)
            << method;
}

TEST(ClipboardWindowMethods, DraftClipboardRoundTripsAndReportsAHeldClipboard) {
    vexa::test::WindowMethodHarness h;
    RegisterClipboardWindowMethods(h.table);
    const qint64 before = h.desktop.clipboard().sequenceNumber();

    EXPECT_EQ(
        h.callMap(QStringLiteral("writeVDraftClipboard"), EncodableMap{{"html", "<i>é</i>"}, {"text", "é"}}),
        (EncodableMap{{"success", true}}));
    EXPECT_EQ(h.desktop.clipboard().htmlDocument(), BuildHtmlClipboardDocument("<i>é</i>"));
    EXPECT_EQ(h.callMap(QStringLiteral("readVDraftClipboard")),
              (EncodableMap{{"success", true}, {"html", "<i>é</i>"}, {"text", "é"}}));

    const EncodableMap sequence = h.callMap(QStringLiteral("clipboardSequenceNumber"));
    EXPECT_EQ(sequence.at(QStringLiteral("success")), EncodableValue(true));
    ASSERT_TRUE(sequence.at(QStringLiteral("sequence")).getIf<std::int64_t>());
    EXPECT_GT(*sequence.at(QStringLiteral("sequence")).getIf<std::int64_t>(), before);

    h.desktop.clipboard().setLocked(true);
    EXPECT_EQ(h.callMap(QStringLiteral("readVDraftClipboard")), (EncodableMap{{"success", false}}));
    EXPECT_EQ(h.callMap(QStringLiteral("writeVDraftClipboard"), EncodableMap{{"html", "x"}, {"text", "x"}}),
              (EncodableMap{{"success", false}}));
    EXPECT_EQ(h.callMap(QStringLiteral("clipboardSequenceNumber")).at(QStringLiteral("success")),
              EncodableValue(true));
}

TEST(ClipboardWindowMethods, QueuedWriteAfterTheMainWindowWentTouchesNothing) {
    vexa::test::WindowMethodHarness h;
    RegisterClipboardWindowMethods(h.table);
    const qint64 before = h.desktop.clipboard().sequenceNumber();
    h.loseMainWindow();
    EXPECT_EQ(h.callMap(QStringLiteral("writeVDraftClipboard"), EncodableMap{{"html", "x"}, {"text", "x"}}),
              (EncodableMap{{"success", false}}));
    EXPECT_EQ(h.desktop.clipboard().sequenceNumber(), before);
}

TEST(ClipboardWindowMethods, WriteWithoutArgumentsWritesAnEmptyPair) {
    vexa::test::WindowMethodHarness h;
    RegisterClipboardWindowMethods(h.table);
    EXPECT_EQ(h.callMap(QStringLiteral("writeVDraftClipboard"), EncodableValue("not a map")),
              (EncodableMap{{"success", true}}));
    EXPECT_EQ(h.desktop.clipboard().htmlDocument(), BuildHtmlClipboardDocument({}));
    EXPECT_EQ(h.callMap(QStringLiteral("readVDraftClipboard")),
              (EncodableMap{{"success", true}, {"html", ""}, {"text", ""}}));
}

TEST(ClipboardWindowMethods, ImageIsHandedOnAsPngOrBmpBytes) {
    vexa::test::WindowMethodHarness h;
    RegisterClipboardWindowMethods(h.table);
    EXPECT_EQ(h.callMap(QStringLiteral("readClipboardImage")), (EncodableMap{{"success", false}}));

    const QByteArray png("\x89PNG\r\n\x1a\nrest", 12);
    h.desktop.clipboard().putImage({ClipboardImage::Format::Png, png});
    EXPECT_EQ(h.callMap(QStringLiteral("readClipboardImage")),
              (EncodableMap{{"success", true}, {"bytes", png}}));

    const QByteArray block = dib(40, 1, 1, 32, 0, 4);
    h.desktop.clipboard().putImage({ClipboardImage::Format::Dib, block});
    EXPECT_EQ(h.callMap(QStringLiteral("readClipboardImage")),
              (EncodableMap{{"success", true}, {"bytes", *BmpFileFromDib(block)}}));

    h.desktop.clipboard().putImage({ClipboardImage::Format::Dib, dib(40, 1, 0, 32, 0, 4)});
    EXPECT_EQ(h.callMap(QStringLiteral("readClipboardImage")), (EncodableMap{{"success", false}}));
    h.desktop.clipboard().putImage({ClipboardImage::Format::Png, {}});
    EXPECT_EQ(h.callMap(QStringLiteral("readClipboardImage")), (EncodableMap{{"success", false}}));
}
