// The Bridge workbook's rows reader on whatever a user, Excel or another program left in
// Bridge.xlsx, and one rewrite of it: reading gives records or a FileSystemError, and a
// rewrite keeps every record it read.

#include "app/kit/service_error.h"
#include "app/workspace/excel_repository.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "tests/support/bridge_calls.h"

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

using vexa::app::ExcelRepository;
using vexa::app::SavedTurn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vexa::platform::ManualClock clock;
    static const QString path = vexa::fuzz::prepareBridgeWorkbook(clock);
    vexa::fuzz::writeInput(path, vexa::fuzz::bytes(data, size));

    ExcelRepository repository(clock);
    try {
        const QList<SavedTurn> before = repository.readAll();
        (void)repository.view()->nextThreadNumber();
        (void)repository.view()->findByChatTag(QStringLiteral("a"));
        (void)repository.view()->findAdjacent(1, -1);
        if (!before.isEmpty() &&
            bridge_calls::updateTag(repository, before.front().threadNumber, QStringLiteral("fuzz"))) {
            const QList<SavedTurn> after = repository.readAll();
            bool kept = after.size() == before.size();
            for (qsizetype i = 0; kept && i < before.size(); ++i)
                kept = after[i].threadNumber == before[i].threadNumber && after[i].prompt == before[i].prompt;
            if (!kept) {
                std::fprintf(stderr, "the rewrite changed the records: %lld read, %lld after\n",
                             qlonglong(before.size()), qlonglong(after.size()));
                std::abort();
            }
        }
    } catch (const vexa::app::ServiceError&) {
    }
    vexa::fuzz::keepOnly(QFileInfo(path).absolutePath(), {ExcelRepository::kFileName});
    return 0;
}
