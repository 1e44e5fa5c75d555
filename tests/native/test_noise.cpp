// The denoiser's numerical pieces against brute force on small problems:
// the Fourier transform against the direct sum, circular convolution
// against its definition, every coefficient's noise sd under a changing
// noise level against the weights of each coefficient summed one by one,
// the smoothing spline against a dense solve of its normal equations, and
// the polynomial trends of one pass against each degree's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "core_fft.h"
#include "core_noise.h"
#include "core_smoother.h"
#include "core_trend.h"
#include "core_types.h"

namespace {

typedef std::vector<double> Vec;
typedef std::complex<double> cx;

Vec random_values(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::normal_distribution<double> z;
    Vec v(n);
    for (double &x : v) x = z(g);
    return v;
}

TEST(Fourier, MatchesTheDirectSumBothWays) {
    for (int k : {0, 1, 3, 6, 9}) {
        const int n = 1 << k;
        const Vec re = random_values(n, 1 + k), im = random_values(n, 50 + k);
        std::vector<cx> a(n);
        for (int t = 0; t < n; ++t) a[t] = cx(re[t], im[t]);
        for (bool inverse : {false, true}) {
            std::vector<cx> fast(a);
            dorvix::FourierPlan(k).transform(fast.data(), inverse);
            for (int f = 0; f < n; ++f) {
                cx direct(0, 0);
                for (int t = 0; t < n; ++t)
                    direct += a[t] * std::polar(1.0, (inverse ? 2 : -2) * M_PI * f * t / n);
                EXPECT_NEAR(std::abs(fast[f] - direct), 0.0, 1e-11 * n) << "n " << n << " f " << f;
            }
        }
    }
}

TEST(Fourier, CircularConvolutionOfAnyLength) {
    for (int m : {1, 2, 5, 16, 37, 100}) {
        const Vec a = random_values(m, m), b = random_values(m, 2 * m + 1);
        dorvix::CircularConvolver conv(a.data(), m);
        Vec out(m);
        conv.convolve(b.data(), out.data());
        for (int t = 0; t < m; ++t) {
            double direct = 0.0;
            for (int i = 0; i < m; ++i) direct += a[i] * b[((t - i) % m + m) % m];
            EXPECT_NEAR(out[t], direct, 1e-12 * m) << "m " << m << " t " << t;
        }
    }
}

TEST(Fourier, SumsOfCircularConvolutionsOfAnyLength) {
    for (int m : {1, 8, 37, 64, 100}) {
        dorvix::CircularSums sums(m);
        std::vector<double> expected(m, 0.0);
        for (int pair = 0; pair < 3; ++pair) {
            const Vec a = random_values(m, 10 * m + pair), b = random_values(m, 20 * m + pair);
            const double weight = 0.5 + pair;
            sums.add(a.data(), b.data(), weight);
            for (int t = 0; t < m; ++t)
                for (int i = 0; i < m; ++i) expected[t] += weight * a[i] * b[((t - i) % m + m) % m];
        }
        Vec out(m);
        sums.result(out.data());
        for (int t = 0; t < m; ++t) EXPECT_NEAR(out[t], expected[t], 1e-11 * m) << "m " << m << " t " << t;
    }
}

// The level-j coefficient at t of the periodic stationary transform is
// linear in the values: its weight on value i is the response at t to a
// unit value at i, so its variance is the sum of those weights squared
// times the values' variances.
TEST(CoefficientNoise, EqualsTheWeightsSummedOneByOne) {
    const Vec la8 = {-0.07576571478927333, -0.02963552764599851, 0.49761866763201545,
                     0.8037387518059161,   0.29785779560527736,  -0.09921954357684722,
                     -0.012603967262037833, 0.0322231006040427};
    const Vec haar = {M_SQRT1_2, M_SQRT1_2};
    for (const Vec *taps : {&haar, &la8}) {
        const dorvix::Filter<double> f =
            dorvix::backward_filter(taps->data(), static_cast<int>(taps->size()));
        for (int m : {16, 37}) {
            const int J = m == 16 ? 4 : 5;
            Vec s(m);
            for (int t = 0; t < m; ++t) s[t] = 0.5 + (t % 7 == 3 ? 4.0 : 0.0) + 0.1 * t;
            const auto levels = dorvix::coefficient_noise(f, s.data(), m, J);
            ASSERT_EQ(static_cast<int>(levels.size()), J);
            // The response to a unit value at each place, level by level.
            std::vector<std::vector<Vec>> response(m);
            for (int i = 0; i < m; ++i) {
                Vec delta(m, 0.0);
                delta[i] = 1.0;
                Vec c(delta);
                for (int j = 1; j <= J; ++j) {
                    const int p = 1 << (j - 1);
                    Vec hi(m), lo(m);
                    for (int t = 0; t < m; ++t) {
                        double a = 0, b = 0;
                        for (int l = 0; l < f.length(); ++l) {
                            const double v = c[((t - l * p) % m + m) % m];
                            a += f.hi[l] * v;
                            b += f.lo[l] * v;
                        }
                        hi[t] = a;
                        lo[t] = b;
                    }
                    response[i].push_back(hi);
                    c = lo;
                }
            }
            for (int j = 1; j <= J; ++j)
                for (int t = 0; t < m; ++t) {
                    double v = 0.0;
                    for (int i = 0; i < m; ++i)
                        v += response[i][j - 1][t] * response[i][j - 1][t] * s[i] * s[i];
                    EXPECT_NEAR(levels[j - 1][t], std::sqrt(v), 1e-12)
                        << "taps " << taps->size() << " m " << m << " j " << j << " t " << t;
                }
        }
    }
}

// Solve A x = b by Gaussian elimination with partial pivoting (dense).
Vec dense_solve(std::vector<Vec> A, Vec b) {
    const size_t n = b.size();
    for (size_t c = 0; c < n; ++c) {
        size_t p = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
        std::swap(A[c], A[p]);
        std::swap(b[c], b[p]);
        for (size_t r = c + 1; r < n; ++r) {
            const double k = A[r][c] / A[c][c];
            for (size_t q = c; q < n; ++q) A[r][q] -= k * A[c][q];
            b[r] -= k * b[c];
        }
    }
    Vec x(n);
    for (size_t r = n; r-- > 0;) {
        double s = b[r];
        for (size_t q = r + 1; q < n; ++q) s -= A[r][q] * x[q];
        x[r] = s / A[r][r];
    }
    return x;
}

// (W + lambda D'D) f = W y with W = diag(1 / s^2), and the trace of the
// inverse, column by column.
TEST(SmoothingSpline, MatchesTheDenseNormalEquations) {
    for (int n : {4, 5, 23, 60}) {
        for (bool constant : {true, false}) {
            const Vec y = random_values(n, 7 * n + constant);
            Vec s(constant ? 1 : n);
            for (int i = 0; i < static_cast<int>(s.size()); ++i) s[i] = constant ? 0.7 : 0.3 + 0.05 * i;
            for (double log_lambda : {-3.0, 0.5, 6.0, 30.0}) {
                std::vector<Vec> A(n, Vec(n, 0.0));
                const double lambda = std::exp(log_lambda);
                for (int a = 0; a + 2 < n; ++a) {
                    const double d[3] = {1, -2, 1};
                    for (int p = 0; p < 3; ++p)
                        for (int q = 0; q < 3; ++q) A[a + p][a + q] += lambda * d[p] * d[q];
                }
                Vec Wy(n);
                for (int i = 0; i < n; ++i) {
                    const double v = constant ? s[0] * s[0] : s[i] * s[i];
                    A[i][i] += 1.0 / v;
                    Wy[i] = y[i] / v;
                }
                const Vec f = dense_solve(A, Wy);
                double trace = 0.0, residual = 0.0, total = 0.0;
                for (int i = 0; i < n; ++i) {
                    Vec e(n, 0.0);
                    e[i] = 1.0;
                    trace += dense_solve(A, e)[i];
                    residual += (y[i] - f[i]) * (y[i] - f[i]);
                    total += constant ? s[0] * s[0] : s[i] * s[i];
                }
                Vec out(n);
                const dorvix::SmootherFit fit = dorvix::smoothing_spline_at(
                    y.data(), n, s.data(), static_cast<dorvix::index_t>(s.size()), log_lambda, out.data());
                // Past lambda = e^6 the dense solve loses digits the banded
                // one keeps: its own tolerance grows with lambda.
                const double tol = 1e-9 * std::max(1.0, lambda * 1e-6);
                for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], f[i], tol) << "n " << n << " i " << i;
                EXPECT_NEAR(fit.divergence, trace, tol * n) << "n " << n << " log lambda " << log_lambda;
                EXPECT_NEAR(fit.risk, residual - total + 2 * trace, tol * n * 10);
            }
        }
    }
}

