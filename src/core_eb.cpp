#include "core_eb.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core_normal.h"
#include "dorvix_fp.h"

namespace dorvix {
namespace eb {

namespace {
// The scales tried for the Laplace density.
const double scale_grid[] = {0.1, 0.2, 0.4, 0.7, 1.5, 3};
}  // namespace

namespace {

// The parts computed directly.
Parts direct_parts(double x, double a, double log_half_a) {
    Parts p;
    p.ax = std::fabs(x);
    // Nine sd past a, Phi(|x| - a) is 1 and the tail term below 1e-18 in
    // double precision: A = 1, and its derivative is negligible.  Most
    // coefficients of a strong signal are here.
    if (p.ax - a > 9) {
        const double u = p.ax - a;
        p.A = 1;
        p.dA = 0;
        p.logG = log_half_a + 0.5 * u * u + normal::log_sqrt_2pi;
        return p;
    }
    const double tail = std::exp(2 * a * p.ax + normal::log_upper(p.ax + a));
    p.A = normal::lower(p.ax - a) + tail;
    p.dA = 2 * a * tail;
    p.logG = log_half_a + std::log(p.A) - normal::log_density(p.ax - a);
    return p;
}

Parts direct_parts(double x, double a) { return direct_parts(x, a, std::log(a / 2)); }

}  // namespace

// For the scales of the grid the parts are read from tables of |x| in steps
// of 1/128 up to nine sd past a, by cubic Hermite interpolation with their
// exact derivatives (within about 1e-12 of the direct values): the prior's
// fit and the posterior medians evaluate them for every coefficient.
class PartsTable {
public:
    static const int per_unit = 256;
    explicit PartsTable(double a) : a_(a), count_(static_cast<int>((a + 9) * per_unit) + 2) {
        const double h = 1.0 / per_unit;
        logG_.resize(count_);
        dlogG_.resize(count_);
        A_.resize(count_);
        dA_.resize(count_);
        ddA_.resize(count_);
        for (int i = 0; i < count_; ++i) {
            const double x = i * h;
            const Parts p = direct_parts(x, a);
            const double phi = normal::density(x - a);
            logG_[i] = p.logG;
            A_[i] = p.A;
            dA_[i] = p.dA;
            dlogG_[i] = p.dA / p.A + (x - a);
            ddA_[i] = 2 * a * p.dA - 2 * a * phi;
        }
    }
    // |x| within the table.
    bool covers(double ax) const { return ax - a_ <= 9 && ax * per_unit < count_ - 1; }
    // log G alone, as at() reads it: the prior's fit needs no more.
    double log_g(double ax) const {
        const double pos = ax * per_unit;
        const int i = static_cast<int>(pos);
        const double u = pos - i, h = 1.0 / per_unit;
        const double u2 = u * u, u3 = u2 * u;
        const double h00 = 2 * u3 - 3 * u2 + 1, h10 = (u3 - 2 * u2 + u) * h;
        const double h01 = -2 * u3 + 3 * u2, h11 = (u3 - u2) * h;
        return h00 * logG_[i] + h10 * dlogG_[i] + h01 * logG_[i + 1] + h11 * dlogG_[i + 1];
    }
    Parts at(double x) const {
        Parts p;
        p.ax = std::fabs(x);
        const double pos = p.ax * per_unit;
        const int i = static_cast<int>(pos);
        const double u = pos - i, h = 1.0 / per_unit;
        const double u2 = u * u, u3 = u2 * u;
        const double h00 = 2 * u3 - 3 * u2 + 1, h10 = (u3 - 2 * u2 + u) * h;
        const double h01 = -2 * u3 + 3 * u2, h11 = (u3 - u2) * h;
        p.logG = h00 * logG_[i] + h10 * dlogG_[i] + h01 * logG_[i + 1] + h11 * dlogG_[i + 1];
        p.A = h00 * A_[i] + h10 * dA_[i] + h01 * A_[i + 1] + h11 * dA_[i + 1];
        p.dA = h00 * dA_[i] + h10 * ddA_[i] + h01 * dA_[i + 1] + h11 * ddA_[i + 1];
        return p;
    }

private:
    double a_;
    int count_;
    std::vector<double> logG_, dlogG_, A_, dA_, ddA_;
};

namespace {

const int grid_size = sizeof(scale_grid) / sizeof(scale_grid[0]);

// The table of grid scale a, or null for another scale.
const PartsTable *table_for(double a) {
    static const std::vector<PartsTable> tables = [] {
        std::vector<PartsTable> t;
        for (double a : scale_grid) t.emplace_back(a);
        return t;
    }();
    for (int k = 0; k < grid_size; ++k)
        if (a == scale_grid[k]) return &tables[k];
    return nullptr;
}

}  // namespace

Parts parts(double x, double a) {
    const PartsTable *table = table_for(a);
    const double ax = std::fabs(x);
    if (table && table->covers(ax)) return table->at(x);
    return direct_parts(x, a);
}

double posterior_weight(double logG, double w) {
    // exp(-logG) would underflow (slowly) to a term below rounding.
    if (logG > 700) return 1;
    return 1 / (1 + (1 - w) / w * std::exp(-logG));
}

Shrunk posterior_median(double x, double w, double a) { return Median(Prior{w, a})(x); }

// Past log G = log(odds) + 38, odds / G is below 2^-54 and the weight
// 1 / (1 + odds / G) rounds to 1 exactly.
Median::Median(const Prior &prior)
    : prior_(prior), table_(table_for(prior.a)), log_half_a_(std::log(prior.a / 2)),
      odds_((1 - prior.w) / prior.w), certain_(std::min(700.0, std::log(odds_) + 38)) {}

Parts Median::parts(double x) const {
    const double ax = std::fabs(x);
    if (table_ && table_->covers(ax)) return table_->at(x);
    return direct_parts(x, prior_.a, log_half_a_);
}

double Median::weight(double logG) const {
    if (logG > certain_) return 1;
    return 1 / (1 + odds_ * std::exp(-logG));
}

Shrunk Median::computed(double x) const {
    const double w = prior_.w, a = prior_.a;
    const Parts p = parts(x);
    const double wt = weight(p.logG);
    const double z0 = p.A / (2 * wt);
    Shrunk s{0.0, 0.0};
    if (!(z0 < 1)) return s;
    if (p.A == 1 && p.dA == 0 && wt == 1) {  // far out: the median is |x| - a, of slope 1
        s.value = x < 0 ? a - p.ax : p.ax - a;
        s.slope = 1;
        return s;
    }
    const double q = normal::quantile(z0);
    double m = p.ax - a - q;
    // With a point mass (w < 1) the median is exactly zero below its
    // threshold.  Without one it is zero at x = 0 alone, where it is smooth:
    // a coefficient at 0 (a mirrored signal has some) keeps its slope there.
    if (!(m > 0)) {
        if (w < 1) return s;
        m = 0;
    }
    const double dz0 = (wt * p.dA - (1 - wt) * p.A * (p.ax - a)) / (2 * wt);
    s.value = x < 0 ? -m : m;
    s.slope = 1 - dz0 / normal::density(q);
    return s;
}

Moments posterior_moments(double x, double w, double a) {
    const Parts p = parts(x, a);
    return posterior_moments(p, a, posterior_weight(p.logG, w), x < 0);
}

Moments posterior_moments(const Parts &p, double a, double wt, bool negative_x) {
    const double ax = p.ax, up = ax - a, down = ax + a;
    // The two parts' shares given mu != 0: dA / (2 a) is the negative one's.
    const double negative = a > 0 ? std::min(1.0, p.dA / (2 * a) / p.A) : 0.0, positive = 1 - negative;
    // phi(m) / Phi(m) and phi(m) / Phi~(m), from logarithms far in the tails.
    const double h_up = std::exp(normal::log_density(up) - normal::log_upper(-up));
    const double h_down = std::exp(normal::log_density(down) - normal::log_upper(down));
    const double e1 = positive * (up + h_up) + negative * (down - h_down);
    const double e2 = positive * (up * up + 1 + up * h_up) + negative * (down * down + 1 - down * h_down);
    Moments m;
    m.mean = (negative_x ? -1 : 1) * wt * e1;
    m.variance = std::max(0.0, wt * e2 - (wt * e1) * (wt * e1));
    return m;
}

double threshold(double w, double a) {
    // wt(t) Phi(t - a) / A(t) falls through 1/2 once on [0, 60].
    auto f = [&](double t) {
        const Parts p = parts(t, a);
        return posterior_weight(p.logG, w) * normal::lower(t - a) / p.A - 0.5;
    };
    double lo = 0, hi = 60;
    if (f(lo) >= 0) return 0;
    if (f(hi) <= 0) return hi;
    for (int i = 0; i < 100 && hi - lo > 1e-12; ++i) {
        const double mid = (lo + hi) / 2;
        if (f(mid) < 0) lo = mid; else hi = mid;
    }
    return (lo + hi) / 2;
}

double weight_at(double t, double a) {
    const Parts p = parts(t, a);
    const double q = p.A / (2 * normal::lower(t - a));
    const double G = std::exp(p.logG);
    return q / (G * (1 - q) + q);
}

namespace {

const double log_1e200 = 460.51701859880913680;

// The weight that zeroes the score sum beta / (1 + w beta), beta = G - 1,
// which falls in w: Newton's steps on log w, kept inside a bracket that
// each step narrows (a step that would leave it halves it instead), to
// within 1e-14 of log w.
double weight_root(const std::vector<double> &beta, double wlo) {
    auto score = [&](double w, double *slope) {
        double s = 0, d = 0;
        for (double b : beta) {
            const double q = b / (1 + w * b);
            s += q;
            d += q * q;
        }
        *slope = -d * w;  // d score / d log w
        return s;
    };
    double slope;
    if (score(1, &slope) >= 0) return 1;
    if (score(wlo, &slope) <= 0) return wlo;
    double lo = std::log(wlo), hi = 0, u = (lo + hi) / 2;
    for (int i = 0; i < 200 && hi - lo > 1e-14; ++i) {
        const double f = score(std::exp(u), &slope);
        if (f > 0) lo = u; else hi = u;
        if (f == 0) return std::exp(u);
        double next = slope < 0 ? u - f / slope : (lo + hi) / 2;
        // Converged: Newton's step is below rounding (it may land on the
        // bracket's end it has just set, which is no reason to bisect).
        if (std::fabs(next - u) < 1e-14) return std::exp(next);
        if (!(next > lo && next < hi)) next = (lo + hi) / 2;
        u = next;
    }
    return std::exp(u);
}

// sum log(1 - w + w G) = sum log1p(w beta), written to avoid overflow for
// large G (past G = 1e200, exp(-log G) is below rounding beside w).
double log_likelihood(const std::vector<double> &logG, const std::vector<double> &beta, double w) {
    double s = 0;
    const double log_w = std::log(w);
    for (size_t i = 0; i < logG.size(); ++i)
        s += logG[i] < log_1e200 ? std::log1p(w * beta[i]) : logG[i] + log_w;
    return s;
}

}  // namespace

Prior marginal_ml(const double *x, index_t count, index_t stride, double n) {
    std::vector<double> logG, beta;
    logG.reserve(count / stride + 1);
    const double universal = std::sqrt(2 * std::log(n));
    Prior best{1.0, scale_grid[0]};
    double best_ll = -std::numeric_limits<double>::infinity();
    for (double a : scale_grid) {
        logG.clear();
        beta.clear();
        const PartsTable *table = table_for(a);
        const double log_half_a = std::log(a / 2);
        for (index_t i = 0; i < count; i += stride) {
            const double ax = std::fabs(x[i]);
            const double lg = table->covers(ax) ? table->log_g(ax) : direct_parts(x[i], a, log_half_a).logG;
            logG.push_back(lg);
            // Capped at 1e200: the score stays finite (and exp does not
            // take its slow overflow path).
            beta.push_back((lg < log_1e200 ? std::exp(lg) : 1e200) - 1);
        }
        const double w = weight_root(beta, weight_at(universal, a));
        const double ll = log_likelihood(logG, beta, w);
        if (ll > best_ll) {
            best_ll = ll;
            best = Prior{w, a};
        }
    }
    return best;
}

MedianTable::MedianTable(const Prior &prior, double t, index_t above)
    : median_(prior), t_(t), tabulated_(above > points) {
    if (!tabulated_) return;
    value_.resize(points + 1);
    slope_.resize(points + 1);
    for (int k = 0; k <= points; ++k) {
        const Shrunk s = median_(t + offset + k * step);
        value_[k] = s.value;
        slope_[k] = s.slope;
    }
}

}  // namespace eb
}  // namespace dorvix
