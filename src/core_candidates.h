// Choosing the filter and the ends of the adaptive estimate among
// candidates, by a risk that needs no inverse transform.
//
// For every candidate (a filter and an extension of the signal) the
// decimated wavelet transform of the extended signal is thresholded, level
// by level, by soft thresholding at the threshold of least Stein risk on the
// grid 0 .. sqrt(2 log n) (SureShrink), and the candidate's risk is the sum
// of those least risks, the coarse coefficients each costing their noise
// variance.  Averaged over a few cyclic shifts of the signal (4 up to 16384
// values, 2 up to 65536, then 1: the longer the signal, the steadier one
// shift's risk), it ranks the candidates as the risk of their final
// estimates does, at a small part of the cost.  A signal whose length is
// odd at some level is continued there by its last value.
#ifndef DORVIX_CORE_CANDIDATES_H
#define DORVIX_CORE_CANDIDATES_H

#include <vector>

#include "core_extension.h"
#include "core_memory.h"
#include "core_types.h"

namespace dorvix {

// A level-j coefficient of a filter of L taps reads (2^j - 1)(L - 1) + 1
// values ending at its own position: their middle is this far back.
index_t middle_offset(int j, int L);

// The noise sd of a coefficient: one value for the whole signal, or one per
// transformed value, read at the middle of the values the coefficient
// depends on; for the transform an estimate is made in, the exact sd of
// every coefficient of every level (coefficient_noise()).
struct NoiseLevel {
    std::vector<double> at;  // m values, or one
    std::vector<large_vector<double>> levels;  // exact: level j's m sds at j - 1, or none

    bool constant() const { return at.size() == 1; }
    // f(k, sd) for k = 0..count-1, sd the noise sd `off` positions before
    // first + step k, cyclically (step < m).
    template <class F>
    void each(index_t first, index_t step, index_t count, index_t off, F f) const {
        if (constant()) {
            const double s = at[0];
            for (index_t k = 0; k < count; ++k) f(k, s);
            return;
        }
        const index_t m = static_cast<index_t>(at.size());
        index_t i = (first - off) % m;
        if (i < 0) i += m;
        for (index_t k = 0; k < count; ++k) {
            f(k, at[i]);
            i += step;
            if (i >= m) i -= m;
        }
    }
    // The same for the coefficients first + step k (< m) of level j of a
    // filter of L taps: exact where known.
    template <class F>
    void each_of_level(int j, int L, index_t first, index_t step, index_t count, F f) const {
        if (constant() || levels.empty()) {
            each(first, step, count, middle_offset(j, L), f);
            return;
        }
        const double *s = levels[j - 1].data();
        for (index_t k = 0; k < count; ++k) f(k, s[first + k * step]);
    }
    double sum_of_squares(index_t count) const {
        if (at.size() == 1) return static_cast<double>(count) * at[0] * at[0];
        double s = 0;
        for (index_t t = 0; t < count; ++t) s += at[t] * at[t];
        return s;
    }
};

// The shifts a signal of n values is ranked over.
int ranking_shifts(index_t n);

// Work arrays the ranking reuses from one candidate to the next.
struct RankingBuffers {
    std::vector<double> coarse, next, detail;
};

// The risk of a candidate filter (a backward_filter() pair) on the
// transformed values x (m of them, the signal n), depth J, in squared units of the signal summed over its n values (an
// extended signal's risk is halved: the mirror image repeats it).
double candidate_risk(const double *x, index_t m, index_t n, const Filter<double> &f, int J,
                      const NoiseLevel &sd, RankingBuffers &buffers);

}  // namespace dorvix

#endif
