#include "core_noise.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <cstdlib>

#include "core_engine.h"
#include "core_fft.h"
#include "core_filter.h"
#include "core_normal.h"
#include "core_parallel.h"
#include "dorvix_fp.h"

namespace dorvix {


using namespace engine;

double finest_mad(const double *y, index_t n, const Filter<double> &filter,
                  const unsigned char *observed) {
    large_vector<double> d(n);
    correlate_periodic(y, n, filter.analysis_hi(), d.data(), n, 1, 1);
    if (!observed) return mad_sigma(d.data(), n);
    // With gaps, of the coefficients that read only observed values
    // (infinite where fewer than 8 do): those that read a missing value read
    // the taps' absolute values off the gaps.
    Filter<double> reach = filter;
    reach.haar = false;
    for (double &h : reach.hi) h = std::fabs(h);
    large_vector<double> missing(n), touched(n);
    for (index_t t = 0; t < n; ++t) missing[t] = observed[t] ? 0.0 : 1.0;
    correlate_periodic(missing.data(), n, reach.analysis_hi(), touched.data(), n, 1, 1);
    std::vector<double> kept;
    for (index_t k = 0; k < n; ++k)
        if (!(touched[k] > 0)) kept.push_back(d[k]);
    if (kept.size() < 8) return std::numeric_limits<double>::infinity();
    return mad_sigma(kept.data(), static_cast<index_t>(kept.size()));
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

// The least squares fit c cos(2 pi g k / 64) + s sin(..) to the observed
// values v[k] of a window at the frequency g (cycles per window): its
// residual sum of squares, and the fit subtracted where `take`.
double fit_sinusoid(double *v, const unsigned char *o, double g, bool take) {
    double cc = 0, cs = 0, ss = 0, vc = 0, vs = 0;
    for (int k = 0; k < window_length; ++k) {
        if (!o[k]) continue;
        const double x = 2 * M_PI * g * k / window_length, c = std::cos(x), sn = std::sin(x);
        cc += c * c;
        cs += c * sn;
        ss += sn * sn;
        vc += v[k] * c;
        vs += v[k] * sn;
    }
    const double det = cc * ss - cs * cs;
    if (!(det > 1e-12 * (cc + ss) * (cc + ss))) return INFINITY;
    const double a = (ss * vc - cs * vs) / det, b = (cc * vs - cs * vc) / det;
    double rss = 0;
    for (int k = 0; k < window_length; ++k) {
        if (!o[k]) continue;
        const double x = 2 * M_PI * g * k / window_length;
        const double r = v[k] - a * std::cos(x) - b * std::sin(x);
        rss += r * r;
        if (take) v[k] = r;
    }
    return rss;
}

// A window with gaps: its observed values, less their least squares line
// (missing values 0), tapered; its power spectrum read as the complete
// window's is, over the observed values' share of the taper's energy.  A
// narrowband component (a tone or a chirp), whose power the gaps spread
// over every frequency, is first taken out where it stands clearly above
// the rest (a peak past 12 times the median power, which white noise passes
// in fewer than one window in a hundred): its frequency refined to 1/20 of
// a bin by least squares on the observed values, and fitted there, up to
// three times (CLEAN, Roberts, Lehar and Dreher 1987).  The mean power is
// read before, the median after.
void gapped_window(const double *y, const unsigned char *o, const std::vector<double> &taper,
                   const FourierPlan &plan, std::vector<double> &v, std::vector<cplx> &a,
                   std::vector<double> &power, double *median, double *mean) {
    double count = 0, sum_k = 0, sum_y = 0, energy = 0;
    for (int k = 0; k < window_length; ++k)
        if (o[k]) {
            count += 1;
            sum_k += k;
            sum_y += y[k];
            energy += taper[k] * taper[k];
        }
    // Too few values to read a spectrum from: the window is left out.
    if (count < window_length / 4) {
        *median = *mean = NAN;
        return;
    }
    const double mk = sum_k / count, my = sum_y / count;
    double skk = 0, sky = 0;
    for (int k = 0; k < window_length; ++k)
        if (o[k]) {
            skk += (k - mk) * (k - mk);
            sky += (k - mk) * (y[k] - my);
        }
    const double slope = skk > 0 ? sky / skk : 0.0;
    for (int k = 0; k < window_length; ++k) v[k] = o[k] ? y[k] - my - slope * (k - mk) : 0.0;
    auto spectrum = [&] {
        for (int k = 0; k < window_length; ++k) a[k] = cplx(o[k] ? v[k] * taper[k] : 0.0, 0.0);
        plan.transform(a.data(), false);
        double total = 0.0;
        for (int k = first_frequency; k <= last_frequency; ++k)
            total += power[k - first_frequency] = std::norm(a[k]);
        return total / static_cast<double>(power.size());
    };
    *mean = spectrum() / energy;
    for (int clean = 0; clean < 3; ++clean) {
        std::vector<double> sorted(power);
        const double typical = median_of(sorted);
        const auto peak = std::max_element(power.begin(), power.end());
        if (!(*peak > 12 * typical)) break;
        const double f = static_cast<double>(first_frequency + (peak - power.begin()));
        double best = f, least = INFINITY;
        for (int step = -20; step <= 20; ++step) {
            const double g = f + step / 20.0, rss = fit_sinusoid(v.data(), o, g, false);
            if (rss < least) {
                least = rss;
                best = g;
            }
        }
        fit_sinusoid(v.data(), o, best, true);
        spectrum();
    }
    std::vector<double> sorted(power);
    *median = median_of(sorted) / energy;
}

Windows spectral_windows(const double *y, index_t n, int threads,
                         const unsigned char *observed = nullptr) {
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
        std::vector<double> gapped(window_length);
        for (index_t i = piece * per; i < last; ++i) {
            const double *v = y + i * window_step;
            const unsigned char *o = observed ? observed + i * window_step : nullptr;
            if (o && std::find(o, o + window_length, 0) != o + window_length) {
                gapped_window(v, o, taper, plan, gapped, a, power, &w.median[i], &w.mean[i]);
                continue;
            }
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

// The digamma function's derivative, by its recurrence up to 10 and its
// asymptotic series there (error below 1e-13).
double trigamma(double x) {
    double sum = 0.0;
    while (x < 10) {
        sum += 1 / (x * x);
        x += 1;
    }
    const double r = 1 / x, r2 = r * r;
    return sum + r + r2 / 2 +
           r * r2 * (1.0 / 6 - r2 * (1.0 / 30 - r2 * (1.0 / 42 - r2 * (1.0 / 30 - r2 * 5.0 / 66))));
}

// The regularised incomplete beta function I_x(a, a) for x <= 1/2, by its
// continued fraction (modified Lentz), which converges there.
double symmetric_beta(double x, double a) {
    if (x <= 0) return 0.0;
    const double tiny = 1e-300;
    const double front = std::exp(a * std::log(x) + a * std::log1p(-x) + std::lgamma(2 * a) -
                                  2 * std::lgamma(a)) / a;
    double f = 1.0, c = 1.0, d = 0.0;
    for (int i = 0; i <= 2000; ++i) {
        const int m = i / 2;
        double num;
        if (i == 0) num = 1.0;
        else if (i % 2 == 0) num = m * (a - m) * x / ((a + 2.0 * m - 1) * (a + 2.0 * m));
        else num = -(a + m) * (2 * a + m) * x / ((a + 2.0 * m) * (a + 2.0 * m + 1));
        d = 1 + num * d;
        if (std::fabs(d) < tiny) d = tiny;
        d = 1 / d;
        c = 1 + num / c;
        if (std::fabs(c) < tiny) c = tiny;
        const double step = c * d;
        f *= step;
        if (std::fabs(step - 1) < 1e-15) break;
    }
    return front * (f - 1);
}

}  // namespace

double beta_lower_quantile(double p, double a) {
    // Newton's method on u = log x, from the tail's leading term
    // I_x(a, a) ~ x^a / (a B(a, a)): the quantiles sought are far in it.
    const double log_beta = 2 * std::lgamma(a) - std::lgamma(2 * a), log_p = std::log(p);
    const double top = std::log(0.5);
    double u = std::min((log_p + std::log(a) + log_beta) / a, top - 1e-3);
    for (int k = 0; k < 100; ++k) {
        const double x = std::exp(u), I = symmetric_beta(x, a);
        if (!(I > 0)) {
            u = (u + top) / 2;
            continue;
        }
        // d log I / du = x f(x) / I, f the Beta(a, a) density.
        const double slope = std::exp(a * u + (a - 1) * std::log1p(-x) - log_beta) / I;
        const double step = (std::log(I) - log_p) / slope;
        double next = u - step;
        if (!(next < top)) next = (u + top) / 2;
        const bool done = std::fabs(next - u) <= 1e-14 * std::fabs(u);
        u = next;
        if (done) break;
    }
    return std::exp(u);
}

bool any_strong_split(const double *q, index_t N, double dof, double alpha_flat) {
    const index_t M = 2 * N;
    const int J = floor_log2(N);
    std::vector<double> S(M), next(M);
    for (index_t t = 0; t < N; ++t) S[t] = S[M - 1 - t] = q[t];
    for (int j = 1; j <= J; ++j) {
        const index_t h = index_t(1) << (j - 1);
        const double u = beta_lower_quantile(alpha_flat / (2.0 * static_cast<double>(M)),
                                             dof * static_cast<double>(h) / 2);
        for (index_t p = 0; p < M; ++p) {
            const double A = S[p], B = S[p + h < M ? p + h : p + h - M], total = A + B;
            // The share A / total beyond u either way, as variance_curve()
            // tests it (a block of zeros is no split).
            if (total > 0 && (A / total < u || A / total > 1 - u)) return true;
            next[p] = total;
        }
        S.swap(next);
    }
    return false;
}

VarianceCurve variance_curve(const double *q, index_t N, double dof, const VarianceOptions &o) {
    const double alpha = o.alpha, alpha_flat = o.alpha_flat, kappa = o.kappa;
    VarianceCurve out;
    const index_t M = 2 * N;
    const int J = floor_log2(N);
    // The values mirrored, as a cycle of M; S[p]: the sum of the block of
    // 2^j values from p, level by level.
    std::vector<double> S(M), next(M), lL(M), lR(M), keep(M), prefix(M + 1);
    for (index_t t = 0; t < N; ++t) S[t] = S[M - 1 - t] = q[t];
    std::vector<double> estimate(M, 0.0), variance(M, 0.0);
    // The mean over the windows of `len` ending at each t of v (cyclic), into `to`
    // scaled by `weight` and added.
    auto add_windows = [&](const std::vector<double> &v, index_t len, index_t lag, double weight,
                           std::vector<double> &to) {
        prefix[0] = 0.0;
        for (index_t p = 0; p < M; ++p) prefix[p + 1] = prefix[p] + v[p];
        for (index_t t = 0; t < M; ++t) {
            // p from t - lag - len + 1 to t - lag, cyclically.
            const index_t last = ((t - lag) % M + M) % M, first = last - len + 1;
            const double sum = first >= 0 ? prefix[last + 1] - prefix[first]
                                          : prefix[last + 1] + prefix[M] - prefix[M + first];
            to[t] += weight * sum;
        }
    };
    for (int j = 1; j <= J; ++j) {
        interruption_point();
        const index_t h = index_t(1) << (j - 1);
        const double a = dof * static_cast<double>(h) / 2;
        const double u = beta_lower_quantile(alpha / (2.0 * static_cast<double>(M)), a);
        const double u_flat = beta_lower_quantile(alpha_flat / (2.0 * static_cast<double>(M)), a);
        bool any = false;
        for (index_t p = 0; p < M; ++p) {
            const double A = S[p], B = S[(p + h) % M], total = A + B;
            next[p] = total;
            double U = total > 0 ? A / total : 0.5;
            const bool kept = total > 0 && (U < u || U > 1 - u);
            if (total > 0 && (U < u_flat || U > 1 - u_flat)) ++out.strong;
            U = std::min(std::max(U, 1e-6), 1 - 1e-6);
            lL[p] = kept ? std::log(2 * U) : 0.0;
            lR[p] = kept ? std::log(2 * (1 - U)) : 0.0;
            if (kept) {
                ++out.splits;
                any = true;
            }
            keep[p] = kept ? 1.0 : 0.0;
        }
        const double w = std::ldexp(1.0, -j);
        if (any) {
            add_windows(lL, h, 0, w, estimate);
            add_windows(lR, h, h, w, estimate);
            add_windows(keep, 2 * h, 0, w * (trigamma(a) - trigamma(2 * a)), variance);
        }
        S.swap(next);
    }
    // The root: the log mean of each block of 2^J, over the blocks holding t.
    const double size = std::ldexp(1.0, J);
    for (index_t p = 0; p < M; ++p) {
        if (!(S[p] > 0)) return out;  // a block of zeros: no variance to read
        lL[p] = std::log(S[p] / size);
    }
    add_windows(lL, index_t(1) << J, 0, 1.0 / size, estimate);
    const double root = trigamma(dof * size / 2);
    out.flat = out.strong == 0;
    out.log_variance.resize(N);
    for (index_t t = 0; t < N; ++t)
        out.log_variance[t] = estimate[t] + kappa * std::sqrt(variance[t] + root);
    // A value far above the curve where it lies (past what its chi-square
    // gives once in `outliers` / N values) raises the curve to itself: the
    // tree compares halves of equal size, which leaves one value among many
    // of the floor barely visible.
    if (o.outliers > 0) {
        const double z = -normal::quantile(o.outliers / (2.0 * static_cast<double>(N)));
        const double bound = z * z / dof;
        for (index_t t = 0; t < N; ++t)
            if (q[t] > bound * std::exp(estimate[t]))
                out.log_variance[t] = std::max(out.log_variance[t], std::log(q[t]));
    }
    out.readable = true;
    return out;
}

double spectral_noise(const double *y, index_t n, int threads, const unsigned char *observed) {
    const Windows w = spectral_windows(y, n, threads, observed);
    std::vector<double> medians;
    for (double v : w.median)
        if (!std::isnan(v)) medians.push_back(v);
    if (medians.empty()) return std::numeric_limits<double>::infinity();
    return std::sqrt(median_of(medians) / WhiteNoise::window_median);
}

double constant_noise(const double *y, index_t n, const NoiseFilters &f, int threads,
                      const unsigned char *observed) {
    double estimate[3];
    parallel_pieces(3, threads, [&](index_t k) {
        estimate[k] = k == 2 ? spectral_noise(y, n, 1, observed)
                             : finest_mad(y, n, k == 0 ? f.haar : f.la8, observed);
    });
    // Where both filters' coefficients nearly all read a gap, Haar's of
    // every value.
    const double mad = std::isfinite(std::min(estimate[0], estimate[1]))
                           ? std::min(estimate[0], estimate[1])
                           : finest_mad(y, n, f.haar);
    // The spectral estimate replaces the finest levels' only where it is
    // lower by more than three sds of their difference under white noise
    // (the relative sd of a median absolute value of N normal values is
    // 1.166 / sqrt(N); both read about n / 2 independent values): the
    // smallest of three estimates of the same noise would run low.
    const double spread = 3 * std::sqrt(2.0) * 1.166 / std::sqrt(std::max(1.0, n / 2.0));
    return estimate[2] < mad * std::exp(-spread) ? estimate[2] : mad;
}

namespace {

// The log variance of value t from a curve per piece of 3 values starting at
// `phase` (the last piece takes the remainder, the values before the first
// take the first).
double piece_of(const VarianceCurve &v, index_t phase, index_t t) {
    const index_t K = static_cast<index_t>(v.log_variance.size());
    return v.log_variance[t < phase ? 0 : std::min((t - phase) / 3, K - 1)];
}

// No sd larger than the spectral estimate of the window of 64 values
// around it where that window is peaked: a tone or a chirp the differences
// read as noise is not (the pilot given that curve follows it, so what it
// leaves needs no cap).
void cap_by_windows(std::vector<double> &sd, const Windows &w) {
    if (w.count() == 0) return;
    for (index_t t = 0; t < static_cast<index_t>(sd.size()); ++t) {
        const index_t i = w.around(static_cast<double>(t));
        if (w.peaked(i)) sd[t] = std::min(sd[t], std::exp(w.log_sd(i)));
    }
}

// Flat: no split past alpha_flat, or a range within NoiseModel::flat.
bool flat_curve(const VarianceCurve &v, const std::vector<double> &sd) {
    const auto range = std::minmax_element(sd.begin(), sd.end());
    return v.flat || *range.second < NoiseModel::flat * *range.first;
}

// The level of the values around each: the median of its block of 64
// (the last takes the remainder) over the median of a chi-square of one
// degree of freedom.
// `unread` (increasing): values that carry no information, left out (a
// block of them alone takes the level of the block before, or after).
std::vector<double> local_levels(const std::vector<double> &q, const std::vector<index_t> &unread = {}) {
    const index_t K = static_cast<index_t>(q.size()), size = 64;
    const index_t blocks = std::max<index_t>(1, K / size);
    std::vector<double> level(K), block;
    std::vector<double> medians(blocks, NAN);
    size_t u = 0;
    for (index_t b = 0; b < blocks; ++b) {
        const index_t first = b * size, last = b + 1 == blocks ? K : first + size;
        block.clear();
        for (index_t k = first; k < last; ++k) {
            if (u < unread.size() && unread[u] == k) {
                ++u;
                continue;
            }
            block.push_back(q[k]);
        }
        if (!block.empty()) medians[b] = median_of(block) / NoiseModel::chi2_median;
    }
    for (index_t b = 1; b < blocks; ++b)
        if (std::isnan(medians[b])) medians[b] = medians[b - 1];
    for (index_t b = blocks - 1; b-- > 0;)
        if (std::isnan(medians[b])) medians[b] = medians[b + 1];
    for (index_t b = 0; b < blocks; ++b) {
        const index_t first = b * size, last = b + 1 == blocks ? K : first + size;
        std::fill(level.begin() + first, level.begin() + last, medians[b]);
    }
    return level;
}

// Values near 0, which a chi-square of one degree of freedom gives often,
// would read as a variance near 0: each value is at least its 5 % quantile
// times the level around it.
void lift_small(std::vector<double> &q, const std::vector<double> &level) {
    for (size_t k = 0; k < q.size(); ++k) q[k] = std::max(q[k], NoiseModel::chi2_low * level[k]);
}

// A jump between two values of a triple gives its second difference the
// jump's height, as a burst of noise two or three values wide would.  A step
// explains the values around it (a mean on each side of the jump, the
// values' spread that of the level around); a burst does not (the values
// return to the signal on both sides).  A triple far above its level
// (`screen` times) that a step explains takes that level.
void jumps_out(const double *y, std::vector<double> &q, const std::vector<double> &level) {
    const index_t K = static_cast<index_t>(q.size());
    for (index_t k = 1; k + 2 < K; ++k) {
        if (!(q[k] > NoiseModel::screen * level[k])) continue;
        // Values 3k - 3 .. 3k + 5; the jump after 3k or after 3k + 1.
        const double *v = y + 3 * k - 3;
        double best = std::numeric_limits<double>::infinity();
        for (int b : {3, 4}) {
            double ml = 0, mr = 0;
            for (int i = 0; i <= b; ++i) ml += v[i];
            for (int i = b + 1; i < 9; ++i) mr += v[i];
            ml /= b + 1;
            mr /= 8 - b;
            double rss = 0;
            for (int i = 0; i < 9; ++i) {
                const double e = v[i] - (i <= b ? ml : mr);
                rss += e * e;
            }
            best = std::min(best, rss);
        }
        if (best / 7 < NoiseModel::step_fit * level[k]) q[k] = level[k];
    }
}

}  // namespace

NoiseCurve difference_curve(const double *y, index_t n, bool force, int threads,
                            const unsigned char *observed) {
    NoiseCurve curve;
    if (n < NoiseModel::shortest) return curve;
    const double levels = floor_log2(n);
    const VarianceOptions o{NoiseModel::alpha / levels, NoiseModel::alpha_flat / levels,
                            NoiseModel::kappa_differences, NoiseModel::outliers};
    // The triples of each phase (starting at 0, 1 and 2): each phase's are
    // independent, and where two values of a burst happen to cancel in one
    // triple's difference, they do not in the others'.
    VarianceCurve phase[3];
    for (index_t p = 0; p < 3; ++p) {
        const index_t K = (n - p) / 3;
        std::vector<double> q(K);
        std::vector<index_t> unread;  // triples that read a gap
        for (index_t k = 0; k < K; ++k) {
            const double *v = y + p + 3 * k;
            const double d = v[0] - 2 * v[1] + v[2];
            q[k] = d * d / 6;
            const unsigned char *o = observed ? observed + p + 3 * k : nullptr;
            if (o && !(o[0] && o[1] && o[2])) unread.push_back(k);
        }
        // A triple that reads a gap carries no information on the noise:
        // the level of the triples around it stands for it.
        const std::vector<double> level = local_levels(q, unread);
        for (index_t k : unread) q[k] = level[k];
        jumps_out(y + p, q, level);
        lift_small(q, level);
        // Flat is read from the first phase alone: where no block of it
        // splits at alpha_flat, nothing more is made.
        if (p == 0 && !force && !any_strong_split(q.data(), K, 1.0, o.alpha_flat)) return curve;
        phase[p] = variance_curve(q.data(), K, 1.0, o);
        if (!phase[p].readable) return NoiseCurve();
    }
    // The geometric mean of the phases' sds.
    curve.sd.resize(n);
    for (index_t t = 0; t < n; ++t)
        curve.sd[t] = std::exp((piece_of(phase[0], 0, t) + piece_of(phase[1], 1, t) +
                                piece_of(phase[2], 2, t)) / 6);
    cap_by_windows(curve.sd, spectral_windows(y, n, threads, observed));
    // Flat or not by the first phase's model alone, whose tests are
    // independent of each other as the three phases' are not.
    curve.flat = flat_curve(phase[0], curve.sd);
    curve.splits = phase[0].splits;
    return curve;
}

NoiseCurve residual_curve(const double *y, const double *fit, const double *leverage,
                          index_t n) {
    NoiseCurve curve;
    if (n < NoiseModel::shortest) return curve;
    // A residual the fit took most of is scaled up by no more than
    // 1 / least_share.  (Putting the curve before there kept every sharp
    // feature of the signal the differences read as a burst, where the
    // pilot, given that burst, still followed the values.)
    std::vector<double> q(n);
    for (index_t t = 0; t < n; ++t) {
        const double share = std::max(1 - leverage[t], NoiseModel::least_share), r = y[t] - fit[t];
        q[t] = r * r / share;
    }
    lift_small(q, local_levels(q));
    const double levels = floor_log2(n);
    const VarianceOptions o{NoiseModel::alpha / levels, NoiseModel::alpha_flat / levels,
                            NoiseModel::kappa_residuals, 0.0};
    const VarianceCurve v = variance_curve(q.data(), n, 1.0, o);
    if (!v.readable) return curve;
    curve.sd.resize(n);
    for (index_t t = 0; t < n; ++t) curve.sd[t] = std::exp(0.5 * v.log_variance[t]);
    curve.flat = flat_curve(v, curve.sd);
    curve.splits = v.splits;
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
