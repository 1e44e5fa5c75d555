#include "core_smoother.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core_choice.h"
#include "core_parallel.h"

namespace dorvix {

namespace {

// A symmetric positive definite matrix of bandwidth 2 by its diagonals, its
// factors B = L D L' (L unit lower), and the same diagonals of its inverse.
struct Band {
    std::vector<double> b0, b1, b2;  // B[i][i], B[i][i+1], B[i][i+2]
    std::vector<double> l1, l2, d, dinv;  // L[i+1][i], L[i+2][i], D[i], 1 / D[i]
    std::vector<double> z0, z1, z2;       // the inverse's

    explicit Band(index_t N)
        : b0(N), b1(N), b2(N), l1(N), l2(N), d(N), dinv(N), z0(N), z1(N), z2(N) {}
    index_t size() const { return static_cast<index_t>(b0.size()); }

    void factor() {
        const index_t N = size();
        double *L1 = l1.data(), *L2 = l2.data(), *Dg = d.data(), *inv_d = dinv.data();
        for (index_t j = 0; j < N; ++j) {
            double dj = b0[j], c = b1[j];
            if (j >= 1) {
                dj -= L1[j - 1] * L1[j - 1] * Dg[j - 1];
                if (j >= 2) dj -= L2[j - 2] * L2[j - 2] * Dg[j - 2];
                c -= L2[j - 1] * L1[j - 1] * Dg[j - 1];
            }
            Dg[j] = dj;
            const double inv = 1.0 / dj;
            inv_d[j] = inv;
            L1[j] = c * inv;
            L2[j] = b2[j] * inv;
        }
        // Past the matrix's edge the factors vanish.
        if (N >= 1) L1[N - 1] = L2[N - 1] = 0.0;
        if (N >= 2) L2[N - 2] = 0.0;
    }

    // x = B^-1 x.
    void solve(double *x) const {
        const index_t N = size();
        const double *L1 = l1.data(), *L2 = l2.data(), *inv_d = dinv.data();
        if (N >= 2) x[1] -= L1[0] * x[0];
        for (index_t i = 2; i < N; ++i) x[i] -= L1[i - 1] * x[i - 1] + L2[i - 2] * x[i - 2];
        for (index_t i = 0; i < N; ++i) x[i] *= inv_d[i];
        if (N >= 2) x[N - 2] -= L1[N - 2] * x[N - 1];
        for (index_t i = N - 3; i >= 0; --i) x[i] -= L1[i] * x[i + 1] + L2[i] * x[i + 2];
    }

    // Takahashi's recursion: Z[i][j] = -sum_{k > i} L[k][i] Z[k][j] (j > i),
    // Z[i][i] = 1 / D[i] - sum_{k > i} L[k][i] Z[k][i], from the last row up
    // (the factors past the edge are 0, so are the entries they meet).
    void invert_band() {
        const index_t N = size();
        const double *L1 = l1.data(), *L2 = l2.data(), *inv_d = dinv.data();
        double *Z0 = z0.data(), *Z1 = z1.data(), *Z2 = z2.data();
        double z11 = 0.0, z22 = 0.0, z12 = 0.0;  // Z[i+1][i+1], Z[i+2][i+2], Z[i+1][i+2]
        for (index_t i = N - 1; i >= 0; --i) {
            const double a = -L1[i] * z12 - L2[i] * z22, b = -L1[i] * z11 - L2[i] * z12;
            Z2[i] = a;
            Z1[i] = b;
            Z0[i] = inv_d[i] - L1[i] * b - L2[i] * a;
            z22 = z11;
            z11 = Z0[i];
            z12 = b;
        }
    }
};

// The data of one problem: y, its noise variances, the fixed bands of
// D W^-1 D' and D W^-2 D', and the sum of the variances.
// A value not observed takes a variance this many times the observed
// values' mean: its weight is nothing beside theirs, and the banded system
// stays well conditioned.  Its variance in the fit, v - v^2 (D' B^-1 D)_ii,
// loses the digits of v beside its own: it is read from a second system
// whose unobserved values weigh 1e-3 (which moves it by about that share).
const double unobserved_variance = 1e6, unobserved_variance_for_band = 1e3;

struct SplineData {
    const double *y;
    index_t n;
    const unsigned char *observed;  // n flags, or null: all
    std::vector<double> v;  // s_i^2 (n values, or one)
    std::vector<double> a0, a1, a2, m0, m1, m2;
    double total = 0.0;

