#pragma once

#include "platform/automation.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/spell_checker.h"
#include "platform/window_system.h"

namespace vexa::platform {

// Everything the runner asks of the operating system, handed to it in one piece:
// the real desktop in the program, a simulated one in tests. The services are
// borrowed and must outlive the bundle.
struct Platform {
    WindowSystem& windows;
    Automation& automation;
    Input& input;
    Clipboard& clipboard;
    Shell& shell;
    SpellChecker& spelling;
    Registry& registry;
    Clock& clock;
};

}  // namespace vexa::platform
