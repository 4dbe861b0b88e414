#include "app/kit/app_desktop.h"

namespace vexa::app {

namespace {
engine::MethodChannel* g_browser = nullptr;
engine::MethodChannel* g_window = nullptr;
platform::Shell* g_shell = nullptr;
platform::WindowSystem* g_windowSystem = nullptr;
}  // namespace

void AppDesktop::install(engine::MethodChannel* browser, engine::MethodChannel* window) {
    g_browser = browser;
    g_window = window;
}

engine::MethodChannel* AppDesktop::browser() { return g_browser; }
engine::MethodChannel* AppDesktop::window() { return g_window; }

void AppDesktop::installShell(platform::Shell* shell) { g_shell = shell; }

platform::Shell* AppDesktop::shell() { return g_shell; }

void AppDesktop::installWindowSystem(platform::WindowSystem* windows) { g_windowSystem = windows; }

platform::WindowSystem* AppDesktop::windowSystem() { return g_windowSystem; }

}  // namespace vexa::app
