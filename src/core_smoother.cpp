#include "core_smoother.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dorvix {

namespace {

// A symmetric positive definite matrix of bandwidth 2 by its diagonals, its
// factors B = L D L' (L unit lower), and the same diagonals of its inverse.
struct Band {
    std::vector<double> b0, b1, b2;  // B[i][i], B[i][i+1], B[i][i+2]
    std::vector<double> l1, l2, d;   // L[i+1][i], L[i+2][i], D[i]
    std::vector<double> z0, z1, z2;  // the inverse's

    explicit Band(index_t N) : b0(N), b1(N), b2(N), l1(N), l2(N), d(N), z0(N), z1(N), z2(N) {}
    index_t size() const { return static_cast<index_t>(b0.size()); }

    void factor() {
        const index_t N = size();
        for (index_t j = 0; j < N; ++j) {
            double dj = b0[j];
            if (j >= 1) dj -= l1[j - 1] * l1[j - 1] * d[j - 1];
            if (j >= 2) dj -= l2[j - 2] * l2[j - 2] * d[j - 2];
            d[j] = dj;
            double c = j + 1 < N ? b1[j] : 0.0;
            if (j >= 1 && j + 1 < N) c -= l2[j - 1] * l1[j - 1] * d[j - 1];
            l1[j] = j + 1 < N ? c / dj : 0.0;
            l2[j] = j + 2 < N ? b2[j] / dj : 0.0;
        }
    }

    // x = B^-1 x.
    void solve(double *x) const {
        const index_t N = size();
        for (index_t i = 0; i < N; ++i) {
            if (i >= 1) x[i] -= l1[i - 1] * x[i - 1];
            if (i >= 2) x[i] -= l2[i - 2] * x[i - 2];
        }
        for (index_t i = 0; i < N; ++i) x[i] /= d[i];
        for (index_t i = N - 1; i >= 0; --i) {
            if (i + 1 < N) x[i] -= l1[i] * x[i + 1];
            if (i + 2 < N) x[i] -= l2[i] * x[i + 2];
        }
    }

    // Takahashi's recursion: Z[i][j] = -sum_{k > i} L[k][i] Z[k][j] (j > i),
    // Z[i][i] = 1 / D[i] - sum_{k > i} L[k][i] Z[k][i], from the last row up.
    void invert_band() {
        const index_t N = size();
        for (index_t i = N - 1; i >= 0; --i) {
            const double z11 = i + 1 < N ? z0[i + 1] : 0.0, z22 = i + 2 < N ? z0[i + 2] : 0.0;
            const double z12 = i + 1 < N ? z1[i + 1] : 0.0;
            z2[i] = i + 2 < N ? -l1[i] * z12 - l2[i] * z22 : 0.0;
            z1[i] = i + 1 < N ? -l1[i] * z11 - l2[i] * z12 : 0.0;
            z0[i] = 1.0 / d[i] - l1[i] * z1[i] - l2[i] * z2[i];
        }
    }
};

// The data of one problem: y, its noise variances, the fixed bands of
// D W^-1 D' and D W^-2 D', and the sum of the variances.
struct SplineData {
    const double *y;
    index_t n;
    std::vector<double> v;  // s_i^2 (n values, or one)
    std::vector<double> a0, a1, a2, m0, m1, m2;
    double total = 0.0;

    double var(index_t i) const { return v.size() == 1 ? v[0] : v[i]; }

    SplineData(const double *y_, index_t n_, const double *s, index_t s_count) : y(y_), n(n_) {
        v.resize(static_cast<size_t>(s_count == 1 ? 1 : n));
        for (size_t i = 0; i < v.size(); ++i) v[i] = s[i] * s[i];
        const index_t N = n - 2;
        a0.resize(N); a1.resize(N); a2.resize(N); m0.resize(N); m1.resize(N); m2.resize(N);
        for (index_t a = 0; a < N; ++a) {
            const double p = var(a), q = var(a + 1), r = var(a + 2);
            a0[a] = p + 4 * q + r;
            a1[a] = -2 * q - 2 * r;
            a2[a] = r;
            m0[a] = p * p + 4 * q * q + r * r;
            m1[a] = -2 * q * q - 2 * r * r;
            m2[a] = r * r;
        }
        for (index_t i = 0; i < n; ++i) total += var(i);
    }

