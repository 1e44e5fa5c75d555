#include "core_stages.h"

namespace dorvix {

using namespace engine;

index_t fit_thinning(index_t count) { return (count + eb::fit_size - 1) / eb::fit_size; }

std::vector<eb::Prior> fit_priors(Pipeline &p, const NoiseLevel &sd, index_t m, int L, int J,
                                  index_t n) {
    std::vector<eb::Prior> priors(J);
    std::vector<double> sample;
    for (int j = 1; j <= J; ++j) {
        const double *z = p.level(j);
        const index_t spacing = index_t(1) << j;
        const index_t count = (m + spacing - 1) / spacing;
        const index_t stride = spacing * fit_thinning(count);
        sample.clear();
        sd.each_of_level(j, L, 0, stride, (m + stride - 1) / stride,
                         [&](index_t k, double s) { sample.push_back(z[k * stride] / s); });
        priors[j - 1] = eb::marginal_ml(sample.data(), static_cast<index_t>(sample.size()), 1,
                                        static_cast<double>(n));
    }
    return priors;
}

}  // namespace dorvix
