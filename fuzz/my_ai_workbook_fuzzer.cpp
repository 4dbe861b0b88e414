// The My AI workbook reader on whatever is left in <project>/My_AI.xlsx: any content reads as
// four slots, and saving one slot keeps the other three as they were read.

#include "app/kit/service_error.h"
#include "app/providers/my_ai_profile_store.h"
#include "fuzz/fuzz_support.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

using vexa::app::MyAiProfile;
using vexa::app::MyAiProfileStore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString folder = vexa::fuzz::prepareProject();
    static const QString path = QDir(folder).filePath(MyAiProfileStore::kFileName);
    vexa::fuzz::writeInput(path, vexa::fuzz::bytes(data, size));

    MyAiProfileStore store;
    const QList<MyAiProfile> before = store.readAll();
    bool sound = before.size() == MyAiProfile::kSlotCount;
    for (qsizetype i = 0; sound && i < before.size(); ++i)
        sound = before[i].slot == i + 1;
    if (!sound) {
        std::fprintf(stderr, "the reader did not give slots 1 to 4\n");
        std::abort();
    }
    MyAiProfile changed = before[1];
    changed.aiName = QStringLiteral("Fuzz AI");
    changed.userUrl = QStringLiteral("https://example.org/chat");
    try {
        store.save(changed);
        const QList<MyAiProfile> after = store.readAll();
        if (after != QList<MyAiProfile>{before[0], changed, before[2], before[3]}) {
            std::fprintf(stderr, "saving slot 2 changed another slot\n");
            std::abort();
        }
    } catch (const vexa::app::ServiceError&) {
    }
    vexa::fuzz::keepOnly(folder, {MyAiProfileStore::kFileName});
    return 0;
}
