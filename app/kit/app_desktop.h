#pragma once

#include "engine/method_channel.h"
#include "platform/shell.h"
#include "platform/window_system.h"

namespace vexa::app {

// The module's way to the desktop: its ends of the two runner channels, the shell and its own
// view of the window system, installed once by the entry routine.
// Clients take a channel in their constructor and default to these.
class AppDesktop {
public:
    static void install(engine::MethodChannel* browser, engine::MethodChannel* window);
    // Null until installed (tests pass their own channels instead).
    static engine::MethodChannel* browser();
    static engine::MethodChannel* window();

    // The shell through which the module starts programs and opens folders and
    // addresses itself. Null until installed (tests pass their own).
    static void installShell(platform::Shell* shell);
    static platform::Shell* shell();

    // The module's own view of the desktop's windows (where new windows are placed). Null
    // until installed; tests install none.
    static void installWindowSystem(platform::WindowSystem* windows);
    static platform::WindowSystem* windowSystem();
};

}  // namespace vexa::app
