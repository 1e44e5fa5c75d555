#include "core_trend.h"

#include <algorithm>
#include <cmath>

namespace dorvix {

namespace {

const int most_terms = largest_trend_degree + 1;

// Legendre's polynomials at u in [-1, 1], P_0..P_{terms-1}: on equally spaced
// values they are nearly orthogonal, so the normal equations stay well
// conditioned at every length.
void legendre(double u, int terms, double *p) {
    p[0] = 1.0;
    if (terms > 1) p[1] = u;
    for (int k = 2; k < terms; ++k) p[k] = ((2 * k - 1) * u * p[k - 1] - (k - 1) * p[k - 2]) / k;
}

double place(index_t i, index_t n) {
    return 2 * (static_cast<double>(i) + 0.5) / static_cast<double>(n) - 1;
}

}  // namespace

double polynomial_trend(const double *y, index_t n, const double *s, index_t s_count, int degree,
                        double *out, double *variance, BandAngles *angles) {
    const int K = degree + 1;
    double G[most_terms][most_terms] = {}, b[most_terms] = {}, p[most_terms];
    for (index_t i = 0; i < n; ++i) {
        const double sd = s[s_count == 1 ? 0 : i], w = 1.0 / (sd * sd);
        legendre(place(i, n), K, p);
        for (int a = 0; a < K; ++a) {
            b[a] += w * p[a] * y[i];
            for (int c = 0; c <= a; ++c) G[a][c] += w * p[a] * p[c];
        }
    }
    // G = L L' (Cholesky), then A = G^-1 column by column.
    double L[most_terms][most_terms] = {}, A[most_terms][most_terms] = {};
    for (int a = 0; a < K; ++a)
        for (int c = 0; c <= a; ++c) {
            double v = G[a][c];
            for (int k = 0; k < c; ++k) v -= L[a][k] * L[c][k];
            L[a][c] = a == c ? std::sqrt(v) : v / L[c][c];
        }
    for (int c = 0; c < K; ++c) {
        double z[most_terms];
        for (int a = 0; a < K; ++a) {
            double v = a == c ? 1.0 : 0.0;
            for (int k = 0; k < a; ++k) v -= L[a][k] * z[k];
            z[a] = v / L[a][a];
        }
        for (int a = K - 1; a >= 0; --a) {
            double v = z[a];
            for (int k = a + 1; k < K; ++k) v -= L[k][a] * A[k][c];
            A[a][c] = v / L[a][a];
        }
    }
    double beta[most_terms] = {};
    for (int a = 0; a < K; ++a)
        for (int c = 0; c < K; ++c) beta[a] += A[a][c] * b[c];
    // F_i = p_i' beta; dF_i / dy_i = w_i p_i' A p_i, so the variance-weighted
    // divergence sums p_i' A p_i, which is also F_i's variance; F_i's
    // covariance with F_{i+1} is p_{i+1}' A p_i.
    double divergence = 0.0, last_q = 0.0, Ap_last[most_terms] = {};
    for (index_t i = 0; i < n; ++i) {
        legendre(place(i, n), K, p);
        double f = 0.0, q = 0.0, c = 0.0, Ap[most_terms];
        for (int a = 0; a < K; ++a) {
            f += p[a] * beta[a];
            Ap[a] = 0.0;
            for (int b = 0; b < K; ++b) Ap[a] += A[a][b] * p[b];
            q += p[a] * Ap[a];
            c += p[a] * Ap_last[a];
        }
        out[i] = f;
        divergence += q;
        if (variance) variance[i] = q;
        if (angles && i > 0) angles->add(last_q, q, c);
        last_q = q;
        std::copy(Ap, Ap + K, Ap_last);
    }
    return divergence;
}

}  // namespace dorvix
