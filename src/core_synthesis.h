// The inverse step of the standard transform, as a gather: each finer value
// is summed from the taps that reach it and written once, so the finer level
// needs no zero fill before the step and no second pass over it (a scatter
// adds into every finer value once per tap, and a fresh level faults in
// every page it touches first).
//
// Tap m of an analysis branch reads finer position 2n + e_m for coarse n
// (e_m = start + m stride; the standard step's spacing is 1), modulo the
// finer level of N = 2c values (periodic ends: reflected ends reach the
// transforms as the periodic ends of the continued signal, core_dwt.h).
// Transposed, finer value t = 2j + P collects from t + N z for any z: tap m
// (with e_m = P modulo 2) from coarse position j - r_m modulo c, r_m =
// floor(e_m / 2).  Away from the ends no position wraps.
// Each finer value sums the low-pass terms in tap order (for one tap, its
// positions from left to right), then the high-pass terms likewise, from 0,
// each product and sum rounded on its own: a scatter running tap by tap over
// the whole level, coarse positions ascending, adds the same terms in the
// same order.
#ifndef DORVIX_CORE_SYNTHESIS_H
#define DORVIX_CORE_SYNTHESIS_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core_boundary.h"
#include "core_filter.h"
#include "core_types.h"
#include "dorvix_fp.h"

// The taps' loops of a compiled length, written out (the compilers that
// know the request; others leave the loop as it is).
#if defined(__GNUC__)
#define DORVIX_UNROLL_TAPS _Pragma("GCC unroll 16")
#else
#define DORVIX_UNROLL_TAPS
#endif

namespace dorvix {

class StandardSynthesis {
public:
    // The taps of both analysis branches of `f`, in tap order and sorted by
    // the parity of the finer values they reach.  Once per filter: the step
    // itself allocates nothing (the in-place step a copy of a few values).
    explicit StandardSynthesis(const Filter<double> &f) {
        add_branch(f.analysis_lo(), 0);
        add_branch(f.analysis_hi(), 1);
        const std::size_t K = by_parity_[0][0].size();
        if (K <= 10 && by_parity_[0][1].size() == K && by_parity_[1][0].size() == K &&
            by_parity_[1][1].size() == K)
            fixed_ = static_cast<int>(K);
    }

    // fine[0 .. 2 count) from `count` smooth coefficients s and details d
    // (either null: zeros).
    void run(const double *s, const double *d, index_t count, double *fine) const {
        step<false>(s, d, count, fine);
    }

    // The same, and true when every value written is finite (false when
    // one is not, or when their sum overflows).  A value that is not finite
    // reaches every finer value its taps touch (a tap of zero gives NaN), so
    // a finite result says its coefficients were finite: the caller need not
    // read them again.
    bool run_checked(const double *s, const double *d, index_t count, double *fine) const {
        return step<true>(s, d, count, fine);
    }

    // The step whose smooth coefficients are fine[count, 2 count) itself,
    // written over by the finer level, so that a pyramid
    // needs no level apart from its output; returns what run_checked does
    // when `Check`.  Pair j writes fine[2j, 2j + 2): the smooth values below
    // 2j - count are gone by then.  Ascending, an interior pair j reads them
    // from j - r_max on, intact up to pair count - r_max, and the first
    // pairs' wrapped reads near the top come before anything is written
    // over; the last pairs read a copy of the top of the level and of its
    // wrapped start, taken first.
    template <bool Check>
    bool run_in_place(const double *d, index_t count, double *fine) const {
        const double *s = fine + count;
        const index_t L = static_cast<index_t>(all_[0].size() + all_[1].size());
        if (count < 4 * (L + G)) {
            // Short levels: a copy of the smooth values costs nothing worth
            // saving.
            const std::vector<double> copy(s, s + count);
            return step<Check>(copy.data(), d, count, fine);
        }
        index_t lo, hi;
        interior(s, d, count, &lo, &hi);
        const index_t split = std::max(lo, std::min(hi, count - std::max<index_t>(low_r_max_, 0)));
        // ext[i] = s[(base + i) mod count]: what pairs split .. count - 1 read.
        const index_t base = split - low_r_max_;
        const index_t last = count - 1 - low_r_min_;
        std::vector<double> ext(static_cast<std::size_t>(last - base + 1));
        for (index_t i = base; i <= last; ++i) ext[i - base] = s[i < count ? i : i - count];
        Finite<Check> finite;
        for (index_t j = 0; j < lo; ++j) edge_pair(s, d, count, j, fine, finite);
        pairs(s, d, lo, split, fine, finite);
        for (index_t j = split; j < count; ++j) {
            for (int P = 0; P < 2; ++P) {
                double sum = 0.0;
                for (const Tap &tap : by_parity_[0][P]) sum += tap.h * ext[j - tap.r - base];
                if (d)
                    for (const Tap &tap : by_parity_[1][P]) {
                        index_t k = (j - tap.r) % count;
                        if (k < 0) k += count;
                        sum += tap.h * d[k];
                    }
                fine[2 * j + P] = sum;
                finite.add(sum);
            }
        }
        return finite.all();
    }

private:
    static const index_t G = 4;  // pairs summed together away from the ends

