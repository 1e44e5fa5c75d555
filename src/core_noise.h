// The noise level of a signal: one standard deviation for the whole of it,
// or one that changes along it, read so that the signal itself is not
// taken for noise.
//
// Noise is white: at any place its power is spread evenly over every
// frequency, and over every level of an orthonormal transform.  A signal is
// not: it is smooth (low frequencies), narrowband (a tone, a chirp, however
// close to the sampling limit), or sparse in time (jumps, spikes).  So the
// noise level is read where the signal is not:
//
//  - One level: the smaller of the median absolute finest-level coefficient
//    over 0.6745 with Haar (jumps touch one coefficient each) and with la8
//    (slopes and oscillations below a quarter of the sampling rate do not
//    reach it); or, where it is clearly lower, the spectral estimate: in
//    windows of 64 values (every 32, a straight line taken out, a
//    Blackman-Harris taper) the median power over the frequencies from 4/64
//    to 31/64, whose median over the windows is the noise variance
//    (calibrated): a narrowband signal occupies a few frequencies of each
//    window, however fast it sweeps, where it fills the finest levels.
//
//  - Along the signal, block by block: blocks of 16 finest decimated
//    coefficients (32 values) and blocks of 8 read a robust scale (the
//    median absolute coefficient over 0.6745, the smaller of Haar's and
//    la8's: a jump or a spike moves few coefficients of a block); where the spectrum of the window around a block is peaked
//    (its mean power far above its median, which white noise passes once in
//    a thousand windows) the block's scale is no larger than that window's
//    spectral estimate.  On the log scale a constant noise level gives known
//    means and spreads.  The level is taken as changing along the signal when
//    the largest Haar coefficient of the log scales of the blocks of 16 passes
//    a Bonferroni bound (0.05 %), or when some block of 8 stands out of the
//    rest by more than white noise does once in a thousand signals (narrow
//    bursts, too short for the blocks of 16).  The curve: the
//    translation-invariant Haar estimate of the log scales of the blocks of
//    16 (hard threshold, point-reflected ends; a block of 16 that stands out
//    of it keeps its own), interpolated to every value, raised to the blocks
//    of 8 that stand out of it, and widened to its largest value within 32
//    values each way (a noise level underestimated near a change
//    costs far more than one overestimated).
#ifndef DORVIX_CORE_NOISE_H
#define DORVIX_CORE_NOISE_H

#include <vector>

#include "core_memory.h"
#include "core_types.h"

namespace dorvix {

// Median absolute finest-level coefficient over 0.6745 of the periodic
// signal y, for a backward (maximal-overlap) filter pair.
double finest_mad(const double *y, index_t n, const Filter<double> &filter);

struct NoiseFilters {
    const Filter<double> &haar;
    const Filter<double> &la8;
};

// The spectral estimate of one noise sd (infinite below 64 values).
double spectral_noise(const double *y, index_t n, int threads = 1);

// The smaller of the Haar and la8 estimates, or the spectral one where it
// is clearly lower.
double constant_noise(const double *y, index_t n, const NoiseFilters &f, int threads = 1);

struct NoiseCurve {
    bool local = false;       // the level changes along the signal
    double statistic = 0.0;   // blocks of 16: the largest standardised Haar coefficient
    double bound = 0.0;       // and its bound (0: not tested)
    double statistic2 = 0.0;  // blocks of 8: the largest standardised excess
    double bound2 = 0.0;
    std::vector<double> sd;   // n values where local
};

// The noise sd along y.  `force`: take it along the signal whatever the
// tests say.  Signals of fewer than 4 blocks of 16 (128 values) keep one
// level, as do signals with a block of mostly equal neighbours (data on a
// coarse grid), whose scale cannot be read.
NoiseCurve noise_curve(const double *y, index_t n, const NoiseFilters &f, bool force,
                       int threads = 1);

// The constants of white unit noise, measured by simulation (10^7 values
// and more): the median over windows of the window's median power; the
// 99.9 % quantile of log(mean power / median power); the mean and sd of a
// block of 16's log scale; of a block of 8's, and the upper tail of its
// standardised excess over the median of the blocks, P(excess > x) =
// 0.01 exp(-(x - tail99) / tail_scale) past its 99 % quantile tail99.
struct WhiteNoise {
    static constexpr double window_median = 0.695623;
    static constexpr double peaked = 1.25029;
    static constexpr double block_mean = -0.12456, block_sd = 0.28354;
    static constexpr double narrow_mean = -0.18413, narrow_sd = 0.39493;
    static constexpr double tail99 = 1.8291, tail_scale = 0.2119;
    static constexpr double one_block = 2.326348;  // the normal's 99 % quantile
};

// The noise sd of every coefficient of levels 1..J (finest first) of the
// stationary transform of m periodic values with a backward filter pair,
// whose noise sd is s[t] at value t: the square root of the sum over the
// values a coefficient reads of its weight squared times their variance.
std::vector<large_vector<double>> coefficient_noise(const Filter<double> &filter, const double *s,
                                                    index_t m, int J, int threads = 1);

}  // namespace dorvix

#endif
