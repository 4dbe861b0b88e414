#pragma once

#include "app/kit/app_desktop.h"
#include "app/kit/vexa_window_bounds.h"
#include "engine/method_channel.h"
#include "platform/shell.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexa::app {

// One entry of the owner-drawn Hot Keys menu, in menu order.
struct NativeMenuItem {
    QString action;
    QString label;
    QString shortcut;

    bool operator==(const NativeMenuItem&) const = default;
};

// The module's side of the runner's window channel: everything it does acts on this
// process's own window. Holds no state; no operation throws. Failures end as false, as
// no value, or (syncCleanBackground) as a failure map; the callers decide what to show.
//
// Flags travel as the integers 1 and 0, and a reply's `success` counts only when it is
// the boolean true.
class WindowPresentationService {
public:
    // The Google Drawings start page that openGoogleDrawings opens.
    static inline const QString kGoogleDrawingsAddress = QStringLiteral("https://docs.google.com/drawings/");

    // A null channel behaves as a runner without a handler. The shell starts the programs
    // that the module starts itself (a command window, Paint, the Drawings page); without
    // one those starts answer false.
    explicit WindowPresentationService(engine::MethodChannel* channel = AppDesktop::window(),
                                       platform::Shell* shell = AppDesktop::shell());

    // The window's outer rectangle, or no value.
    QCoro::Task<std::optional<VexaWindowBounds>> bounds();
    // The work area of the monitor nearest the window, or no value.
    QCoro::Task<std::optional<VexaWindowBounds>> workArea();
    // `clientHeight` is sent only when given.
    QCoro::Task<bool> setBounds(VexaWindowBounds bounds, std::optional<double> clientHeight = std::nullopt);
    // A process id below 1 answers false without calling the runner.
    QCoro::Task<bool> activateContentProcess(qint64 processId, bool showToolBoxMenu = false);
    QCoro::Task<bool> emergencyRestore();
    // The chosen item's action; no value when the menu was dismissed or failed.
    QCoro::Task<std::optional<QString>> showNativeHotKeysMenu(QString appearance, QList<NativeMenuItem> items,
                                                              bool rtl, double anchorX, double anchorY,
                                                              double fontScale);
    // Programs the runner starts and shortcuts it carries out. A failure carries the runner's
    // reason when it gave one (it names the program that is missing), else no text; see
    // failureText.
    QCoro::Task<platform::Outcome> sendWindowsHotKey(QString keys);
    QCoro::Task<platform::Outcome> openTaskManager();
    QCoro::Task<platform::Outcome> openScreenCapture();
    QCoro::Task<platform::Outcome> openCommandWindow(QString workingDirectory);
    QCoro::Task<platform::Outcome> openCommandPromptAt(QString workingDirectory);
    QCoro::Task<bool> sendNewLineToPreviousWindow();
    QCoro::Task<bool> closeWindow();
    QCoro::Task<bool> minimizeWindow();
    QCoro::Task<bool> beginWindowDrag();
    // The runner's reply map unchanged (also when its `success` is false). A failed call
    // gives {success: false, errorCode: the error's text}; no reply at all gives
    // {success: false, errorCode: -2}.
    QCoro::Task<engine::EncodableMap> syncCleanBackground(QString appearance, VexaWindowBounds bounds,
                                                          bool enabled, bool reopen, bool resetHeight);
    QCoro::Task<bool> restoreCleanBackground();

    // Programs started here, detached; successful once the start succeeded, else with the
    // shell's reason (no text without a shell).
    platform::Outcome openCommandPrompt();
    platform::Outcome openPaint();
    platform::Outcome openGoogleDrawings();

    // Installs the handler of the runner's `showToolBoxMenu` call on this process's window
    // channel, replacing any earlier one; an empty callback removes it. While installed,
    // every arriving call is answered with an empty reply.
    void setToolBoxMenuHandler(std::function<void()> callback);

private:
    engine::MethodChannel* m_channel;
    platform::Shell* m_shell;
};

// What a screen tells the user about a program that did not start: the reason the desktop
// gave, else `fallback`.
inline QString failureText(const platform::Outcome& outcome, const QString& fallback) {
    return outcome.error.isEmpty() ? fallback : outcome.error;
}

}  // namespace vexa::app
