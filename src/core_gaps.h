// Data with gaps: a value missing from a signal (NaN) is an observation
// that carries no information, as one of infinite noise variance would.
// The estimate is made at every position, the missing ones included:
//
//  - the procedure runs on the signal with its gaps filled (fill_gaps():
//    straight lines between the observed values, a least squares line past
//    an end), and every step reads the observed values alone: the noise
//    (core_noise.h: a coefficient, a spectral window or a triple of values
//    that reads a gap is left out or read from the observed values), the
//    smoothing spline and the polynomials (a missing value weighs nothing)
//    and the choice (each candidate scored by its fit to the observed
//    values);
//  - the translation-invariant wavelet estimate, which has no weights, is
//    made in rounds (an EM algorithm: each round on the signal with its gaps
//    filled by the last round's estimate, so that at the fixed point the
//    filled values are the estimate's own and only the observed values
//    speak); its divergence over the observed values lies between the
//    observed share of its trace (no value's influence returning through
//    the filled ones) and the whole trace (a projection's, fitted to fewer
//    values with as many parameters): their geometric mean stands for it;
//  - a band over a gap widens with it: a coefficient's information is the
//    share of its weights on observed values (add_gap_variance()), and the
//    truth inside a gap varies about the line between its values on either
//    side as the signal does over such distances (add_gap_kriging(), from
//    the signal's own structure function).
#ifndef DORVIX_CORE_GAPS_H
#define DORVIX_CORE_GAPS_H

#include <vector>

#include "core_candidates.h"
#include "core_engine.h"
#include "core_memory.h"
#include "core_types.h"

namespace dorvix {

// The fewest observed values a signal with gaps is estimated from (the
// noise level needs them).
const index_t least_observed = 4;

// The rounds of the wavelet estimate on a signal with gaps: measured on the
// tuning seeds of the benchmark's gap draws, two to five rounds give the same
// errors within their noise (bench/DENOISE.md, "Gaps").
const int gap_rounds = 3;

struct Gaps {
    index_t n = 0;
    std::vector<index_t> missing;         // their positions, increasing
    std::vector<unsigned char> observed;  // n flags (empty where none is missing)

    bool none() const { return missing.empty(); }
    index_t observed_count() const { return n - static_cast<index_t>(missing.size()); }
    bool is_observed(index_t t) const { return observed.empty() || observed[t]; }
    // The flags, or null where none is missing.
    const unsigned char *flags() const { return none() ? nullptr : observed.data(); }
};

// The missing values (NaN) of y.
Gaps find_gaps(const double *y, index_t n);

// y (n values) with every gap between observed values filled by the
// straight line between them, and a gap at an end by the least squares line
// of the observed values next to it (as many as the gap is long, at least
// 8; the one value where only one is observed), into out (which may be y).
// At least one value observed.
void fill_gaps(const double *y, const Gaps &g, double *out);

// The missing values of `fill` set to those of `estimate`.
void refill(const Gaps &g, const double *estimate, double *fill);

// A signal as the procedure reads it: its gaps (none, often) and the signal
// with its gaps filled (empty where none is missing).
struct GappedSignal {
    Gaps gaps;
    large_vector<double> filled;

    GappedSignal(const double *y, index_t n);
    const double *values(const double *y) const { return gaps.none() ? y : filled.data(); }
};

// A fit's leverage (d fit / d y per value) at a missing value: 1, as a fit
// takes a value that carries no information whole (where the noise curve is
// read from a fit's residuals, core_noise.h, such a value is not read).
void taken_whole(const Gaps &g, double *leverage);

// Sums over the observed values: sum (y - f)^2 (every value where g is
// null), and sum s^2 (s one value or n).
double observed_residual(const double *y, const double *f, index_t n, const Gaps *g);
double observed_variance(const std::vector<double> &sigma, const Gaps &g);

// The variance a band gains over gaps, added to `variance` (n values).  A
// coefficient of level j of the stationary transform of m values (the
// signal continued past its ends; J levels of `filter`, the levels of the
// signal with its gaps filled in `p`) has the share r of its weights squared
// on observed values, so its noise variance is that with none missing over
// r.  Under a Gaussian prior of p_j times that variance (from the level's
// coefficients that read no gap: their mean square in noise units, less 1),
// its posterior variance is p / (1 + r p) of it, against p / (1 + p) with
// none missing; the coarse level's, under a flat prior, 1 / r against 1.
// The differences are carried to the values as a band's variances are:
// level j's weights squared, times 2^-j and the part of the level the
// average over the shifts keeps (`shares`, levels 1..J then the coarse
// level).  `sd`: the coefficients' noise sd with none missing.
void add_gap_variance(const Gaps &g, index_t m, const Filter<double> &filter, int J,
                      engine::Pipeline &p, const std::vector<double> &shares, const NoiseLevel &sd,
                      int threads, double *variance);

// The signal's structure function S(d) = E (f[t + d] - f[t])^2, read from
// the pairs of observed values d apart (their squared difference less the
// two values' noise variances), at lags 1, 2, .. 16 and then a quarter more
// each, up to `longest`, at most `most` pairs each (evenly spaced), and
// between them by straight lines; never below 0.
struct StructureFunction {
    std::vector<double> lag, value;
    double at(double d) const;
};
StructureFunction structure_function(const double *y, const Gaps &g, const std::vector<double> &sigma,
                                     index_t longest, index_t most = 100000);

// The variance a missing value gains, added to `variance` (n values): that
// of the truth there about the straight line between the truth at the
// observed values on either side, d and e away (L = d + e), by the
// structure function, e S(d) / L + d S(e) / L - d e S(L) / L^2 (kriging by
// the line); past an end, S of the distance to the nearest observed value.
void add_gap_kriging(const Gaps &g, const StructureFunction &S, double *variance);

// A band's standard errors `se` (n values) widened over the gaps by
// add_gap_kriging() of the structure function of y (its gaps filled; noise
// sd sigma, one value or n).
void widen_over_gaps(const Gaps &g, const double *y, const std::vector<double> &sigma, double *se);

// The lags add_gap_kriging() reads S at: the longest distance across a gap
// between observed values, or from an end's observed value into the gap.
index_t longest_lag(const Gaps &g);

struct DenoiseOptions;
struct DenoiseReport;

// A fixed choice of the plain engine (core_denoise.h) on y with missing
// values (NaN; g its gaps): Gaussian noise of an estimated level read from
// the finest coefficients that read no gap, then rounds of the estimate,
// each on the signal with its gaps filled by the last; counts likewise.
void denoise_over_gaps(const double *y, const Gaps &g, const DenoiseOptions &o, double *out,
                       DenoiseReport *report);

}  // namespace dorvix

#endif
