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
// w_k = 2 pi k / m, for the transfer function W_j of the level's weights:
// |W_1|^2 = |H|^2 (the wavelet filter's) and |W_{j+1}(w)|^2 = |G(w)|^2
// |W_j(2 w)|^2 (the low-pass filter's at the finest step, then level j's
// at the frequency doubled), the coarse level's likewise from |G|^2: each
// level one pass over the frequencies, reading the last at every second.
LevelFactors level_factors(const Filter<double> &filter, index_t m, int J) {
    std::vector<double> lo(m), cosine(m), detail(m), coarse(m), next(m);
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
            const double rotated = c * c1 - s * s1;
            s = s * c1 + c * s1;
            c = rotated;
        }
        lo[k] = coarse[k] = lr * lr + li * li;
        detail[k] = hr * hr + hj * hj;
        cosine[k] = c1;
    }
    LevelFactors f;
    f.share.resize(J + 1);
    f.roughness.resize(J + 1);
    auto add = [&](int slot, int j, const std::vector<double> &w2) {
        double sum = 0.0, rough = 0.0;
        for (index_t k = 0; k < m; ++k) {
            const double w4 = w2[k] * w2[k];
            sum += w4;
            rough += w4 * (2 - 2 * cosine[k]);
        }
        f.share[slot] = std::ldexp(sum / static_cast<double>(m), -j);
        f.roughness[slot] = sum > 0 ? rough / sum : 0.0;
    };
    // w2 <- |G(w)|^2 w2(2 w), in place through `next`.
    auto step = [&](std::vector<double> &w2) {
        index_t at = 0;
        for (index_t k = 0; k < m; ++k) {
            next[k] = lo[k] * w2[at];
            at += 2;
            if (at >= m) at -= m;
        }
        w2.swap(next);
    };
    for (int j = 1; j <= J; ++j) {
        add(j - 1, j, detail);
        if (j < J) {
            step(detail);
            step(coarse);
        }
    }
    add(J, J, coarse);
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

// For each scale of the band's grid, as functions of |x|: log G (the
// Laplace part's marginal over the null density) and the Laplace part's
// posterior moments given mu != 0, E[mu | x] and E[mu^2 | x] for x >= 0
// (odd and even in x): tabulated in steps of 1/256 of |x| up to nine sd
// past a from eb::parts and eb::posterior_moments (weight 1), read by cubic
// interpolation through four neighbours (within about 1e-11); past the
// table the posterior is N(|x| - a, 1).  Every coefficient of every level,
// and every one the prior is fitted to for each scale, needs them.
class MomentsTable {
public:
    static const int per_unit = 256;
    explicit MomentsTable(double a)
        : a_(a), log_half_a_(std::log(a / 2)), count_(static_cast<int>((a + 9) * per_unit) + 4) {
        logG_.resize(count_);
        first_.resize(count_);
        second_.resize(count_);
        for (int i = 0; i < count_; ++i) {
            const double x = static_cast<double>(i) / per_unit;
            const eb::Parts p = eb::parts(x, a);
            const eb::Moments m = eb::posterior_moments(p, a, 1.0, false);
            logG_[i] = p.logG;
            first_[i] = m.mean;
            second_[i] = m.variance + m.mean * m.mean;
        }
    }
    struct At {
        double logG, first, second;
    };
    At at(double ax) const {
        if (ax - a_ > 9) {
            const double up = ax - a_;
            return {log_half_a_ + 0.5 * up * up + normal_log_sqrt_2pi, up, up * up + 1};
        }
        // A coefficient that is not a number (values near the largest
        // double overflow in the transform) reads the first nodes, and its
        // NaN carries through.
        const double pos = ax * per_unit;
        const int i = pos >= 1 ? std::min(static_cast<int>(pos) - 1, count_ - 4) : 0;
        const double u = pos - i;  // the point among nodes i .. i + 3, at 0 .. 3
        const double l0 = -(u - 1) * (u - 2) * (u - 3) / 6, l1 = u * (u - 2) * (u - 3) / 2;
        const double l2 = -u * (u - 1) * (u - 3) / 2, l3 = u * (u - 1) * (u - 2) / 6;
        auto read = [&](const std::vector<double> &t) {
            return l0 * t[i] + l1 * t[i + 1] + l2 * t[i + 2] + l3 * t[i + 3];
        };
        return {read(logG_), read(first_), read(second_)};
    }

private:
    static constexpr double normal_log_sqrt_2pi = 0.91893853320467274178;
    double a_, log_half_a_;
    int count_;
    std::vector<double> logG_, first_, second_;
};

