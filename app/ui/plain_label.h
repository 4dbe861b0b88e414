#pragma once

#include <QLabel>
#include <QString>

namespace vexa::app {

// A wrapped label that shows its text as it is: texts from files, paths and the user are never
// read as rich text.
inline QLabel* plainTextLabel(const QString& text, QWidget* parent = nullptr,
                              const QString& objectName = {}) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

}  // namespace vexa::app
