#pragma once

#include <QList>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace vexa::app {

// One action of a text dialog.
struct ChatTextDialogButton {
    QString label{};
    bool enabled = true;
    // When set, pressing runs this and the dialog stays open.
    std::function<void()> action{};
};

// A movable dialog of the Chat Center that shows a text the user may select and copy, with a
// row of actions. Its object name is `name`; its actions are "<name>-<index>", left to right.
struct ChatTextDialogLayout {
    QString name{};
    QString title{};
    QString text{};
    QList<ChatTextDialogButton> buttons{};
    int width = 0;          // 0: the dialog's own
    int maxTextHeight = 0;  // above it the text scrolls; 0: the text's own height
};

// Opens the dialog over `parent`'s window; completes with the index of the action pressed, or
// -1 when it was closed otherwise (Escape, or the screen went away).
QCoro::Task<int> showChatTextDialog(QWidget* parent, ChatTextDialogLayout layout);

}  // namespace vexa::app
