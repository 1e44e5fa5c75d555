// The adaptive denoising procedure (threshold "auto"), and threshold "eb",
// its empirical Bayes step alone.
//
// 1. The noise sd: given, or estimated from the data (core_noise.h): one
//    level, or one that changes along the signal where the data show it.
// 2. Among the candidates (each filter with each way of continuing the
//    signal past its ends, core_extension.h) the one of least risk by the
//    ranking of core_candidates.h gives the transform.
// 3. In it, every level is shrunk by the posterior median of its empirical
//    Bayes prior (core_eb.h), fitted to the level's coefficients at every
//    2^j-th position (one orthonormal basis: independent noise), in units of
//    the noise where each coefficient lies.  For "eb" that is the estimate.
// 4. For "auto" that estimate is the pilot of an empirical Wiener stage
//    (Ghael, Sayeed and Baraniuk 1997): each coefficient z of the signal is
//    multiplied by p^2 / (p^2 + c s^2), p the pilot's coefficient at the same
//    place and s the noise sd there, c = 1 or 2, whichever gives the smaller
//    mean risk of the decimated estimates (Stein's, the gains held).  In Haar
//    the hard universal estimate is kept instead where its risk is smaller.
// 5. For "auto" (Gaussian noise) the estimate returned is a weighted mean of
//    it and the simple estimates it competes with: a smoothing spline
//    (core_smoother.h), Haar's hard universal estimate and the least squares
//    polynomials of degree 0 to 3 (core_trend.h), weighted by the noise
//    variances, each scored by generalized cross-validation with its
//    divergence (core_choice.h: the noise's shape enters, its level does
//    not) and weighted by the exponential of its score's distance from the
//    least in units of the noise level that score reads; near ties share
//    the estimate, a clear loser takes nothing.  In the
//    transform an estimate is made in, a noise level that changes along the
//    signal gives every coefficient its exact sd (core_noise.h).
#ifndef DORVIX_CORE_ADAPTIVE_H
#define DORVIX_CORE_ADAPTIVE_H

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core_bands.h"
#include "core_extension.h"
#include "core_gaps.h"
#include "core_types.h"

namespace dorvix {

enum class Noise : int { automatic = 0, constant = 1, local = 2 };

struct NoiseDef {
    Noise noise;
    const char *name;
};
const NoiseDef noise_table[3] = {
    {Noise::automatic, "auto"}, {Noise::constant, "constant"}, {Noise::local, "local"}};

// What step 5 kept: its candidates, in the order in which the first of equal
// scores wins.
enum class Kept : int { wavelet = 0, spline, haar_hard, constant, line, quadratic, cubic };
struct KeptDef {
    Kept kept;
    const char *name;
    int degree;  // of a polynomial trend; -1: none
};
const int kept_count = 7;
const KeptDef kept_table[kept_count] = {
    {Kept::wavelet, "wavelet", -1},  {Kept::spline, "spline", -1},   {Kept::haar_hard, "haar hard", -1},
    {Kept::constant, "constant", 0}, {Kept::line, "line", 1},        {Kept::quadratic, "quadratic", 2},
    {Kept::cubic, "cubic", 3}};

// A filter the procedure may use, built once from its orthonormal low-pass
// taps as the stationary transform reads it (backward_filter).
struct CandidateFilter {
    std::string name;
    Filter<double> filter;

