// Fuzzer of the real reconstruction step conbar: arbitrary first indices,
// output ranges wider or narrower than the output array, any type and
// boundary code.  Arrays have exactly the sizes the contract names; outputs
// are compared bit for bit with the documented sums, enumerated here by
// filter index instead of by coefficient (restricted, like the kernel, to
// taps inside the filter); a stop is expected exactly where the boundary rule
// cannot map a position.
#include "fuzz_common.h"

namespace {

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

bool reference(const double *c, int c_len, int c_first, const double *d, int d_len, int d_first,
               const double *h, int L, double *out, int out_len, int first, int count, int type,
               int boundary) {
    const int64_t s = fuzz::step_of(type);
    for (int j = 0; j < count; ++j) {
        const int64_t n = static_cast<int64_t>(first) + j;
        double sum_c = 0.0, sum_d = 0.0;
        if (s > 0) {
            // Smooth: k = (n - f) / s for f = L-1 down to 0 (k ascending),
            // from k >= ceil((n - L + 1) / 2).
            for (int64_t f = static_cast<int64_t>(L) - 1; f >= 0; --f) {
                if ((n - f) % s != 0) continue;
                const int64_t k = (n - f) / s;
                if (k < ceil_div(n - L + 1, 2)) continue;
                const int64_t p = fuzz::reference_reflect(k - c_first, c_len, boundary);
                if (p < 0) return false;
                sum_c += h[f] * c[p];
            }
            // Detail: k = (f + n - 1) / s for f = 0 up to L-1, from
            // k >= ceil((n - 1) / 2).
            for (int64_t f = 0; f < L; ++f) {
                if ((f + n - 1) % s != 0) continue;
                const int64_t k = (f + n - 1) / s;
                if (k < ceil_div(n - 1, 2)) continue;
                const int64_t p = fuzz::reference_reflect(k - d_first, d_len, boundary);
                if (p < 0) return false;
                sum_d += h[f] * d[p];
            }
        }
        const double value = (n % 2 == 0) ? sum_c + sum_d : sum_c - sum_d;
        const int64_t p = fuzz::reference_reflect(j, out_len, boundary);
        if (p < 0) return false;
        out[p] = value;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Reader in(data, size);
    const int c_len = in.in_range(-1, 40);
    const int c_first = in.int32();
    const int d_len = in.in_range(-1, 40);
    const int d_first = in.int32();
    const int L = in.taps(24);
    const int out_len = in.in_range(-1, 96);
    const int first = in.int32();
    const int count = in.in_range(0, 128);
    const int type = in.int32();
    const int boundary = in.int32();

    int output_last;
    if (!fuzz::step_outputs_fit(first, count, L, c_first, d_first, &output_last)) return 0;

    fuzz::Doubles c(c_len), d(d_len), h(L), out(out_len), want(out_len);
    c.fill(in);
    d.fill(in);
    h.fill(in);
    out.fill_with(-12345.0);
    want.fill_with(-12345.0);

    const bool returned = fuzz::completes([&] {
        conbar(c.data(), c_len, c_first, d.data(), d_len, d_first, h.data(), L, out.data(),
               out_len, first, output_last, type, boundary);
    });
    const bool mapped = reference(c.data(), c_len, c_first, d.data(), d_len, d_first, h.data(), L,
                                  want.data(), out_len, first, count, type, boundary);
    if (returned != mapped) {
        std::fprintf(stderr, "conbar %s where the reference %s\n", returned ? "returned" : "stopped",
                     mapped ? "maps every position" : "stops");
        std::abort();
    }
    if (returned)
        for (int i = 0; i < out.n; ++i)
            if (!fuzz::same(out[i], want[i])) fuzz::mismatch("conbar", i, out[i], want[i]);
    return 0;
}
