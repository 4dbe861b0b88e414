// Snip Image on a real X display. The snip program that the shell finds first on the path is a
// stand-in that leaves a picture on the X clipboard, as the desktop's snip tools do; the
// runner's own snip and clipboard services answer the editor's window channel over the real
// shell and the real X clipboard.
#include "app/kit/app_desktop.h"
#include "app/markup/quick_markup_dialog.h"
#include "platform/linux/linux_shell.h"
#include "platform/linux/qt_clipboard.h"
#include "runner/clipboard_services.h"
#include "runner/program_launch.h"

#include "tests/app/markup/markup_test_images.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/child_run.h"
#include "tests/support/xvfb_session.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <qcoro/qcorosignal.h>

#include <algorithm>

using namespace vexa::app;
using vexa::engine::EncodableMap;
using vexa::engine::MethodCall;
using vexa::engine::MethodResult;

namespace {

const char kChildSwitch[] = "VEXA_MARKUP_SNIP_CHILD";

// Lets the event loop turn (the clipboard's owner is another program) until `done` or the
// deadline.
bool serveUntil(const std::function<bool()>& done, const QDeadlineTimer& deadline) {
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool clipboardOffersPng() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->formats().contains(QStringLiteral("image/png"));
}

class MarkupSnipChildRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet(kChildSwitch))
            GTEST_SKIP() << "runs inside MarkupSnipX11.SnippedImageArrivesInTheEditor";
    }
};

TEST_F(MarkupSnipChildRun, ChildSnipsThroughTheXClipboard) {
    // The stand-in is named as the first snip program the shell looks for.
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    vexa::test::writeFile(tools, QStringLiteral("snip.png"),
                          vexa::test::encoded(vexa::test::twoTone({300, 200}), "png"));
    const QString standIn = vexa::test::writeFile(
        tools, QStringLiteral("gnome-screenshot"),
        "#!/bin/sh\nexec xclip -selection clipboard -t image/png -i \"$(dirname \"$0\")/snip.png\" "
        "</dev/null >/dev/null 2>&1\n");
    QFile::setPermissions(standIn, QFile::permissions(standIn) | QFileDevice::ExeOwner);
    qputenv("PATH", (tools.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")).toLocal8Bit());

    vexa::platform::linux_backend::LinuxShell shell;
    vexa::platform::linux_backend::QtClipboard clipboard;
    vexa::test::ScriptedRunner runner(vexa::engine::kWindowChannel);
    runner.answer = [&](const MethodCall& call, MethodResult& result) {
        if (call.method == QLatin1String("openScreenCapture")) {
            result.success(vexa::runner::OpenScreenCapture(shell));
        } else if (call.method == QLatin1String("clipboardSequenceNumber")) {
            result.success(
                EncodableMap{{QStringLiteral("success"), true},
                             {QStringLiteral("sequence"), std::int64_t(clipboard.sequenceNumber())}});
        } else if (call.method == QLatin1String("readClipboardImage")) {
            const std::optional<QByteArray> bytes = vexa::runner::ReadClipboardImageBytes(clipboard);
            EncodableMap reply{{QStringLiteral("success"), bytes.has_value()}};
            if (bytes)
                reply[QStringLiteral("bytes")] = *bytes;
            result.success(reply);
        } else {
            result.notImplemented();
        }
    };
    AppDesktop::install(nullptr, &runner.app);

    QuickMarkupDialog editor({QStringLiteral("English")});
    editor.resize(1000, 700);
    // The editor's own desktop hooks, with the pause between polls ending as soon as the X
    // clipboard has changed and offers a PNG (or the deadline has passed) instead of after 250 ms.
    const QDeadlineTimer deadline(30000);
    const qint64 start = clipboard.sequenceNumber();
    QuickMarkupDialogHooks hooks;
    addDesktopHooks(hooks);
    hooks.wait = [deadline, start, watched = &clipboard](std::chrono::milliseconds) -> QCoro::Task<> {
        while (!(watched->sequenceNumber() != start && clipboardOffersPng()) && !deadline.hasExpired()) {
            const auto changed =
                co_await qCoro(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                               std::chrono::milliseconds(std::min<qint64>(100, deadline.remainingTime())));
            Q_UNUSED(changed);
        }
    };
    editor.state().setHooks(hooks);
    QSignalSpy notices(&editor.state(), &QuickMarkupDialogState::noticeRequested);

    auto* snip = editor.findChild<QPushButton*>(QStringLiteral("vmarkup-snip-image"));
    ASSERT_NE(snip, nullptr);
    snip->click();
    const QuickMarkupDialogState& state = editor.state();
    EXPECT_TRUE(serveUntil([&] { return !state.busy; }, deadline)) << "the snip did not end";
    ASSERT_EQ(state.imageLayers.size(), 1) << notices.size();
    const ImageLayer& layer = state.imageLayers.first();
    EXPECT_EQ(layer.pixelSize, QSize(300, 200));
    EXPECT_EQ(state.documentName, QStringLiteral("Snipped Image"));
    const QImage arrived = QuickMarkupDialogState::decodeImage(layer.bytes);
    EXPECT_EQ(arrived.pixel(10, 100), 0xFFFF0000u);
    EXPECT_EQ(arrived.pixel(290, 100), 0xFF0000FFu);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().first().toString(),
              QStringLiteral("Snipped image opened in Vmarkup and remains on the clipboard."));
    AppDesktop::install(nullptr, nullptr);
}

TEST(MarkupSnipX11, SnippedImageArrivesInTheEditor) {
    if (qEnvironmentVariableIsSet(kChildSwitch))
        GTEST_SKIP() << "the parent run";
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "Xvfb and xclip are needed for the real clipboard";
    vexa::test::XvfbSession server;
    ASSERT_TRUE(server.start(false)) << server.error().toStdString();

    // The editor runs in a child of this binary on the private display with the xcb platform;
    // the stand-in's clipboard owner goes with the display.
    const vexa::test::ChildTestRun child =
        vexa::test::runTestsOnDisplay(server, kChildSwitch, QStringLiteral("MarkupSnipChildRun.*"));
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test.")) << child.output.toStdString();
}

}  // namespace
