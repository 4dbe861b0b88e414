#pragma once

// Finding and answering the dialogs a Chat Center operation opens, as a user would.

#include "app/ui/draggable_dialog.h"
#include "tests/support/qt_test_helpers.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace vexa::test {

// The shown dialog with this object name, or null.
inline QDialog* shownDialog(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    return nullptr;
}

// The text of a Chat Center text dialog ("" when it is not shown).
inline QString dialogText(const QString& name) {
    QDialog* dialog = shownDialog(name);
    QLabel* text = dialog ? dialog->findChild<QLabel*>(name + QStringLiteral("-text")) : nullptr;
    return text ? text->text() : QString();
}

// The title of a shown movable dialog ("" when it is not shown).
inline QString dialogTitle(const QString& name) {
    auto* dialog = qobject_cast<app::DraggableDialog*>(shownDialog(name));
    QLabel* title = dialog && dialog->dragStrip() ? dialog->dragStrip()->findChild<QLabel*>() : nullptr;
    return title ? title->text() : QString();
}

// The action at `index` (left to right) of a shown text dialog, or null.
inline QPushButton* dialogButton(const QString& name, int index) {
    QDialog* dialog = shownDialog(name);
    return dialog ? dialog->findChild<QPushButton*>(QStringLiteral("%1-%2").arg(name).arg(index)) : nullptr;
}

// Presses the action and lets the waiting operation go on.
inline void press(const QString& name, int index) {
    if (QPushButton* button = dialogButton(name, index))
        button->click();
    spin();
}

// The shown file dialog, or null.
inline QFileDialog* shownFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Answers the shown file dialog with these files (one or several), or cancels it with none; the
// file type `nameFilter` is chosen first when given.
inline void answerFileDialog(const QStringList& files, const QString& nameFilter = {}) {
    QFileDialog* dialog = shownFileDialog();
    if (!dialog)
        return;
    if (!nameFilter.isEmpty()) {
        EXPECT_TRUE(dialog->nameFilters().contains(nameFilter)) << nameFilter.toStdString();
        dialog->selectNameFilter(nameFilter);
    }
    if (files.isEmpty()) {
        dialog->reject();
    } else {
        // Typed into the name field as a user would: selectFile() leaves a focused field alone.
        QStringList names;
        for (const QString& file : files)
            names << QFileInfo(file).fileName();
        dialog->setDirectory(QFileInfo(files.first()).absolutePath());
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        field->setText(names.size() == 1
                           ? names.first()
                           : QLatin1Char('"') + names.join(QStringLiteral("\" \"")) + QLatin1Char('"'));
        static_cast<QDialog*>(dialog)->accept();
    }
    spin();
}

// Answers the question a file dialog asks before it replaces a file, when it asks during what
// follows: `replace` or not. Its text goes to `asked` (left alone when nothing asked).
inline void whenAskedToReplace(bool replace, QString* asked) {
    QTimer::singleShot(0, qApp, [replace, asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        *asked = box->text();
        if (QAbstractButton* button = box->button(replace ? QMessageBox::Yes : QMessageBox::No))
            button->click();
    });
}

// The texts of the notices shown so far, each checked to last the standard 4 s; forgets them.
template <class Screen> QStringList takeNotices(Screen& screen) {
    QStringList texts;
    for (const auto& [text, duration] : screen.notices) {
        EXPECT_EQ(duration, std::chrono::milliseconds(4000)) << text.toStdString();
        texts << text;
    }
    screen.notices.clear();
    return texts;
}

}  // namespace vexa::test
