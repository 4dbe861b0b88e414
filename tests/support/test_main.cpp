// One gtest main for every suite: owns the QApplication that widgets, timers and
// coroutines need, on the offscreen platform unless the caller chose another.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstring>

// Every test that reaches the accessibility bus meets these: libatspi drops the pending D-Bus
// call of a call that timed out without freeing it, and glib keeps small allocations for the
// life of the process. The web engine (the draft editor's tables) and fontconfig under it keep
// theirs until exit. Not ours to fix, so not reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:_dbus_pending_call_new_unlocked\nleak:_dbus_timeout_new\nleak:libatspi.so\nleak:libglib-2.0."
           "so\nleak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n";
}

namespace {

// A coroutine that yielded to the event loop (a scan working in slices, a dialog's end) resumes
// from a queued call. Once a test's objects are gone, those calls find them gone and end, so the
// queue is run after every test rather than left for the process exit to drop as leaks.
class PostedWorkAfterEachTest : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

// A glyph name the icon set does not know draws nothing: a button without its icon, or a blank
// mark. The icon set says so in its own category, and the test that met it fails.
QtMessageHandler g_passOn = nullptr;
void failOnUnknownGlyphs(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && std::strcmp(context.category, "vexa.icons") == 0)
        ADD_FAILURE() << message.toStdString();
    if (g_passOn)
        g_passOn(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    g_passOn = qInstallMessageHandler(failOnUnknownGlyphs);
    testing::UnitTest::GetInstance()->listeners().Append(new PostedWorkAfterEachTest);
    return RUN_ALL_TESTS();
}
