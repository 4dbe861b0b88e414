// A second page window for the two-window schedule test: a Chat Center (offscreen, on the
// current HOME) whose Schedules dialog, once the test says "go" on standard input, switches
// one entry off and adds one, then saves as the Chat Center saves it.
//
//   schedule_window <id to switch off> <id to add>
//
// Prints "ready" once its Chat Center runs and "saved" after the save (or "failed").

#include "app/chat/chat_center_page_state.h"
#include "app/workspace/scheduled_share.h"
#include "tests/support/manual_timers.h"

#include <QApplication>
#include <QDateTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <iostream>
#include <string>

using namespace vexa::app;

namespace {

QCoro::Task<std::optional<QList<ScheduledShare>>> edited(QList<ScheduledShare> list, QString off, QString added) {
    for (ScheduledShare& entry : list)
        if (entry.id == off)
            entry.isActive = false;
    list.append(ScheduledShare{added, QStringLiteral("Added in the other window"),
                               QDateTime::currentDateTime().addDays(1), QStringLiteral("Once"), true});
    co_return list;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: schedule_window <id to switch off> <id to add>\n");
        return 64;
    }
    ChatCenterEnvironment environment;
    environment.browserChannel = nullptr;
    environment.windowChannel = nullptr;
    environment.shell = nullptr;
    vexa::test::ManualTimers timers;  // its own checks stay still: only the save is under test
    environment.timerFactory = timers.factory();
    const QString off = args[0];
    const QString added = args[1];
    environment.shareDialogs.schedules = [off, added](QWidget*, QList<ScheduledShare> list, QString, QString) {
        return edited(std::move(list), off, added);
    };
    QWidget page;
    ChatCenterPageState state(&page, ChatCenterPageArgs{}, environment);
    state.initState();

    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    QCoro::waitFor(state.showSchedules());
    const bool saved = !state.userMessage().has_value();
    std::printf(saved ? "saved\n" : "failed\n");
    std::fflush(stdout);
    state.dispose();
    return saved ? 0 : 1;
}