    double var(index_t i) const { return v.size() == 1 ? v[0] : v[i]; }
    // What a value adds to the residual, the divergence and the total.
    double counted(index_t i) const { return observed && !observed[i] ? 0.0 : 1.0; }

    SplineData(const double *y_, index_t n_, const double *s, index_t s_count,
               const unsigned char *observed_ = nullptr, double unobserved = unobserved_variance)
        : y(y_), n(n_), observed(observed_) {
        v.resize(static_cast<size_t>(s_count == 1 && !observed ? 1 : n));
        for (size_t i = 0; i < v.size(); ++i) v[i] = s[s_count == 1 ? 0 : i] * s[s_count == 1 ? 0 : i];
        if (observed) {
            double sum = 0.0, count = 0.0;
            for (index_t i = 0; i < n; ++i) {
                sum += counted(i) * v[i];
                count += counted(i);
            }
            for (index_t i = 0; i < n; ++i)
                if (!counted(i)) v[i] = unobserved * sum / count;
        }
        const index_t N = n - 2;
        a0.resize(N); a1.resize(N); a2.resize(N); m0.resize(N); m1.resize(N); m2.resize(N);
        for (index_t a = 0; a < N; ++a) {
            const double p = var(a), q = var(a + 1), r = var(a + 2);
            a0[a] = p + 4 * q + r;
            a1[a] = -2 * q - 2 * r;
            a2[a] = r;
            const double pp = counted(a) * p * p, qq = counted(a + 1) * q * q, rr = counted(a + 2) * r * r;
            m0[a] = pp + 4 * qq + rr;
            m1[a] = -2 * qq - 2 * rr;
            m2[a] = rr;
        }
        for (index_t i = 0; i < n; ++i) total += counted(i) * var(i);
    }

    static const int lanes = 4;