    CandidateFilter() = default;
    CandidateFilter(std::string name, const std::vector<double> &taps)
        : name(std::move(name)),
          filter(backward_filter(taps.data(), static_cast<int>(taps.size()))) {}
};

struct AdaptiveOptions {
    std::vector<CandidateFilter> filters;    // tried in turn
    std::vector<Extension> extensions;       // tried in turn for each filter
    CandidateFilter haar, la8;               // the noise estimate's two filters
    int levels = -1;                         // -1: floor(log2 n)
    Noise noise = Noise::automatic;
    std::vector<double> sigma;               // given: one value, or one per sample
    bool wiener = true;                      // steps 4 and 5 (its method row says)
    bool check = true;                       // step 5 (not for counts)
    bool keep_candidates = false;            // every candidate of step 5 into the report
    int threads = 1;                         // to share out one signal's work
    const Gaps *gaps = nullptr;              // the signal's missing values (core_gaps.h), or none
};

struct AdaptiveReport {
    int filter = 0;                  // index into the options' filters
    Extension extension = Extension::periodic;
    double gain = 0.0;               // the Wiener constants' mean; 0: no second stage ran
    bool hard = false;               // the hard universal estimate was kept instead
    bool local = false;              // the noise sd varies along the signal
    double noise_statistic = 0.0;    // the noise test: largest standardised coefficient
    double noise_bound = 0.0;        // and its bound (0: not tested)
    std::vector<double> sigma;       // one value, or one per sample
    std::vector<double> risks;       // of the candidates, filter-major
    std::vector<double> thresholds;  // the empirical Bayes thresholds, finest first
    std::vector<double> weights, scales;  // each level's prior: w and a, finest first
    int levels = 0;
    bool unchanged = false;          // sigma estimated as 0
    double noise_statistic2 = 0.0;   // the narrow blocks' test
    double noise_bound2 = 0.0;
    Kept kept = Kept::wavelet;       // step 5's candidate of least score (the largest share)
    // Per row of kept_table (NaN: not made): Stein's risk at the noise sd
    // used, the score step 5 weighs by, and each one's share of the
    // estimate returned.
    std::vector<double> check_risks, scores, shares;
    double risk = NAN;               // Stein's risk of the estimate returned (NaN: no step 5)
    std::vector<double> candidates;  // with keep_candidates: n values per row (NaN: not made)
    double spline_log_lambda = 0.0;
    double df = NAN;                 // the estimate's degrees of freedom (its divergence, the
                                     // candidates' by their shares, over the noise
                                     // variance): one noise level only
    BandAngles band_angles;          // with a band: its neighbours' angles (core_bands.h)
};

// Gaussian noise.  `se` (n values, or null): the estimate's pointwise
// standard error, for a band: the posterior sd of the wavelet estimate under
// its levels' priors (posterior_band()), or the smoothing spline's Bayesian
// one, whichever estimate was kept.  Missing values (NaN) in y are estimated
// (core_gaps.h), with at least 4 observed values.
void adaptive_denoise(const double *y, index_t n, const AdaptiveOptions &o, double *out,
                      AdaptiveReport *report, double *se = nullptr);

// Steps 2 to 5, the mean given the noise: sigma one sd or n of them (none
// zero everywhere), J >= 1 levels.  Fills the report's choice, stage and
// check fields (its noise fields are the caller's); se (n values, or null)
// as for adaptive_denoise(), zeroed by the caller; leverage (n values, or
// null): the wavelet estimate's pointwise leverage, d out[t] / d y[t],
// before the check.  With o.gaps, y is the signal with its gaps filled and
// the estimate is made from its observed values.
void mean_given_noise(const double *y, index_t n, const AdaptiveOptions &o,
                      const std::vector<double> &sigma, int J, double *out,
                      AdaptiveReport *report, double *se = nullptr,
                      double *leverage = nullptr);

// The band (core_bands.h) of a translation-invariant estimate in the
// transform of filter (a backward_filter() pair) and extension e, whose
// coefficients the estimate makes by `rule` (the posterior median under each
// level's prior fitted as in step 3, Haar's hard universal rule, or the
// posterior mean for estimates made otherwise): each value's variance into
// `variance`; returns its angles.  For the fixed choices' bands and Haar's
// hard estimate.
BandAngles posterior_band(const double *y, index_t n, const Filter<double> &filter, Extension e,
                    const std::vector<double> &sigma, int levels, Centre rule, int threads,
                    double *variance);

// Counts: the Gaussian procedure (one noise level) on 2 sqrt(x + 3/8),
// mapped back by the closed form of the exact unbiased inverse (Makitalo and
// Foi 2011); below a mean count of 2, averaged with the Haar multiscale
// model (level thresholds, hard), which models sparse counts exactly.  The
// estimate is scaled to the total of the counts.
void adaptive_counts(const double *x, index_t n, const AdaptiveOptions &o, double *out,
                     AdaptiveReport *report, bool *with_multiscale, double *se = nullptr);

}  // namespace dorvix

#endif
