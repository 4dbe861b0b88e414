#pragma once

#include "app/chat/chat_share_dialogs.h"
#include "app/kit/app_desktop.h"
#include "app/kit/periodic_timer.h"
#include "app/kit/worker_task.h"
#include "platform/clock.h"

#include <QString>

#include <functional>

namespace vexa::app {

// What the home shell hands the Chat Center, in its order.
struct ChatCenterPageArgs {
    QString userName;          // shown after "Name: "; pressing it runs onChooseProfile
    QString language;          // UI language name
    QString projectDirectory;  // empty: no project ("Not selected")
    std::function<void()> onChooseProfile;
    std::function<void(const QString& section)> onOpenHelp;  // the help entry passes "commands"
    bool communicationSchedulingEnabled = false;             // developer toggle TT3, owned by the shell
    std::function<void(bool enabled)> onCommunicationSchedulingChanged;
    // Shared with every window process, after the shell's values: the developer toggle TT2,
    // its setter, and a way to adopt at once what another window process changed (a send
    // re-checks its project through it).
    bool chatQaSavingEnabled = false;
    std::function<void(bool enabled)> onChatQaSavingChanged{};
    std::function<void()> syncSharedState{};
    // Makes another folder the current project (the search opens a turn of another project); throws
    // with the user's words when it cannot. Empty: only the current project's hits open.
    std::function<void(const QString& folder)> onHomePathChanged{};
};

// What the Chat Center uses of the process. Empty fields take the real ones: the system
// clock, Qt timers, the module's installed channels and shell. Tests hand in a manual clock
// and timers so that nothing waits for real.
struct ChatCenterEnvironment {
    platform::Clock* clock = nullptr;
    PeriodicTimerFactory timerFactory{};
    engine::MethodChannel* browserChannel = AppDesktop::browser();
    engine::MethodChannel* windowChannel = AppDesktop::window();
    platform::Shell* shell = AppDesktop::shell();
    // Without them, Share and Schedules only announce themselves.
    ChatShareDialogs shareDialogs{};
    // Where whole workbooks that grow with the user's history are read and written (the personal
    // vocabulary, the Bridge and traffic workbooks of a send, the window memory each activation
    // writes): on workers, so that months of history never hold a keystroke or a send; tests that
    // step their own clock may keep it on their thread.
    FileWork fileWork = FileWork::OnWorkerThread;
};

}  // namespace vexa::app
