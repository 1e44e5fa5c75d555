#include "core_noise.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "core_denoise.h"
#include "core_engine.h"
#include "core_fft.h"
#include "core_filter.h"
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

namespace {

const int window_length = 64, window_step = 32;
const int first_frequency = 4, last_frequency = 31;  // of window_length

// The power of each window of 64 values starting at 0, 32, ...: its median
// and its mean over the frequencies 4/64 .. 31/64, after the least squares
// line of the window is taken out and the Blackman-Harris taper applied
// (scaled to unit energy, so that white noise of variance v gives power v
// on average).
struct Windows {
    std::vector<double> median, mean;
    index_t count() const { return static_cast<index_t>(median.size()); }
    // The window whose centre is nearest value t.
    index_t around(double t) const {
        const double k = std::floor((t - (window_length - 1) / 2.0) / window_step + 0.5);
        return static_cast<index_t>(std::min(std::max(k, 0.0), static_cast<double>(count() - 1)));
    }
    bool peaked(index_t w) const {
        return std::log(mean[w] / median[w]) > WhiteNoise::peaked;
    }
    // The window's noise sd, on the log scale.
    double log_sd(index_t w) const {
        return 0.5 * std::log(median[w] / WhiteNoise::window_median);
    }
};

Windows spectral_windows(const double *y, index_t n, int threads) {
    Windows w;
    if (n < window_length) return w;
    const index_t count = (n - window_length) / window_step + 1;
    w.median.resize(count);
    w.mean.resize(count);
    std::vector<double> taper(window_length);
    double energy = 0.0;
    for (int k = 0; k < window_length; ++k) {
        const double x = 2 * M_PI * (k + 0.5) / window_length;
        taper[k] = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        energy += taper[k] * taper[k];
    }
    for (double &h : taper) h /= std::sqrt(energy);
    const FourierPlan plan(6);
    const double centre = (window_length - 1) / 2.0;
    double spread = 0.0;  // sum of (k - centre)^2
    for (int k = 0; k < window_length; ++k) spread += (k - centre) * (k - centre);
    const index_t per = 256;
    parallel_pieces((count + per - 1) / per, threads, [&](index_t piece) {
        std::vector<cplx> a(window_length);
        std::vector<double> power(last_frequency - first_frequency + 1);
        const index_t last = std::min(count, (piece + 1) * per);
        for (index_t i = piece * per; i < last; ++i) {
            const double *v = y + i * window_step;
            double mean = 0.0, slope = 0.0;
            for (int k = 0; k < window_length; ++k) mean += v[k];
            mean /= window_length;
            for (int k = 0; k < window_length; ++k) slope += (k - centre) * (v[k] - mean);
            slope /= spread;
            for (int k = 0; k < window_length; ++k)
                a[k] = cplx((v[k] - mean - slope * (k - centre)) * taper[k], 0.0);
            plan.transform(a.data(), false);
            double sum = 0.0;
            for (int k = first_frequency; k <= last_frequency; ++k) {
                power[k - first_frequency] = std::norm(a[k]);
                sum += power[k - first_frequency];
            }
            w.mean[i] = sum / static_cast<double>(power.size());
            w.median[i] = median_of(power);
        }
    });
    return w;
}

double median_copy(const std::vector<double> &v) {
    std::vector<double> c(v);
    return median_of(c);
}

// The finest decimated coefficients at the odd positions 1, 3, ... < n of
// the mirrored signal: position t reads y[t - l], l < L, and past the first
// value the mirror image (position -1 - i reading y[i]).
std::vector<double> finest_coefficients(const double *y, index_t n, const Filter<double> &filter) {
    const int L = filter.length();
    const double *g = filter.hi.data();
    const index_t count = n / 2;
    std::vector<double> d(count);
    for (index_t i = 0; i < count; ++i) {
        if (i % 65536 == 0) interruption_point();
        const index_t t = 2 * i + 1;
        double s = 0.0;
        if (t >= L - 1) {
            for (int l = 0; l < L; ++l) s += g[l] * y[t - l];
        } else {
            for (int l = 0; l < L; ++l) {
                const index_t j = t - l;
                s += g[l] * y[j >= 0 ? j : -1 - j];
            }
        }
        d[i] = std::fabs(s);
    }
    return d;
}

// Per block of b coefficients (the last takes the remainder), stat(block)
// of |d|, the smaller of the two filters'.
template <class Stat>
std::vector<double> block_scales(const std::vector<double> &a, const std::vector<double> &b,
                                 index_t size, Stat stat) {
    const index_t count = static_cast<index_t>(a.size());
    const index_t K = std::max<index_t>(1, count / size);
    std::vector<double> out(K), block;
    for (index_t k = 0; k < K; ++k) {
        if (k % 4096 == 0) interruption_point();
        const index_t first = k * size, last = k + 1 == K ? count : first + size;
        block.assign(a.begin() + first, a.begin() + last);
        const double x = stat(block);
        block.assign(b.begin() + first, b.begin() + last);
        out[k] = std::min(x, stat(block));
    }
    return out;
}

// Log scales no larger than the spectral estimate of the window around
// their block (centre (k + 1/2) 2 size - 1) where that window is peaked.
void cap_by_windows(std::vector<double> &v, index_t size, const Windows &w) {
    if (w.count() == 0) return;
    for (size_t k = 0; k < v.size(); ++k) {
        const index_t i = w.around((static_cast<double>(k) + 0.5) * 2.0 * static_cast<double>(size) - 1);
        if (w.peaked(i)) v[k] = std::min(v[k], w.log_sd(i));
    }
}

// Non-finite log scales (blocks of mostly equal neighbours) take the
// smallest finite one; false when there is none.
bool fill_unreadable(std::vector<double> &v) {
    double smallest = std::numeric_limits<double>::infinity();
    for (double value : v)
        if (std::isfinite(value)) smallest = std::min(smallest, value);
    if (!std::isfinite(smallest)) return false;
    for (double &value : v)
        if (!std::isfinite(value)) value = smallest;
    return true;
}

// Block k's value at block centre (k + 1/2) 2 size (counting values from
// 1), linear in between, constant beyond the first and last centres.
double between_blocks(const std::vector<double> &v, index_t size, index_t t) {
    const index_t K = static_cast<index_t>(v.size());
    const double u = (static_cast<double>(t) + 1) / (2.0 * static_cast<double>(size)) - 0.5;
    if (u <= 0) return v[0];
    if (u >= static_cast<double>(K - 1)) return v[K - 1];
    const index_t k = static_cast<index_t>(u);
    const double frac = u - static_cast<double>(k);
    return v[k] + frac * (v[k + 1] - v[k]);
}

// The largest Haar coefficient of the mirrored sequence, every level and
// position.
double largest_haar(const std::vector<double> &v, const Filter<double> &haar, int D) {
    const index_t K = static_cast<index_t>(v.size());
    std::vector<double> mirrored(v);
    mirrored.insert(mirrored.end(), v.rbegin(), v.rend());
    Pipeline p(haar, 2 * K, D);
    p.forward(mirrored.data());
    double largest = 0.0;
    for (int j = 1; j <= D; ++j)
        for (index_t t = 0; t < 2 * K; ++t) largest = std::max(largest, std::fabs(p.level(j)[t]));
    return largest;
}

}  // namespace

