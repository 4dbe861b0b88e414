#pragma once

// Whether a dialog shows all of itself: used by the tests of dialogs opened in narrow windows.

#include <QAbstractButton>
#include <QLabel>
#include <QRect>
#include <QStringList>
#include <QWidget>

namespace vexa::test {

// The parts of `dialog` a user would find cut off, by object name and class: a visible part
// that does not lie wholly inside the dialog or is narrower than its minimum, a wrapped label
// shorter than its text, a button narrower than its text and icon.
inline QStringList cutOffParts(const QWidget& dialog) {
    QStringList cut;
    for (const QWidget* part : dialog.findChildren<QWidget*>()) {
        if (!part->isVisibleTo(&dialog))
            continue;
        bool whole = dialog.rect().contains(QRect(part->mapTo(&dialog, QPoint(0, 0)), part->size())) &&
                     part->width() >= part->minimumSizeHint().width();
        if (const auto* label = qobject_cast<const QLabel*>(part); label && label->wordWrap())
            whole = whole && label->height() >= label->heightForWidth(label->width());
        if (qobject_cast<const QAbstractButton*>(part))
            whole = whole && part->width() >= part->sizeHint().width();
        if (!whole)
            cut << part->objectName() + QLatin1Char(' ') + QLatin1String(part->metaObject()->className());
    }
    return cut;
}

}  // namespace vexa::test
