#pragma once

// The markup editor's plain modal dialogs: a title, an optional line of text, a set of choice
// buttons and a row of actions, answered with the button pressed.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class QDialog;
class QPushButton;
class QWidget;

namespace vexa::app {

// Builds the dialog; it takes the buttons over. Choices are laid out in `columns` columns, row by
// row; actions in one row at the bottom right.
QDialog* choiceDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& text,
                      const QList<QPushButton*>& choices, const QList<QPushButton*>& actions,
                      int columns = 1);

// Opens a dialog of choiceDialog and waits for it: the index of the button pressed (choices
// first, then actions), or -1 when it was dismissed. The dialog goes once the event loop is back.
QCoro::Task<int> choiceMade(QDialog* dialog);

}  // namespace vexa::app
