#include "app/chat/chat_text_dialog.h"

#include "app/ui/action_button.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/draggable_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>

namespace vexa::app {

QCoro::Task<int> showChatTextDialog(QWidget* parent, ChatTextDialogLayout layout) {
    QLabel* text = DraggableDialog::textContent(layout.text);
    text->setObjectName(layout.name + QStringLiteral("-text"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QWidget* content = text;
    if (layout.maxTextHeight > 0) {
        auto* scroll = new QScrollArea;
        scroll->setWidget(text);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // As high as the text needs, up to the limit; beyond it the text scrolls.
        if (layout.width > 0)
            text->setFixedWidth(layout.width - 80);
        scroll->setMaximumHeight(layout.maxTextHeight);
        scroll->setMinimumHeight(std::min(layout.maxTextHeight, text->sizeHint().height()));
        content = scroll;
    }

    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(layout.title);
    options.content = content;
    QList<QPushButton*> buttons;
    for (qsizetype i = 0; i < layout.buttons.size(); ++i) {
        QPushButton* button =
            actionButton(layout.buttons[i].label, QStringLiteral("%1-%2").arg(layout.name).arg(i));
        button->setEnabled(layout.buttons[i].enabled);
        buttons << button;
        options.actions << button;
    }
    QPointer<DraggableDialog> dialog = new DraggableDialog(parent, options);
    dialog->setObjectName(layout.name);
    if (layout.width > 0)
        dialog->setFixedWidth(layout.width);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        if (std::function<void()> action = layout.buttons[i].action)
            QObject::connect(buttons[i], &QPushButton::clicked, dialog, std::move(action));
        else
            QObject::connect(buttons[i], &QPushButton::clicked, dialog,
                             [dialog, i] { dialog->done(QDialog::Accepted + 1 + int(i)); });
    }
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    if (dialog)
        dialog->deleteLater();
    co_return result > QDialog::Accepted ? result - QDialog::Accepted - 1 : -1;
}

}  // namespace vexa::app
