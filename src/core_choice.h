// The criterion by which the adaptive default chooses its estimate among
// its candidates (step 5, core_adaptive.h) and the smoothing spline its
// roughness (core_smoother.h): generalized cross-validation with each
// estimate's exact divergence,
//     residual / (1 - D / V)^2,
// residual = sum_i (y_i - F_i)^2, D = sum_i s_i^2 dF_i / dy_i and
// V = sum_i s_i^2 under the noise sd s.  To first order it is V + the
// estimate's risk, as Stein's estimate is, but it reads the noise's level
// from each candidate's own residuals: only the shape of s enters, through
// D / V, which a scale of s leaves unchanged.  Stein's estimate with a
// plug-in level moves by 2 (sigma_hat^2 - sigma^2) times the candidates'
// difference in degrees of freedom, so a level read a few per cent low
// favours the estimate with more of them (a wavelet estimate over a
// straight line).
#ifndef DORVIX_CORE_CHOICE_H
#define DORVIX_CORE_CHOICE_H

#include <cmath>

namespace dorvix {

// Infinite where the estimate spends every degree of freedom (D >= V).
inline double choice_score(double residual, double divergence, double total) {
    const double share = 1 - divergence / total;
    return share > 0 ? residual / (share * share) : INFINITY;
}

}  // namespace dorvix

#endif
