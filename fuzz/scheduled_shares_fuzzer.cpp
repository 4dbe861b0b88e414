// The scheduled-share records as the preference store hands them back, one per line here:
// each record reads as an entry or is skipped, and an entry that was read is written as a
// record that reads back to the same entry.

#include "app/workspace/scheduled_share_service.h"
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

using vexa::app::ScheduledShare;
using vexa::app::ScheduledShareService;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString input = QString::fromUtf8(vexa::fuzz::bytes(data, size));
    for (const QString& record : input.split(QLatin1Char('\n'))) {
        const std::optional<ScheduledShare> entry = ScheduledShareService::decodeRecord(record);
        if (!entry)
            continue;
        const std::optional<ScheduledShare> again =
            ScheduledShareService::decodeRecord(ScheduledShareService::encodeRecord(*entry));
        if (again != entry) {
            std::fprintf(stderr, "a record did not read back to the same entry\n");
            std::abort();
        }
    }
    return 0;
}