    // Whether values are finite, when asked, from their sum: a value that
    // is not finite makes it infinite or NaN, and so does a sum of finite
    // values that overflows, which the caller then takes for a value that
    // may not be finite.  The sum is read from its bits (a compiler told
    // that no value is infinite or NaN cannot drop the test).  One sum per
    // value of a group, one addition per value: the test costs a fraction
    // of the taps' arithmetic.
    template <bool Check>
    struct Finite {
        double sum[G] = {};
        void add(double x) {
            if (Check) sum[0] += x;
        }
        // A group's values, as they leave the registers.
        void add_group(const double (&even)[G], const double (&odd)[G]) {
            if (!Check) return;
            for (index_t g = 0; g < G; ++g) sum[g] += even[g] + odd[g];
        }
        void merge(const Finite &other) {
            for (index_t g = 0; g < G; ++g) sum[g] += other.sum[g];
        }
        bool all() const {
            if (!Check) return true;
            double total = 0.0;
            for (index_t g = 0; g < G; ++g) total += sum[g];
            std::uint64_t u;
            std::memcpy(&u, &total, sizeof u);
            return (u & 0x7ff0000000000000ULL) != 0x7ff0000000000000ULL;
        }
    };

    template <bool Check>
    bool step(const double *s, const double *d, index_t count, double *fine) const {
        Finite<Check> finite;
        if (count <= 0) return true;
        index_t lo, hi;
        interior(s, d, count, &lo, &hi);
        for (index_t j = 0; j < lo; ++j) edge_pair(s, d, count, j, fine, finite);
        pairs(s, d, lo, hi, fine, finite);
        for (index_t j = hi; j < count; ++j) edge_pair(s, d, count, j, fine, finite);
        return finite.all();
    }

    // Pairs j in [lo, hi) read every tap inside the coarse level; the others
    // are edge pairs.  (With a filter longer than the level none is inside.)
    void interior(const double *s, const double *d, index_t count, index_t *lo_out,
                  index_t *hi_out) const {
        index_t lo = 0, hi = count;
        for (int b = 0; b < 2; ++b) {
            if (!in_use(b, s, d)) continue;
            for (const Tap &t : all_[b]) {
                lo = std::max(lo, t.r);
                hi = std::min(hi, count + t.r);
            }
        }
        if (hi < lo) hi = lo;
        *lo_out = std::min(lo, count);
        *hi_out = std::min(hi, count);
    }

    // Interior pairs [from, to), in groups of G.
    template <bool Check>
    void pairs(const double *s, const double *d, index_t from, index_t to, double *fine,
               Finite<Check> &finite) const {
        index_t j = fixed_groups(s, d, from, to, fine, finite);
        for (; j + G <= to; j += G) {
            double even[G], odd[G];
            group<G>(s, d, j, 0, even);
            group<G>(s, d, j, 1, odd);
            for (index_t g = 0; g < G; ++g) {
                fine[2 * (j + g)] = even[g];
                fine[2 * (j + g) + 1] = odd[g];
            }
            finite.add_group(even, odd);
        }
        for (; j < to; ++j) {
            double even[1], odd[1];
            group<1>(s, d, j, 0, even);
            group<1>(s, d, j, 1, odd);
            fine[2 * j] = even[0];
            fine[2 * j + 1] = odd[0];
            finite.add(even[0]);
            finite.add(odd[0]);
        }
    }

    // The groups of pairs from `from` on with the taps of a compiled length
    // (a filter of L taps has L / 2 in every branch and parity), which keeps
    // the sums in registers; returns where they stop.  Other filters are
    // summed from the lists.
    template <bool Check>
    index_t fixed_groups(const double *s, const double *d, index_t from, index_t to, double *fine,
                         Finite<Check> &finite) const {
        switch (fixed_) {
        case 1: return fixed_branches<1>(s, d, from, to, fine, finite);
        case 2: return fixed_branches<2>(s, d, from, to, fine, finite);
        case 3: return fixed_branches<3>(s, d, from, to, fine, finite);
        case 4: return fixed_branches<4>(s, d, from, to, fine, finite);
        case 5: return fixed_branches<5>(s, d, from, to, fine, finite);
        case 6: return fixed_branches<6>(s, d, from, to, fine, finite);
        case 7: return fixed_branches<7>(s, d, from, to, fine, finite);
        case 8: return fixed_branches<8>(s, d, from, to, fine, finite);
        case 9: return fixed_branches<9>(s, d, from, to, fine, finite);
        case 10: return fixed_branches<10>(s, d, from, to, fine, finite);
        default: return from;
        }
    }

