// Trends as candidates of the adaptive default's choice: the weighted least
// squares polynomials of a low degree (0 to 3) on equally spaced values.  A
// straight line is the estimate of least error on a straight line, and no
// wavelet estimate or smoothing spline whose roughness is chosen from the
// data reaches it there.
#ifndef DORVIX_CORE_TREND_H
#define DORVIX_CORE_TREND_H

#include "core_bands.h"
#include "core_types.h"

namespace dorvix {

const int largest_trend_degree = 3;
const int most_trend_terms = largest_trend_degree + 1;

// Every polynomial of degree 0 to `largest` (largest < n) fitted to y with
// weights 1 / s_i^2 (s: one value, or n), from one pass over the data: the
// moments of Legendre's polynomials make every degree's normal equations
// (the leading blocks of the largest's), its residual sum_i (y_i - F_i)^2
// and its divergence sum_i s_i^2 dF_i / dy_i (under one noise level s^2
// (degree + 1)).  The fits themselves are made by trend_fit().  `observed`
// (n flags, or null: all): a value not observed weighs nothing, and the
// residual and the divergence are over the observed values (core_gaps.h).
struct Trends {
    int largest = -1;
    double centre = 0.0;  // y's weighted mean, taken out of the moments
    double residual[most_trend_terms] = {}, divergence[most_trend_terms] = {};
    // Per degree: the coefficients on Legendre's polynomials (of y less its
    // centre) and the inverse of the normal equations' matrix.
    double beta[most_trend_terms][most_trend_terms] = {};
    double inverse[most_trend_terms][most_trend_terms][most_trend_terms] = {};
};
Trends polynomial_trends(const double *y, index_t n, const double *s, index_t s_count, int largest,
                         const unsigned char *observed = nullptr);

// The fit of one degree into out; `variance` (n values, or null): its
// pointwise variance under noise of sd s, p_i' A p_i; `angles` (or null,
// with the variance): its band's (core_bands.h).
void trend_fit(const Trends &trends, int degree, index_t n, double *out, double *variance = nullptr,
               BandAngles *angles = nullptr);

}  // namespace dorvix

#endif
