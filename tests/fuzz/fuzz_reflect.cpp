// Fuzzer of the boundary rule: any index, length and code.  A mapped index
// must equal the documented rule and lie inside the vector; where the rule
// cannot map, the kernel must stop (through the host), never return.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Reader in(data, size);
    const int index = in.int32();
    const int length = in.int32();
    const int boundary = in.int32();

    int got = -1;
    const bool returned = fuzz::completes([&] { got = reflect(index, length, boundary); });
    const int64_t want = fuzz::reference_reflect(index, length, boundary);
    if (!returned) {
        if (want >= 0) {
            std::fprintf(stderr, "reflect(%d, %d, %d) stopped; the rule maps it to %lld\n", index,
                         length, boundary, static_cast<long long>(want));
            std::abort();
        }
        return 0;
    }
    if (want < 0 || got != want || got < 0 || got >= length) {
        std::fprintf(stderr, "reflect(%d, %d, %d) returned %d; the rule gives %lld\n", index,
                     length, boundary, got, static_cast<long long>(want));
        std::abort();
    }
    return 0;
}