    SmootherFit fit(double log_lambda, double *out, Band &band, std::vector<double> &g) const {
        const index_t N = n - 2;
        const double inv = std::exp(-log_lambda);
        for (index_t a = 0; a < N; ++a) {
            band.b0[a] = a0[a] + inv;
            band.b1[a] = a1[a];
            band.b2[a] = a2[a];
        }
        band.factor();
        g.resize(N);
        for (index_t a = 0; a < N; ++a) g[a] = y[a] - 2 * y[a + 1] + y[a + 2];
        band.solve(g.data());
        band.invert_band();
        double residual = 0.0;
        for (index_t i = 0; i < n; ++i) {
            double dg = 0.0;  // (D' g)_i
            if (i < N) dg += g[i];
            if (i >= 1 && i - 1 < N) dg -= 2 * g[i - 1];
            if (i >= 2 && i - 2 < N) dg += g[i - 2];
            const double correction = var(i) * dg;
            out[i] = y[i] - correction;
            residual += correction * correction;
        }
        double trace = 0.0;
        for (index_t a = 0; a < N; ++a)
            trace += band.z0[a] * m0[a] + 2 * band.z1[a] * m1[a] + 2 * band.z2[a] * m2[a];
        SmootherFit f;
        f.log_lambda = log_lambda;
        f.divergence = total - trace;
        f.risk = residual - total + 2 * f.divergence;
        return f;
    }
};

const double golden = 0.6180339887498949;

// The point of least risk in [lo, hi] by golden sections, to a width of
// `tol`.
template <class Risk>
double golden_search(double lo, double hi, double tol, Risk risk) {
    double a = lo, b = hi;
    double c = b - golden * (b - a), e = a + golden * (b - a);
    double fc = risk(c), fe = risk(e);
    while (b - a > tol) {
        if (fc <= fe) {
            b = e;
            e = c;
            fe = fc;
            c = b - golden * (b - a);
            fc = risk(c);
        } else {
            a = c;
            c = e;
            fc = fe;
            e = a + golden * (b - a);
            fe = risk(e);
        }
    }
    return fc <= fe ? c : e;
}

// The log lambda of least risk: a grid, then golden sections around its
// least point.
double search(const SplineData &p, double lo, double hi, double step, double tol,
              std::vector<double> &scratch) {
    Band band(p.n - 2);
    std::vector<double> g;
    scratch.resize(p.n);
    auto risk = [&](double r) { return p.fit(r, scratch.data(), band, g).risk; };
    double best = lo, best_risk = risk(lo);
    for (double r = lo + step; r <= hi + 1e-9; r += step) {
        const double v = risk(r);
        if (v < best_risk) {
            best = r;
            best_risk = v;
        }
    }
    return golden_search(std::max(lo, best - step), std::min(hi, best + step), tol, risk);
}

const index_t largest_direct = 65536;

}  // namespace

SmootherFit smoothing_spline_at(const double *y, index_t n, const double *s, index_t s_count,
                                double log_lambda, double *out) {
    const SplineData p(y, n, s, s_count);
    Band band(n - 2);
    std::vector<double> g;
    return p.fit(log_lambda, out, band, g);
}

SmootherFit smoothing_spline(const double *y, index_t n, const double *s, index_t s_count,
                             double *out) {
    std::vector<double> scratch;
    double best;
    if (n <= largest_direct) {
        const SplineData p(y, n, s, s_count);
        best = search(p, -5.0, 45.0, 2.5, 0.05, scratch);
    } else {
        // Block means of r values: the noise variance of a mean is the mean
        // variance over r, and lambda scales by r^3.
        const index_t r = (n + largest_direct - 1) / largest_direct, B = n / r;
        std::vector<double> means(B), sds(static_cast<size_t>(s_count == 1 ? 1 : B));
        for (index_t b = 0; b < B; ++b) {
            double sum = 0.0, var = 0.0;
            for (index_t i = b * r; i < (b + 1) * r; ++i) {
                sum += y[i];
                if (s_count != 1) var += s[i] * s[i];
            }
            means[b] = sum / static_cast<double>(r);
            if (s_count != 1) sds[b] = std::sqrt(var / static_cast<double>(r * r));
        }
        if (s_count == 1) sds[0] = s[0] / std::sqrt(static_cast<double>(r));
        const SplineData coarse(means.data(), B, sds.data(), static_cast<index_t>(sds.size()));
        const double guess = search(coarse, -5.0, 45.0, 2.5, 0.1, scratch) +
                             3 * std::log(static_cast<double>(r));
        const SplineData p(y, n, s, s_count);
        Band band(n - 2);
        std::vector<double> g;
        scratch.resize(n);
        best = golden_search(guess - 2.5, guess + 2.5, 0.1, [&](double v) {
            return p.fit(v, scratch.data(), band, g).risk;
        });
    }
    return smoothing_spline_at(y, n, s, s_count, best, out);
}

}  // namespace dorvix