// The chosen lambda has the least score of a fine grid, to the grid's
// spacing; for long signals the search over block means lands within half a
// step of 1 on log lambda, where the score differs from the least by a
// hundredth of its own noise (sqrt(2 n) s^2) at most.
TEST(SmoothingSpline, ChoosesTheLeastScore) {
    for (int n : {200, 70000}) {
        Vec y(n);
        const Vec e = random_values(n, 3);
        for (int i = 0; i < n; ++i) y[i] = 3 * std::sin(6.0 * i / n) + 0.5 * e[i];
        const double s = 0.5;
        Vec out(n), scratch(n);
        const dorvix::SmootherFit best = dorvix::smoothing_spline(y.data(), n, &s, 1, out.data());
        double least = best.score;
        for (double r = best.log_lambda - 3; r <= best.log_lambda + 3; r += 0.25)
            least = std::min(least, dorvix::smoothing_spline_at(y.data(), n, &s, 1, r, scratch.data()).score);
        const double tol = n > 65536 ? 0.01 * std::sqrt(2.0 * n) * s * s : 1e-6 * least;
        EXPECT_LE(best.score, least + tol) << "n " << n;
    }
}

// Every degree's weighted least squares fit from one pass, against its own
// normal equations in powers of t solved densely: the fit, its residual and
// divergence (sum_i s_i^2 w_i x_i' (X'WX)^-1 x_i) and its pointwise
// variance, under one level and under a curve, on a trend far from 0 (the
// residual's closed form must not cancel the offset against the noise).
TEST(Trends, OnePassMatchesEachDegreesLeastSquares) {
    for (int n : {4, 37, 600})
        for (bool curve : {false, true}) {
            const Vec e = random_values(n, 17 + n);
            Vec y(n), s(curve ? n : 1, 0.3);
            for (int i = 0; i < n; ++i) {
                const double t = static_cast<double>(i) / n;
                if (curve) s[i] = 0.3 * std::exp(std::sin(5 * t));
                y[i] = 1e6 + 3 * t - 2 * t * t + 4 * t * t * t + s[curve ? i : 0] * e[i];
            }
            const int largest = std::min(3, n - 2);
            const dorvix::Trends trends =
                dorvix::polynomial_trends(y.data(), n, s.data(), static_cast<dorvix::index_t>(s.size()), largest);
            for (int d = 0; d <= largest; ++d) {
                const int K = d + 1;
                auto x = [&](int i, int a) { return std::pow((i - (n - 1) / 2.0) / n, a); };
                std::vector<Vec> G(K, Vec(K, 0.0));
                Vec b(K, 0.0);
                for (int i = 0; i < n; ++i) {
                    const double v = s[curve ? i : 0] * s[curve ? i : 0];
                    for (int a = 0; a < K; ++a) {
                        b[a] += x(i, a) * (y[i] - 1e6) / v;
                        for (int c = 0; c < K; ++c) G[a][c] += x(i, a) * x(i, c) / v;
                    }
                }
                const Vec beta = dense_solve(G, b);
                Vec fit(n), variance(n);
                dorvix::trend_fit(trends, d, n, fit.data(), variance.data());
                double residual = 0.0, divergence = 0.0;
                for (int i = 0; i < n; ++i) {
                    double f = 1e6;
                    Vec xi(K);
                    for (int a = 0; a < K; ++a) f += beta[a] * (xi[a] = x(i, a));
                    const Vec Ax = dense_solve(G, xi);
                    double q = 0.0;
                    for (int a = 0; a < K; ++a) q += xi[a] * Ax[a];
                    residual += (y[i] - f) * (y[i] - f);
                    divergence += q;  // s_i^2 w_i = 1
                    EXPECT_NEAR(fit[i], f, 1e-8) << "n " << n << " degree " << d << " i " << i;
                    EXPECT_NEAR(variance[i], q, 1e-10 * (1 + q)) << "n " << n << " degree " << d;
                }
                EXPECT_NEAR(trends.residual[d], residual, 1e-7 * (1 + residual)) << "n " << n << " degree " << d;
                EXPECT_NEAR(trends.divergence[d], curve ? divergence : 0.09 * K, 1e-9 * (1 + divergence))
                    << "n " << n << " degree " << d;
            }
        }
}

