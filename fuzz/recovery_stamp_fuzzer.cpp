// The draft stamp record ("<key>.stamp.txt") beside a stamped draft's text, whatever a crash, a
// user or an older version left in it: reading gives a stamp or none, and a newer save over it
// reads back as written.

#include "app/kit/service_error.h"
#include "app/workspace/recovery_store.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

using vexa::app::RecoveryStore;

namespace {
const QString kKey = QStringLiteral("fuzz-stamped");
// The text beside the record; seeds name it by its SHA-1.
const QString kText = QStringLiteral("draft");
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Later than any stamp a seed names, so the save below is the newer one.
    static vexa::platform::ManualClock clock(QDateTime::fromMSecsSinceEpoch(qint64(4) << 40, Qt::UTC));
    static const QString folder = [] {
        vexa::fuzz::prepareHome();
        RecoveryStore::writeTextIfNewer(kKey, kText, 1, 1, clock);
        return QDir(QDir::homePath()).filePath(QStringLiteral(".local/share/VexaAI/Recovery"));
    }();
    const QString textPath = RecoveryStore::textFile(kKey);
    vexa::fuzz::writeInput(textPath, kText.toUtf8());
    vexa::fuzz::writeInput(QDir(folder).filePath(kKey + QStringLiteral(".cursor.txt")), "2");
    vexa::fuzz::writeInput(QDir(folder).filePath(kKey + QStringLiteral(".stamp.txt")),
                           vexa::fuzz::bytes(data, size));
    (void)RecoveryStore::readStamp(kKey);
    (void)RecoveryStore::readRecord(kKey);

    const qint64 stamp = clock.now().toMSecsSinceEpoch();
    try {
        if (!RecoveryStore::writeTextIfNewer(kKey, QStringLiteral("newer"), 3, stamp, clock)) {
            std::fprintf(stderr, "a stamp from the future kept an older text\n");
            std::abort();
        }
    } catch (const vexa::app::ServiceError&) {
        return 0;
    }
    const std::optional<RecoveryStore::Record> record = RecoveryStore::readRecord(kKey);
    if (!record || record->text != QStringLiteral("newer") || record->caret != 3 || record->stamp != stamp ||
        RecoveryStore::readStamp(kKey) != stamp) {
        std::fprintf(stderr, "a save over the record did not read back\n");
        std::abort();
    }
    return 0;
}