    template <int K, bool Check>
    index_t fixed_branches(const double *s, const double *d, index_t from, index_t to,
                           double *fine, Finite<Check> &finite) const {
        if (s && d) return fixed_run<K, true, true>(s, d, from, to, fine, finite);
        if (s) return fixed_run<K, true, false>(s, d, from, to, fine, finite);
        if (d) return fixed_run<K, false, true>(s, d, from, to, fine, finite);
        return from;
    }

    template <int K, bool S, bool D, bool Check>
    index_t fixed_run(const double *s, const double *d, index_t from, index_t to, double *fine,
                      Finite<Check> &finite) const {
        // Copies the output cannot alias, so that they stay out of memory.
        double h[2][2][K];
        index_t r[2][2][K];
        for (int b = 0; b < 2; ++b)
            for (int P = 0; P < 2; ++P)
                for (int k = 0; k < K; ++k) {
                    h[b][P][k] = by_parity_[b][P][k].h;
                    r[b][P][k] = by_parity_[b][P][k].r;
                }
        Finite<Check> here;  // in registers, not behind a reference
        index_t j = from;
        for (; j + G <= to; j += G) {
            double even[G], odd[G];
            for (index_t g = 0; g < G; ++g) even[g] = odd[g] = 0.0;
            if (S) sum_taps<K>(s, j, h[0], r[0], even, odd);
            if (D) sum_taps<K>(d, j, h[1], r[1], even, odd);
            for (index_t g = 0; g < G; ++g) {
                fine[2 * (j + g)] = even[g];
                fine[2 * (j + g) + 1] = odd[g];
            }
            here.add_group(even, odd);
        }
        finite.merge(here);
        return j;
    }

    // One branch's terms of a group, tap by tap for each parity.
    template <int K>
    static void sum_taps(const double *c, index_t j, const double (&h)[2][K],
                         const index_t (&r)[2][K], double *even, double *odd) {
        DORVIX_UNROLL_TAPS
        for (int k = 0; k < K; ++k) {
            const double *x = c + (j - r[0][k]);
            for (index_t g = 0; g < G; ++g) even[g] += h[0][k] * x[g];
        }
        DORVIX_UNROLL_TAPS
        for (int k = 0; k < K; ++k) {
            const double *x = c + (j - r[1][k]);
            for (index_t g = 0; g < G; ++g) odd[g] += h[1][k] * x[g];
        }
    }

    struct Tap {
        double h;
        index_t e;  // finer position of tap m for coarse position 0
        index_t r;  // floor(e / 2): coarse position j - r feeds pair j
    };

    void add_branch(const Taps<Read<double>> &taps, int branch) {
        for (int m = 0; m < taps.length; ++m) {
            const index_t e = taps.start + static_cast<index_t>(m) * taps.stride;
            const Tap t{taps.taps.get(m), e, static_cast<index_t>(floor_div(e, 2))};
            all_[branch].push_back(t);
            if (branch == 0) {
                low_r_min_ = m == 0 ? t.r : std::min(low_r_min_, t.r);
                low_r_max_ = m == 0 ? t.r : std::max(low_r_max_, t.r);
            }
            by_parity_[branch][e - 2 * t.r].push_back(t);
        }
    }

    static bool in_use(int branch, const double *s, const double *d) {
        return (branch == 0 ? s : d) != nullptr;
    }

    // Finer values 2(j + g) + P for g < G, away from the ends: the low-pass
    // terms in tap order, then the high-pass ones.
    template <index_t K>
    void group(const double *s, const double *d, index_t j, int P, double *out) const {
        for (index_t g = 0; g < K; ++g) out[g] = 0.0;
        for (int b = 0; b < 2; ++b) {
            const double *c = b == 0 ? s : d;
            if (!c) continue;
            for (const Tap &t : by_parity_[b][P]) {
                const double *x = c + (j - t.r);
                for (index_t g = 0; g < K; ++g) out[g] += t.h * x[g];
            }
        }
    }

    // Pair j near an end, its coarse positions wrapped.
    template <bool Check>
    void edge_pair(const double *s, const double *d, index_t count, index_t j, double *fine,
                   Finite<Check> &finite) const {
        for (int P = 0; P < 2; ++P) {
            double sum = 0.0;
            for (int b = 0; b < 2; ++b) {
                const double *c = b == 0 ? s : d;
                if (!c) continue;
                for (const Tap &tap : by_parity_[b][P]) {
                    index_t k = (j - tap.r) % count;
                    if (k < 0) k += count;
                    sum += tap.h * c[k];
                }
            }
            fine[2 * j + P] = sum;
            finite.add(sum);
        }
    }

    std::vector<Tap> all_[2];           // [low, high], in tap order
    std::vector<Tap> by_parity_[2][2];  // [low, high][parity of the finer value]
    index_t low_r_min_ = 0, low_r_max_ = 0;  // the range of r over the low-pass taps
    int fixed_ = 0;  // the taps of every list when all have this many (1 to 10), else 0
};

}  // namespace dorvix

#endif
