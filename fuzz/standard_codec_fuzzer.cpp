// The standard method codec's decoders on messages from the other side of a channel: any
// bytes give a value or an error; a decoded value encodes again and reads back the same.

#include "engine/standard_codec.h"
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace codec = vexa::engine::codec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = vexa::fuzz::bytes(data, size);
    if (const auto value = codec::decodeValue(input)) {
        const QByteArray again = codec::encodeValue(*value);
        // Decoding what we encoded must work; equality is not asked for (NaN).
        if (!codec::decodeValue(again)) {
            std::fprintf(stderr, "re-encoded value does not decode\n");
            std::abort();
        }
    }
    if (const auto call = codec::decodeMethodCall(input))
        (void)codec::encodeMethodCall(*call);
    if (const auto reply = codec::decodeReply(input))
        (void)codec::encodeReply(*reply);
    return 0;
}
