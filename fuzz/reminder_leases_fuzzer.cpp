// The reminder leases file ("scheduled_share_leases.json" beside the preferences), whatever a
// crash, a user or another version left in it: it reads as leases or none, and the leases read
// are written as a file that reads back to the same leases.

#include "app/workspace/scheduled_share_service.h"
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

using vexa::app::ScheduledShareLease;
using vexa::app::ScheduledShareService;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<ScheduledShareLease> leases =
        ScheduledShareService::decodeLeases(vexa::fuzz::bytes(data, size));
    if (ScheduledShareService::decodeLeases(ScheduledShareService::encodeLeases(leases)) != leases) {
        std::fprintf(stderr, "leases did not read back the same\n");
        std::abort();
    }
    return 0;
}
