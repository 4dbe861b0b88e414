#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

class QToolButton;
class QWidget;

namespace vexa::app {

// Where a packaged asset ("assets/vexaai_handshake_logo.png") is: in the program's data
// folder, else beside the module. The first of them when neither holds it.
QString packagedAssetPath(const QString& relativePath);

// A borderless button that shows `picture` at `iconSize` in a button of `buttonSize`, or
// `fallbackText` when the picture is null (a build without its packaged assets). The
// theme's button padding would leave a logo-sized button no room for its picture.
QToolButton* logoButton(const QPixmap& picture, QSize iconSize, QSize buttonSize, const QString& fallbackText,
                        QWidget* parent);

}  // namespace vexa::app
