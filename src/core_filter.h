// The filter loops every transform is made of, written once over the scalar
// type (double or Complex) and over how arrays are reached (core_types.h):
//   correlate   one analysis branch over a level (filter and decimate);
//   synthesize  the registered reconstruction step (gather form);
//   correlate_periodic, scatter_periodic
//               the periodic filter and its transpose, tap by tap, for the
//               transforms of the R functions and their inverses.
// Outputs whose taps all land inside the level read it directly, without a
// single boundary test; only outputs near an end map their positions through
// the boundary rule.  Taps are summed in a fixed order, each product and sum
// rounded on its own, so results are reproducible to the bit.
#ifndef DORVIX_CORE_FILTER_H
#define DORVIX_CORE_FILTER_H

#include <algorithm>

#include "core_boundary.h"
#include "core_parallel.h"
#include "core_types.h"
#include "dorvix_fp.h"

namespace dorvix {

inline Complex &operator-=(Complex &a, Complex b) {
    a.re -= b.re;
    a.im -= b.im;
    return a;
}

// Floor and ceiling of a / b for b > 0, negative a included.
inline long long floor_div(long long a, long long b) { return a / b - (a % b < 0 ? 1 : 0); }
inline long long ceil_div(long long a, long long b) { return a / b + (a % b > 0 ? 1 : 0); }

// The derived high-pass of a real low-pass h of L taps reads backward from
// one spacing ahead with the even taps negated:
//     detail[n] = sum_m (-1)^(m+1) h[m] c[s n + p (1 - m)].
// Its transpose puts tap index j = t - 2k in [2 - L, 1] on (-1)^j h[1 - j]:
// stored from j = 2 - L (the offset), that is out[i] = (-1)^(i + L) h[L - 1 - i].
inline void derive_analysis_hi(const double *h, int L, double *out) {
    for (int m = 0; m < L; ++m) out[m] = m % 2 == 0 ? -h[m] : h[m];
}
inline void derive_synthesis_hi(const double *h, int L, double *out) {
    for (int i = 0; i < L; ++i) out[i] = (i + L) % 2 == 0 ? h[L - 1 - i] : -h[L - 1 - i];
}

// Tap m's term, added, or subtracted when the even taps are negated on the
// fly (a real high-pass derived from its low-pass by a kernel that may not
// allocate a tap array of its own).
template <bool NegateEven, class S>
inline void add_tap(S &sum, S term, int m) {
    if (NegateEven && m % 2 == 0) {
        sum -= term;
    } else {
        sum += term;
    }
}

// Outputs computed side by side in the interior: four doubles or two complex
// values, each its own sum in tap order.
template <class S>
struct Group {
    static const int size = 4;
};
template <>
struct Group<Complex> {
    static const int size = 2;
};

// Coefficients out_first..out_last of one analysis branch (Taps) over the
// level `in` of `in_len` values whose first logical index is `in_first`:
//     out[n - out_first] = sum_m taps[m] in[step n + (start + m stride) spacing]
// positions outside the level mapped by the boundary rule `code`.  The index
// arithmetic is in int: callers keep every position inside the int range.
template <bool NegateEven, class In, class T, class Out>
void correlate(In in, int in_len, int in_first, Taps<T> taps, Out out, int out_first,
               int out_last, int step, int spacing, int code) {
    using S = typename In::scalar;
    if (out_first > out_last) return;
    const int L = taps.length;
    const T h = taps.taps;
    const int tap_step = taps.stride * spacing;                      // from one tap to the next
    const int reach = L > 0 ? (L - 1) * tap_step : 0;                // last tap from the first
    const int offset = taps.start * spacing - in_first;              // first tap of n = 0
    // The taps of output n span [lo(n), hi(n)], both non-decreasing in n
    // (step >= 0), so a run of outputs whose first and last are inside is inside.
    auto inside = [&](int n) {
        const int base = step * n + offset;
        const int end = base + reach;
        return std::min(base, end) >= 0 && std::max(base, end) < in_len;
    };
    const int G = Group<S>::size;
    index_t slot = 0;
    // Counting n up to out_last inclusive without stepping past it.
    for (int n = out_first;;) {
        const long long left = static_cast<long long>(out_last) - n;
        const int base = step * n + offset;
        if (L > 0 && left >= G - 1 && inside(n) && inside(n + G - 1)) {
            S acc[Group<S>::size];
            for (int g = 0; g < G; ++g) acc[g] = S{};
            const In x = in.at(base);
            for (int m = 0; m < L; ++m) {
                const In xm = x.at(static_cast<index_t>(m) * tap_step);
                for (int g = 0; g < G; ++g)
                    add_tap<NegateEven>(acc[g], mul(h.get(m), xm.get(static_cast<index_t>(g) * step)), m);
            }
            for (int g = 0; g < G; ++g) out.set(slot + g, acc[g]);
            slot += G;
            if (left == G - 1) break;
            n += G;
            continue;
        }
        S sum{};
        if (L > 0 && inside(n)) {
            const In x = in.at(base);
            for (int m = 0; m < L; ++m)
                add_tap<NegateEven>(sum, mul(h.get(m), x.get(static_cast<index_t>(m) * tap_step)), m);
        } else {
            for (int m = 0; m < L; ++m)
                add_tap<NegateEven>(sum, mul(h.get(m), in.get(edge_index(base + m * tap_step, in_len, code))), m);
        }
        out.set(slot++, sum);
        if (n == out_last) break;
        ++n;
    }
}

// The registered reconstruction step, from coarse smooth c and detail d into
// finer outputs out_first..out_last with step s:
//     smooth sum  over k ascending of lo[n - s k] c[k]
//     detail sum  over k ascending of hi[n - s k] d[k]       (Backward = false)
//              or of hi[s k + 1 - n] d[k], the sum negated for odd n
//                                                            (Backward = true:
//                 the real high-pass, derived from the low-pass, read backward)
// over the k whose tap index lies in [0, L), and no further than the halving
// of the standard step reaches; output n = smooth sum + detail sum, written
// at the boundary-mapped position n - out_first of `out`.  A step of 0 puts
// every coarse coefficient on the same finer position: no finite set of taps,
// so such a step contributes nothing; nor does a filter of no taps.
template <bool Backward, class InC, class InD, class T, class Out>
void synthesize(InC c, int c_len, int c_first, InD d, int d_len, int d_first, T lo, T hi, int L,
                Out out, int out_len, int out_first, int out_last, int s, int code) {
    using S = typename InC::scalar;
    if (out_first > out_last) return;
    for (int n = out_first;; ++n) {
        S sum_c{};
        S sum_d{};
        if (s > 0 && L > 0) {
            const long long k_lo = std::max(ceil_div(n - L + 1LL, 2), ceil_div(n - L + 1LL, s));
            const long long k_hi = floor_div(n, s);
            if (k_lo <= k_hi) {
                const bool direct = k_lo - c_first >= 0 && k_hi - c_first < c_len;
                for (long long k = k_lo; k <= k_hi; ++k) {
                    const int p = static_cast<int>(k - c_first);
                    sum_c += mul(lo.get(n - s * k), c.get(direct ? p : boundary_index(p, c_len, code)));
                }
            }
            const long long j_lo = Backward ? std::max(ceil_div(n - 1LL, 2), ceil_div(n - 1LL, s)) : k_lo;
            const long long j_hi = Backward ? floor_div(n + L - 2LL, s) : k_hi;
            if (j_lo <= j_hi) {
                const bool direct = j_lo - d_first >= 0 && j_hi - d_first < d_len;
                for (long long k = j_lo; k <= j_hi; ++k) {
                    const int p = static_cast<int>(k - d_first);
                    const long long f = Backward ? s * k + 1 - n : n - s * k;
                    sum_d += mul(hi.get(f), d.get(direct ? p : boundary_index(p, d_len, code)));
                }
            }
        }
        const S value = (Backward && n % 2 != 0) ? sum_c - sum_d : sum_c + sum_d;
        out.set(boundary_index(n - out_first, out_len, code), value);
        if (n == out_last) break;
    }
}

// Loops whose trip count is a small constant, unrolled where the compiler
// knows how to be asked.
#if defined(__GNUC__) || defined(__clang__)
#define DORVIX_UNROLL _Pragma("GCC unroll 4")
#else
#define DORVIX_UNROLL
#endif

// out[n] += h[0] in[n + off[0]] + ... + h[K-1] in[n + off[K-1]] for n in
// [b0, b1), each term added in turn, as K tap-by-tap passes would add them:
// K input streams in one pass over the outputs, two outputs at a time, so
// each output is loaded and stored once per K taps instead of once per tap.
// Fresh: out holds nothing yet, the sums start from 0 (a pass of zeros
// saved).
template <int K, bool Fresh, class S>
inline void add_taps(const S *in, const S *h, const index_t *off, S *out, index_t b0, index_t b1) {
    S c[K];
    index_t o[K];
    for (int k = 0; k < K; ++k) {
        c[k] = h[k];
        o[k] = off[k];
    }
    index_t n = b0;
    for (; n + 2 <= b1; n += 2) {
        S a = Fresh ? S{} : out[n], b = Fresh ? S{} : out[n + 1];
        DORVIX_UNROLL
        for (int k = 0; k < K; ++k) {
            a += mul(c[k], in[n + o[k]]);
            b += mul(c[k], in[n + 1 + o[k]]);
        }
        out[n] = a;
        out[n + 1] = b;
    }
    for (; n < b1; ++n) {
        S a = Fresh ? S{} : out[n];
        DORVIX_UNROLL
        for (int k = 0; k < K; ++k) a += mul(c[k], in[n + o[k]]);
        out[n] = a;
    }
}

// out[n] += sum_m h_m in[(n + o_m) mod len] for n = 0..count-1 (count <= len),
// the taps summed in order m = 0, 1, ..., each product and sum rounded on
// its own; tap(m, &h, &o) gives tap m and its rotation o in [0, len).  Over
// a block of outputs a tap reads one straight run of the input, or two where
// it wraps: straight taps go four at a time through add_taps, a wrapping tap
// (rare: one per tap per level) on its own, after the taps before it.
// Without `accumulate`, out is overwritten.  The blocks of outputs are
// independent: `threads` share them out.
template <class S, class TapAt>
void add_rotations(const S *in, index_t len, int L, TapAt tap, S *out, index_t count,
                   bool accumulate, int threads = 1) {
    const index_t block = 1024;
    parallel_ranges(count, threads, [&](index_t first, index_t last) {
    for (index_t b0 = first; b0 < last; b0 += block) {
        const index_t b1 = std::min(last, b0 + block);
        S h[4];
        index_t off[4];
        int k = 0;
        bool fresh = !accumulate;
        auto start = [&] {
            if (fresh) std::fill(out + b0, out + b1, S{});
            fresh = false;
        };
        auto flush = [&] {
            if (k > 0 && fresh) {
                switch (k) {
                case 1: add_taps<1, true>(in, h, off, out, b0, b1); break;
                case 2: add_taps<2, true>(in, h, off, out, b0, b1); break;
                case 3: add_taps<3, true>(in, h, off, out, b0, b1); break;
                default: add_taps<4, true>(in, h, off, out, b0, b1); break;
                }
                fresh = false;
            } else if (k > 0) {
                switch (k) {
                case 1: add_taps<1, false>(in, h, off, out, b0, b1); break;
                case 2: add_taps<2, false>(in, h, off, out, b0, b1); break;
                case 3: add_taps<3, false>(in, h, off, out, b0, b1); break;
                default: add_taps<4, false>(in, h, off, out, b0, b1); break;
                }
            }
            k = 0;
        };
        for (int m = 0; m < L; ++m) {
            S hm;
            index_t o;
            tap(m, &hm, &o);
            // Outputs from `split` on wrap past the end of the input.
            const index_t split = std::min(b1, std::max(b0, len - o));
            if (split == b1 || split == b0) {
                h[k] = hm;
                off[k] = split == b1 ? o : o - len;
                if (++k == 4) flush();
                continue;
            }
            flush();
            start();
            for (index_t n = b0; n < split; ++n) out[n] += mul(hm, in[n + o]);
            for (index_t n = split; n < b1; ++n) out[n] += mul(hm, in[n + o - len]);
        }
        flush();
        start();  // no taps at all
    }
    });
}

// Where tap m of output 0 reads a periodic level of len values (in [0, len)).
template <class T>
index_t tap_rotation(const Taps<T> &taps, int m, index_t spacing, index_t len) {
    const index_t o = ((taps.start + static_cast<index_t>(m) * taps.stride) * spacing) % len;
    return o < 0 ? o + len : o;
}

// The decimated (step > 1) periodic filter, tap by tap over blocks of the
// short side: op(h, n, i) for every tap h = taps[m], short position n and
// the long position i = (step n + o_m) mod len it meets (correlate_periodic
// gathers short[n] += h long[i], scatter_periodic is its transpose).
template <class T, class Op>
void decimated_rotations(index_t count, Taps<T> taps, index_t len, int step, index_t spacing,
                         Op op) {
    const index_t block = 1024;
    for (index_t b0 = 0; b0 < count; b0 += block) {
        const index_t b1 = std::min(count, b0 + block);
        for (int m = 0; m < taps.length; ++m) {
            const auto h = taps.taps.get(m);
            const index_t o = tap_rotation(taps, m, spacing, len);
            // Short positions before `split` meet step n + o, the rest wrap
            // once.
            const index_t split = std::min(b1, std::max<index_t>(b0, ceil_div(len - o, step)));
            for (index_t n = b0; n < split; ++n) op(h, n, step * n + o);
            for (index_t n = split; n < b1; ++n) op(h, n, step * n + o - len);
        }
    }
}

// Periodic filtering of a whole level: with periodic boundaries tap m of
// every output reads the input at a fixed rotation, whatever the spacing (a
// coarse stationary level's taps may lie several lengths apart).  Every
// output sums its taps in order m = 0, 1, ..., each product and sum rounded
// on its own: the bits of correlate's.
//     out[n] = sum_m taps[m] in[(step n + (start + m stride) spacing) mod len]
// for n = 0..count-1 (count <= len / step).
template <class S, class T>
void correlate_periodic(const S *in, index_t len, Taps<T> taps, S *out, index_t count, int step,
                        index_t spacing, int threads = 1) {
    if (step == 1) {
        add_rotations(in, len, taps.length, [&](int m, S *h, index_t *o) {
            *h = taps.taps.get(m);
            *o = tap_rotation(taps, m, spacing, len);
        }, out, count, false, threads);
        return;
    }
    std::fill(out, out + count, S{});
    decimated_rotations(count, taps, len, step, spacing,
                        [&](S h, index_t n, index_t i) { out[n] += mul(h, in[i]); });
}

// The transpose of correlate_periodic, accumulated into `out` (len values),
// or written over it without `accumulate`: every y[n] adds taps[m] y[n]
// where tap m of output n read.  Without decimation that is again a periodic
// filter, out[t] += sum_m taps[m] y[(t - o_m) mod len], run as one.
template <class S>
void scatter_periodic(const S *y, index_t count, Taps<Read<S>> taps, S *out, index_t len, int step,
                      index_t spacing, bool accumulate = true, int threads = 1) {
    if (step == 1 && count == len) {
        add_rotations(y, len, taps.length, [&](int m, S *h, index_t *o) {
            *h = taps.taps.get(m);
            const index_t r = tap_rotation(taps, m, spacing, len);
            *o = r == 0 ? 0 : len - r;
        }, out, len, accumulate, threads);
        return;
    }
    if (!accumulate) std::fill(out, out + len, S{});
    decimated_rotations(count, taps, len, step, spacing,
                        [&](S h, index_t n, index_t i) { out[i] += mul(h, y[n]); });
}

}  // namespace dorvix

#endif
