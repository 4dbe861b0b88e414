#pragma once

#include "engine/encodable_value.h"
#include "platform/platform.h"

#include <functional>

namespace vexa::runner {

class RunnerWindow;

// How other instances recognise our main windows: WM_CLASS as the toolkit sets it for
// the program (instance "vexa_ai", class "VexaAI").
inline const QString kRunnerWindowClass = QStringLiteral("VexaAI");
inline const QString kRunnerWindowResource = QStringLiteral("vexa_ai");
// The property that marks a Clean Background window (value 1).
inline const QString kCleanBackgroundProperty = QStringLiteral("VexaAI.CleanBackground");

// The window that was active before the main window, or the last window of another
// program that came to the foreground; 0 until there is one. Process-wide; never
// cleared, so whether it still names a window is checked where it is used.
platform::WindowId PreviousWindow();
void SetPreviousWindow(platform::WindowId window);

// Whether `window` belongs to an instance of this session: a process running the same
// executable as ours with the same user, display and settings folders (our own windows
// included). Another login's, display's or home's copy of the program, and a process whose
// executable or session cannot be read, count as another program.
bool IsOwnInstanceWindow(const platform::WindowSystem& windows, platform::WindowId window);

// The topmost visible main window of process `processId`, skipping Clean Background
// windows; 0 when there is none.
platform::WindowId FindInstanceWindow(const platform::WindowSystem& windows, platform::ProcessId processId);

// Called when another instance asks this process to show and place its Clean
// Background window again. The Clean Background window installs it; empty clears it.
void SetCleanBackgroundRestoreHandler(std::function<void()> handler);

// Follows the desktop for one main window while it lives: foreground changes update
// PreviousWindow, and the messages of other instances reach the main window (show the
// ToolBox menu) or the Clean Background restore handler.
class InstanceEvents final : public platform::WindowObserver {
public:
    explicit InstanceEvents(RunnerWindow& window);
    ~InstanceEvents() override;
    InstanceEvents(const InstanceEvents&) = delete;
    InstanceEvents& operator=(const InstanceEvents&) = delete;

    void foregroundChanged(platform::WindowId window) override;
    void instanceMessageReceived(platform::WindowId target, platform::InstanceMessage message) override;

private:
    RunnerWindow& m_window;
    platform::WindowId m_lastForeground = 0;
};

// The window-channel methods about other instances and the previous window.
engine::EncodableMap ActivateContentProcess(const platform::Platform& desktop,
                                            const engine::EncodableMap* args);
engine::EncodableMap SendNewLineToPreviousWindow(const platform::Platform& desktop,
                                                 platform::WindowId mainWindow);

}  // namespace vexa::runner
