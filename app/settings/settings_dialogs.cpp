#include "app/settings/settings_dialogs.h"

#include "app/kit/app_language.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/plain_label.h"

#include <QLabel>
#include <QPushButton>

namespace vexa::app {

QWidget* selectableText(const QString& text, const QString& objectName) {
    QLabel* label = plainTextLabel(text, nullptr, objectName);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QCoro::Task<std::optional<int>> askSettingsDialog(QWidget* host, SettingsDialogSetup setup) {
    DraggableDialogOptions options;
    if (setup.title)
        options.title = DraggableDialog::titleLabel(*setup.title);
    options.content = setup.content;
    options.closeOnOutsideClick = setup.outsideClick == OutsideClick::cancels;
    if (setup.content && setup.width > 0)
        setup.content->setFixedWidth(setup.width);
    for (int i = 0; i < setup.buttons.size(); ++i) {
        auto* button = new QPushButton(setup.buttons[i]);
        button->setObjectName(setup.key + u'-' + QString::number(i));
        // Enter must not pick an answer the user did not point at.
        button->setAutoDefault(false);
        options.actions << button;
    }
    auto* dialog = new DraggableDialog(host, options);
    dialog->setObjectName(setup.key);
    dialog->setLayoutDirection(AppLanguage::textDirection(setup.language));
    QCoro::Task<std::optional<int>> asked = askAction(dialog, options.actions);
    co_return co_await std::move(asked);
}

}  // namespace vexa::app
