// The adaptive denoising procedure: the filter and the ends chosen per
// signal by an unbiased estimate of the risk, empirical Bayes thresholds, an
// empirical Wiener second stage, and a noise level that may vary along the
// signal; counts through the root transform of Anscombe.
//
// 1. The noise sd: the smaller of the median absolute finest coefficients
//    (over 0.6745) of Haar and of la8 -- signal leaks into the finest level
//    of the one at slopes and oscillations, of the other around jumps.
// 2. Each candidate (filter x ends) shrinks every level by the posterior
//    median of its empirical Bayes prior (core_eb.h) and is scored by Stein's
//    unbiased risk estimate of the shift-averaged estimate,
//        ||fhat - y||^2 - sum sigma_i^2 + 2 sum sigma_i^2 dfhat_i / dy_i,
//    the divergence sum_j 2^-j sum_t sigma_jt^2 delta'(z_jt) plus the coarse
//    part's share; the least risk wins (the first on a tie).
// 3. In the winner's transform, each coefficient z of y is multiplied by
//    p^2 / (p^2 + c sigma^2), p the coefficient of a pilot estimate (the
//    universal threshold with hard thresholding), c = 1 or 2, whichever has
//    the smaller risk estimate (Ghael, Sayeed and Baraniuk 1997).
// 4. With the noise level left to the procedure, the residuals of that
//    estimate give a noise sd along the signal; if it varies by a factor of
//    2 or more (on 1024 values or more), steps 2 and 3 run again with
//    it, each coefficient scaled by the sd at the middle of the values it
//    reads.
#ifndef DORVIX_CORE_ADAPTIVE_H
#define DORVIX_CORE_ADAPTIVE_H

#include <string>
#include <vector>

#include "core_denoise.h"
#include "core_types.h"

namespace dorvix {

enum class Noise : int { automatic = 0, constant = 1, local = 2 };

struct CandidateFilter {
    std::string name;
    std::vector<double> taps;  // orthonormal low-pass
};

struct AdaptiveOptions {
    std::vector<CandidateFilter> filters;    // tried in turn
    std::vector<Extension> extensions;       // tried in turn for each filter
    CandidateFilter haar, la8;               // the noise estimate's two filters
    int levels = -1;                         // -1: floor(log2 n)
    Noise noise = Noise::automatic;
    std::vector<double> sigma;               // given: one value, or one per sample
    bool wiener = true;                      // the second stage
};

struct AdaptiveReport {
    int filter = 0;                  // index into the options' filters
    Extension extension = Extension::periodic;
    double gain = 0.0;               // the Wiener constant c; 0: no second stage ran
    bool local = false;              // the noise sd varies along the signal
    std::vector<double> sigma;       // one value, or one per sample
    std::vector<double> risks;       // of the candidates, filter-major
    std::vector<double> thresholds;  // the winner's empirical Bayes thresholds, finest first
    int levels = 0;
    bool unchanged = false;          // sigma estimated as 0
};

// Gaussian noise.
void adaptive_denoise(const double *y, index_t n, const AdaptiveOptions &o, double *out,
                      AdaptiveReport *report);

// Counts: the Gaussian procedure (one noise level) on 2 sqrt(x + 3/8),
// mapped back by the closed form of the exact unbiased inverse (Makitalo and
// Foi 2011); below a mean count of 2, averaged with the Haar multiscale
// model (level thresholds, hard), which models sparse counts exactly.
void adaptive_counts(const double *x, index_t n, const AdaptiveOptions &o, double *out,
                     AdaptiveReport *report, bool *with_multiscale);

}  // namespace dorvix

#endif