const MomentsTable &moments_table(int k) {
    static const std::vector<MomentsTable> tables = [] {
        std::vector<MomentsTable> t;
        for (double a : band_scales) t.emplace_back(a);
        return t;
    }();
    return tables[k];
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
        // Newton's predicted rise, g'd / 2: below 1e-15 the weights are at
        // the maximum to about 1e-8 of themselves.
        if (g[0] * d[0] + (two ? g[1] * d[1] : 0.0) < 2e-15) break;
        // A concave function still rising at the step's far end rose along
        // all of it: the step is halved until it does.
        double step = 1.0, next[2];
        bool rose = false;
        for (int half = 0; half < 60 && !rose; ++half, step /= 2) {
            next[0] = clamp_weight(w[0] + step * d[0]);
            next[1] = two ? clamp_weight(w[1] + step * d[1]) : next[0];
            double gn[2], hn[3];
            f.slopes(next[0], next[1], gn, hn);
            rose = gn[0] * (next[0] - w[0]) + (two ? gn[1] * (next[1] - w[1]) : 0.0) >= 0;
        }
        if (!rose) break;
        const bool still = std::fabs(next[0] - w[0]) <= 1e-12 * w[0] && std::fabs(next[1] - w[1]) <= 1e-12 * w[1];
        w[0] = next[0];
        w[1] = next[1];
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
    for (int s = 0; s < band_scale_count; ++s) {
        const double a = band_scales[s];
        const MomentsTable &table = moments_table(s);
        for (index_t k = 0; k < count; ++k) {
            logG[k] = table.at(std::fabs(x[k])).logG;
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
                const MomentsTable::At t = table.at(std::fabs(x));
                const double wt = eb::posterior_weight(t.logG, W);
                child[k] = static_cast<float>(wt);
                const double mean = (x < 0 ? -wt : wt) * t.first;
                if (std::isnan(estimate)) estimate = mean;
                const double d = mean - estimate;
                error = std::max(0.0, wt * t.second - mean * mean) + d * d;
                v[k] = share * s * s * error;
            });
        });
        // The level's part, made once in c once c has been read, enters both.
        const index_t dilation = index_t(1) << (j - 1);
        const double rough = factors.roughness[j - 1];
        scatter_periodic(c.data(), m, f2.analysis_lo(), next.data(), m, 1, dilation, false, threads);
        scatter_periodic(dc.data(), m, f2.analysis_lo(), dnext.data(), m, 1, dilation, false, threads);
        scatter_periodic(v.data(), m, f2.analysis_hi(), c.data(), m, 1, dilation, false, threads);
        for (index_t k = 0; k < m; ++k) {
            next[k] = 0.25 * (next[k] + c[k]);
            dnext[k] = 0.25 * (dnext[k] + rough * c[k]);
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
    const double rho = std::min(1.0, std::max(-1.0, c / scale));
    if (!(rho < 1)) return;
    // tan(theta / 2) = sqrt((1 - rho) / (1 + rho)), cos theta = rho.
    const double t = rho > -1 ? std::min(1e6, std::sqrt((1 - rho) / (1 + rho))) : 1e6;
    const int k = t < 1 ? std::min(below_one - 1, static_cast<int>(below_one * t))
                        : below_one + std::min(bins - below_one - 1,
                                               static_cast<int>((bins - below_one) * (1 - 1 / t)));
    count[k] += 1;
    tangent[k] += t;
}

void BandAngles::add(const BandAngles &other, double weight) {
    for (int k = 0; k < bins; ++k) {
        count[k] += weight * other.count[k];
        tangent[k] += weight * other.tangent[k];
    }
}

BandAngles band_angles(const double *variance, const double *covariance, index_t n) {
    BandAngles angles;
    for (index_t i = 0; i + 1 < n; ++i) angles.add(variance[i], variance[i + 1], covariance[i]);
    return angles;
}

}  // namespace dorvix