    // The scores at four log lambdas at once: the recursions of the four
    // systems are independent, so interleaved they share the time one of
    // them takes (each waits on its last division).  Factor and forward
    // substitution in one pass; back substitution, the band of the inverse
    // (its trace against D V^2 D') and the residual in a second, from the
    // last row up.
    void scores(const double *log_lambda, double *score, std::vector<double> &work) const {
        interruption_point();
        const index_t N = n - 2;
        const int K = lanes;
        work.resize(static_cast<size_t>(5 * K * N));
        double *L1 = work.data(), *L2 = L1 + K * N, *ID = L2 + K * N, *X = ID + K * N,
               *DD = X + K * N;
        double inv[K];
        for (int k = 0; k < K; ++k) inv[k] = std::exp(-log_lambda[k]);
        for (index_t j = 0; j < N; ++j) {
            const double r = y[j] - 2 * y[j + 1] + y[j + 2];
            double *l1 = L1 + K * j, *l2 = L2 + K * j, *id = ID + K * j, *x = X + K * j,
                   *dd = DD + K * j;
            for (int k = 0; k < K; ++k) {
                double dj = a0[j] + inv[k], c = a1[j], xj = r;
                if (j >= 1) {
                    const double p1 = l1[k - K], d1 = dd[k - K];
                    dj -= p1 * p1 * d1;
                    c -= l2[k - K] * p1 * d1;
                    xj -= p1 * x[k - K];
                    if (j >= 2) {
                        const double p2 = l2[k - 2 * K];
                        dj -= p2 * p2 * dd[k - 2 * K];
                        xj -= p2 * x[k - 2 * K];
                    }
                }
                const double iv = 1.0 / dj;
                dd[k] = dj;
                id[k] = iv;
                l1[k] = j + 1 < N ? c * iv : 0.0;
                l2[k] = j + 2 < N ? a2[j] * iv : 0.0;
                x[k] = xj;
            }
        }
        double g1[K], g2[K], z11[K], z22[K], z12[K], trace[K], residual[K];
        for (int k = 0; k < K; ++k) g1[k] = g2[k] = z11[k] = z22[k] = z12[k] = trace[k] = residual[k] = 0.0;
        for (index_t i = N - 1; i >= 0; --i) {
            const double *l1 = L1 + K * i, *l2 = L2 + K * i, *id = ID + K * i, *x = X + K * i;
            for (int k = 0; k < K; ++k) {
                const double g = x[k] * id[k] - l1[k] * g1[k] - l2[k] * g2[k];
                const double a = -l1[k] * z12[k] - l2[k] * z22[k], b = -l1[k] * z11[k] - l2[k] * z12[k];
                const double z0 = id[k] - l1[k] * b - l2[k] * a;
                trace[k] += z0 * m0[i] + 2 * (b * m1[i] + a * m2[i]);
                // (D' g) at i + 2 is complete once g[i] is known.
                const double c = var(i + 2) * (g2[k] - 2 * g1[k] + g);
                residual[k] += counted(i + 2) * c * c;
                g2[k] = g1[k];
                g1[k] = g;
                z22[k] = z11[k];
                z11[k] = z0;
                z12[k] = b;
            }
        }
        for (int k = 0; k < K; ++k) {
            // (D' g) at 1 and 0: g[1] - 2 g[0] and g[0].
            const double c1 = var(1) * (g2[k] - 2 * g1[k]), c0 = var(0) * g1[k];
            residual[k] += counted(1) * c1 * c1 + counted(0) * c0 * c0;
            score[k] = choice_score(residual[k], total - trace[k], total);
        }
    }

