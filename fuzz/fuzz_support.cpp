#include "fuzz/fuzz_support.h"

#include "office/zip_package.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <random>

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

void writeInput(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

std::size_t mutatePackage(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed) {
    std::minstd_rand random(seed);
    if (random() % 4 != 0) {
        const office::ZipReader reader(bytes(data, size));
        const int count = reader.isOpen() ? reader.entryCount() : 0;
        if (count > 0) {
            QList<QPair<QString, QByteArray>> parts;
            bool complete = true;
            for (int i = 0; i < count && complete; ++i) {
                const std::optional<QByteArray> part = reader.read(i, 1 << 20);
                complete = part.has_value();
                if (complete)
                    parts.append({reader.entryName(i), *part});
            }
            if (complete) {
                QByteArray& part = parts[int(random() % count)].second;
                const qsizetype before = part.size();
                part.resize(before + 256);
                part.resize(qsizetype(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(part.data()),
                                                       std::size_t(before), std::size_t(part.size()))));
                const QByteArray packed = office::writeZipPackage(parts, 1);
                if (!packed.isEmpty() && std::size_t(packed.size()) <= maxSize) {
                    std::memcpy(data, packed.constData(), std::size_t(packed.size()));
                    return std::size_t(packed.size());
                }
            }
        }
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}

}  // namespace vexa::fuzz
