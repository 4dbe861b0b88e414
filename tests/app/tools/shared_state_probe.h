#pragma once

// What a user does and sees of the state that every window process shares, on one VexaApp
// window: used by the in-process and the two-process tests of that state.
//
// Kinds: project (changed on the Settings page, shown in the Chat Center's "Proj Dir"),
// appearance, fontScale and language (changed on the Settings page, shown by the window),
// tt2 (changed and shown in a Chat Center), tt3 (changed in a Chat Center, shown in the
// Communication Center), draft (the text of the Chat Center's input, changed as the user types
// it there, and shown also by the hidden Chat Center of a page window). Toggle values are "on"
// and "off".

#include "app/chat/chat_center_page_state.h"
#include "app/kit/app_language.h"
#include "app/main/vexa_app.h"
#include "app/settings/settings_page.h"
#include "app/shell/home_page.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QVariant>

#include <cmath>
#include <cstdio>
#include <memory>

namespace vexa::test::shared_state {

using app::ChatCenterPageState;
using app::SettingsPage;
using app::VexaApp;

// The Settings page's chip ("<prefix><index>") that carries `value`.
inline QPushButton* chipOf(const QWidget& window, const QString& prefix, const QVariant& value) {
    for (QPushButton* chip : window.findChildren<QPushButton*>()) {
        if (!chip->objectName().startsWith(prefix) || !chip->parent())
            continue;
        const QVariant carried = chip->property("vexaValue");
        if (value.typeId() == QMetaType::Double ? std::abs(carried.toDouble() - value.toDouble()) < 0.001
                                                : carried == value)
            return chip;
    }
    return nullptr;
}

// The control of that name that the window shows (a replaced page lingers hidden until deleted).
template <class T> T* shownChild(const QWidget& window, const QString& name) {
    for (T* child : window.findChildren<T*>(name))
        if (child->isVisibleTo(&window))
            return child;
    return nullptr;
}

// The page window of a tool whose first argument is the page number, shown at 1100 x 800;
// none, after the usage line, without a page number. Offscreen unless the test set a display
// platform before the QApplication was made (see offscreenUnlessSet).
inline std::unique_ptr<VexaApp> openPageWindow(const QStringList& arguments, const char* tool) {
    bool ok = false;
    const int page = arguments.value(1).toInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "usage: %s <page>\n", tool);
        return nullptr;
    }
    auto window = std::make_unique<VexaApp>(app::WindowSwitches{page, true, false, std::nullopt});
    window->resize(1100, 800);
    window->show();
    return window;
}

// Before the QApplication: offscreen windows unless the test gave a platform.
inline void offscreenUnlessSet() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline ChatCenterPageState* chatCenterOf(VexaApp& window) {
    return window.homePage() ? window.homePage()->state().chatCenter() : nullptr;
}

// Whether the window shows `value` of `kind` as a user would see it.
inline bool shows(VexaApp& window, const QString& kind, const QString& value) {
    const bool on = value == QLatin1String("on");
    if (kind == QLatin1String("project")) {
        const auto* label = shownChild<QLabel>(window, QStringLiteral("chat-center-project"));
        return label && label->toolTip() == value;
    }
    if (kind == QLatin1String("appearance"))
        return window.property("vexaAppearance").toString() == value;
    if (kind == QLatin1String("fontScale"))
        return std::abs(window.state().fontScale() - value.toDouble()) < 0.001;
    if (kind == QLatin1String("language"))
        return window.state().language() == value &&
               window.layoutDirection() == app::AppLanguage::textDirection(value);
    if (kind == QLatin1String("tt2")) {
        const auto* toggle = shownChild<QAbstractButton>(window, QStringLiteral("chat-center-tt2"));
        const bool saving = shownChild<QWidget>(window, QStringLiteral("chat-center-saving-row")) != nullptr;
        return toggle && saving == on && toggle->isChecked() == on;
    }
    if (kind == QLatin1String("draft")) {
        const ChatCenterPageState* chat = chatCenterOf(window);
        return chat && chat->chatInput()->toPlainText() == value;
    }
    if (kind == QLatin1String("tt3"))
        return (shownChild<QPushButton>(window, QStringLiteral("communication-center-open-schedules")) !=
                nullptr) == on;
    return false;
}

// Makes the change on this window's page; false when the page offers no such control.
inline bool change(VexaApp& window, const QString& kind, const QString& value) {
    if (kind == QLatin1String("project")) {
        // What the Settings page does once the user has picked and confirmed the folder.
        const auto* settings = window.findChild<SettingsPage*>();
        if (!settings || !settings->args().onHomePathChanged)
            return false;
        settings->args().onHomePathChanged(value);
        return true;
    }
    if (kind == QLatin1String("appearance") || kind == QLatin1String("fontScale") ||
        kind == QLatin1String("language")) {
        const QString prefix = kind == QLatin1String("appearance")  ? QStringLiteral("settings-appearance-")
                               : kind == QLatin1String("fontScale") ? QStringLiteral("settings-font-scale-")
                                                                    : QStringLiteral("settings-language-");
        QPushButton* chip =
            chipOf(window, prefix,
                   kind == QLatin1String("fontScale") ? QVariant(value.toDouble()) : QVariant(value));
        if (!chip)
            return false;
        chip->click();
        return true;
    }
    if (kind == QLatin1String("tt2") || kind == QLatin1String("tt3")) {
        auto* toggle = shownChild<QAbstractButton>(window, kind == QLatin1String("tt2")
                                                               ? QStringLiteral("chat-center-tt2")
                                                               : QStringLiteral("chat-center-scheduling"));
        if (!toggle)
            return false;
        if (toggle->isChecked() != (value == QLatin1String("on")))
            toggle->click();
        return true;
    }
    if (kind == QLatin1String("draft")) {
        ChatCenterPageState* chat = chatCenterOf(window);
        if (!chat || !chat->chatInput()->isVisibleTo(&window))
            return false;
        chat->chatInput()->setPlainText(value);
        return true;
    }
    return false;
}

}  // namespace vexa::test::shared_state
