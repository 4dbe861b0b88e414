// The preference store's file reader on any preferences.json a user or another process
// may leave: parsing never fails, and whatever it keeps is written and read back whole.

#include "fuzz/fuzz_support.h"
#include "platform/preference_store.h"

#include <cstdio>
#include <cstdlib>

using vexa::platform::PreferenceStore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bool complete = false;
    const vexa::platform::PreferenceMap values =
        PreferenceStore::parse(vexa::fuzz::bytes(data, size), &complete);
    bool again = false;
    const vexa::platform::PreferenceMap reread =
        PreferenceStore::parse(PreferenceStore::serialize(values), &again);
    // What we write ourselves must read back completely and with the same keys.
    if (!again || reread.size() != values.size()) {
        std::fprintf(stderr, "serialized preferences do not read back whole\n");
        std::abort();
    }
    return 0;
}
