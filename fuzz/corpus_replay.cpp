// The main of a fuzz target in the ordinary build (no clang, no libFuzzer):
// <target>_fuzzer <corpus folder> runs every file of the folder once through the target, as
// libFuzzer would. A failing input aborts (the target's own check or a sanitizer); an empty or
// missing folder fails too, so a renamed corpus is not silently skipped.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// The targets' package mutator calls into libFuzzer; replaying never mutates.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t*, std::size_t size, std::size_t) { return size; }

int main(int argc, char** argv) {
    const QByteArray target = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toLocal8Bit();
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", target.constData());
        return 64;
    }
    const QDir corpus(QString::fromLocal8Bit(argv[1]));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    int failed = 0;
    for (const QString& name : names) {
        QFile file(corpus.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            ++failed;
            continue;
        }
        const QByteArray input = file.readAll();
        std::fprintf(stderr, "%s: %s\n", target.constData(), qPrintable(name));
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()), std::size_t(input.size()));
    }
    std::printf("%lld passed, %d failed\n", static_cast<long long>(names.size()) - failed, failed);
    return names.isEmpty() || failed > 0 ? 1 : 0;
}
