// A smoothing spline on equally spaced values (the discrete one of
// Whittaker and Henderson): f minimises
//     sum_i (y_i - f_i)^2 / s_i^2 + lambda sum_i (f_i - 2 f_{i+1} + f_{i+2})^2,
// s_i the noise sd of y_i.  It is the candidate of the adaptive default that
// smooth signals need: no wavelet estimate matches a linear smoother there.
// lambda is the one of least generalized cross-validation score
// (core_choice.h), which needs the noise's shape but not its level, with the
// smoother's exact divergence, sum_i s_i^2 dF_i/dy_i, the trace of
// (W + lambda D'D)^-1 with W = diag(1 / s^2).
//
// Each lambda costs O(n): in Reinsch's form f = y - W^-1 D' g with
// (D W^-1 D' + I / lambda) g = D y, a banded system of bandwidth 2 (well
// conditioned however large lambda grows, where f tends to the weighted
// straight line), and the band of its inverse (Takahashi's recursion) gives
// the trace.  lambda is searched on log lambda from -5 to 4 log n + 5 (at
// most 45) in steps of 5, less the mean log noise variance (the penalty is
// in the data's units squared), then around the least score four points at
// a time (four systems solved together cost about what one does) to a width
// of 0.5; signals longer than 65536 values search on their block means
// (lambda scales with the cube of the block length), where the score is
// as flat near its least as on the signal itself.  The first of equal
// scores wins.
#ifndef DORVIX_CORE_SMOOTHER_H
#define DORVIX_CORE_SMOOTHER_H

#include "core_bands.h"
#include "core_types.h"

namespace dorvix {

struct SmootherFit {
    double log_lambda = 0.0;
    double divergence = 0.0;  // sum_i s_i^2 dF_i / dy_i
    double risk = 0.0;        // Stein's unbiased estimate of sum_i (F_i - f_i)^2 at s
    double residual = 0.0;    // sum_i (y_i - F_i)^2
    double score = 0.0;       // the generalized cross-validation score (core_choice.h)
    BandAngles angles;        // with the variance: its band's (core_bands.h)
};

// The fit of least score into out (n >= 4).  s: one value (constant noise)
// or n values.  `variance` (n values, or null): the fit's pointwise
// variance, the diagonal of (W + lambda D'D)^-1, which is also its posterior
// variance when f is taken as the integrated random walk the penalty
// describes (Wahba's Bayesian band).
// Signals longer than `direct_up_to` take the search on block means.
// `observed` (n flags, or null: all): a value not observed weighs (nearly)
// nothing, the fit there made from its neighbours, and is left out of the
// residual, the divergence and the variances' sum (core_gaps.h).
SmootherFit smoothing_spline(const double *y, index_t n, const double *s, index_t s_count,
                             double *out, double *variance = nullptr,
                             const unsigned char *observed = nullptr,
                             index_t direct_up_to = 65536);

// The fit at one log lambda, with its divergence, risk and score (out: n
// values).
SmootherFit smoothing_spline_at(const double *y, index_t n, const double *s, index_t s_count,
                                double log_lambda, double *out, double *variance = nullptr,
                                const unsigned char *observed = nullptr);

}  // namespace dorvix

#endif