    SmootherFit fit(double log_lambda, double *out, Band &band, std::vector<double> &g) const {
        const index_t N = n - 2;
        const double inv = std::exp(-log_lambda);
        double *b0 = band.b0.data(), *b1 = band.b1.data(), *b2 = band.b2.data();
        for (index_t a = 0; a < N; ++a) {
            b0[a] = a0[a] + inv;
            b1[a] = a1[a];
            b2[a] = a2[a];
        }
        band.factor();
        g.resize(N);
        for (index_t a = 0; a < N; ++a) g[a] = y[a] - 2 * y[a + 1] + y[a + 2];
        band.solve(g.data());
        band.invert_band();
        // f = y - V D' g, (D' g)_i = g[i] - 2 g[i - 1] + g[i - 2] (terms
        // outside 0..N-1 absent).
        double residual = 0.0;
        auto put = [&](index_t i, double dg) {
            const double correction = var(i) * dg;
            out[i] = y[i] - correction;
            residual += counted(i) * correction * correction;
        };
        const double *G = g.data();
        put(0, G[0]);
        if (N >= 2) put(1, G[1] - 2 * G[0]);
        for (index_t i = 2; i < N; ++i) put(i, G[i] - 2 * G[i - 1] + G[i - 2]);
        if (N >= 2) put(N, -2 * G[N - 1] + G[N - 2]);
        else put(N, -2 * G[0]);
        put(N + 1, G[N - 1]);
        double trace = 0.0;
        const double *z0 = band.z0.data(), *z1 = band.z1.data(), *z2 = band.z2.data();
        for (index_t a = 0; a < N; ++a) trace += z0[a] * m0[a] + 2 * (z1[a] * m1[a] + z2[a] * m2[a]);
        SmootherFit f;
        f.log_lambda = log_lambda;
        f.divergence = total - trace;
        f.risk = residual - total + 2 * f.divergence;
        f.residual = residual;
        f.score = choice_score(residual, f.divergence, total);
        return f;
    }
};

// The log lambda of least score in [lo, hi]: a grid of the given step, then
// around its least point four points at a time, each round keeping the
// neighbours of the least (the bracket shrinks to 2/5), until the bracket is
// narrower than `tol`.
double search(const SplineData &p, double lo, double hi, double step, double tol) {
    std::vector<double> work;
    const int K = SplineData::lanes;
    double best = lo, best_score = 0.0;
    bool first = true;
    double point[K], score[K];
    std::vector<double> grid;
    for (double r = lo; r <= hi + 1e-9; r += step) grid.push_back(r);
    for (size_t at = 0; at < grid.size(); at += K) {
        for (int k = 0; k < K; ++k) point[k] = grid[std::min(grid.size() - 1, at + k)];
        p.scores(point, score, work);
        for (int k = 0; k < K && at + k < grid.size(); ++k)
            if (first || score[k] < best_score) {
                best = point[k];
                best_score = score[k];
                first = false;
            }
    }
    double a = std::max(lo, best - step), b = std::min(hi, best + step);
    while (b - a > tol) {
        const double h = (b - a) / (K + 1);
        for (int k = 0; k < K; ++k) point[k] = a + (k + 1) * h;
        p.scores(point, score, work);
        int k_best = -1;
        for (int k = 0; k < K; ++k)
            if (score[k] < best_score) {
                best_score = score[k];
                k_best = k;
            }
        if (k_best >= 0) best = point[k_best];
        a = std::max(a, best - h);
        b = std::min(b, best + h);
    }
    return best;
}

// The search over log lambda in the data's own scale: the roughness term
// lambda sum (f_i - 2 f_{i+1} + f_{i+2})^2 is in the units of y squared, the
// data term is not, so the range is shifted by the mean log noise variance
// (a series a thousand times larger takes the same fit a thousand times
// larger; a burst of noise moves a mean of logs little); the mean over the
// observed values (a missing one's variance is a stand-in).  From -5 (the
// smoother passes 0.9 of the highest frequency: nearly the data) to 4 log n
// + 5, at most 45 (its passband, lambda^(-1/4) radians per sample, ends at
// a twentieth of a cycle over the signal: a straight line), to a width of
// 0.5 (the smoother's bandwidth within 13 %).
double search_range(const SplineData &p) {
    double shift = 0.0, count = 0.0;
    for (index_t i = 0; i < static_cast<index_t>(p.v.size()); ++i) {
        shift += p.counted(i) * std::log(p.v[i]);
        count += p.counted(i);
    }
    shift /= count;
    const double top = std::min(45.0, 4 * std::log(static_cast<double>(p.n)) + 5);
    return search(p, -5.0 - shift, top - shift, 5.0, 0.5);
}

}  // namespace

SmootherFit smoothing_spline_at(const double *y, index_t n, const double *s, index_t s_count,
                                double log_lambda, double *out, double *variance,
                                const unsigned char *observed) {
    const SplineData p(y, n, s, s_count, observed);
    Band band(n - 2);
    std::vector<double> g;
    SmootherFit fit = p.fit(log_lambda, out, band, g);
    if (variance) {
        // With gaps, from the second system (see unobserved_variance).
        std::unique_ptr<SplineData> gapped;
        if (observed) {
            gapped.reset(new SplineData(y, n, s, s_count, observed, unobserved_variance_for_band));
            std::vector<double> scratch(n);
            gapped->fit(log_lambda, scratch.data(), band, g);
        }
        const SplineData &b = gapped ? *gapped : p;
        // (W + lambda D'D)^-1 = V - V D' B^-1 D V: its diagonal is
        // v_i - v_i^2 (D' B^-1 D)_ii and its next diagonal
        // -v_i v_{i+1} (D' B^-1 D)_{i,i+1}; column i of D holds 1, -2, 1 in
        // rows i, i - 1, i - 2, so these read B^-1 within three of its
        // diagonal (the third by Takahashi's recursion once more).
        const index_t N = n - 2;
        const double *z0 = band.z0.data(), *z1 = band.z1.data(), *z2 = band.z2.data();
        const double *L1 = band.l1.data(), *L2 = band.l2.data();
        auto inverse = [&](index_t a, index_t b) {
            if (a > b) std::swap(a, b);
            switch (b - a) {
            case 0: return z0[a];
            case 1: return z1[a];
            case 2: return z2[a];
            default: {
                // Z[a][a+3] = -L[a+1][a] Z[a+1][a+3] - L[a+2][a] Z[a+2][a+3].
                const double near = a + 1 < N ? z2[a + 1] : 0.0, far = a + 2 < N ? z1[a + 2] : 0.0;
                return -L1[a] * near - L2[a] * far;
            }
            }
        };
        // Q[i][k] of D' B^-1 D for k = i or i + 1: rows i, i - 1, i - 2 of
        // D's column i against those of column k.  Inside, the nine terms
        // collect into the forms below; near the ends, term by term.
        auto q = [&](index_t i, index_t k) {
            const double weight[3] = {1.0, -2.0, 1.0};
            double sum = 0.0;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    const index_t a = i - r, b = k - c;
                    if (a < 0 || a >= N || b < 0 || b >= N) continue;
                    sum += weight[r] * weight[c] * inverse(a, b);
                }
            return sum;
        };
        auto q_inside = [&](index_t i) {
            return z0[i] + 4 * z0[i - 1] + z0[i - 2] - 4 * z1[i - 1] - 4 * z1[i - 2] + 2 * z2[i - 2];
        };
        auto q_next_inside = [&](index_t i) {
            return z1[i] - 2 * z0[i] + 5 * z1[i - 1] - 2 * z2[i - 1] - 2 * z0[i - 1] +
                   inverse(i - 2, i + 1) - 2 * z2[i - 2] + z1[i - 2];
        };
        std::vector<double> covariance(n > 1 ? n - 1 : 0);
        for (index_t i = 0; i < n; ++i) {
            const double v = b.var(i);
            const bool inside = i >= 2 && i + 1 < N;
            variance[i] = std::max(0.0, v - v * v * (inside ? q_inside(i) : q(i, i)));
            if (i + 1 < n) covariance[i] = -v * b.var(i + 1) * (inside ? q_next_inside(i) : q(i, i + 1));
        }
        fit.angles = band_angles(variance, covariance.data(), n);
    }
    return fit;
}

