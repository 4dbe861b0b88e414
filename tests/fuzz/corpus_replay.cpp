// fuzz_corpus_replay <target> <corpus folder>: runs every file of the folder once through the
// target, as libFuzzer would. A failing input aborts (the target's own check or a sanitizer);
// an empty or missing folder fails too, so a renamed corpus is not silently skipped.

#include "tests/fuzz/replay_targets.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>

// The targets' package mutator calls into libFuzzer; replaying never mutates.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t*, std::size_t size, std::size_t) { return size; }

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_corpus_replay <target> <corpus folder>\n");
        return 64;
    }
    const auto target = vexa::fuzz::kReplayTargets.find(argv[1]);
    if (target == vexa::fuzz::kReplayTargets.end()) {
        std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
        return 64;
    }
    const QDir corpus(QString::fromLocal8Bit(argv[2]));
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
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(name));
        target->second(reinterpret_cast<const std::uint8_t*>(input.constData()), std::size_t(input.size()));
    }
    std::printf("%lld passed, %d failed\n", static_cast<long long>(names.size()) - failed, failed);
    return names.isEmpty() || failed > 0 ? 1 : 0;
}
