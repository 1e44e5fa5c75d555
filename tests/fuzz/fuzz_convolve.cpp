// Fuzzer of the real filters convolveC and convolveD with arbitrary first
// indices, spacings, types and boundary codes.  Arrays are allocated at
// exactly the sizes the kernel's contract names (input_len inputs,
// filter_len taps, one output per logical index), so any access past them is
// an AddressSanitizer report.  Outputs are compared, bit for bit, with the
// documented sums computed in 64-bit index arithmetic; a stop is expected
// exactly where the boundary rule cannot map a tap.
#include "fuzz_common.h"

namespace {

// The documented sums: low-pass reaches forward from s*n, high-pass starts
// one spacing ahead and reaches backward with alternating signs.
bool reference(bool detail, const double *x, int input_len, int input_first, const double *h,
               int L, int first, int count, int type, int spacing, int boundary, double *out) {
    const int64_t s = fuzz::step_of(type);
    for (int i = 0; i < count; ++i) {
        const int64_t n = static_cast<int64_t>(first) + i;
        double sum = 0.0;
        for (int m = 0; m < L; ++m) {
            const int64_t k = detail ? s * n + spacing - input_first - static_cast<int64_t>(m) * spacing
                                     : s * n - input_first + static_cast<int64_t>(m) * spacing;
            const int64_t p = fuzz::reference_reflect(k, input_len, boundary);
            if (p < 0) return false;
            const double prod = x[p] * h[m];
            if (!detail) {
                sum += prod;
            } else if (m % 2 == 0) {
                sum -= prod;
            } else {
                sum += prod;
            }
        }
        out[i] = sum;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Reader in(data, size);
    const bool detail = in.int32() & 1;
    const int input_len = in.in_range(-2, 64);
    const int input_first = in.int32();
    const int filter_len = in.taps(24);
    const int output_first = in.int32();
    const int count = in.in_range(0, 128);
    const int type = in.int32();
    const int spacing = in.int32();
    const int boundary = in.int32();

    const int64_t last64 = static_cast<int64_t>(output_first) + count - 1;
    if (!fuzz::fits_int(std::fabs(static_cast<double>(last64)))) return 0;
    const int output_last = static_cast<int>(last64);
    const double nmax = std::fmax(std::fabs(static_cast<double>(output_first)),
                                  std::fabs(static_cast<double>(last64)));
    if (!fuzz::fits_int(fuzz::step_of(type) * nmax + std::fabs(static_cast<double>(input_first)) +
                        (fuzz::tap_count(filter_len) + 1.0) *
                            std::fabs(static_cast<double>(spacing))))
        return 0;

    fuzz::Doubles x(input_len), h(filter_len), out(count), want(count);
    x.fill(in);
    h.fill(in);
    out.fill_with(-12345.0);

    const bool returned = fuzz::completes([&] {
        (detail ? convolveD : convolveC)(x.data(), input_len, input_first, h.data(), filter_len,
                                         out.data(), output_first, output_last, type, spacing,
                                         boundary);
    });
    const bool mapped = reference(detail, x.data(), input_len, input_first, h.data(), filter_len,
                                  output_first, count, type, spacing, boundary, want.data());
    if (returned != mapped) {
        std::fprintf(stderr, "%s %s where the reference %s\n", detail ? "convolveD" : "convolveC",
                     returned ? "returned" : "stopped", mapped ? "maps every tap" : "stops");
        std::abort();
    }
    if (returned)
        for (int i = 0; i < count; ++i)
            if (!fuzz::same(out[i], want[i]))
                fuzz::mismatch(detail ? "convolveD" : "convolveC", i, out[i], want[i]);
    return 0;
}
