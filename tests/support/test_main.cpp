// One gtest main for every suite: owns the QApplication that widgets, timers and
// coroutines need, on the offscreen platform unless the caller chose another.
#include <gtest/gtest.h>

#include "tests/support/gui_turn.h"

#include "platform/shared_file.h"

#include <QApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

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

// The GUI thread is in a turn while it delivers an event: a click, a key, a timer, a queued call, a
// coroutine resumed by a posted event. A test body that calls a store itself, to set up or look, is not.
int guiTurnDepth = 0;
// The longest turn since the last reset, whole (its nested turns inside it).
std::chrono::steady_clock::duration longestTurn{};

class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++guiTurnDepth;
        struct Leave {
            std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
            ~Leave() {
                if (--guiTurnDepth == 0)
                    longestTurn = std::max(longestTurn, std::chrono::steady_clock::now() - start);
            }
        } leave;
        return QApplication::notify(receiver, event);
    }
};

// A window's GUI thread in a turn never waits for another window's lock nor reads a whole shared
// file: that work is queued (app/kit/file_work_queue.h). A stamp or a cached value is fine.
void refuseGuiThreadFileWork(vexa::platform::SharedFileWork work, const QString& path) {
    if (work == vexa::platform::SharedFileWork::Update || work == vexa::platform::SharedFileWork::Stamp ||
        !vexa::test::inGuiTurn())
        return;
    ADD_FAILURE() << "the GUI thread "
                  << (work == vexa::platform::SharedFileWork::LockWait ? "waited for the lock of "
                                                                       : "read the whole of ")
                  << path.toStdString() << " while it delivered an event: queue it on the file-work queue";
}

}  // namespace

bool vexa::test::inGuiTurn() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() && guiTurnDepth > 0;
}

void vexa::test::resetLongestGuiTurn() { longestTurn = {}; }

std::chrono::milliseconds vexa::test::longestGuiTurn() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(longestTurn);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    GuardedApplication app(argc, argv);
    vexa::platform::setSharedFileGuard(&refuseGuiThreadFileWork);
    g_passOn = qInstallMessageHandler(failOnUnknownGlyphs);
    testing::UnitTest::GetInstance()->listeners().Append(new PostedWorkAfterEachTest);
    return RUN_ALL_TESTS();
}
