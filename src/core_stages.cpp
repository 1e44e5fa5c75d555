/*
 * Turns stationary-transform coefficients into a small sample in units of noise sd and hands it to
 * the marginal likelihood fit, once per level for signals and once per subband for images. Both
 * paths take their stride from the same thinning factor, so fitting cost stays bounded as the data
 * grow.
 */
#include "core_stages.h"

#include <algorithm>
#include <cmath>

namespace dorvix {

using namespace engine;

index_t fit_thinning(double count, int axes, index_t fit_size) {
    // Clamped at 1, so small sets keep every coefficient; rounding the root up thins slightly more
    // rather than less.
    const double over = std::max(1.0, count / static_cast<double>(fit_size));
    return static_cast<index_t>(
        std::ceil(axes == 1 ? over : axes == 2 ? std::sqrt(over) : std::pow(over, 1.0 / axes)));
}

std::vector<eb::Prior> fit_priors(Pipeline &p, const NoiseLevel &sd, index_t m, int L, int J,
                                  index_t n) {
    std::vector<eb::Prior> priors(J);
    std::vector<double> sample;
    for (int j = 1; j <= J; ++j) {
        const double *z = p.level(j);
        const index_t spacing = index_t(1) << j;
        const index_t count = (m + spacing - 1) / spacing;
        const index_t stride = spacing * fit_thinning(static_cast<double>(count));
        sample.clear();
        // The callback's k counts strides, not positions, hence z[k * stride]; the count rounds up
        // to include a last partial stride.
        sd.each_of_level(j, L, 0, stride, (m + stride - 1) / stride,
                         [&](index_t k, double s) { sample.push_back(z[k * stride] / s); });
        priors[j - 1] = eb::marginal_ml(sample.data(), static_cast<index_t>(sample.size()), 1,
                                        static_cast<double>(n));
    }
    return priors;
}

eb::Prior fit_subband_prior(const double *z, index_t rows, index_t cols, int d, double sigma,
                            double n, index_t fit_size) {
    const index_t spacing = index_t(1) << d;
    const index_t along_rows = (rows + spacing - 1) / spacing, along_cols = (cols + spacing - 1) / spacing;
    // An axis of one value is no axis.
    const int axes = (rows > 1) + (cols > 1);
    const index_t thin = fit_thinning(static_cast<double>(along_rows) * static_cast<double>(along_cols),
                                      std::max(axes, 1), fit_size);
    // For 512 x 512 at d = 2 and fit_size 4096, 128 x 128 positions give thin 2, step 8 and 64 x
    // 64 samples.
    const index_t step_r = rows > 1 ? spacing * thin : 1, step_c = cols > 1 ? spacing * thin : 1;
    std::vector<double> sample;
    sample.reserve(static_cast<size_t>(((rows + step_r - 1) / step_r) * ((cols + step_c - 1) / step_c)));
    for (index_t j = 0; j < cols; j += step_c)
        for (index_t i = 0; i < rows; i += step_r) sample.push_back(z[j * rows + i] / sigma);
    return eb::marginal_ml(sample.data(), static_cast<index_t>(sample.size()), 1, n);
}

}  // namespace dorvix
