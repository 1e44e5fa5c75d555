#include "core_bands.h"

#include <algorithm>
#include <cmath>

#include "core_fft.h"
#include "core_parallel.h"

namespace dorvix {

using namespace engine;

// The share of its level the average over the shifts keeps for noise,
// 2^-j sum_d rho_j(d)^2, rho_j the autocorrelation of level j's weights over
// m periodic values: by Parseval (1/m) sum_k |W_j(2 pi k / m)|^4 2^-j, the
// weights' transfer function a product of the filter pair's, lo at the
// finer levels and hi at level j, each read at the frequency doubled per
// level.  Levels 1..J, then the coarse level.
std::vector<double> level_shares(const Filter<double> &filter, index_t m, int J) {
    std::vector<double> lo(m), hi(m);
    const int L = filter.length();
    for (index_t k = 0; k < m; ++k) {
        const double omega = 2 * M_PI * static_cast<double>(k) / static_cast<double>(m);
        double lr = 0, li = 0, hr = 0, hj = 0;
        for (int l = 0; l < L; ++l) {
            const double c = std::cos(omega * l), s = std::sin(omega * l);
            lr += filter.lo[l] * c;
            li -= filter.lo[l] * s;
            hr += filter.hi[l] * c;
            hj -= filter.hi[l] * s;
        }
        lo[k] = lr * lr + li * li;
        hi[k] = hr * hr + hj * hj;
    }
    std::vector<double> product(m, 1.0), shares(J + 1);
    std::vector<index_t> at(m);
    for (index_t k = 0; k < m; ++k) at[k] = k;
    for (int j = 1; j <= J; ++j) {
        double sum = 0.0;
        for (index_t k = 0; k < m; ++k) {
            const double w2 = hi[at[k]] * product[k];
            sum += w2 * w2;
            product[k] *= lo[at[k]];
            at[k] = (2 * at[k]) % m;
        }
        shares[j - 1] = std::ldexp(sum / static_cast<double>(m), -j);
    }
    double sum = 0.0;
    for (index_t k = 0; k < m; ++k) sum += product[k] * product[k];
    shares[J] = std::ldexp(sum / static_cast<double>(m), -J);
    return shares;
}

// The pointwise variance of a translation-invariant estimate made in the
// transform of `p` (its levels as made, the priors fitted to them): each
// shift's decimated estimate has, under the levels' priors, independent
// coefficients of posterior variance V, so its variance at value i is
// sum_k psi_k(i)^2 V_k; the average over the shifts weighs each
// translation-invariant coefficient of level j by 2^-j.  That average of
// variances counts the shifts' estimates as equal where they are only
// correlated: a level's share is scaled by the part of it their average
// keeps for noise (level_shares(); 0.6 to 0.75 for the filters here).  The
// weights psi of a level are its response to a unit value; its coarse level
// is kept, of variance the coefficients' noise.  The first n values into
// `variance`.
void band_variance(const NoiseLevel &sd, index_t m, index_t n, const Filter<double> &filter, int J,
                   const std::vector<eb::Prior> &priors, Pipeline &p, int threads,
                   double *variance) {
    const int L = filter.length();
    std::vector<double> delta(m, 0.0);
    delta[0] = 1.0;
    Pipeline dp(filter, m, J, threads);
    dp.forward(delta.data());
    const std::vector<double> shares = level_shares(filter, m, J);
    std::vector<double> v(m), reversed(m), total(m);
    CircularSums sums(m);
    // total[i] += 2^-j c_j sum_k w(k - i)^2 v[k]: v convolved with w^2 read
    // backward.
    auto add_level = [&](const double *w, double weight) {
        for (index_t k = 0; k < m; ++k) {
            const double x = w[(m - k) % m];
            reversed[k] = x * x;
        }
        sums.add(v.data(), reversed.data(), weight);
    };
    for (int j = 1; j <= J; ++j) {
        interruption_point();
        const double *z = p.level(j);
        const eb::Prior &prior = priors[j - 1];
        sd.each_of_level(j, L, 0, 1, m, [&](index_t k, double s) {
            v[k] = eb::posterior_moments(z[k] / s, prior.w, prior.a).variance * s * s;
        });
        add_level(dp.level(j), std::ldexp(1.0, -j) * shares[j - 1]);
    }
    // The coarse level: its coefficients' noise variance, exact under a
    // noise curve.
    const double *g = dp.coarse();
    if (sd.constant()) {
        std::fill(v.begin(), v.end(), sd.at[0] * sd.at[0]);
    } else {
        std::vector<double> g2(m), s2(m);
        for (index_t k = 0; k < m; ++k) {
            g2[k] = g[k] * g[k];
            s2[k] = sd.at[k] * sd.at[k];
        }
        CircularConvolver(s2.data(), m).convolve(g2.data(), v.data());
    }
    add_level(g, std::ldexp(1.0, -J) * shares[J]);
    sums.result(total.data());
    std::copy(total.begin(), total.begin() + n, variance);
}

}  // namespace dorvix
