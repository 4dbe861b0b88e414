#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace vexa::app {

// What a click outside a Settings dialog does: nothing, or close it as cancelled (the
// dialog then answers none, like its negative button).
enum class OutsideClick { ignored, cancels };

// One of the Settings page's modal dialogs: a title (none: no title strip), one content
// control and a row of buttons.
struct SettingsDialogSetup {
    QString key;                   // the dialog's object name; its buttons are "<key>-<index>"
    std::optional<QString> title;  // none: the dialog has no title strip
    QWidget* content = nullptr;    // taken over by the dialog
    int width = 0;                 // of the content; 0: its own
    QStringList buttons;           // in order, left to right
    QString language;              // for the text direction
    OutsideClick outsideClick = OutsideClick::ignored;
};

// Opens the dialog over `host`'s window; once it has closed, the index of the button that
// closed it, or none when it was closed otherwise (Escape, a click outside where allowed,
// destroyed with its window).
QCoro::Task<std::optional<int>> askSettingsDialog(QWidget* host, SettingsDialogSetup setup);

// A selectable plain-text label, for paths and texts the user may want to copy.
QWidget* selectableText(const QString& text, const QString& objectName = {});

}  // namespace vexa::app
