#include "platform/linux/qt_clipboard.h"
#include "tests/support/xvfb_session.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace vexa::platform::linux_backend {
namespace {

QByteArray fragmentOf(const std::optional<ClipboardContent>& content) {
    return content ? html_format::fragment(content->htmlDocument) : QByteArray("<no content>");
}

// Keeps the event loop turning (our clipboard must answer other programs) until
// `done` or the deadline.
bool serveUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

TEST(HtmlFormatForPlainHtml, DocumentsBecomeTheirHtmlPartAndBack) {
    const QByteArray document = html_format::build("<b>x</b>");
    EXPECT_EQ(html_format::toPlainHtml(document),
              QByteArray("<html><body><!--StartFragment--><b>x</b><!--EndFragment--></body></html>"));
    EXPECT_EQ(html_format::toPlainHtml("Version:0.9\r\nStartHTML:-1\r\n<p>p</p>"), QByteArray("<p>p</p>"));

    const struct {
        const char* name;
        QByteArray html;
        QByteArray fragment;
    } cases[] = {
        {"markers", "<html><body><!--StartFragment--><b>x</b><!--EndFragment--></body></html>", "<b>x</b>"},
        {"a whole document", "<html><head><title>t</title></head><BODY class=\"a\"><p>body</p></BODY></html>",
         "<p>body</p>"},
        {"a bare fragment", "<meta charset='utf-8'><i>é</i>", "<meta charset='utf-8'><i>é</i>"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        const QByteArray wrapped = html_format::fromPlainHtml(c.html);
        EXPECT_EQ(html_format::fragment(wrapped), c.fragment) << c.name;
        EXPECT_EQ(html_format::toPlainHtml(wrapped), c.html) << c.name;
        EXPECT_EQ(html_format::headerOffset(wrapped, "StartHTML:"), html_format::kHeaderSize) << c.name;
    }
}

// In-process, on whatever platform the suite runs on (offscreen under CTest).
TEST(QtClipboardInProcess, WritesReadBackAndCountChanges) {
    QtClipboard clipboard;
    const qint64 first = clipboard.sequenceNumber();
    ASSERT_TRUE(clipboard.writeHtmlAndText(html_format::build("<u>é</u>"), QStringLiteral("é")));
    const std::optional<ClipboardContent> content = clipboard.read();
    ASSERT_TRUE(content);
    EXPECT_EQ(fragmentOf(content), QByteArray("<u>é</u>"));
    EXPECT_EQ(content->text, QStringLiteral("é"));
    EXPECT_GT(clipboard.sequenceNumber(), first);

    const qint64 second = clipboard.sequenceNumber();
    ASSERT_TRUE(clipboard.writeText(QStringLiteral("plain")));
    EXPECT_GT(clipboard.sequenceNumber(), second);
    EXPECT_TRUE(clipboard.read()->htmlDocument.isEmpty());
    EXPECT_EQ(clipboard.read()->text, QStringLiteral("plain"));
}

TEST(QtClipboardInProcess, ImagesComeAsPngBitmapOrConvertedPng) {
    QtClipboard clipboard;
    auto* png = new QMimeData;
    png->setData(QStringLiteral("image/png"), QByteArray("\x89PNG-as-found"));
    png->setData(QStringLiteral("image/bmp"), QByteArray("BM-ignored-when-png-exists"));
    QGuiApplication::clipboard()->setMimeData(png);
    std::optional<ClipboardImage> image = clipboard.readImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, ClipboardImage::Format::Png);
    EXPECT_EQ(image->bytes, QByteArray("\x89PNG-as-found"));

    QImage pixels(3, 2, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(pixels.save(&buffer, "BMP"));
    auto* bitmapOnly = new QMimeData;
    bitmapOnly->setData(QStringLiteral("image/bmp"), bmp);
    QGuiApplication::clipboard()->setMimeData(bitmapOnly);
    image = clipboard.readImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, ClipboardImage::Format::Dib);
    EXPECT_EQ(image->bytes, bmp.mid(14));

    auto* imageOnly = new QMimeData;
    imageOnly->setImageData(pixels);
    QGuiApplication::clipboard()->setMimeData(imageOnly);
    image = clipboard.readImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, ClipboardImage::Format::Png);
    EXPECT_EQ(QImage::fromData(image->bytes, "PNG").size(), QSize(3, 2));

    QGuiApplication::clipboard()->setText(QStringLiteral("no image"));
    EXPECT_FALSE(clipboard.readImage());
}

