// The private home and project folders of the fuzz targets (and of fuzz_make_seeds, which
// is why this is apart from the mutator: it links without libFuzzer).

#include "app/workspace/excel_repository.h"
#include "app/workspace/vexa_home_service.h"
#include "fuzz/fuzz_support.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace vexa::fuzz {

namespace {

QString g_root;

void removeRoot() {
    if (!g_root.isEmpty())
        QDir(g_root).removeRecursively();
}

}  // namespace

QString prepareHome() {
    if (!g_root.isEmpty())
        return g_root;
    const QByteArray base = QDir(QStringLiteral("/dev/shm")).exists() ? "/dev/shm" : "/tmp";
    QByteArray pattern = base + "/vexa-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_root = QString::fromLocal8Bit(pattern);
    const QString home = g_root + QStringLiteral("/home");
    QDir().mkpath(home + QStringLiteral("/Documents"));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/.local/state")));
    qputenv("TMPDIR", QFile::encodeName(g_root));
    std::atexit(removeRoot);
    return g_root;
}

QString prepareProject() {
    static const QString project = [] {
        const QString path = prepareHome() + QStringLiteral("/home/Documents/Fuzz");
        app::VexaHomeService().setHomePath(path, QStringLiteral("Fuzz"));
        return path;
    }();
    return project;
}

void keepOnly(const QString& folder, const QStringList& keep) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!keep.contains(name))
            QFile::remove(dir.filePath(name));
    }
}

void writeInput(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString prepareBridgeWorkbook(platform::Clock& clock) {
    const QString folder = QDir(prepareProject()).filePath(QStringLiteral("VexaAI"));
    app::ExcelRepository(clock).ensureWorkbook();
    return QDir(folder).filePath(app::ExcelRepository::kFileName);
}

}  // namespace vexa::fuzz
