#pragma once

#include <QSize>
#include <QString>

class QWidget;

namespace vexa::app {

class DraggableDialog;

// `content` in a dialog of its own over `parent`'s window: the title, one "Close" button, the
// UI's direction, deleted once closed. Opened, not waited for.
DraggableDialog* openClosableDialog(QWidget* parent, QWidget* content, const QString& title,
                                    const QString& name, const QString& language, QSize size);

}  // namespace vexa::app