SmootherFit smoothing_spline(const double *y, index_t n, const double *s, index_t s_count,
                             double *out, double *variance, const unsigned char *observed,
                             index_t direct_up_to) {
    double best;
    if (n <= direct_up_to) {
        const SplineData p(y, n, s, s_count, observed);
        best = search_range(p);
    } else {
        // Block means of r values (of the observed ones): the noise variance
        // of a mean is the mean variance over r, and lambda scales by r^3.
        const index_t r = (n + direct_up_to - 1) / direct_up_to, B = n / r;
        const bool each = s_count != 1 || observed;
        std::vector<double> means(B), sds(static_cast<size_t>(each ? B : 1));
        std::vector<unsigned char> seen(observed ? B : 0, 1);
        for (index_t b = 0; b < B; ++b) {
            double sum = 0.0, var = 0.0, count = 0.0;
            for (index_t i = b * r; i < (b + 1) * r; ++i) {
                if (observed && !observed[i]) continue;
                sum += y[i];
                var += s[s_count == 1 ? 0 : i] * s[s_count == 1 ? 0 : i];
                count += 1;
            }
            if (count == 0) {
                seen[b] = 0;
                means[b] = y[b * r];
                sds[b] = 1.0;
                continue;
            }
            means[b] = sum / count;
            if (each) sds[b] = std::sqrt(var / (count * count));
        }
        if (!each) sds[0] = s[0] / std::sqrt(static_cast<double>(r));
        const SplineData coarse(means.data(), B, sds.data(), static_cast<index_t>(sds.size()),
                                observed ? seen.data() : nullptr);
        best = search_range(coarse) + 3 * std::log(static_cast<double>(r));
    }
    return smoothing_spline_at(y, n, s, s_count, best, out, variance, observed);
}

}  // namespace dorvix
