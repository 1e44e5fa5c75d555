// Counts on the scale of Anscombe's root, for every denoiser that takes
// them through it (signals' adaptive default and bands, images): the root
// 2 sqrt(x + 3/8), whose noise sd is near 1, and the closed form of its
// exact unbiased inverse (Makitalo and Foi 2011), 0 at and below the root
// of a zero count.
#ifndef DORVIX_CORE_COUNTS_H
#define DORVIX_CORE_COUNTS_H

#include <algorithm>
#include <cmath>

namespace dorvix {

inline double anscombe_root(double x) { return 2 * std::sqrt(x + 3.0 / 8); }

inline double anscombe_inverse(double d) {
    const double floor_root = 2 * std::sqrt(3.0 / 8), r32 = std::sqrt(1.5);
    const double D = std::max(d, floor_root);
    const double v = D * D / 4 + r32 / (4 * D) - 11 / (8 * D * D) + 5 * r32 / (8 * D * D * D) - 0.125;
    return std::max(v, 0.0);
}

}  // namespace dorvix

#endif
