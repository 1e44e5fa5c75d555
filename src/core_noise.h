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
//  - Along the signal, as a function: a variance function is a signal too,
//    whose squared noise values have a known law (a chi-square times the
//    variance).  A multiscale model of variances (variance_curve(): a Haar
//    tree of ratios, translation-invariant, raised by its own uncertainty)
//    reads it from the squared second differences of disjoint triples of
//    values (difference_curve()), and, where that is not flat, again from
//    what a pilot estimate given it leaves (residual_curve(), each residual
//    corrected by the pilot's leverage).  Constant noise is the case where
//    the estimate comes out flat, or where the mean given the curve
//    predicts held-out values worse than the mean given one level.
#ifndef DORVIX_CORE_NOISE_H
#define DORVIX_CORE_NOISE_H

#include <vector>

#include "core_memory.h"
#include "core_types.h"

namespace dorvix {

// Median absolute finest-level coefficient over 0.6745 of the periodic
// signal y, for a backward (maximal-overlap) filter pair.
// `observed` (n flags, or null: all), here and below: y is a signal with
// gaps filled, and what reads a missing value is left out, or read from the
// observed values alone (core_gaps.h).
double finest_mad(const double *y, index_t n, const Filter<double> &filter,
                  const unsigned char *observed = nullptr);

struct NoiseFilters {
    const Filter<double> &haar;
    const Filter<double> &la8;
};

// The spectral estimate of one noise sd (infinite below 64 values).
double spectral_noise(const double *y, index_t n, int threads = 1,
                      const unsigned char *observed = nullptr);

// The smaller of the Haar and la8 estimates, or the spectral one where it
// is clearly lower.
double constant_noise(const double *y, index_t n, const NoiseFilters &f, int threads = 1,
                      const unsigned char *observed = nullptr);

// The multiscale model of a variance function (a Haar tree of ratios, as
// the Haar multiscale model of counts is one of sums).  q: N values, each
// its variance v[t] times a chi-square of `dof` degrees of freedom over
// dof.  In a block of values of one variance, the share of its left half in
// its sum is Beta(k/2, k/2), k the half's degrees of freedom, whatever the
// variance: a block is split where that share is further from 1/2 than
// `alpha` / (2 M) of it (M = 2N blocks per level, the values mirrored to a
// cycle), each half taking its own mean, and kept whole elsewhere.  Every
// block of 2^j values at every position is read (translation-invariant): the
// log variance at t is the root block's log mean plus, level by level, the
// mean over the blocks holding t of the log ratio of t's half to the block.
// Its uncertainty is that of the log mean of the finest block t's estimate
// rests on, trigamma(k/2) for k degrees of freedom; the estimate is raised
// by `kappa` of its sd: a noise level read low lets noise through as signal,
// which costs far more than one read high.
struct VarianceCurve {
    bool readable = false;             // no root block of zeros
    bool flat = true;                  // no block was split at alpha_flat
    long splits = 0;                   // blocks split, over every level and position
    long strong = 0;                   // of them, those past alpha_flat
    std::vector<double> log_variance;  // N values, raised by kappa sds
};
struct VarianceOptions {
    double alpha;       // the split level (per M blocks)
    double alpha_flat;  // the level at which a split makes the curve not flat
    double kappa;       // the upward bias, in sds of the log variance
    double outliers;    // single values past this level (per N) raise the curve (0: none)
};
VarianceCurve variance_curve(const double *q, index_t N, double dof, const VarianceOptions &o);

// The x with I_x(a, a) = p (the regularised incomplete beta function),
// p <= 1/2.
double beta_lower_quantile(double p, double a);

// Whether variance_curve() would split some block at alpha_flat (its
// `flat` false), read without making the curve.
bool any_strong_split(const double *q, index_t N, double dof, double alpha_flat);

// The noise sd along a signal of n values.
struct NoiseCurve {
    bool flat = true;        // one level (also when the curve cannot be read)
    long splits = 0;         // the model's split blocks
    std::vector<double> sd;  // n values, where readable
};

// The noise model's constants, each chosen by the error it causes on the
// tuning seeds of the benchmark's families (bench/DENOISE.md): the split
// levels over the number of levels (a burst missed costs far more than a
// false split, which the curve's bias and the check absorb; the curve is
// flat unless a split passes the stricter level); the upward bias in sds of
// the log variance, for differences and for residuals; the range of sd
// (largest over smallest) within which a curve counts as flat; a triple
// above the level around it (by the factor) that a step explains (its
// residual variance within the factor of that level); the median and the
// 5 % quantile of a chi-square of one degree of freedom; the level of a
// single value that raises the curve; the least share of a residual's
// variance a fit may leave (a residual is scaled up by no more than its
// inverse); the shortest signal read; how many standard errors the curve's
// mean must lose by on held-out values to give way to one level.
struct NoiseModel {
    static constexpr double alpha = 5.0, alpha_flat = 0.5;
    static constexpr double kappa_differences = 1.0, kappa_residuals = 1.5;
    static constexpr double flat = 1.1;
    static constexpr double screen = 9.0, step_fit = 6.0;
    static constexpr double chi2_median = 0.454936423119572, chi2_low = 0.00393214000001952;
    static constexpr double outliers = 1.0;
    static constexpr double least_share = 0.2;
    static constexpr index_t shortest = 128;
    static constexpr double held_out_z = 1.5;
};

// The noise along y from its second differences of disjoint triples
// (y[3k] - 2 y[3k+1] + y[3k+2]) / sqrt(6): independent, free of lines, each
// a chi-square of one degree of freedom times the variance there.  Where
// the spectrum of the window of 64 values around a value is peaked (a tone,
// a chirp: narrowband content the differences read as noise) its sd is no
// larger than that window's spectral estimate.
NoiseCurve difference_curve(const double *y, index_t n, bool force = false, int threads = 1,
                            const unsigned char *observed = nullptr);

// The same from the residuals y - fit of a pilot estimate.
NoiseCurve residual_curve(const double *y, const double *fit, const double *leverage,
                          index_t n);

// The constants of white unit noise, measured by simulation (10^7 values
// and more): the median over windows of the window's median power; the
// 99.9 % quantile of log(mean power / median power).
struct WhiteNoise {
    static constexpr double window_median = 0.695623;
    static constexpr double peaked = 1.25029;
};

// The noise sd of every coefficient of levels 1..J (finest first) of the
// stationary transform of m periodic values with a backward filter pair,
// whose noise sd is s[t] at value t: the square root of the sum over the
// values a coefficient reads of its weight squared times their variance.
std::vector<large_vector<double>> coefficient_noise(const Filter<double> &filter, const double *s,
                                                    index_t m, int J, int threads = 1);

}  // namespace dorvix

#endif
