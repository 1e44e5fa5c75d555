// Fuzzer of the complex filter step comconC (and comconD, its second name):
// arbitrary first indices, spacings, types and boundary codes over arrays of
// exactly the contract's sizes, outputs compared bit for bit with the
// documented complex sums.
#include "fuzz_common.h"

namespace {

// Output i has logical index n = first + i, and tap m reads position s * n - input_first + m *
// spacing. With type 1, n = 3, input_first 1 and spacing 2, the taps read 5, 7, 9, and so on; for
// an input of 8 under boundary 1, position 9 becomes 1.
bool reference(const double *xr, const double *xi, int input_len, int input_first,
               const double *hr, const double *hi, int L, int first, int count, int type,
               int spacing, int boundary, double *out_re, double *out_im) {
    // With step 0 the taps are still summed, but n drops out of the position, so each output gets
    // the same value.
    const int64_t s = fuzz::step_of(type);
    for (int i = 0; i < count; ++i) {
        const int64_t n = static_cast<int64_t>(first) + i;
        double sum_re = 0.0, sum_im = 0.0;
        for (int m = 0; m < L; ++m) {
            const int64_t p = fuzz::reference_reflect(
                s * n - input_first + static_cast<int64_t>(m) * spacing, input_len, boundary);
            // One unmappable tap ends the whole run. With no taps this is never reached, so even
            // an empty input yields zeros and true.
            if (p < 0) return false;
            sum_re += hr[m] * xr[p] - hi[m] * xi[p];
            sum_im += hi[m] * xr[p] + hr[m] * xi[p];
        }
        out_re[i] = sum_re;
        out_im[i] = sum_im;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Reader in(data, size);
    // The reads from here on fix the input layout; reordering them changes what existing seeds
    // mean.
    const bool second_name = in.int32() & 1;
    const int input_len = in.in_range(-2, 64);
    const int input_first = in.int32();
    const int L = in.taps(24);
    const int output_len = in.int32();  // not read by the kernel
    const int output_first = in.int32();
    const int count = in.in_range(0, 128);
    const int type = in.int32();
    const int spacing = in.int32();
    const int boundary = in.int32();

    // Computed in double because the int sum could overflow, for example from output_first
    // 2147483647 with count 2. A count of 0 puts last one before output_first.
    const double last = static_cast<double>(output_first) + count - 1;
    const double nmax = std::fmax(std::fabs(static_cast<double>(output_first)), std::fabs(last));
    // Bounds the largest index magnitude before any kernel arithmetic. For type 1, outputs 10 to
    // 19, input_first -3, 4 taps and spacing 8 it is 2 * 19 + 3 + 5 * 8 = 81.
    if (!fuzz::fits_int(std::fabs(last)) ||
        !fuzz::fits_int(fuzz::step_of(type) * nmax + std::fabs(static_cast<double>(input_first)) +
                        (fuzz::tap_count(L) + 1.0) *
                            std::fabs(static_cast<double>(spacing))))
        return 0;
    const int output_last = static_cast<int>(last);

    fuzz::Doubles xr(input_len), xi(input_len), hr(L), hi(L);
    // Sized by count, not output_len, and left uninitialised: the elements are meaningful only
    // once both sides have completed.
    fuzz::Doubles out_re(count), out_im(count), want_re(count), want_im(count);
    xr.fill(in);
    xi.fill(in);
    hr.fill(in);
    hi.fill(in);

    const bool returned = fuzz::completes([&] {
        (second_name ? comconD : comconC)(xr.data(), xi.data(), input_len, input_first, hr.data(),
                                          hi.data(), L, out_re.data(), out_im.data(), output_len,
                                          output_first, output_last, type, spacing, boundary);
    });
    const bool mapped = reference(xr.data(), xi.data(), input_len, input_first, hr.data(),
                                  hi.data(), L, output_first, count, type, spacing, boundary,
                                  want_re.data(), want_im.data());
    // Agreement on stopping is settled first, so below, returned also means the reference filled
    // all its outputs.
    if (returned != mapped) {
        std::fprintf(stderr, "comconC %s where the reference %s\n", returned ? "returned" : "stopped",
                     mapped ? "maps every tap" : "stops");
        std::abort();
    }
    if (returned)
        for (int i = 0; i < count; ++i) {
            if (!fuzz::same(out_re[i], want_re[i])) fuzz::mismatch("comconC re", i, out_re[i], want_re[i]);
            if (!fuzz::same(out_im[i], want_im[i])) fuzz::mismatch("comconC im", i, out_im[i], want_im[i]);
        }
    return 0;
}
