// The stages of the adaptive estimate that signals (core_adaptive.cpp) and
// images (core_image.cpp) share, each written once: how the empirical
// Bayes prior of a level is fitted, and the empirical Wiener stage's gains
// and the choice of their constant.
#ifndef DORVIX_CORE_STAGES_H
#define DORVIX_CORE_STAGES_H

#include <vector>

#include "core_candidates.h"
#include "core_eb.h"
#include "core_engine.h"
#include "core_types.h"

namespace dorvix {

// ---- the prior of a level ------------------------------------------------------

// A level's prior is fitted to its coefficients at every 2^j-th position
// along each axis (those of one decimated basis, whose noise is
// independent), thinned by one whole factor along every axis until at most
// `fit_size` remain (the prior has two parameters): that factor, for
// `count` such coefficients over `axes` axes.
index_t fit_thinning(double count, int axes = 1, index_t fit_size = eb::fit_size);

// The prior of every level 1..J of the stationary transform of m values held
// in `p` (a filter of L taps), each coefficient in units of its noise sd.
std::vector<eb::Prior> fit_priors(engine::Pipeline &p, const NoiseLevel &sd, index_t m, int L,
                                  int J, index_t n);

// The prior of one subband (rows x cols, column-major) of level d of an
// image's stationary transform, its coefficients of noise sd sigma, fitted
// as a level's; n is the image's own size.
eb::Prior fit_subband_prior(const double *z, index_t rows, index_t cols, int d, double sigma,
                            double n, index_t fit_size);

// ---- the empirical Wiener stage ------------------------------------------------
// Each coefficient z is multiplied by p^2 / (p^2 + c s^2), p the pilot's
// coefficient at the same place, s its noise sd, and c 1 or 2 on each level,
// whichever gives the smaller Stein risk (the gains held).

// The change in that risk of one coefficient from c = 1 to c = 2.
inline double wiener_change(double z, double p, double s2) {
    const double p2 = p * p, z2 = z * z;
    const double g1 = p2 / (p2 + s2), g2 = p2 / (p2 + 2 * s2);
    return ((1 - g2) * (1 - g2) - (1 - g1) * (1 - g1)) * z2 + 2 * s2 * (g2 - g1);
}

// A level's constant from the sum of its coefficients' changes: 2 only where
// its risk is strictly the smaller.
inline double wiener_constant(double change) { return change < 0 ? 2.0 : 1.0; }

}  // namespace dorvix

#endif
