// A page window for the two-process tests of the state that all window processes share: a
// VexaApp page window (offscreen, on the current HOME, with the real sync timer) on the page
// given as its argument, driven through standard input:
//
//   change <kind> <value>   makes the change as a user does on this window's page and prints
//                           "changed <ms since the epoch>", taken just before it
//   watch <kind> <value>    prints "seen <ms since the epoch>" once this window shows the value
//   send <prompt>           puts the prompt into the Chat Center's input, sends it and prints
//                           "sending"
//   inactive                the application goes to the background, as when another program's
//                           window takes the focus; prints "inactive"
//   close                   closes the window as its close button does
//
// Kinds and pages: project (change: Settings, 2; watch: Chat Center, 0), appearance, fontScale
// and language (change: Settings; watch: any page), tt2 (Chat Center on both sides), tt3
// (change: Chat Center; watch: Communication Center, 1), draft (change: Chat Center; watch: any
// page). Toggle values are "on" and "off".
// Prints "ready" once the home view shows (on the Chat Center, once its draft is restored), and
// quits when standard input closes or its window is closed.

#include "tests/app/tools/shared_state_probe.h"
#include "tests/app/tools/window_tool_io.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <cstdio>
#include <memory>
#include <optional>

using namespace vexa::app;
using vexa::test::shared_state::change;
using vexa::test::shared_state::chatCenterOf;
using vexa::test::shared_state::offscreenUnlessSet;
using vexa::test::shared_state::openPageWindow;
using vexa::test::shared_state::shows;
using vexa::test::window_tool::InputLines;
using vexa::test::window_tool::Poll;
using vexa::test::window_tool::say;
using vexa::test::window_tool::stamped;

int main(int argc, char** argv) {
    offscreenUnlessSet();
    QApplication app(argc, argv);
    const std::unique_ptr<VexaApp> shown = openPageWindow(app.arguments(), "shared_state_window");
    if (!shown)
        return 64;
    VexaApp& window = *shown;
    const int page = app.arguments().value(1).toInt();

    bool ready = false;
    std::optional<std::pair<QString, QString>> watched;
    const auto check = [&] {
        const ChatCenterPageState* chat = chatCenterOf(window);
        if (!ready && window.view() == VexaApp::View::home &&
            (page != 0 || (chat && chat->fields().drafts.draftRestored))) {
            ready = true;
            say("ready");
        }
        if (watched && shows(window, watched->first, watched->second)) {
            watched.reset();
            say(stamped("seen"));
        }
    };
    // Connected after the window's own rebuild, so the check sees what the window shows; the
    // poll catches what pages show after their own queued work.
    QObject::connect(&window.state(), &VexaAppState::changed, &app, check);
    const Poll poll(check);

    const auto run = [&](const QByteArray& line) {
        const QString text = QString::fromUtf8(line);
        const QString command = text.section(u' ', 0, 0);
        if (command == QLatin1String("send")) {
            ChatCenterPageState* chat = chatCenterOf(window);
            if (!chat) {
                std::fprintf(stderr, "shared_state_window: this window has no Chat Center\n");
                app.exit(2);
                return;
            }
            chat->chatInput()->setPlainText(text.section(u' ', 1));
            [[maybe_unused]] QCoro::Task<> sending = chat->sendChatToAi();
            say("sending");
            return;
        }
        if (command == QLatin1String("inactive")) {
            emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
            say("inactive");
            return;
        }
        if (command == QLatin1String("close")) {
            window.close();
            return;
        }
        const QString kind = text.section(u' ', 1, 1);
        const QString value = text.section(u' ', 2);
        if (command == QLatin1String("watch")) {
            watched = std::make_pair(kind, value);
            check();
        } else if (command == QLatin1String("change")) {
            const QByteArray before = stamped("changed");
            if (!change(window, kind, value)) {
                std::fprintf(stderr, "shared_state_window: this page has no control for %s\n",
                             line.constData());
                app.exit(2);
                return;
            }
            say(before);
        }
    };

    InputLines input(run);
    return app.exec();
}
