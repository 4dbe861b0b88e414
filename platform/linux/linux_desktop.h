#pragma once

#include "platform/linux/atspi_automation.h"
#include "platform/linux/enchant_spell_checker.h"
#include "platform/linux/linux_registry.h"
#include "platform/linux/linux_shell.h"
#include "platform/linux/qt_clipboard.h"
#include "platform/linux/x11_window_system.h"
#include "platform/linux/xtest_input.h"
#include "platform/platform.h"

namespace vexa::platform::linux_backend {

// The real Linux desktop: owns one of each backend and hands them out as the
// runner's Platform, with the system clock.
class LinuxDesktop {
public:
    explicit LinuxDesktop(const QString& display = {}) : m_windows(display), m_input(display) {}

    // Call before the QApplication is created. libatspi attaches its direct connections to
    // each browser to GLib's default main context; under Qt's GLib event dispatcher the GUI
    // thread iterates that context and takes the replies the automation worker's blocking
    // calls wait for, and such a call then sits out its whole timeout. Qt's own dispatcher
    // leaves the context to libatspi.
    static void prepareProcess() { qputenv("QT_NO_GLIB", "1"); }

    X11WindowSystem& windowSystem() { return m_windows; }

    Platform platform() {
        return {m_windows, m_automation, m_input,    m_clipboard,
                m_shell,   m_spelling,   m_registry, SystemClock::instance()};
    }

private:
    X11WindowSystem m_windows;
    AtspiAutomation m_automation{&m_windows};
    XTestInput m_input;
    QtClipboard m_clipboard;
    LinuxShell m_shell;
    EnchantSpellChecker m_spelling;
    LinuxRegistry m_registry;
};

}  // namespace vexa::platform::linux_backend
