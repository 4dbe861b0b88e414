#pragma once

#include "app/kit/packaged_asset.h"

#include <QPixmap>
#include <QSize>
#include <QString>

class QToolButton;
class QWidget;

namespace vexa::app {

// A borderless button that shows `picture` at `iconSize` in a button of `buttonSize`, or
// `fallbackText` when the picture is null (a build without its packaged assets). The
// theme's button padding would leave a logo-sized button no room for its picture.
QToolButton* logoButton(const QPixmap& picture, QSize iconSize, QSize buttonSize, const QString& fallbackText,
                        QWidget* parent);

}  // namespace vexa::app
