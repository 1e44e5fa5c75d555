#include "core_bands.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core_filter.h"
#include "core_memory.h"
#include "core_parallel.h"
#include "core_stages.h"

namespace dorvix {

using namespace engine;
using Values = large_vector<double>;

// By Parseval, level j's share is (1/m) sum_k |W_j(w_k)|^4 2^-j and its
// roughness (1/m) sum_k |W_j(w_k)|^4 (2 - 2 cos w_k) over the former sum,
// w_k = 2 pi k / m, the weights' transfer function a product of the filter
// pair's, lo at the finer levels and hi at level j, each read at the
// frequency doubled per level.
LevelFactors level_factors(const Filter<double> &filter, index_t m, int J) {
    std::vector<double> lo(m), hi(m), cosine(m);
    const int L = filter.length();
    for (index_t k = 0; k < m; ++k) {
        const double omega = 2 * M_PI * static_cast<double>(k) / static_cast<double>(m);
        // e^{-i omega l} by rotation, one step per tap.
        const double c1 = std::cos(omega), s1 = std::sin(omega);
        double c = 1, s = 0, lr = 0, li = 0, hr = 0, hj = 0;
        for (int l = 0; l < L; ++l) {
            lr += filter.lo[l] * c;
            li -= filter.lo[l] * s;
            hr += filter.hi[l] * c;
            hj -= filter.hi[l] * s;
            const double next = c * c1 - s * s1;
            s = s * c1 + c * s1;
            c = next;
        }
        lo[k] = lr * lr + li * li;
        hi[k] = hr * hr + hj * hj;
        cosine[k] = c1;
    }
    LevelFactors f;
    f.share.resize(J + 1);
    f.roughness.resize(J + 1);
    std::vector<double> product(m, 1.0);
    std::vector<index_t> at(m);
    for (index_t k = 0; k < m; ++k) at[k] = k;
    auto add = [&](int slot, double scale, auto weight) {
        double sum = 0.0, rough = 0.0;
        for (index_t k = 0; k < m; ++k) {
            const double w2 = weight(k), w4 = w2 * w2;
            sum += w4;
            rough += w4 * (2 - 2 * cosine[k]);
        }
        f.share[slot] = std::ldexp(sum / static_cast<double>(m), -scale);
        f.roughness[slot] = sum > 0 ? rough / sum : 0.0;
    };
    for (int j = 1; j <= J; ++j) {
        add(j - 1, j, [&](index_t k) { return hi[at[k]] * product[k]; });
        for (index_t k = 0; k < m; ++k) {
            product[k] *= lo[at[k]];
            at[k] = (2 * at[k]) % m;
        }
    }
    add(J, J, [&](index_t k) { return product[k]; });
    return f;
}

double BandCentre::at(int j, double x) const {
    switch (rule) {
    case Centre::posterior_median: {
        if (std::fabs(x) <= zero_below[j - 1]) return 0.0;
        const eb::Prior &prior = priors[j - 1];
        return eb::posterior_median(x, prior.w, prior.a).value;
    }
    case Centre::hard:
        return x > lambda || x < -lambda ? x : 0.0;
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

namespace {

// The slabs the band's prior may have: the estimate's grid up to sqrt 2.
const double band_scales[] = {0.1, 0.2, 0.4, 0.7};
const double log_1e200 = 460.51701859880913680;
const double least_weight = 1e-12;
const int band_scale_count = sizeof(band_scales) / sizeof(band_scales[0]);

int scale_index(double a) {
    for (int k = 0; k < band_scale_count; ++k)
        if (a == band_scales[k]) return k;
    return 0;
}

// sum_k log(1 - W_k + W_k G_k), W_k = w0 + (w1 - w0) p_k: concave in
// (w0, w1), maximised on [least_weight, 1]^2 by Newton's steps projected on
// the box (a weight at a bound that its slope pushes out is held there),
// each halved until the likelihood rises, until a step moves the weights by
// less than 1e-13 of themselves.
struct Likelihood {
    const std::vector<double> &logG, &beta;
    const float *p;  // null: one weight, w0

    double weight(size_t k, double w0, double w1) const { return p ? w0 + (w1 - w0) * p[k] : w0; }
    double value(double w0, double w1) const {
        double s = 0.0;
        for (size_t k = 0; k < logG.size(); ++k) {
            const double W = weight(k, w0, w1);
            s += logG[k] < log_1e200 ? std::log1p(W * beta[k]) : logG[k] + std::log(W);
        }
        return s;
    }
    // The gradient and the Hessian (h00, h01, h11).
    void slopes(double w0, double w1, double g[2], double h[3]) const {
        g[0] = g[1] = h[0] = h[1] = h[2] = 0.0;
        for (size_t k = 0; k < logG.size(); ++k) {
            const double pk = p ? p[k] : 0.0, W = w0 + (w1 - w0) * pk;
            const double q = logG[k] < log_1e200 ? beta[k] / (1 + W * beta[k]) : 1 / W;
            const double q2 = q * q, a = 1 - pk;
            g[0] += q * a;
            g[1] += q * pk;
            h[0] -= q2 * a * a;
            h[1] -= q2 * pk * a;
            h[2] -= q2 * pk * pk;
        }
    }
};

double clamp_weight(double w) { return std::min(1.0, std::max(least_weight, w)); }

void maximise(const Likelihood &f, double *w0, double *w1, double *best) {
    const bool two = f.p != nullptr;
    double w[2] = {clamp_weight(*w0), two ? clamp_weight(*w1) : clamp_weight(*w0)};
    double value = 0.0;  // the likelihood at w, where known
    bool known = false;
    for (int it = 0; it < 200; ++it) {
        double g[2], h[3];
        f.slopes(w[0], w[1], g, h);
        if (!two) g[1] = 0;
        bool held[2];
        for (int i = 0; i < 2; ++i)
            held[i] = (i == 1 && !two) || (w[i] <= least_weight && g[i] < 0) || (w[i] >= 1 && g[i] > 0);
        double d[2] = {0.0, 0.0};
        if (!held[0] && !held[1]) {
            const double det = h[0] * h[2] - h[1] * h[1];
            if (det > 0) {
                d[0] = -(h[2] * g[0] - h[1] * g[1]) / det;
                d[1] = -(h[0] * g[1] - h[1] * g[0]) / det;
            } else {
                held[1] = true;  // the parents tell the weights apart too little: w0 first
            }
        }
        if (held[0] != held[1]) {
            const int i = held[0] ? 1 : 0;
            const double hi = i == 0 ? h[0] : h[2];
            if (hi < 0) d[i] = -g[i] / hi;
        }
        if (d[0] == 0 && d[1] == 0) break;
        // A concave function still rising at the step's far end rose along
        // all of it; otherwise the step is halved until the value rises.
        double step = 1.0, next[2];
        bool rose = false;
        for (int half = 0; half < 60; ++half, step /= 2) {
            next[0] = clamp_weight(w[0] + step * d[0]);
            next[1] = two ? clamp_weight(w[1] + step * d[1]) : next[0];
            double gn[2], hn[3];
            f.slopes(next[0], next[1], gn, hn);
            const double along = gn[0] * (next[0] - w[0]) + (two ? gn[1] * (next[1] - w[1]) : 0.0);
            if (along >= 0) {
                rose = true;
                break;
            }
            if (!known) {
                value = f.value(w[0], w[1]);
                known = true;
            }
            const double nv = f.value(next[0], next[1]);
            if (nv > value) {
                rose = true;
                break;
            }
        }
        if (!rose) break;
        const bool still = std::fabs(next[0] - w[0]) <= 1e-12 * w[0] && std::fabs(next[1] - w[1]) <= 1e-12 * w[1];
        w[0] = next[0];
        w[1] = next[1];
        known = false;
        if (still) break;
    }
    *w0 = w[0];
    *w1 = two ? w[1] : w[0];
    *best = f.value(w[0], w[1]);
}

}  // namespace

BandPrior fit_band_prior(const double *x, const float *p, index_t count) {
    BandPrior best;
    double best_value = -std::numeric_limits<double>::infinity();
    std::vector<double> logG(count), beta(count);
    // With no parents, or parents that are all alike, one weight.
    bool two = false;
    if (p) {
        float lo = 1, hi = 0;
        for (index_t k = 0; k < count; ++k) {
            lo = std::min(lo, p[k]);
            hi = std::max(hi, p[k]);
        }
        two = hi - lo > 1e-6f;
    }
    for (double a : band_scales) {
        for (index_t k = 0; k < count; ++k) {
            logG[k] = eb::parts(x[k], a).logG;
            beta[k] = (logG[k] < log_1e200 ? std::exp(logG[k]) : 1e200) - 1;
        }
        const Likelihood f{logG, beta, two ? p : nullptr};
        double w0 = 0.01, w1 = 0.5, value;
        maximise(f, &w0, &w1, &value);
        if (value > best_value) {
            best_value = value;
            best = BandPrior{w0, two ? w1 : w0, a};
        }
    }
    return best;
}

namespace {

// The Laplace part's posterior moments given mu != 0, E[mu | x] and
// E[mu^2 | x] for x >= 0 (odd and even in x), for each scale of the band's
// grid: tabulated in steps of 1/256 of |x| up to nine sd past a by the
// direct formulas (eb::posterior_moments with weight 1), read by cubic
// interpolation through four neighbours (within about 1e-11); past the
// table the posterior is N(|x| - a, 1).  Every coefficient of every level
// needs them.
class MomentsTable {
public:
    static const int per_unit = 256;
    explicit MomentsTable(double a) : a_(a), count_(static_cast<int>((a + 9) * per_unit) + 4) {
        first_.resize(count_);
        second_.resize(count_);
        for (int i = 0; i < count_; ++i) {
            const double x = static_cast<double>(i) / per_unit;
            const eb::Moments m = eb::posterior_moments(eb::parts(x, a), a, 1.0, false);
            first_[i] = m.mean;
            second_[i] = m.variance + m.mean * m.mean;
        }
    }
    // E[mu | x, mu != 0] for x >= 0, and E[mu^2 | x, mu != 0].
    void at(double ax, double *first, double *second) const {
        if (ax - a_ > 9) {
            const double up = ax - a_;
            *first = up;
            *second = up * up + 1;
            return;
        }
        const double pos = ax * per_unit;
        int i = static_cast<int>(pos) - 1;
        if (i < 0) i = 0;
        if (i > count_ - 4) i = count_ - 4;
        const double u = pos - i;  // the point among nodes i .. i + 3, at 0 .. 3
        const double l0 = -(u - 1) * (u - 2) * (u - 3) / 6, l1 = u * (u - 2) * (u - 3) / 2;
        const double l2 = -u * (u - 1) * (u - 3) / 2, l3 = u * (u - 1) * (u - 2) / 6;
        *first = l0 * first_[i] + l1 * first_[i + 1] + l2 * first_[i + 2] + l3 * first_[i + 3];
        *second = l0 * second_[i] + l1 * second_[i + 1] + l2 * second_[i + 2] + l3 * second_[i + 3];
    }

private:
    double a_;
    int count_;
    std::vector<double> first_, second_;
};

const MomentsTable &moments_table(int k) {
    static const std::vector<MomentsTable> tables = [] {
        std::vector<MomentsTable> t;
        for (double a : band_scales) t.emplace_back(a);
        return t;
    }();
    return tables[k];
}

// A filter's taps squared, in the same layout: the synthesis of variances.
Filter<double> squared(const Filter<double> &f) {
    Filter<double> s = f;
    for (double &v : s.lo) v *= v;
    for (double &v : s.hi) v *= v;
    return s;
}

}  // namespace

BandAngles wavelet_band(const NoiseLevel &sd, index_t m, index_t n, const Filter<double> &filter,
                        int J, Pipeline &p, const BandCentre &centre, int threads,
                        double *variance) {
    const int L = filter.length();
    const LevelFactors factors = level_factors(filter, m, J);
    const Filter<double> f2 = squared(filter);
    std::vector<double> rough_hi(f2.hi);
    // The variance and the difference's variance, carried from the coarse
    // level to the values: at each level c <- (lo^2 * c + hi^2 * v) / 4,
    // the inverse's step with its taps squared.
    Values c(m), next(m), dc(m), dnext(m), v(m);
    std::vector<float> parent(m, 0.0f), child(m, 0.0f);
    // The coarse level is kept: its coefficients' noise variance, under a
    // noise curve carried by the squared low-pass filter.
    if (sd.constant()) {
        std::fill(c.begin(), c.end(), sd.at[0] * sd.at[0]);
    } else {
        for (index_t k = 0; k < m; ++k) c[k] = sd.at[k] * sd.at[k];
        for (int j = 1; j <= J; ++j) {
            interruption_point();
            correlate_periodic(c.data(), m, f2.analysis_lo(), next.data(), m, 1, index_t(1) << (j - 1),
                               threads);
            c.swap(next);
        }
    }
    // A level's weights squared sum to 1 and its inverse steps carry 4^-j
    // of a variance: its share of the shifts' average, 2^-j sum_d rho^2, is
    // carried as 2^j share.
    for (index_t k = 0; k < m; ++k) {
        c[k] *= std::ldexp(factors.share[J], J);
        dc[k] = c[k] * factors.roughness[J];
    }
    std::vector<double> sample;
    std::vector<float> sample_parent;
    for (int j = J; j >= 1; --j) {
        interruption_point();
        const double *z = p.level(j);
        const index_t spacing = index_t(1) << j;
        const index_t count = (m + spacing - 1) / spacing;
        const index_t stride = spacing * fit_thinning(count);
        // The parent of coefficient k at the same place: k + (its middle
        // offset less the child's).
        const index_t shift = j < J ? (middle_offset(j + 1, L) - middle_offset(j, L)) % m : 0;
        sample.clear();
        sample_parent.clear();
        sd.each_of_level(j, L, 0, stride, (m + stride - 1) / stride, [&](index_t k, double s) {
            sample.push_back(z[k * stride] / s);
            sample_parent.push_back(parent[(k * stride + shift) % m]);
        });
        const BandPrior prior = fit_band_prior(sample.data(), j < J ? sample_parent.data() : nullptr,
                                               static_cast<index_t>(sample.size()));
        const double share = std::ldexp(factors.share[j - 1], j);
        const MomentsTable &table = moments_table(scale_index(prior.a));
        parallel_ranges(m, threads, [&](index_t first, index_t last) {
            sd.each_of_level(j, L, first, 1, last - first, [&](index_t i, double s) {
                const index_t k = first + i;
                const double x = z[k] / s;
                double estimate = centre.at(j, x), error;
                const double W = prior.w0 + (prior.w1 - prior.w0) * parent[(k + shift) % m];
                const double ax = std::fabs(x);
                const double wt = eb::posterior_weight(eb::parts(ax, prior.a).logG, W);
                child[k] = static_cast<float>(wt);
                double first, second;
                table.at(ax, &first, &second);
                const double mean = (x < 0 ? -wt : wt) * first;
                if (std::isnan(estimate)) estimate = mean;
                const double d = mean - estimate;
                error = std::max(0.0, wt * second - mean * mean) + d * d;
                v[k] = share * s * s * error;
            });
        });
        const index_t dilation = index_t(1) << (j - 1);
        for (size_t l = 0; l < rough_hi.size(); ++l) rough_hi[l] = f2.hi[l] * factors.roughness[j - 1];
        const Taps<Read<double>> rough{{rough_hi.data()}, L, f2.hi_start, f2.hi_stride};
        scatter_periodic(c.data(), m, f2.analysis_lo(), next.data(), m, 1, dilation, false, threads);
        scatter_periodic(v.data(), m, f2.analysis_hi(), next.data(), m, 1, dilation, true, threads);
        scatter_periodic(dc.data(), m, f2.analysis_lo(), dnext.data(), m, 1, dilation, false, threads);
        scatter_periodic(v.data(), m, rough, dnext.data(), m, 1, dilation, true, threads);
        for (index_t k = 0; k < m; ++k) {
            next[k] *= 0.25;
            dnext[k] *= 0.25;
        }
        c.swap(next);
        dc.swap(dnext);
        parent.swap(child);
    }
    std::copy(c.begin(), c.begin() + n, variance);
    // The covariance of neighbouring values: (v_i + v_{i+1} - d) / 2, d the
    // difference's variance between them.
    for (index_t i = 0; i + 1 < n; ++i) dc[i] = (c[i] + c[i + 1] - (dc[i] + dc[i + 1]) / 2) / 2;
    return band_angles(variance, dc.data(), n);
}

void BandAngles::add(double v0, double v1, double c) {
    const double scale = std::sqrt(v0 * v1);
    if (!(scale > 0)) return;
    const double theta = std::acos(std::min(1.0, std::max(-1.0, c / scale)));
    if (!(theta > 0)) return;
    const double least = 1e-6, span = std::log(M_PI / least);
    const int k = std::min(bins - 1, std::max(0, static_cast<int>(bins * std::log(theta / least) / span)));
    count[k] += 1;
    tangent[k] += std::tan(theta / 2);
}

BandAngles band_angles(const double *variance, const double *covariance, index_t n) {
    BandAngles angles;
    for (index_t i = 0; i + 1 < n; ++i) angles.add(variance[i], variance[i + 1], covariance[i]);
    return angles;
}

}  // namespace dorvix
