// Shared pieces of the kernel fuzzers: a reader that turns the fuzzer's bytes
// into the kernel's arguments, exact-size heap arrays (so that AddressSanitizer
// sees any access past them), a plain reference for the boundary rule, and
// the index-range contract the .Call adapters prove before a kernel runs.
//
// Input format (little-endian, read front to back, missing bytes read as 0):
// a run of int32 arguments, then the doubles that fill the arrays.  That keeps
// seeds writable by hand (tests/fuzz/make_seeds.py).
#ifndef DORVIX_FUZZ_COMMON_H
#define DORVIX_FUZZ_COMMON_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dorvix_kernels.h"
#include "host_stub.h"

namespace fuzz {

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    int32_t int32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
        int32_t out;
        std::memcpy(&out, &v, sizeof out);
        return out;
    }

    // An int in [lo, hi], taken from a whole int32 so that the fuzzer's
    // comparisons still steer it; values already in range are taken as they
    // are (as the seeds write them).
    int in_range(int lo, int hi) {
        const int32_t raw = int32();
        if (raw >= lo && raw <= hi) return raw;
        const int64_t span = static_cast<int64_t>(hi) - lo + 1;
        int64_t v = raw % span;
        if (v < 0) v += span;
        return static_cast<int>(lo + v);
    }

    // A filter length: any int of 0 or less (no taps, however negative), or
    // 1..max_taps.
    int taps(int max_taps) {
        const int32_t v = int32();
        return v <= 0 ? v : 1 + (v - 1) % max_taps;
    }

    double real() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(byte()) << (8 * i);
        double out;
        std::memcpy(&out, &v, sizeof out);
        return out;
    }

private:
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// A heap array of exactly `count` doubles (count may be 0 or negative: then
// a zero-length block, so any read of it is out of bounds).
struct Doubles {
    explicit Doubles(int count) : n(count > 0 ? count : 0), p(new double[n > 0 ? n : 0]) {}
    void fill(Reader &in) {
        for (int i = 0; i < n; ++i) p[i] = in.real();
    }
    void fill_with(double v) {
        for (int i = 0; i < n; ++i) p[i] = v;
    }
    double *data() { return p.get(); }
    double &operator[](int i) { return p[i]; }
    int n;
    std::unique_ptr<double[]> p;
};

// The boundary rule as documented, in 64-bit arithmetic: the mapped index, or
// -1 where the rule stops.
inline int64_t reference_reflect(int64_t i, int64_t n, int boundary) {
    if (i >= 0 && i < n) return i;
    if (n < 1) return -1;
    if (boundary == 1) {
        const int64_t r = i % n;
        return r < 0 ? r + n : r;
    }
    if (boundary == 2) {
        if (i < 0) return -i - 1 < n ? -i - 1 : -1;
        const int64_t r = 2 * n - i - 1;
        return r >= 0 ? r : -1;
    }
    return -1;
}

// The kernels count in 32-bit ints: the adapters refuse any call whose index
// arithmetic (step * n, the first logical index, the filter's reach) could
// leave that range.  Inputs outside it are the caller's contract broken, not
// a kernel fault, so the fuzzers skip them.
inline bool fits_int(double magnitude) { return magnitude <= 2147483647.0; }

// The taps a filter length stands for: none when it is 0 or less.
inline double tap_count(int filter_len) { return filter_len > 0 ? filter_len : 0.0; }

// The last of `count` outputs of a reconstruction step from `first`, if every
// index the step computes (smooth inputs from c_first, detail inputs from
// d_first, L taps) fits an int, as the adapters require of a layout; false
// when it does not.
inline bool step_outputs_fit(int first, int count, int L, int c_first, int d_first,
                             int *output_last) {
    const double last = static_cast<double>(first) + count - 1;
    const double nmax = std::fmax(std::fabs(static_cast<double>(first)), std::fabs(last));
    const double reach = nmax + tap_count(L) + 4.0;
    if (!fits_int(reach + std::fabs(static_cast<double>(c_first))) ||
        !fits_int(reach + std::fabs(static_cast<double>(d_first))) || !fits_int(std::fabs(last)))
        return false;
    *output_last = static_cast<int>(last);
    return true;
}

// Step of a transform type, as the kernels define it.
inline int step_of(int transform_type) {
    return transform_type == 1 ? 2 : (transform_type == 2 ? 1 : 0);
}

inline bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

[[noreturn]] inline void mismatch(const char *what, long long at, double got, double want) {
    std::fprintf(stderr, "%s: output %lld is %.17g, the reference gives %.17g\n", what, at, got,
                 want);
    std::abort();
}

// Run `call`; true if it returned, false if the kernel stopped through the
// host (an expected outcome for indices the boundary rule cannot map).
template <class Call>
bool completes(Call call) {
    host_stub::reset();
    try {
        call();
        return true;
    } catch (const host_stub::Stopped &) {
        return false;
    }
}

}  // namespace fuzz

#endif
