#include "app/main/app_channels.h"

namespace vexa::app {

namespace {
engine::MethodChannel* g_browser = nullptr;
engine::MethodChannel* g_window = nullptr;
platform::Shell* g_shell = nullptr;
platform::WindowSystem* g_windowSystem = nullptr;
}  // namespace

void AppChannels::install(engine::MethodChannel* browser, engine::MethodChannel* window) {
    g_browser = browser;
    g_window = window;
}

engine::MethodChannel* AppChannels::browser() { return g_browser; }
engine::MethodChannel* AppChannels::window() { return g_window; }

void AppChannels::installShell(platform::Shell* shell) { g_shell = shell; }

platform::Shell* AppChannels::shell() { return g_shell; }

void AppChannels::installWindowSystem(platform::WindowSystem* windows) { g_windowSystem = windows; }

platform::WindowSystem* AppChannels::windowSystem() { return g_windowSystem; }

}  // namespace vexa::app