// White noise reads as one level near its sd; a chirp sweeping up to near
// the sampling limit, whose finest levels hold mostly signal, moves it by
// less than a third (the finest levels alone read 4 to 5 times the noise),
// and does not read as noise that changes along the signal.
TEST(NoiseLevel, WhiteNoiseAndAFastChirp) {
    const Vec la8 = {-0.07576571478927333, -0.02963552764599851, 0.49761866763201545,
                     0.8037387518059161,   0.29785779560527736,  -0.09921954357684722,
                     -0.012603967262037833, 0.0322231006040427};
    const Vec haar = {M_SQRT1_2, M_SQRT1_2};
    const dorvix::Filter<double> fh = dorvix::backward_filter(haar.data(), 2);
    const dorvix::Filter<double> fl = dorvix::backward_filter(la8.data(), 8);
    const dorvix::NoiseFilters nf{fh, fl};
    const int n = 4096;
    const Vec z = random_values(n, 11);
    EXPECT_NEAR(dorvix::constant_noise(z.data(), n, nf), 1.0, 0.06);
    Vec chirp(n);
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        phase += 2 * M_PI * (0.02 + 0.43 * i / n);
        chirp[i] = 10 * std::sin(phase) + z[i];
    }
    EXPECT_GT(dorvix::finest_mad(chirp.data(), n, fl), 3.0);
    EXPECT_NEAR(dorvix::constant_noise(chirp.data(), n, nf), 1.0, 0.3);
    // The curve from the differences, which read the chirp as noise, is no
    // higher than the spectral estimate where the windows are peaked: at most
    // 2.5 times the truth (the pilot given it then follows the chirp, and
    // what it leaves reads the noise).
    const dorvix::NoiseCurve curve = dorvix::difference_curve(chirp.data(), n, true);
    ASSERT_EQ(curve.sd.size(), static_cast<size_t>(n));
    EXPECT_LT(*std::max_element(curve.sd.begin(), curve.sd.end()), 2.5);
}

