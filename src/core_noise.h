// The noise level of a signal: one standard deviation for the whole of it,
// or one that changes along it.
//
// One level: the median absolute finest-level coefficient over 0.6745, the
// smaller of the estimates with Haar and with la8 (a signal leaks into
// Haar's finest level at slopes and oscillations, into la8's around jumps).
//
// Along the signal, from the data alone: the finest-level coefficients at
// every other position (one orthonormal basis: independent noise) fall into
// blocks of 16; each block's robust scale (median absolute value / 0.6745,
// the smaller of Haar's and la8's) is taken on the log scale, where a
// constant noise level gives values of known mean and sd.  A
// translation-invariant Haar estimate of those log scales (hard threshold
// sqrt(2 log K) sd, K blocks; the ends continued by point reflection)
// follows smooth rises, steps and bursts alike.
// The level is taken as constant unless some Haar coefficient of the log
// scales exceeds a bound that constant noise passes about once in a hundred
// signals (Bonferroni at 0.1 % over K log2 K coefficients; a quiet block's
// log scale has a lower tail heavier than the normal's).  The curve is
// interpolated
// to every value and widened by two blocks each way (its largest value
// within 64 values): a noise level underestimated near a change costs far
// more than one overestimated.
#ifndef DORVIX_CORE_NOISE_H
#define DORVIX_CORE_NOISE_H

#include <vector>

#include "core_types.h"

namespace dorvix {

// Median absolute finest-level coefficient over 0.6745 of the periodic
// signal y, for a backward (maximal-overlap) filter pair.
double finest_mad(const double *y, index_t n, const Filter<double> &filter);

struct NoiseFilters {
    const Filter<double> &haar;
    const Filter<double> &la8;
};

// The smaller of the Haar and la8 estimates.
double constant_noise(const double *y, index_t n, const NoiseFilters &f, int threads = 1);

struct NoiseCurve {
    bool local = false;      // the level changes along the signal
    double statistic = 0.0;  // the largest standardised Haar coefficient of the log scales
    double bound = 0.0;      // the bound it was held against
    std::vector<double> sd;  // n values where local
};

// The noise sd along y.  `force`: take it along the signal whatever the
// test says.  Signals of fewer than 4 blocks (128 values) keep one level, as
// do signals with a block of mostly equal neighbours (data on a coarse
// grid), whose scale cannot be read.
NoiseCurve noise_curve(const double *y, index_t n, const NoiseFilters &f, bool force,
                       int threads = 1);

// The mean and sd of a block's log scale under constant unit noise.
struct BlockScale {
    static const int size = 16;         // coefficients per block
    static constexpr double mean = -0.12191;
    static constexpr double sd = 0.28272;
};

}  // namespace dorvix

#endif
