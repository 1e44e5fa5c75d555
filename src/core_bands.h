// The pointwise bands of the adaptive estimates: how sure each value of an
// estimate is.
#ifndef DORVIX_CORE_BANDS_H
#define DORVIX_CORE_BANDS_H

#include <vector>

#include "core_candidates.h"
#include "core_eb.h"
#include "core_engine.h"
#include "core_types.h"

namespace dorvix {

// The share of its level the average over the shifts keeps for noise,
// 2^-j sum_d rho_j(d)^2: levels 1..J, then the coarse level.
std::vector<double> level_shares(const Filter<double> &filter, index_t m, int J);

// The pointwise variance of a translation-invariant estimate made in the
// transform held by `p` (m values, the noise sd of each coefficient in
// `sd`), its levels as made and the priors fitted to them: the first n
// values into `variance`.
void band_variance(const NoiseLevel &sd, index_t m, index_t n, const Filter<double> &filter, int J,
                   const std::vector<eb::Prior> &priors, engine::Pipeline &p, int threads,
                   double *variance);

}  // namespace dorvix

#endif
