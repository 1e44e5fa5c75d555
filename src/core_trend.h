// Trends as candidates of the adaptive default's choice: the weighted least
// squares polynomial of a low degree (0 to 3) on equally spaced values.  A
// straight line is the estimate of least error on a straight line, and no
// wavelet estimate or smoothing spline whose roughness is chosen from the
// data reaches it there.
#ifndef DORVIX_CORE_TREND_H
#define DORVIX_CORE_TREND_H

#include "core_bands.h"
#include "core_types.h"

namespace dorvix {

const int largest_trend_degree = 3;

// The polynomial of `degree` (0..3, n > degree) fitted to y with weights
// 1 / s_i^2 (s: one value, or n), into out; returns its divergence,
// sum_i s_i^2 dF_i / dy_i (under one noise level s^2 (degree + 1)).
// `variance` (n values, or null): the fit's pointwise variance under noise
// of sd s; `angles` (or null): its band's (core_bands.h).
double polynomial_trend(const double *y, index_t n, const double *s, index_t s_count, int degree,
                        double *out, double *variance = nullptr, BandAngles *angles = nullptr);

}  // namespace dorvix

#endif
