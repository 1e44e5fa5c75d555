// Fuzzer of the complex reconstruction step comcbr: arbitrary first indices,
// output ranges wider or narrower than the output arrays, any type and
// boundary code, over arrays of exactly the contract's sizes.  Outputs are
// compared bit for bit with the documented sums, enumerated by filter index
// (restricted, like the kernel, to taps inside the filter).
#include "fuzz_common.h"

namespace {

// C++ division truncates toward zero, so one is subtracted when the remainder is nonzero and the
// signs differ: floor_div(-3, 2) is -1 - 1 = -2, and ceil_div(-3, 2) is -floor_div(3, 2) = -1.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// One complex input. A negative length gives empty arrays, but len keeps the raw value, which
// reference_reflect answers with -1 for any index.
struct Side {
    fuzz::Doubles re, im;
    int len, first;
    Side(int n, int f) : re(n), im(n), len(n), first(f) {}
};

// Returns false at the first position the boundary rule cannot map, leaving the outputs partly
// written, so they may be compared only after true.
bool reference(Side &c, Side &d, const double *ar, const double *ai, const double *gr,
               const double *gi, int L, double *out_re, double *out_im, int out_len, int first,
               int count, int type, int boundary) {
    // A type other than 1 or 2 has step 0: no tap is summed, but zeros are still written through
    // the output mapping, which can itself stop.
    const int64_t s = fuzz::step_of(type);
    for (int j = 0; j < count; ++j) {
        const int64_t n = static_cast<int64_t>(first) + j;
        double sr = 0.0, si = 0.0, dr = 0.0, di = 0.0;
        if (s > 0) {
            // Descending f makes k ascend. The order matters because floating-point addition is
            // not associative and the results are compared exactly.
            for (int64_t f = static_cast<int64_t>(L) - 1; f >= 0; --f) {
                if ((n - f) % s != 0) continue;
                const int64_t k = (n - f) / s;
                // This bound halves even when the step is 1, so there it can drop taps: with n = 1
                // and L = 4 it is ceil(-2 / 2) = -1, and f = 3 (k = -2) is skipped. With step 2 it
                // drops none.
                if (k < ceil_div(n - L + 1, 2)) continue;
                const int64_t pc = fuzz::reference_reflect(k - c.first, c.len, boundary);
                if (pc < 0) return false;
                const int64_t pd = fuzz::reference_reflect(k - d.first, d.len, boundary);
                if (pd < 0) return false;
                // Smooth and detail products accumulate separately and meet only in the final
                // addition; merging them would change the rounding.
                sr += ar[f] * c.re[pc] - ai[f] * c.im[pc];
                si += ai[f] * c.re[pc] + ar[f] * c.im[pc];
                dr += gr[f] * d.re[pd] - gi[f] * d.im[pd];
                di += gi[f] * d.re[pd] + gr[f] * d.im[pd];
            }
        }
        // Outputs beyond the array fold back into it, and a later j overwrites an earlier one.
        // With out_len 4, j = 5 lands on 1 under boundary 1 and on 2 under boundary 2.
        const int64_t p = fuzz::reference_reflect(j, out_len, boundary);
        if (p < 0) return false;
        out_re[p] = sr + dr;
        out_im[p] = si + di;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Reader in(data, size);
    const int c_len = in.in_range(-1, 40);
    const int c_first = in.int32();
    const int c_last = in.int32();  // not read by the kernel
    const int d_len = in.in_range(-1, 40);
    const int d_first = in.int32();
    const int d_last = in.int32();  // not read by the kernel
    const int L = in.taps(24);
    const int out_len = in.in_range(-1, 96);
    const int first = in.int32();
    const int count = in.in_range(0, 128);
    const int type = in.int32();
    const int boundary = in.int32();

    int output_last;
    if (!fuzz::step_outputs_fit(first, count, L, c_first, d_first, &output_last)) return 0;

    Side c(c_len, c_first), d(d_len, d_first);
    fuzz::Doubles ar(L), ai(L), gr(L), gi(L);
    fuzz::Doubles out_re(out_len), out_im(out_len), want_re(out_len), want_im(out_len);
    c.re.fill(in);
    c.im.fill(in);
    d.re.fill(in);
    d.im.fill(in);
    ar.fill(in);
    ai.fill(in);
    gr.fill(in);
    gi.fill(in);
    // Actual and expected arrays start with the same marker, so an element no output maps to
    // compares equal unless the kernel wrote to it.
    for (fuzz::Doubles *v : {&out_re, &out_im, &want_re, &want_im}) v->fill_with(-12345.0);

    const bool returned = fuzz::completes([&] {
        comcbr(c.re.data(), c.im.data(), c_len, c_first, c_last, d.re.data(), d.im.data(), d_len,
               d_first, d_last, ar.data(), ai.data(), gr.data(), gi.data(), L, out_re.data(),
               out_im.data(), out_len, first, output_last, type, boundary);
    });
    const bool mapped = reference(c, d, ar.data(), ai.data(), gr.data(), gi.data(), L,
                                  want_re.data(), want_im.data(), out_len, first, count, type,
                                  boundary);
    if (returned != mapped) {
        std::fprintf(stderr, "comcbr %s where the reference %s\n", returned ? "returned" : "stopped",
                     mapped ? "maps every position" : "stops");
        std::abort();
    }
    // After a stop on both sides the outputs may be partial, so only the agreement to stop is
    // checked.
    if (returned)
        for (int i = 0; i < out_len; ++i) {
            if (!fuzz::same(out_re[i], want_re[i])) fuzz::mismatch("comcbr re", i, out_re[i], want_re[i]);
            if (!fuzz::same(out_im[i], want_im[i])) fuzz::mismatch("comcbr im", i, out_im[i], want_im[i]);
        }
    return 0;
}
