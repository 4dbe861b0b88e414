#pragma once

#include "engine/encodable_value.h"
#include "platform/shell.h"

namespace vexa::runner {

// The launch result in `errorCode`, in the numbers the application knows: above 32
// when the program started; 2 (file not found) for a missing path argument, or when
// no program could be started (nothing installed stands in for the Windows program,
// or it failed to start; the log says which).
inline constexpr std::int32_t kLaunchStarted = 42;
inline constexpr std::int32_t kLaunchFileNotFound = 2;

// The window-channel methods that start programs, each through the desktop's
// counterpart of the Windows program (a terminal for cmd.exe, the text editor for
// notepad.exe …). An empty working directory keeps the runner's own. A program that did not
// start adds the shell's reason under `message` ("No terminal program is installed (…).").
engine::EncodableMap OpenScreenCapture(platform::Shell& shell);
engine::EncodableMap OpenTaskManager(platform::Shell& shell);
engine::EncodableMap OpenCommandPromptAt(platform::Shell& shell, const engine::EncodableMap* args);
engine::EncodableMap OpenCommandWindow(platform::Shell& shell, const engine::EncodableMap* args);
engine::EncodableMap RunBatchFile(platform::Shell& shell, const engine::EncodableMap* args);
engine::EncodableMap OpenTextFile(platform::Shell& shell, const engine::EncodableMap* args);

}  // namespace vexa::runner
