// Data with gaps: a value missing from a signal (NaN) is an observation
// that carries no information, as one of infinite noise variance would.
//
// The estimate is made at every position, the missing ones included:
//  - the noise is read from the observed values alone (in their order, the
//    gaps closed up: noise is white, so closing a gap leaves its law as it
//    is), and a noise curve read so is spread back over the gaps;
//  - the translation-invariant wavelet estimate, which has no weights, is
//    made on the signal with its gaps filled, and the gaps filled again with
//    the estimate, for a few rounds (an EM algorithm: at its fixed point the
//    filled values are the estimate's own, and only the observed values
//    speak), the priors fitted to the coefficients that read no gap;
//  - the smoothing spline and the polynomials weigh a missing value by 0;
//  - the choice scores every candidate by its fit to the observed values;
//  - a band over a gap widens with it: a coefficient's information is the
//    share of its weights that falls on observed values (gap_shares()), and
//    the posterior variance of one that reads a gap grows towards its prior
//    variance as that share falls.
#ifndef DORVIX_CORE_GAPS_H
#define DORVIX_CORE_GAPS_H

#include <vector>

#include "core_candidates.h"
#include "core_engine.h"
#include "core_extension.h"
#include "core_memory.h"
#include "core_types.h"

namespace dorvix {

// The fewest observed values a signal with gaps is estimated from (the
// noise level needs them).
const index_t least_observed = 4;

struct Gaps {
    index_t n = 0;
    std::vector<index_t> missing;         // their positions, increasing
    std::vector<unsigned char> observed;  // n flags (empty where none is missing)

    bool none() const { return missing.empty(); }
    index_t observed_count() const { return n - static_cast<index_t>(missing.size()); }
    bool is_observed(index_t t) const { return observed.empty() || observed[t]; }
};

// The missing values (NaN) of y.
Gaps find_gaps(const double *y, index_t n);

// The values of y at its observed positions, in their order.
std::vector<double> observed_values(const double *y, const Gaps &g);

// y (n values) with every gap filled by the straight line between the
// observed values on either side of it, one at an end by the nearest
// observed value, into out (which may be y).  At least one value observed.
void fill_linearly(const double *y, const Gaps &g, double *out);

// The missing values of `fill` set to those of `estimate`.
void refill(const Gaps &g, const double *estimate, double *fill);

// A noise sd read at the observed values (one, or one per observed value)
// spread over all n positions: across a gap the log sd runs straight from
// one side to the other, past an end it stays at the nearest value.
std::vector<double> spread_over_gaps(const std::vector<double> &at_observed, const Gaps &g);

// A signal as the procedure reads it: where values are missing, its gaps
// filled linearly (the start of the estimate's rounds) and its observed
// values in their order (where the noise is read).
struct GappedSignal {
    Gaps gaps;
    large_vector<double> filled;   // n values; empty where none is missing
    std::vector<double> observed;  // likewise

    GappedSignal(const double *y, index_t n);
    const double *values(const double *y) const { return gaps.none() ? y : filled.data(); }
    const double *noise_values(const double *y) const { return gaps.none() ? y : observed.data(); }
    index_t noise_count() const { return gaps.observed_count(); }
};

// A fit's leverage (d fit / d y per value) at a missing value: 1, as a fit
// takes a value that carries no information whole.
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
// r.  Under a Gaussian prior of p_j times that variance (the level's
// coefficients that read no gap: their mean square in noise units, less 1),
// its posterior variance is p / (1 + r p) of it, against p / (1 + p) with
// none missing; the coarse level, under a flat prior, 1 / r against 1.  The
// differences are carried to the values as a band's variances are: level
// j's weights squared, times 2^-j and the part of the level the average over
// the shifts keeps (`shares`, levels 1..J then the coarse level).  `sd`: the
// coefficients' noise sd with none missing.
void add_gap_variance(const Gaps &g, index_t m, const Filter<double> &filter, int J,
                      engine::Pipeline &p, const std::vector<double> &shares, const NoiseLevel &sd,
                      int threads, double *variance);

// The signal's structure function S(d) = E (f[t + d] - f[t])^2, read from
// the pairs of observed values d apart (their squared difference less the
// two values' noise variances), at lags 1, 2, .. 16 and then every quarter
// more, at most `most` pairs each (evenly spaced), and between them by
// straight lines; never below 0.
struct StructureFunction {
    std::vector<double> lag, value;
    double at(double d) const;
};
StructureFunction structure_function(const double *y, const Gaps &g, const std::vector<double> &sigma,
                                     index_t longest, index_t most = 100000);

// The variance a value in a gap gains, added to `variance` (n values): that
// of the truth there about the straight line between the truth at the
// observed values on either side, d and e away (L = d + e), by the
// structure function, e S(d) / L + d S(e) / L - d e S(L) / L^2 (kriging by
// the line); past an end, S of the distance to the nearest observed value.
void add_gap_kriging(const Gaps &g, const StructureFunction &S, double *variance);

// The longest distance from a missing value to an observed one on either
// side, and the longest gap: the lags a structure function is needed at.
index_t longest_lag(const Gaps &g);

// The number of rounds of the estimate on a signal with gaps.
int gap_rounds();

}  // namespace dorvix

#endif
