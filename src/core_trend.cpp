#include "core_trend.h"

#include <algorithm>
#include <cmath>

namespace dorvix {

namespace {

// Legendre's polynomials at u in [-1, 1], P_0..P_{terms-1}: on equally spaced
// values they are nearly orthogonal, so the normal equations stay well
// conditioned at every length.
void legendre(double u, int terms, double *p) {
    // (2k - 1) / k and (k - 1) / k for k = 2, 3.
    static const double up[most_trend_terms] = {0, 0, 1.5, 5.0 / 3}, down[most_trend_terms] = {0, 0, 0.5, 2.0 / 3};
    p[0] = 1.0;
    if (terms > 1) p[1] = u;
    for (int k = 2; k < terms; ++k) p[k] = up[k] * u * p[k - 1] - down[k] * p[k - 2];
}

double place(index_t i, index_t n) {
    return 2 * (static_cast<double>(i) + 0.5) / static_cast<double>(n) - 1;
}

// The inverse of the leading K x K block of the symmetric G (its lower
// triangle read), by Cholesky's factors.
void invert(const double G[most_trend_terms][most_trend_terms], int K,
            double A[most_trend_terms][most_trend_terms]) {
    double L[most_trend_terms][most_trend_terms] = {};
    for (int a = 0; a < K; ++a)
        for (int c = 0; c <= a; ++c) {
            double v = G[a][c];
            for (int k = 0; k < c; ++k) v -= L[a][k] * L[c][k];
            L[a][c] = a == c ? std::sqrt(v) : v / L[c][c];
        }
    for (int c = 0; c < K; ++c) {
        double z[most_trend_terms];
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
}

}  // namespace

Trends polynomial_trends(const double *y, index_t n, const double *s, index_t s_count, int largest,
                         const unsigned char *observed) {
    Trends t;
    t.largest = largest;
    const int K = largest + 1;
    const bool one = s_count == 1;
    // y less its weighted mean: the constant is in every degree, and the
    // residual's closed form below then cancels no more than the trend's
    // own size against the noise's.
    double sw = 0.0, swy = 0.0;
    for (index_t i = 0; i < n; ++i) {
        if (observed && !observed[i]) continue;
        const double w = one ? 1.0 : 1.0 / (s[i] * s[i]);
        sw += w;
        swy += w * y[i];
    }
    t.centre = swy / sw;
    // The weighted moments (normal equations), and, under a noise curve,
    // the unweighted ones the residual and the divergence need.
    double Gw[most_trend_terms][most_trend_terms] = {}, bw[most_trend_terms] = {};
    double Gu[most_trend_terms][most_trend_terms] = {}, bu[most_trend_terms] = {}, yy = 0.0;
    double p[most_trend_terms];
    for (index_t i = 0; i < n; ++i) {
        if (observed && !observed[i]) continue;
        const double r = y[i] - t.centre;
        legendre(place(i, n), K, p);
        yy += r * r;
        if (one) {
            for (int a = 0; a < K; ++a) {
                bw[a] += p[a] * r;
                for (int c = 0; c <= a; ++c) Gw[a][c] += p[a] * p[c];
            }
        } else {
            const double w = 1.0 / (s[i] * s[i]);
            for (int a = 0; a < K; ++a) {
                bw[a] += w * p[a] * r;
                bu[a] += p[a] * r;
                for (int c = 0; c <= a; ++c) {
                    Gw[a][c] += w * p[a] * p[c];
                    Gu[a][c] += p[a] * p[c];
                }
            }
        }
    }
    // Under one level the weights are 1 / s^2 throughout: the moments above
    // are unweighted, and the weights cancel in the coefficients.
    if (one)
        for (int a = 0; a < K; ++a) {
            bu[a] = bw[a];
            for (int c = 0; c <= a; ++c) Gu[a][c] = Gw[a][c];
        }
    const double scale = one ? s[0] * s[0] : 1.0;
    for (int d = 0; d <= largest; ++d) {
        const int k = d + 1;
        double (&A)[most_trend_terms][most_trend_terms] = t.inverse[d];
        invert(Gw, k, A);
        double *beta = t.beta[d];
        for (int a = 0; a < k; ++a) {
            beta[a] = 0.0;
            for (int c = 0; c < k; ++c) beta[a] += A[a][c] * bw[c];
        }
        // sum (r - P beta)^2 = r'r - 2 beta' P'r + beta' P'P beta, and the
        // divergence sum_i s_i^2 w_i p_i' A p_i = tr(A P'P) (P'P unweighted).
        double cross = 0.0, square = 0.0, trace = 0.0;
        for (int a = 0; a < k; ++a) {
            cross += beta[a] * bu[a];
            for (int c = 0; c < k; ++c) {
                const double g = a >= c ? Gu[a][c] : Gu[c][a];
                square += beta[a] * g * beta[c];
                trace += A[a][c] * g;
            }
        }
        t.residual[d] = std::fmax(yy - 2 * cross + square, 0.0);
        // Under one level A is the inverse of the unweighted moments: its
        // fit's variance is s^2 A.
        t.divergence[d] = one ? scale * k : trace;
        if (one)
            for (int a = 0; a < k; ++a)
                for (int c = 0; c < k; ++c) A[a][c] *= scale;
    }
    return t;
}

void trend_fit(const Trends &t, int degree, index_t n, double *out, double *variance,
               BandAngles *angles) {
    const int K = degree + 1;
    const double *beta = t.beta[degree];
    const double (&A)[most_trend_terms][most_trend_terms] = t.inverse[degree];
    // F_i's variance is p_i' A p_i, its covariance with F_{i-1} p_{i-1}' A p_i.
    double p[most_trend_terms], Ap[most_trend_terms], Ap_last[most_trend_terms] = {}, last_q = 0.0;
    for (index_t i = 0; i < n; ++i) {
        legendre(place(i, n), K, p);
        double f = t.centre;
        for (int a = 0; a < K; ++a) f += p[a] * beta[a];
        out[i] = f;
        if (!variance) continue;
        double q = 0.0, c = 0.0;
        for (int a = 0; a < K; ++a) {
            Ap[a] = 0.0;
            for (int b = 0; b < K; ++b) Ap[a] += A[a][b] * p[b];
            q += p[a] * Ap[a];
            c += p[a] * Ap_last[a];
        }
        variance[i] = q;
        if (angles && i > 0) angles->add(last_q, q, c);
        last_q = q;
        std::copy(Ap, Ap + K, Ap_last);
    }
}

}  // namespace dorvix
