#pragma once

#include "engine/calls_awaited.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "engine/module_host.h"
#include "platform/platform.h"
#include "runner/win32_window.h"

#include <chrono>
#include <functional>
#include <memory>

namespace vexa::runner {

inline const QString kRunnerTitle = QStringLiteral("VexaAI: The AI-Powered Work Center");
inline constexpr QPoint kOnScreenOrigin{10, 10};
inline constexpr QPoint kOffScreenOrigin{-32000, -32000};
inline constexpr QSize kRunnerSize{1280, 720};
// Minimum size of the compact window, logical pixels.
inline constexpr QSize kCompactMinimumSize{150, 160};

class InstanceEvents;

// The main window: hosts the application module's view and owns the runner's ends of
// the two method channels.
class RunnerWindow : public Win32Window {
    Q_OBJECT
public:
    // `desktop` is what the window channel and browser automation drive: the real
    // desktop in the program, a simulated one in tests.
    RunnerWindow(engine::EngineProject project, platform::Platform desktop);
    ~RunnerWindow() override;

    engine::BinaryMessenger& Messenger() { return *m_messenger; }
    engine::MethodChannel* BrowserChannel() const { return m_browserChannel.get(); }
    engine::MethodChannel* WindowChannel() const { return m_windowChannel.get(); }
    engine::ModuleHost* Host() const { return m_host.get(); }
    const QString& LastError() const { return m_lastError; }
    const platform::Platform& Desktop() const { return m_desktop; }

    bool compactMode() const { return m_compactMode; }
    void setCompactMode(bool compact);

    // Another instance asked this one to show its ToolBox menu: the application module
    // shows it. Nothing is sent before the window channel exists or after it is gone.
    void RequestToolBoxMenu();

    // How long a closing window waits for the calls in flight (kBrowserCallCloseWait).
    void SetCloseWait(std::chrono::milliseconds wait) { m_closeWait = wait; }

protected:
    bool OnCreate() override;
    void OnDestroy() override;
    // The module's calls in flight as the window closes: their answers reach it first.
    void WhenWorkInFlightEnded(std::function<void()> then) override;

private:
    void ReleaseChannels();

    engine::EngineProject m_project;
    platform::Platform m_desktop;
    std::unique_ptr<engine::BinaryMessenger> m_messenger;
    std::unique_ptr<engine::MethodChannel> m_browserChannel;
    std::unique_ptr<engine::MethodChannel> m_windowChannel;
    std::unique_ptr<engine::ModuleHost> m_host;
    // Foreground tracking and the messages of other instances, while the window lives.
    std::unique_ptr<InstanceEvents> m_instanceEvents;
    QWidget* m_view = nullptr;
    bool m_compactMode = false;
    std::chrono::milliseconds m_closeWait = engine::kBrowserCallCloseWait;
    QString m_lastError;
};

// The program's entry after the toolkit is up: creates the main window for `arguments`
// on the engine project in `dataFolder`, runs the loop, and returns the exit code.
int RunnerMain(const QStringList& arguments, const QString& dataFolder, platform::Platform desktop);

}  // namespace vexa::runner