double spectral_noise(const double *y, index_t n, int threads) {
    const Windows w = spectral_windows(y, n, threads);
    if (w.count() == 0) return std::numeric_limits<double>::infinity();
    return std::sqrt(median_copy(w.median) / WhiteNoise::window_median);
}

double constant_noise(const double *y, index_t n, const NoiseFilters &f, int threads) {
    double estimate[3];
    parallel_pieces(3, threads, [&](index_t k) {
        estimate[k] = k == 2 ? spectral_noise(y, n) : finest_mad(y, n, k == 0 ? f.haar : f.la8);
    });
    const double mad = std::min(estimate[0], estimate[1]);
    // The spectral estimate replaces the finest levels' only where it is
    // lower by more than three sds of their difference under white noise
    // (the relative sd of a median absolute value of N normal values is
    // 1.166 / sqrt(N); both read about n / 2 independent values): the
    // smallest of three estimates of the same noise would run low.
    const double spread = 3 * std::sqrt(2.0) * 1.166 / std::sqrt(std::max(1.0, n / 2.0));
    return estimate[2] < mad * std::exp(-spread) ? estimate[2] : mad;
}

NoiseCurve noise_curve(const double *y, index_t n, const NoiseFilters &f, bool force, int threads) {
    NoiseCurve curve;
    const index_t count = n / 2, wide = 16, narrow = 8;
    if (count / wide < 4) return curve;
    std::vector<double> dh, dl;
    Windows w;
    parallel_pieces(3, threads, [&](index_t k) {
        if (k == 0) dh = finest_coefficients(y, n, f.haar);
        else if (k == 1) dl = finest_coefficients(y, n, f.la8);
        else w = spectral_windows(y, n, 1);
    });
    std::vector<double> vb = block_scales(dh, dl, wide, [](std::vector<double> &b) {
        return std::log(median_of(b) / 0.6745) - WhiteNoise::block_mean;
    });
    std::vector<double> vf = block_scales(dh, dl, narrow, [](std::vector<double> &b) {
        return std::log(median_of(b) / 0.6745) - WhiteNoise::narrow_mean;
    });
    cap_by_windows(vb, wide, w);
    cap_by_windows(vf, narrow, w);
    // A block whose coefficients are mostly 0 (data on a coarse grid, counts)
    // has no scale to read: such data keep one level, unless a curve is
    // asked for, when the block takes the smallest scale read elsewhere.
    const auto finite = [](const std::vector<double> &v) {
        return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
    };
    if (!finite(vb) || !finite(vf)) {
        if (!force || !fill_unreadable(vb)) return curve;
        if (!fill_unreadable(vf)) std::fill(vf.begin(), vf.end(), 0.0);
    }
    const index_t K = static_cast<index_t>(vb.size()), K8 = static_cast<index_t>(vf.size());
    const int D = std::max(1, floor_log2(K));
    curve.statistic = largest_haar(vb, f.haar, D) / WhiteNoise::block_sd;
    curve.bound = -normal::quantile(0.0005 / (2.0 * static_cast<double>(K) * D));
    const double middle = median_copy(vf);
    std::vector<double> excess(K8);
    for (index_t k = 0; k < K8; ++k) excess[k] = (vf[k] - middle) / WhiteNoise::narrow_sd;
    curve.statistic2 = *std::max_element(excess.begin(), excess.end());
    curve.bound2 = WhiteNoise::tail99 +
                   WhiteNoise::tail_scale * std::log(0.01 * static_cast<double>(K8) / 0.001);
    if (!force && !(curve.statistic > curve.bound) && !(curve.statistic2 > curve.bound2))
        return curve;
    curve.local = true;
    // The translation-invariant Haar estimate of the log scales, their ends
    // continued by point reflection: a noise level that rises to an end is
    // not flattened there.
    DenoiseOptions o;
    o.method = &method_row("fixed");
    o.fixed = std::sqrt(2 * std::log(static_cast<double>(K)));
    o.rule = Rule::hard;
    o.sigma = WhiteNoise::block_sd;
    o.filter = &f.haar;
    o.levels = D;
    o.extension = Extension::antireflection;
    std::vector<double> smooth(K);
    DenoiseReport unused;
    denoise(vb.data(), K, o, smooth.data(), &unused);
    // A block of 16 whose log scale stands above the estimate by more than
    // white noise does in one block in a hundred keeps its own: too short a
    // rise for the Haar estimate's threshold costs far more than a bump.
    for (index_t k = 0; k < K; ++k)
        if (vb[k] - smooth[k] > WhiteNoise::one_block * WhiteNoise::block_sd) smooth[k] = vb[k];
    // The narrow blocks that stand above the curve where they lie by more
    // than the bound, as sds (0 elsewhere): bursts too short for the blocks
    // of 16.
    std::vector<double> upper(K8, 0.0);
    bool any_upper = false;
    for (index_t k = 0; k < K8; ++k) {
        const double here = between_blocks(smooth, wide, 2 * narrow * k + narrow - 1);
        if ((vf[k] - here) / WhiteNoise::narrow_sd > curve.bound2) {
            upper[k] = std::exp(vf[k]);
            any_upper = true;
        }
    }
    std::vector<double> sd(n);
    for (index_t t = 0; t < n; ++t) {
        sd[t] = std::exp(between_blocks(smooth, wide, t));
        if (any_upper) sd[t] = std::max(sd[t], between_blocks(upper, narrow, t));
    }
    // Widened by 32 values each way.
    curve.sd.resize(n);
    const index_t reach = 32;
    for (index_t t = 0; t < n; ++t) {
        const index_t lo = std::max<index_t>(0, t - reach), hi = std::min<index_t>(n - 1, t + reach);
        curve.sd[t] = *std::max_element(sd.begin() + lo, sd.begin() + hi + 1);
    }
    return curve;
}

std::vector<large_vector<double>> coefficient_noise(const Filter<double> &filter, const double *s,
                                                    index_t m, int J, int threads) {
    // Each level's weights are its response to a unit value at 0 (the
    // periodic transform's weights, folded over the m values).
    std::vector<double> delta(m, 0.0), variance(m);
    delta[0] = 1.0;
    for (index_t t = 0; t < m; ++t) variance[t] = s[t] * s[t];
    Pipeline p(filter, m, J, threads);
    p.forward(delta.data());
    CircularConvolver conv(variance.data(), m);
    std::vector<large_vector<double>> out(J);
    std::vector<double> weights(m);
    for (int j = 1; j <= J; ++j) {
        interruption_point();
        const double *h = p.level(j);
        for (index_t t = 0; t < m; ++t) weights[t] = h[t] * h[t];
        out[j - 1].resize(m);
        conv.convolve(weights.data(), out[j - 1].data());
        for (double &v : out[j - 1]) v = std::sqrt(std::max(v, 0.0));
    }
    return out;
}

}  // namespace dorvix
