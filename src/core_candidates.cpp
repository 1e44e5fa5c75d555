#include "core_candidates.h"

#include <cmath>

#include "core_filter.h"
#include "core_sure.h"
#include "dorvix_fp.h"

namespace dorvix {

index_t middle_offset(int j, int L) {
    return static_cast<index_t>(((std::ldexp(1.0, j) - 1) * (L - 1)) / 2);
}

int ranking_shifts(index_t n) { return n <= 16384 ? 4 : (n <= 65536 ? 2 : 1); }

namespace {

// One shift: the decimated transform of x rotated by `shift`, each level's
// coefficients sorted into its risk grid, and the least risks summed.
double shift_risk(const double *x, index_t m, index_t n, const Filter<double> &f, int L, int J,
                  const NoiseLevel &sd, index_t shift, std::vector<double> &coarse,
                  std::vector<double> &next, std::vector<double> &detail) {
    coarse.resize(m + 1);
    for (index_t i = 0; i < m; ++i) coarse[i] = x[(i + shift) % m];
    index_t len = m;
    const double cap = std::sqrt(2 * std::log(static_cast<double>(n)));
    double risk = 0.0;
    for (int j = 1; j <= J && len >= 2; ++j) {
        if (len % 2 == 1) {
            coarse[len] = coarse[len - 1];
            ++len;
        }
        const index_t half = len / 2;
        next.resize(half + 1);
        detail.resize(half);
        correlate_periodic(coarse.data(), len, f.analysis_hi(), detail.data(), half, 2, 1);
        correlate_periodic(coarse.data(), len, f.analysis_lo(), next.data(), half, 2, 1);
        SureGrid grid(cap);
        const index_t off = middle_offset(j, L), spacing = index_t(1) << j;
        const double *dk = detail.data();
        sd.each(shift, spacing, half, off, [&](index_t k, double s) { grid.add(dk[k] / s, s * s); });
        double least = 0.0;
        grid.best(Rule::soft, &least);
        risk += least;
        coarse.swap(next);
        len = half;
    }
    // The coarse coefficients are kept: each costs its noise variance.
    const index_t off = middle_offset(J, L), spacing = index_t(1) << J;
    sd.each(shift, spacing, len, off, [&](index_t, double s) { risk += s * s; });
    return risk;
}

}  // namespace

double candidate_risk(const double *x, index_t m, index_t n, const double *lowpass, int L, int J,
                      const NoiseLevel &sd) {
    const Filter<double> f = backward_filter(lowpass, L);
    const int shifts = ranking_shifts(n);
    std::vector<double> coarse, next, detail;
    double risk = 0.0;
    for (int s = 0; s < shifts; ++s) risk += shift_risk(x, m, n, f, L, J, sd, s, coarse, next, detail);
    return risk / shifts * static_cast<double>(n) / static_cast<double>(m);
}

}  // namespace dorvix
