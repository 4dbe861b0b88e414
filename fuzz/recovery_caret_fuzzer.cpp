// The readers of a draft's recovery files: the caret file and the text beside it, whatever
// a crash or a user left in them.

#include "app/workspace/recovery_store.h"
#include "fuzz/fuzz_support.h"

#include <QDir>

using vexa::app::RecoveryStore;

namespace {
const QString kKey = QStringLiteral("fuzz");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString folder = [] {
        // Let the store make its folder and files, then overwrite them with the input.
        vexa::fuzz::prepareHome();
        RecoveryStore::writeText(kKey, QStringLiteral("draft"), 1);
        return QDir(QDir::homePath()).filePath(QStringLiteral(".local/share/VexaAI/Recovery"));
    }();
    const QByteArray input = vexa::fuzz::bytes(data, size);
    vexa::fuzz::writeInput(QDir(folder).filePath(kKey + QStringLiteral(".cursor.txt")), input);
    vexa::fuzz::writeInput(QDir(folder).filePath(kKey + QStringLiteral(".txt")), input);
    (void)RecoveryStore::readCursor(kKey);
    (void)RecoveryStore::readText(kKey);
    return 0;
}
