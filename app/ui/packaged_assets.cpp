#include "app/ui/packaged_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QToolButton>

#include <dlfcn.h>

namespace vexa::app {

namespace {

QString moduleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&moduleFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

}  // namespace

QString packagedAssetPath(const QString& relativePath) {
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates
            << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/") + relativePath);
    const QString module = moduleFolder();
    if (!module.isEmpty())
        candidates << QDir(module).filePath(relativePath);
    for (const QString& candidate : candidates)
        if (QFileInfo::exists(candidate))
            return candidate;
    return candidates.value(0, relativePath);
}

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
