#pragma once

#include "platform/input.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vexa::platform::linux_backend {

// A program that carries out a desktop shortcut, with its arguments.
struct ShortcutCommand {
    QString program;
    QStringList arguments;
};

// The Linux programs for the shortcuts that a program does (screenshots, recording,
// the file manager), in order of preference. Empty for the shortcuts that the window
// manager does (ShowDesktop) and for those without a Linux counterpart.
QList<ShortcutCommand> shortcutCommands(DesktopShortcut shortcut);
// The first of them that is installed; nullopt when none is.
std::optional<ShortcutCommand> resolveShortcut(DesktopShortcut shortcut,
                                               const std::function<bool(const QString&)>& isInstalled);

// Key injection through the XTest extension, from any thread. Keys are found in the
// server's current keyboard map on every call, so a layout switch is honoured.
// Desktop shortcuts: the desktop is shown through the window manager
// (_NET_SHOWING_DESKTOP); screenshots, recording and the file manager start the first
// installed program of shortcutCommands(); voice typing, app recording and clipboard
// history have no counterpart and fail with a plain reason.
class XTestInput final : public Input {
public:
    // Connects on first use to `display` (":1"), or to $DISPLAY when empty.
    explicit XTestInput(const QString& display = {});
    ~XTestInput() override;
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    int sendKeys(const QList<KeyEvent>& events) override;
    // Characters that the keyboard map cannot type make the whole text fail before
    // anything is sent.
    bool typeText(const QString& text) override;
    Qt::KeyboardModifiers modifiers() const override;
    Outcome runDesktopShortcut(DesktopShortcut shortcut) override;

private:
    struct Connection;
    // Connected, with XTest present; null otherwise. Call with the mutex held.
    Connection* connection() const;
    Outcome toggleShowingDesktop();

    QString m_display;
    mutable std::mutex m_mutex;
    mutable std::unique_ptr<Connection> m_x;
};

}  // namespace vexa::platform::linux_backend
