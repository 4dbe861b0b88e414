#include "app/settings/settings_dialogs.h"

#include "app/kit/app_language.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/plain_label.h"

#include <QLabel>
#include <QPointer>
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
    QList<QPushButton*> buttons;
    for (int i = 0; i < setup.buttons.size(); ++i) {
        auto* button = new QPushButton(setup.buttons[i]);
        button->setObjectName(setup.key + u'-' + QString::number(i));
        // Enter must not pick an answer the user did not point at.
        button->setAutoDefault(false);
        buttons << button;
        options.actions << button;
    }
    QPointer<DraggableDialog> dialog = new DraggableDialog(host, options);
    dialog->setObjectName(setup.key);
    dialog->setLayoutDirection(AppLanguage::textDirection(setup.language));
    // Result codes past Accepted name the button that closed the dialog.
    constexpr int kFirstButton = QDialog::Accepted + 1;
    for (int i = 0; i < buttons.size(); ++i)
        QObject::connect(buttons[i], &QPushButton::clicked, dialog, [dialog, i] {
            if (dialog)
                dialog->done(kFirstButton + i);
        });
    dialog->open();
    QCoro::Task<int> closed = dialogFinished(dialog);
    const int result = co_await closed;
    if (dialog)
        dialog->deleteLater();
    if (result < kFirstButton || result >= kFirstButton + buttons.size())
        co_return std::nullopt;
    co_return result - kFirstButton;
}

}  // namespace vexa::app