TEST(QtClipboardInProcess, CallsFromAnotherThreadAreCarriedOutOnTheGuiThread) {
    QtClipboard clipboard;
    bool written = false;
    QString readBack;
    QThread* worker = QThread::create([&] {
        written =
            clipboard.writeHtmlAndText(html_format::build("<s>w</s>"), QStringLiteral("from the worker"));
        readBack = clipboard.read().value_or(ClipboardContent{}).text;
    });
    worker->start();
    ASSERT_TRUE(serveUntil([&] { return worker->isFinished(); }));
    delete worker;
    EXPECT_TRUE(written);
    EXPECT_EQ(readBack, QStringLiteral("from the worker"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("from the worker"));
}

// The real X11 clipboard against another X client (xclip). The test process runs on
// the offscreen platform, so the work happens in a child run of this same binary on a
// private display with the xcb platform.
const char kChildSwitch[] = "VEXA_CLIPBOARD_CHILD";

class QtClipboardChildRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet(kChildSwitch))
            GTEST_SKIP() << "runs inside QtClipboardX11.RoundTripsWithAnotherClient";
    }

    // Runs xclip while our event loop keeps answering; returns its output.
    QByteArray xclipOut(const QStringList& arguments) {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), QStringList{"-selection", "clipboard", "-o"} + arguments);
        EXPECT_TRUE(serveUntil([&] { return xclip.state() == QProcess::NotRunning; }));
        return xclip.readAllStandardOutput();
    }

    // xclip takes the clipboard with `data` under `target` and holds it until stopped.
    std::unique_ptr<QProcess> xclipOwns(const QString& target, const QByteArray& data) {
        auto xclip = std::make_unique<QProcess>();
        xclip->setStandardErrorFile(QProcess::nullDevice());
        xclip->start(QStringLiteral("xclip"), {"-selection", "clipboard", "-quiet", "-i", "-t", target});
        xclip->write(data);
        xclip->closeWriteChannel();
        return xclip;
    }

    void stop(std::unique_ptr<QProcess>& process) {
        process->terminate();
        process->waitForFinished(3000);
    }

    QtClipboard clipboard;
};

TEST_F(QtClipboardChildRun, ChildWritesForOtherPrograms) {
    const qint64 before = clipboard.sequenceNumber();
    ASSERT_TRUE(clipboard.writeHtmlAndText(html_format::build("<b>bold</b> and <i>é</i>"),
                                           QStringLiteral("bold and é")));
    const QByteArray html = xclipOut({"-t", "text/html"});
    EXPECT_TRUE(html.contains("<!--StartFragment--><b>bold</b> and <i>é</i><!--EndFragment-->"))
        << html.data();
    EXPECT_FALSE(html.contains("Version:")) << "other programs get plain HTML";
    EXPECT_EQ(xclipOut({}), QByteArray("bold and é"));
    EXPECT_TRUE(xclipOut({"-t", "TARGETS"}).contains("text/html"));
    EXPECT_GT(clipboard.sequenceNumber(), before);
}

TEST_F(QtClipboardChildRun, ChildReadsWhatOtherProgramsPut) {
    // Each owner is waited for by what it offers and by the change notice it causes
    // (the previous owner's exit may move the sequence number first).
    qint64 before = clipboard.sequenceNumber();
    const auto noticed = [&] { return clipboard.sequenceNumber() != before; };

    auto owner = xclipOwns(QStringLiteral("text/html"), "<p>from <b>xclip</b></p>");
    EXPECT_TRUE(serveUntil([&] {
        return noticed() && fragmentOf(clipboard.read()) == "<p>from <b>xclip</b></p>";
    })) << fragmentOf(clipboard.read()).data();
    stop(owner);

    before = clipboard.sequenceNumber();
    owner = xclipOwns(QStringLiteral("UTF8_STRING"), "plain from xclip ✓");
    EXPECT_TRUE(serveUntil([&] {
        return noticed() && clipboard.read().value_or(ClipboardContent{}).text == "plain from xclip ✓";
    }));
    EXPECT_TRUE(clipboard.read().value_or(ClipboardContent{"x", {}}).htmlDocument.isEmpty());
    stop(owner);

    QImage pixels(4, 3, QImage::Format_RGB32);
    pixels.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(pixels.save(&buffer, "PNG"));
    before = clipboard.sequenceNumber();
    owner = xclipOwns(QStringLiteral("image/png"), png);
    std::optional<ClipboardImage> image;
    EXPECT_TRUE(serveUntil([&] { return noticed() && (image = clipboard.readImage()).has_value(); }));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, ClipboardImage::Format::Png);
    EXPECT_EQ(image->bytes, png);
    stop(owner);
}

TEST(QtClipboardX11, RoundTripsWithAnotherClient) {
    if (qEnvironmentVariableIsSet(kChildSwitch))
        GTEST_SKIP() << "the parent run";
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "Xvfb and xclip are needed for the real clipboard";
    test::XvfbSession server;
    ASSERT_TRUE(server.start(false)) << server.error().toStdString();

    QProcess child;
    QProcessEnvironment env = server.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kChildSwitch), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=QtClipboardChildRun.Child*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests.")) << output.toStdString();
}

}  // namespace
}  // namespace vexa::platform::linux_backend