// The symmetric Beta quantile against its closed forms: Beta(1/2, 1/2) is
// the arcsine law, Beta(1, 1) the uniform, I_x(2, 2) = 3x^2 - 2x^3.
TEST(VarianceCurve, BetaQuantilesMatchTheirClosedForms) {
    for (double p : {0.25, 1e-3, 1e-7, 1e-12}) {
        const double s = std::sin(M_PI * p / 2);
        EXPECT_NEAR(dorvix::beta_lower_quantile(p, 0.5) / (s * s), 1.0, 1e-12) << p;
        EXPECT_NEAR(dorvix::beta_lower_quantile(p, 1.0) / p, 1.0, 1e-12) << p;
        const double x = dorvix::beta_lower_quantile(p, 2.0);
        EXPECT_NEAR((3 * x * x - 2 * x * x * x) / p, 1.0, 1e-10) << p;
    }
}

// One variance reads flat, near the log of its mean (each root block, of
// 1024 of the mirrored values, has a mean of its own) raised by kappa sds of
// a root block's log mean; a block of values 100 times the rest is split
// off and read within a factor 2, the rest near its own level.
TEST(VarianceCurve, FlatForOneLevelAndSplitForABurst) {
    const int N = 1024;
    const Vec z = random_values(N, 5);
    Vec q(N);
    for (int t = 0; t < N; ++t) q[t] = z[t] * z[t];
    const dorvix::VarianceOptions o{0.05, 0.05, 1.0, 0.0};
    const dorvix::VarianceCurve flat = dorvix::variance_curve(q.data(), N, 1.0, o);
    ASSERT_TRUE(flat.readable);
    EXPECT_TRUE(flat.flat);
    EXPECT_EQ(flat.splits, 0);
    double mean = 0;
    for (double v : q) mean += v / N;
    // trigamma(512) = 1 / 512 + 1 / (2 512^2) + ...
    const double sd = std::sqrt(1.0 / 512 + 1.0 / (2.0 * 512 * 512) + 1.0 / (6.0 * 512 * 512 * 512));
    for (int t = 0; t < N; t += 97) EXPECT_NEAR(flat.log_variance[t], std::log(mean) + sd, 0.1);
    EXPECT_FALSE(dorvix::any_strong_split(q.data(), N, 1.0, 0.05));
    for (int t = 500; t < 516; ++t) q[t] *= 100;
    const dorvix::VarianceCurve burst = dorvix::variance_curve(q.data(), N, 1.0, o);
    EXPECT_FALSE(burst.flat);
    EXPECT_TRUE(dorvix::any_strong_split(q.data(), N, 1.0, 0.05));
    for (int t = 502; t < 514; ++t) {
        EXPECT_GT(burst.log_variance[t], std::log(100.0 / 2)) << t;
        EXPECT_LT(burst.log_variance[t], std::log(100.0 * 2)) << t;
    }
    EXPECT_LT(std::fabs(burst.log_variance[100]), std::log(1.5));
    EXPECT_LT(std::fabs(burst.log_variance[900]), std::log(1.5));
}

}  // namespace

