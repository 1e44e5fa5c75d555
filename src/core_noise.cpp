#include "core_noise.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core_denoise.h"
#include "core_engine.h"
#include "core_filter.h"
#include "core_memory.h"
#include "core_normal.h"
#include "core_parallel.h"
#include "dorvix_fp.h"

namespace dorvix {

using namespace engine;

double finest_mad(const double *y, index_t n, const Filter<double> &filter) {
    large_vector<double> d(n);
    correlate_periodic(y, n, filter.analysis_hi(), d.data(), n, 1, 1);
    return mad_sigma(d.data(), n);
}

double constant_noise(const double *y, index_t n, const NoiseFilters &f, int threads) {
    double mad[2];
    parallel_pieces(2, threads, [&](index_t k) {
        mad[k] = finest_mad(y, n, k == 0 ? f.haar : f.la8);
    });
    return std::min(mad[0], mad[1]);
}

namespace {

// The log robust scale of each block of `size` finest-level coefficients
// at the odd positions 1, 3, ... < n of the mirrored signal (the last block
// takes the remainder).  Position t reads y[t - l], l < L: past the first
// value the mirror image, position -1 - i reading y[i].
std::vector<double> block_log_scales(const double *y, index_t n, const Filter<double> &filter) {
    const int L = filter.length();
    const double *g = filter.hi.data();
    const index_t count = n / 2, b = BlockScale::size;
    const index_t K = std::max<index_t>(1, count / b);
    std::vector<double> out(K), block;
    block.reserve(2 * b);
    for (index_t k = 0; k < K; ++k) {
        interruption_point();
        const index_t first = k * b, last = k + 1 == K ? count : first + b;
        block.clear();
        for (index_t i = first; i < last; ++i) {
            const index_t t = 2 * i + 1;
            double d = 0.0;
            for (int l = 0; l < L; ++l) {
                index_t j = (t - l) % (2 * n);
                if (j < 0) j += 2 * n;
                if (j >= n) j = 2 * n - 1 - j;
                d += g[l] * y[j];
            }
            block.push_back(std::fabs(d));
        }
        out[k] = std::log(median_of(block) / 0.6745);
    }
    return out;
}

}  // namespace

NoiseCurve noise_curve(const double *y, index_t n, const NoiseFilters &f, bool force, int threads) {
    NoiseCurve curve;
    const index_t b = BlockScale::size;
    std::vector<double> v, w;
    parallel_pieces(2, threads, [&](index_t k) {
        if (k == 0) v = block_log_scales(y, n, f.haar);
        else w = block_log_scales(y, n, f.la8);
    });
    for (size_t k = 0; k < v.size(); ++k) v[k] = std::min(v[k], w[k]);
    const index_t K = static_cast<index_t>(v.size());
    if (K < 4) return curve;
    // A block whose coefficients are mostly 0 (data on a coarse grid, counts)
    // has no scale to read: such data keep one level, unless a curve is
    // asked for, when the block takes the smallest scale read elsewhere.
    double smallest = std::numeric_limits<double>::infinity();
    for (double value : v)
        if (std::isfinite(value)) smallest = std::min(smallest, value);
    if (!std::isfinite(smallest)) return curve;
    if (std::any_of(v.begin(), v.end(), [](double value) { return !std::isfinite(value); })) {
        if (!force) return curve;
        for (double &value : v)
            if (!std::isfinite(value)) value = smallest;
    }
    const int D = floor_log2(K);
    // The largest Haar coefficient of the mirrored log scales, every level
    // and position, in units of their sd.
    std::vector<double> mirrored(v);
    mirrored.insert(mirrored.end(), v.rbegin(), v.rend());
    Pipeline p(f.haar, 2 * K, D);
    p.forward(mirrored.data());
    double largest = 0.0;
    for (int j = 1; j <= D; ++j)
        for (index_t t = 0; t < 2 * K; ++t) largest = std::max(largest, std::fabs(p.level(j)[t]));
    curve.statistic = largest / BlockScale::sd;
    const double tests = static_cast<double>(K) * std::max(1, D);
    // Bonferroni at 0.1 %: the log scales have a lower tail heavier than the
    // normal (a quiet block), so constant noise passes about once in a
    // hundred signals, not once in a thousand.
    curve.bound = -normal::quantile(0.001 / (2 * tests));
    if (!force && !(curve.statistic > curve.bound)) return curve;
    curve.local = true;
    // The translation-invariant Haar estimate of the log scales, their ends
    // continued by point reflection: a noise level that rises to an end is
    // not flattened there.
    DenoiseOptions o;
    o.method = &method_row("fixed");
    o.fixed = std::sqrt(2 * std::log(static_cast<double>(K)));
    o.rule = Rule::hard;
    o.sigma = BlockScale::sd;
    o.filter = &f.haar;
    o.levels = D;
    o.extension = Extension::antireflection;
    std::vector<double> smooth(K);
    DenoiseReport unused;
    denoise(v.data(), K, o, smooth.data(), &unused);
    // Block k's centre is value (k + 1/2) 2b (counting from 0); linear in
    // between, constant beyond the first and last centres.
    std::vector<double> sd(n);
    for (index_t t = 0; t < n; ++t) {
        const double u = (static_cast<double>(t) + 1) / (2.0 * b) - 0.5;
        double level;
        if (u <= 0) {
            level = smooth[0];
        } else if (u >= static_cast<double>(K - 1)) {
            level = smooth[K - 1];
        } else {
            const index_t k = static_cast<index_t>(u);
            const double frac = u - static_cast<double>(k);
            level = smooth[k] + frac * (smooth[k + 1] - smooth[k]);
        }
        sd[t] = std::exp(level - BlockScale::mean);
    }
    // Widened by two blocks each way: the largest value within 4b values.
    curve.sd.resize(n);
    const index_t reach = 4 * b;
    for (index_t t = 0; t < n; ++t) {
        const index_t lo = std::max<index_t>(0, t - reach), hi = std::min<index_t>(n - 1, t + reach);
        curve.sd[t] = *std::max_element(sd.begin() + lo, sd.begin() + hi + 1);
    }
    return curve;
}

}  // namespace dorvix
