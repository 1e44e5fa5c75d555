// The inverse step of the standard periodic transform, as a gather: each
// finer value is summed from the taps that reach it and written once, so the
// finer level needs no zero fill before the step and no second pass over it
// (a scatter adds into every finer value once per tap, and a fresh level
// faults in every page it touches first).
//
// Tap m of an analysis branch reads finer position 2n + e_m for coarse n
// (e_m = start + m stride; the standard step's spacing is 1), modulo the
// finer length 2c.  Transposed, finer value t = 2j + P collects the taps
// with e_m = P modulo 2, tap m from coarse position j - r_m modulo c, where
// r_m = floor(e_m / 2).  Each finer value sums the low-pass terms in tap
// order, then the high-pass terms in tap order, from 0, each product and sum
// rounded on its own: a scatter running tap by tap over the whole level adds
// the same terms in the same order.
#ifndef DORVIX_CORE_SYNTHESIS_H
#define DORVIX_CORE_SYNTHESIS_H

#include <algorithm>
#include <vector>

#include "core_filter.h"
#include "core_types.h"
#include "dorvix_fp.h"

namespace dorvix {

class PeriodicSynthesis {
public:
    // The taps of both analysis branches of `f`, sorted by the parity of the
    // finer values they reach.  Once per filter: the step itself allocates
    // nothing.
    explicit PeriodicSynthesis(const Filter<double> &f) {
        add_branch(f.analysis_lo(), 0);
        add_branch(f.analysis_hi(), 1);
    }

    // fine[0 .. 2 count) from `count` smooth coefficients s and details d
    // (either null: zeros).
    void run(const double *s, const double *d, index_t count, double *fine) const {
        if (count <= 0) return;
        // Pairs j in [lo, hi) read every tap inside the coarse level; the
        // others wrap.  (With a filter longer than the level none is inside.)
        index_t lo = 0, hi = count;
        for (int P = 0; P < 2; ++P)
            for (int b = 0; b < 2; ++b)
                if (in_use(b, s, d))
                    for (const Tap &t : taps_[b][P]) {
                        lo = std::max(lo, t.r);
                        hi = std::min(hi, count + t.r);
                    }
        if (hi < lo) hi = lo;
        lo = std::min(lo, count);
        hi = std::min(hi, count);
        for (index_t j = 0; j < lo; ++j) edge_pair(s, d, count, j, fine);
        const index_t G = 4;
        index_t j = lo;
        for (; j + G <= hi; j += G) {
            double even[G], odd[G];
            group<G>(s, d, j, 0, even);
            group<G>(s, d, j, 1, odd);
            for (index_t g = 0; g < G; ++g) {
                fine[2 * (j + g)] = even[g];
                fine[2 * (j + g) + 1] = odd[g];
            }
        }
        for (; j < hi; ++j) {
            double even[1], odd[1];
            group<1>(s, d, j, 0, even);
            group<1>(s, d, j, 1, odd);
            fine[2 * j] = even[0];
            fine[2 * j + 1] = odd[0];
        }
        for (j = hi; j < count; ++j) edge_pair(s, d, count, j, fine);
    }

private:
    struct Tap {
        double h;
        index_t r;  // coarse position j - r feeds pair j
    };

    void add_branch(const Taps<Read<double>> &taps, int branch) {
        for (int m = 0; m < taps.length; ++m) {
            const long long e = taps.start + static_cast<long long>(m) * taps.stride;
            const int P = static_cast<int>(e - 2 * floor_div(e, 2));
            taps_[branch][P].push_back(Tap{taps.taps.get(m), static_cast<index_t>(floor_div(e, 2))});
        }
    }

    static bool in_use(int branch, const double *s, const double *d) {
        return (branch == 0 ? s : d) != nullptr;
    }

    // Finer values 2(j + g) + P for g < G, inside the level: the low-pass
    // terms in tap order, then the high-pass ones.
    template <index_t G>
    void group(const double *s, const double *d, index_t j, int P, double *out) const {
        for (index_t g = 0; g < G; ++g) out[g] = 0.0;
        for (int b = 0; b < 2; ++b) {
            const double *c = b == 0 ? s : d;
            if (!c) continue;
            for (const Tap &t : taps_[b][P]) {
                const double *x = c + (j - t.r);
                for (index_t g = 0; g < G; ++g) out[g] += t.h * x[g];
            }
        }
    }

    // Pair j near an end: coarse positions taken modulo the level.
    void edge_pair(const double *s, const double *d, index_t count, index_t j,
                   double *fine) const {
        for (int P = 0; P < 2; ++P) {
            double sum = 0.0;
            for (int b = 0; b < 2; ++b) {
                const double *c = b == 0 ? s : d;
                if (!c) continue;
                for (const Tap &t : taps_[b][P]) {
                    index_t k = (j - t.r) % count;
                    if (k < 0) k += count;
                    sum += t.h * c[k];
                }
            }
            fine[2 * j + P] = sum;
        }
    }

    std::vector<Tap> taps_[2][2];  // [low, high][parity of the finer value]
};

}  // namespace dorvix

#endif