// Past 65536 values the spline's roughness is searched on block means: its
// score on the signal must be within a hair of the full search's, its
// roughness (where the score is not flat) within 1.5 on log lambda, and the
// fit the one at that roughness.  A smooth curve and a straight line (whose
// best roughness is the largest), one noise level and a curve.
TEST(SmoothingSpline, LongSignalsFollowTheFullSearch) {
    const dorvix::index_t n = 70001;
    const Vec z = random_values(n, 99);
    for (int kind = 0; kind < 2; ++kind)
        for (bool curve : {false, true}) {
            Vec y(n), s(curve ? n : 1, 0.5);
            for (dorvix::index_t i = 0; i < n; ++i) {
                const double t = static_cast<double>(i) / n;
                if (curve) s[i] = 0.5 * std::exp(std::sin(6.0 * t));
                y[i] = (kind == 0 ? 3 * std::sin(9 * t) + t : 2 * t) + s[curve ? i : 0] * z[i];
            }
            const dorvix::index_t count = curve ? n : 1;
            Vec blocked(n), full(n), at(n);
            const dorvix::SmootherFit b = dorvix::smoothing_spline(y.data(), n, s.data(), count, blocked.data());
            const dorvix::SmootherFit f =
                dorvix::smoothing_spline(y.data(), n, s.data(), count, full.data(), nullptr, nullptr, n);
            EXPECT_LE(b.score, f.score * (1 + 1e-4)) << "kind " << kind << " curve " << curve;
            // A line's score is flat in the roughness past the line itself.
            if (kind == 0) {
                EXPECT_LE(std::fabs(b.log_lambda - f.log_lambda), 1.5) << "curve " << curve;
            }
            dorvix::smoothing_spline_at(y.data(), n, s.data(), count, b.log_lambda, at.data());
            for (dorvix::index_t i = 0; i < n; i += 997) EXPECT_DOUBLE_EQ(blocked[i], at[i]);
        }
}
