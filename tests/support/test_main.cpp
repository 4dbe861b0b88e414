// One gtest main for every suite: owns the QApplication that widgets, timers and
// coroutines need, on the offscreen platform unless the caller chose another.
#include <gtest/gtest.h>

#include <QApplication>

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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new PostedWorkAfterEachTest);
    return RUN_ALL_TESTS();
}
