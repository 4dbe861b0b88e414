// A page window for the tests of due reminders across window processes: a VexaApp page window
// (offscreen, on the current HOME, with its real timers) on the page given as its argument,
// driven through standard input:
//
//   check [<fifo>]   runs the window's schedule check now and prints "checked 1" once this
//                    window shows a due entry's dialog (its own timers may have shown it
//                    already), "checked 0" once its check ended without one. With a named pipe,
//                    prints "waiting" and first blocks opening it for reading: the test opens it
//                    for writing once every window waits, and so releases their checks together
//   answer           presses "Received — Stop for This Cycle" in the shown dialog and prints
//                    "answered" ("no-dialog" when none is shown)
//   watch <id> on|off
//                    prints "seen" once this window's Communication Center lists the entry with
//                    its switch in that position
//   resize <w> <h>   resizes the window and prints "resized" (for looking at a narrow window)
//
// Prints "ready" once the home view and its Chat Center run, and quits when standard input
// closes.

#include "app/chat/chat_share_controller.h"
#include "tests/app/tools/shared_state_probe.h"
#include "tests/app/tools/window_tool_io.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QPushButton>

#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

using namespace vexa::app;
using vexa::test::shared_state::chatCenterOf;
using vexa::test::shared_state::offscreenUnlessSet;
using vexa::test::shared_state::openPageWindow;
using vexa::test::window_tool::InputLines;
using vexa::test::window_tool::Poll;
using vexa::test::window_tool::say;

namespace {

QWidget* shownDueDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == ChatShareController::kDueDialogKey && widget->isVisible())
            return widget;
    return nullptr;
}

// The position of the entry's switch as the window's Communication Center shows it.
std::optional<bool> listedSwitch(const QWidget& window, const QString& id) {
    for (const QFrame* card : window.findChildren<QFrame*>(QStringLiteral("communication-center-entry")))
        if (card->property("vexaEntryId").toString() == id && card->isVisibleTo(&window))
            if (const auto* toggle =
                    card->findChild<QAbstractButton*>(QStringLiteral("communication-center-entry-switch")))
                return toggle->isChecked();
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    offscreenUnlessSet();
    QApplication app(argc, argv);
    const std::unique_ptr<VexaApp> shown = openPageWindow(app.arguments(), "reminder_window");
    if (!shown)
        return 64;
    VexaApp& window = *shown;

    bool ready = false;
    std::optional<std::pair<QString, bool>> watched;
    std::optional<QCoro::Task<>> checking;
    bool checkReported = true;
    const auto check = [&] {
        ChatCenterPageState* chat = chatCenterOf(window);
        if (!checkReported && (shownDueDialog() || !chat || !chat->fields().flags.checkingSchedules)) {
            checkReported = true;
            say(shownDueDialog() ? "checked 1" : "checked 0");
        }
        if (!ready && window.view() == VexaApp::View::home && chatCenterOf(window)) {
            ready = true;
            say("ready");
        }
        if (watched && listedSwitch(window, watched->first) == watched->second) {
            watched.reset();
            say("seen");
        }
    };
    const Poll poll(check);

    const auto run = [&](const QByteArray& line) {
        const QString text = QString::fromUtf8(line);
        const QString command = text.section(u' ', 0, 0);
        if (command == QLatin1String("check")) {
            if (const QString barrier = text.section(u' ', 1, 1); !barrier.isEmpty()) {
                say("waiting");
                const int fd = ::open(QFile::encodeName(barrier).constData(), O_RDONLY);
                if (fd >= 0)
                    ::close(fd);
            }
            if (ChatCenterPageState* chat = chatCenterOf(window))
                checking.emplace(chat->checkScheduledShares());
            checkReported = false;
            check();
        } else if (command == QLatin1String("answer")) {
            QWidget* dialog = shownDueDialog();
            auto* received =
                dialog ? dialog->findChild<QPushButton*>(ChatShareController::kReceivedKey) : nullptr;
            if (received)
                received->click();
            say(received ? "answered" : "no-dialog");
        } else if (command == QLatin1String("resize")) {
            window.resize(text.section(u' ', 1, 1).toInt(), text.section(u' ', 2, 2).toInt());
            say("resized");
        } else if (command == QLatin1String("watch")) {
            watched =
                std::make_pair(text.section(u' ', 1, 1), text.section(u' ', 2, 2) == QLatin1String("on"));
            check();
        }
    };

    InputLines input(run);
    return app.exec();
}
