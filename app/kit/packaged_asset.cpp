#include "app/kit/packaged_asset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>

namespace vexa::app {

namespace {

// The folder of the shared library (or program) this code was linked into.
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

}  // namespace vexa::app
