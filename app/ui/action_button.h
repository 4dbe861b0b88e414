#pragma once

#include <QPushButton>
#include <QString>

namespace vexa::app {

// A button of a dialog's action row, found by tests and automation under `objectName`. It is
// never the dialog's default: Enter in a text field must not press it.
inline QPushButton* actionButton(const QString& text, const QString& objectName) {
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    return button;
}

}  // namespace vexa::app
