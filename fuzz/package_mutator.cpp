// The custom mutator of the targets whose inputs are ZIP packages (XLSX, DOCX); linked into
// those targets only (vexa_add_fuzzer ... PACKAGE).

#include "fuzz/fuzz_support.h"

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    return vexa::fuzz::mutatePackage(data, size, maxSize, seed);
}
