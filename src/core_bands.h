// The pointwise bands of the adaptive estimates: how far each value of an
// estimate may be from the truth, and how that error is correlated along the
// signal, for a band over the whole curve.
//
// A wavelet estimate's band (wavelet_band()) is the posterior mean squared
// error of the estimate's own coefficients, E[(mu - est)^2 | x] (noise
// units), under a prior fitted for the band, carried to the values by the
// shifts' syntheses.  The band's prior differs from the one that makes the
// estimate in two ways, both read from the data:
// - a level's weight follows the level above it (a hidden Markov tree,
//   Crouse, Nowak and Baraniuk 1998): the prior weight of a coefficient is
//   w0 + (w1 - w0) p, p the posterior weight of the coefficient above it at
//   the same place (its parent, under its own band prior), so that beside a
//   jump or a peak, whose coefficients persist across the levels, a small
//   coefficient is not taken for noise, and where the levels above hold only
//   noise the level's noise adds nothing;
// - w0, w1 and the Laplace scale a are fitted by marginal likelihood with no
//   floor on the weights (the estimate keeps its threshold at most the
//   universal one; a band needs the weight the data give) and a slab at least
//   as wide as the noise (a <= sqrt 2: a narrower one fits a noise level read
//   a few per cent low as a level of small coefficients).
// The coefficient's error is measured from the estimate's coefficient: the
// posterior median (which the Wiener stage, the pilot's gains, moves little),
// Haar's hard universal rule, or the posterior mean for estimates made
// otherwise (the fixed choices).  The value's variance is the sum over the
// levels of each coefficient's error times its synthesis weight squared, the
// weights' cross terms dropped (exact for Haar, whose synthesis has one path
// from a coefficient to a value; a constant error per level is carried
// exactly by every filter), each level's share scaled by the part of it the
// average over the shifts keeps for noise (level_factors()).
#ifndef DORVIX_CORE_BANDS_H
#define DORVIX_CORE_BANDS_H

#include <vector>

#include "core_candidates.h"
#include "core_eb.h"
#include "core_engine.h"
#include "core_types.h"

namespace dorvix {

// Per level 1..J, then the coarse level: `share`, the part of a level's
// variance the average over the shifts keeps, 2^-j sum_d rho_j(d)^2 (rho_j
// the autocorrelation of the level's weights over m periodic values), and
// `roughness`, the variance of the difference of neighbouring values of the
// level's estimate over its variance (both for white noise through the
// level alone).
struct LevelFactors {
    std::vector<double> share, roughness;
};
LevelFactors level_factors(const Filter<double> &filter, index_t m, int J);

// How the estimate makes a coefficient from its value x in noise units.
enum class Centre { posterior_mean, posterior_median, hard };
struct BandCentre {
    Centre rule = Centre::posterior_mean;
    std::vector<eb::Prior> priors;    // posterior_median: the estimate's, per level
    std::vector<double> zero_below;   // posterior_median: |x| at or below which it is 0
    double lambda = 0.0;              // hard: the threshold

    // The estimate's coefficient (noise units) at level j (NaN: the
    // posterior mean).
    double at(int j, double x) const;
};

// A level's band prior: weight w0 + (w1 - w0) p for a coefficient whose
// parent has posterior weight p, Laplace scale a.
struct BandPrior {
    double w0 = 0.0, w1 = 0.0, a = 0.0;
};
// The one of largest marginal likelihood for the coefficients x (noise
// units) with parents' posterior weights p (`count` each; p null: no
// parents, w1 = w0), over the scales of the grid up to sqrt 2.
BandPrior fit_band_prior(const double *x, const float *p, index_t count);

// The correlations of neighbouring values' errors, rho_i = cos(theta_i), as
// the band over the whole curve reads them: for a Gaussian error Z
// standardised at every value,
//     P(max_i |Z_i| > c) <= 2 (1 - Phi(c)) + sum_i 4 T(c, tan(theta_i / 2)),
// T Owen's function (the chance that |Z| first passes c at value 1, or
// passes it between values i and i + 1: P(Z_i <= c < Z_{i+1}) =
// 2 T(c, tan(theta_i / 2))), which for errors smooth along the signal is
// the tube formula 2 (1 - Phi(c)) + kappa / pi exp(-c^2 / 2), kappa =
// sum theta_i (Sun and Loader 1994), and for independent errors no more than
// Bonferroni's.  The angles are kept by their tangents t = tan(theta / 2) in
// bins, each with its count and its sum of tangents (T is linear in a small
// tangent, and smooth elsewhere): `below_one` bins of width 1 / below_one
// for t < 1 (neighbours correlated positively), the others equally wide in
// 1 - 1 / t above.
struct BandAngles {
    static const int bins = 80, below_one = 64;
    std::vector<double> count = std::vector<double>(bins, 0.0);
    std::vector<double> tangent = std::vector<double>(bins, 0.0);

    // The pair of values of variances v0, v1 and covariance c (nothing
    // where either variance is 0).
    void add(double v0, double v1, double c);
    // Another band's angles, each counted `weight` times: the bound's sum
    // is linear in the counts, so weights summing to 1 make the bound of a
    // mixture of the bands' errors.
    void add(const BandAngles &other, double weight);
};
// The angles of n values of variances `variance` and neighbours'
// covariances `covariance` (n - 1 values).
BandAngles band_angles(const double *variance, const double *covariance, index_t n);

// The band of the translation-invariant estimate made in the transform held
// by `p` (m values, the levels as made, the noise sd of each coefficient in
// `sd`; see the top of this file): each value's variance, the first n of
// the m, into `variance`, and its neighbours' angles.
BandAngles wavelet_band(const NoiseLevel &sd, index_t m, index_t n, const Filter<double> &filter,
                        int J, engine::Pipeline &p, const BandCentre &centre, int threads,
                        double *variance);

}  // namespace dorvix

#endif
