#include "app/ui/packaged_assets.h"

#include <QIcon>
#include <QToolButton>

namespace vexa::app {

QToolButton* logoButton(const QPixmap& picture, QSize iconSize, QSize buttonSize, const QString& fallbackText,
                        QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; margin: 0; }"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(buttonSize);
    button->setIconSize(iconSize);
    if (picture.isNull())
        button->setText(fallbackText);
    else
        button->setIcon(QIcon(picture));
    return button;
}

}  // namespace vexa::app
