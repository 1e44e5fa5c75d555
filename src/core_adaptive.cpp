#include "core_adaptive.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core_candidates.h"
#include "core_choice.h"
#include "core_counts.h"
#include "core_denoise.h"
#include "core_eb.h"
#include "core_engine.h"
#include "core_fft.h"
#include "core_memory.h"
#include "core_noise.h"
#include "core_parallel.h"
#include "core_smoother.h"
#include "core_stages.h"
#include "core_trend.h"
#include "dorvix_fp.h"

namespace dorvix {

using namespace engine;

namespace {

using Values = large_vector<double>;

// The signal as one candidate transforms it.
struct Transformed {
    Values x;      // m values
    Line line;     // taken out of the signal before it was extended
    NoiseLevel sd; // per transformed value, or one
    index_t m = 0;
};

Transformed transformed(const double *y, index_t n, Extension e, const std::vector<double> &sigma) {
    Transformed t;
    if (e == Extension::antireflection) t.line = end_line(y, n);
    t.x = extend(y, n, e, t.line);
    t.m = static_cast<index_t>(t.x.size());
    t.sd.at = extend_sd(sigma, n, e);
    return t;
}

// f(i, s) for every coefficient i of level j (filter of L taps) whose noise
// sd is s, shared out over threads; the sum of what f returns.
template <class F>
double over_level(const Transformed &t, int j, int L, int threads, F f) {
    return parallel_sum(t.m, threads, [&](index_t a, index_t b) {
        double sum = 0.0;
        t.sd.each_of_level(j, L, a, 1, b - a, [&](index_t k, double s) { sum += f(a + k, s); });
        return sum;
    });
}

struct Stage {
    std::vector<double> thresholds;  // per level, finest first
    std::vector<eb::Prior> priors;
    double gain = 0.0;               // the Wiener constants' mean (0: none)
    bool hard = false;               // the hard universal estimate had the smaller risk
    double risk = 0.0;               // Stein's risk of the estimate (with the second stage)
    double df = NAN;                 // its degrees of freedom, under one noise level
    double div = 0.0;                // its divergence over the n values (variance-weighted)
};

// The degrees of freedom of an estimate of the first n of the m transformed
// values from its divergence over all m (variance-weighted, as in
// stein_risk()): defined under one noise level only.
double degrees_of_freedom(const Transformed &t, index_t n, double div) {
    if (!t.sd.constant()) return NAN;
    return div * static_cast<double>(n) / t.sd.sum_of_squares(t.m);
}

// The density of |z| at t under a level's prior: 2 phi(t) ((1 - w) + w G(t)).
double prior_density(const eb::Prior &prior, double t) {
    const eb::Parts parts = eb::parts(t, prior.a);
    return 2 * std::exp(-0.5 * t * t) / std::sqrt(2 * M_PI) *
           ((1 - prior.w) + prior.w * std::exp(std::min(parts.logG, 700.0)));
}

// Stein's risk of an estimate of the first n of the m transformed values
// (the rest mirror them) with divergence `div` over all m.
double stein_risk(const double *full, const Transformed &t, const double *y, index_t n,
                  double div) {
    double residual = 0.0;
    for (index_t i = 0; i < n; ++i) {
        const double r = full[i] + t.line.at(i, n) - y[i];
        residual += r * r;
    }
    const double share = static_cast<double>(n) / static_cast<double>(t.m);
    return residual - t.sd.sum_of_squares(t.m) * share + 2 * div * share;
}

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
void band_variance(const Transformed &t, index_t n, const Filter<double> &filter, int J,
                   const std::vector<eb::Prior> &priors, Pipeline &p, int threads,
                   double *variance) {
    const index_t m = t.m;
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
        t.sd.each_of_level(j, L, 0, 1, m, [&](index_t k, double s) {
            v[k] = eb::posterior_moments(z[k] / s, prior.w, prior.a).variance * s * s;
        });
        add_level(dp.level(j), std::ldexp(1.0, -j) * shares[j - 1]);
    }
    // The coarse level: its coefficients' noise variance, exact under a
    // noise curve.
    const double *g = dp.coarse();
    if (t.sd.constant()) {
        std::fill(v.begin(), v.end(), t.sd.at[0] * t.sd.at[0]);
    } else {
        std::vector<double> g2(m), s2(m);
        for (index_t k = 0; k < m; ++k) {
            g2[k] = g[k] * g[k];
            s2[k] = t.sd.at[k] * t.sd.at[k];
        }
        CircularConvolver(s2.data(), m).convolve(g2.data(), v.data());
    }
    add_level(g, std::ldexp(1.0, -J) * shares[J]);
    sums.result(total.data());
    std::copy(total.begin(), total.begin() + n, variance);
}

// The estimate's pointwise leverage, the derivative of its value at t with
// respect to y[t]: level j's coefficients, each of slope g (its shrinkage's
// derivative), add 2^-j times their slopes weighted by their weights
// squared at t, taken here as even over the span each coefficient reads
// (its values k - span + 1 .. k); the coarse level adds 2^-J.  What a fit
// takes out of its residuals: E (y - fit)^2 is about s^2 (1 - leverage).
struct Leverage {
    index_t m;
    int L;
    std::vector<double> slope, total, prefix;
    Leverage(index_t m, int L) : m(m), L(L), slope(m, 0.0), total(m, 0.0), prefix(m + 1) {}
    void add(int j) {
        const index_t span = std::min<index_t>(m, (index_t(1) << j) - 1) * (L - 1) + 1;
        const index_t reach = std::min(span, m);
        prefix[0] = 0.0;
        for (index_t k = 0; k < m; ++k) prefix[k + 1] = prefix[k] + slope[k];
        const double w = std::ldexp(1.0, -j) / static_cast<double>(reach);
        for (index_t t = 0; t < m; ++t) {
            // coefficients t .. t + reach - 1, cyclically
            const index_t last = t + reach;
            const double sum = last <= m ? prefix[last] - prefix[t]
                                         : prefix[m] - prefix[t] + prefix[last - m];
            total[t] += w * sum;
        }
    }
    void finish(int J, index_t n, double *out) const {
        for (index_t t = 0; t < n; ++t) out[t] = std::min(total[t] + std::ldexp(1.0, -J), 1.0);
    }
};

// Steps 3 and 4 in one candidate's transform; the first n values of the
// estimate, with the line added back, into out.  Memory: the J stored levels
// and three arrays of the transformed length (the coarse level and the
// inverse's two), the periodic estimate made in `out` itself; an extended
// signal (2n values) needs one array more.
Stage estimate(Transformed &t, const double *y, index_t n, const CandidateFilter &f, int J,
               bool wiener, int threads, double *out, double *variance, double *leverage = nullptr) {
    const int L = f.filter.length();
    // The first stage's leverage where it is the estimate (or Haar's); the
    // second stage's where that runs.
    std::unique_ptr<Leverage> first, second;
    if (leverage) {
        if (!wiener || f.filter.haar) first.reset(new Leverage(t.m, L));
        if (wiener) second.reset(new Leverage(t.m, L));
    }
    Pipeline p(f.filter, t.m, J, threads);
    p.forward_taking(t.x);
    const std::vector<eb::Prior> priors = fit_priors(p, t.sd, t.m, L, J, n);
    if (variance) band_variance(t, n, f.filter, J, priors, p, threads, variance);
    Stage stage;
    stage.priors = priors;
    for (const eb::Prior &prior : priors) stage.thresholds.push_back(eb::threshold(prior.w, prior.a));
    // The estimate of all m values: in out where the signal is not extended.
    Values extended;
    if (t.m != n) extended.resize(t.m);
    double *full = t.m == n ? out : extended.data();
    auto finish = [&](const double *estimate) {
        for (index_t i = 0; i < n; ++i) out[i] = estimate[i] + t.line.at(i, n);
    };
    // The posterior medians, level by level as the inverse needs them, and
    // the divergence of their estimate.
    double eb_div = t.sd.sum_of_squares(t.m) / std::ldexp(1.0, J);
    p.inverse_with(full, [&](int j, double *scratch) {
        const double *z = p.level(j);
        const eb::Prior &prior = priors[j - 1];
        const double zero_below = stage.thresholds[j - 1] * (1 - 1e-9);
        double *lev = first ? first->slope.data() : nullptr;
        const double slopes = over_level(t, j, L, threads, [&](index_t i, double s) {
            const double u = z[i] / s;
            if (std::fabs(u) <= zero_below) {
                scratch[i] = 0.0;
                if (lev) lev[i] = 0.0;
                return 0.0;
            }
            const eb::Shrunk shrunk = eb::posterior_median(u, prior.w, prior.a);
            scratch[i] = shrunk.value * s;
            if (lev) lev[i] = shrunk.slope;
            return shrunk.slope * s * s;
        });
        if (first) first->add(j);
        eb_div += std::ldexp(slopes, -j);
        return static_cast<const double *>(scratch);
    });
    const double share = static_cast<double>(n) / static_cast<double>(t.m);
    if (!wiener) {
        if (leverage) first->finish(J, n, leverage);
        stage.df = degrees_of_freedom(t, n, eb_div);
        stage.div = eb_div * share;
        if (t.m != n) finish(full);
        return stage;
    }
    // In Haar the Wiener stage keeps noise beside the jumps that piecewise
    // constant signals are made of, and loses to the empirical Bayes
    // estimate itself: Haar's estimate is that one, or the hard universal
    // estimate (near ideal on exactly sparse coefficients) where its risk is
    // the smaller.
    if (f.filter.haar) {
        // The hard rule's divergence has, besides the kept coefficients, a
        // jump term: lambda times the density of |z| at lambda summed over
        // the coefficients, taken from the level's prior.
        const double eb_risk = stein_risk(full, t, y, n, eb_div);
        const double lambda = std::sqrt(2 * std::log(static_cast<double>(n)));
        double div = t.sd.sum_of_squares(t.m) / std::ldexp(1.0, J);
        Values hard(t.m);
        p.inverse_with(hard.data(), [&](int j, double *scratch) {
            const double *z = p.level(j);
            double *lev = second ? second->slope.data() : nullptr;
            const double kept = over_level(t, j, L, threads, [&](index_t i, double s) {
                const double u = z[i] / s;
                const bool keep = u > lambda || u < -lambda;
                scratch[i] = keep ? z[i] : 0.0;
                if (lev) lev[i] = keep ? 1.0 : 0.0;
                return keep ? s * s : 0.0;
            });
            if (second) second->add(j);
            const double weight = t.sd.sum_of_squares(t.m);
            div += std::ldexp(kept + lambda * prior_density(priors[j - 1], lambda) * weight, -j);
            return static_cast<const double *>(scratch);
        });
        const double hard_risk = stein_risk(hard.data(), t, y, n, div);
        if (hard_risk < eb_risk) {
            finish(hard.data());
            stage.hard = true;
        } else if (t.m != n) {
            finish(full);
        }
        if (leverage) (stage.hard ? second : first)->finish(J, n, leverage);
        stage.risk = std::min(hard_risk, eb_risk);
        stage.df = degrees_of_freedom(t, n, stage.hard ? div : eb_div);
        stage.div = (stage.hard ? div : eb_div) * share;
        return stage;
    }
    // The pilot's coefficients, level by level (made in the pilot's own
    // array, which the transform copies first): each level of the signal
    // takes the gain constant of its smaller risk.  The estimate's
    // divergence holds the gains' dependence on the pilot: a coefficient's
    // gain g = p^2 / (p^2 + c s^2) moves with its pilot p by
    // dg/dp = 2 p c s^2 / (p^2 + c s^2)^2, and the pilot with the coefficient
    // by the posterior median's slope, taken at the coefficient's own place
    // (the projection's diagonal, 2^-j at level j, as for the gains).
    double constants = 0.0;
    const double eb_risk = stein_risk(full, t, y, n, eb_div);
    double div = t.sd.sum_of_squares(t.m) / std::ldexp(1.0, J);
    p.stream(full, full, [&](int j, const double *P) {
        double *z = p.level(j);
        const eb::Prior &prior = priors[j - 1];
        const double zero_below = stage.thresholds[j - 1] * (1 - 1e-9);
        // The risk of c = 2 less that of c = 1.
        const double change = over_level(t, j, L, threads, [&](index_t i, double s) {
            return wiener_change(z[i], P[i], s * s);
        });
        const double c = wiener_constant(change);
        constants += c;
        double *lev = second ? second->slope.data() : nullptr;
        const double slopes = over_level(t, j, L, threads, [&](index_t i, double s) {
            const double p2 = P[i] * P[i], cs2 = c * s * s, denom = p2 + cs2;
            const double g = p2 / denom;
            double slope = g;
            const double u = z[i] / s;
            if (std::fabs(u) > zero_below && denom > 0) {
                const double pilot_slope = eb::posterior_median(u, prior.w, prior.a).slope;
                slope += z[i] * 2 * P[i] * cs2 / (denom * denom) * pilot_slope;
            }
            z[i] *= g;
            if (lev) lev[i] = slope;
            return slope * s * s;
        });
        if (second) second->add(j);
        div += std::ldexp(slopes, -j);
    });
    stage.gain = J > 0 ? constants / J : 1.0;
    p.inverse_with(full, [&](int j, double *) { return static_cast<const double *>(p.level(j)); });
    // The pilot's share of the divergence, taken at each coefficient's own
    // place, runs high (a kept coefficient's neighbours move its pilot less
    // than it does).  Under one noise level the Wiener estimate rarely loses
    // to its pilot, whose risk is exact: the smaller of the two.  Under a
    // noise curve, which is estimated, the higher risk stands: a burst the
    // curve misses lets noise through a wavelet estimate far more than
    // through the smoothing spline it is checked against.
    if (leverage) second->finish(J, n, leverage);
    const double wiener_risk = stein_risk(full, t, y, n, div);
    stage.risk = t.sd.constant() ? std::min(wiener_risk, eb_risk) : wiener_risk;
    stage.df = degrees_of_freedom(t, n, div);
    stage.div = div * share;
    if (t.m != n) finish(full);
    return stage;
}

}  // namespace

void posterior_band(const double *y, index_t n, const Filter<double> &filter, Extension e,
                    const std::vector<double> &sigma, int levels, int threads, double *variance) {
    const int J = levels >= 0 ? levels : floor_log2(n);
    if (n < 2 || J == 0) {
        for (index_t i = 0; i < n; ++i) variance[i] = 0.0;
        return;
    }
    Transformed t = transformed(y, n, e, sigma);
    if (!t.sd.constant()) t.sd.levels = coefficient_noise(filter, t.sd.at.data(), t.m, J, threads);
    Pipeline p(filter, t.m, J, threads);
    p.forward_taking(t.x);
    const std::vector<eb::Prior> priors = fit_priors(p, t.sd, t.m, filter.length(), J, n);
    band_variance(t, n, filter, J, priors, p, threads, variance);
}

namespace {

// Haar's hard universal estimate of y (periodic), made in `out`, and its
// divergence (variance-weighted): the rule's divergence has, besides the kept coefficients, a
// jump term: lambda times the density of |z| / s at lambda (read from the
// level's coefficients within 0.3 of it) times the level's noise energy.
// Haar's levels have closed forms: each is made from block sums, shrunk and
// added to the estimate in turn (no level stored), and a coefficient's noise
// variance under a noise curve is the mean of the values' over its 2^j.
double haar_hard(const double *y, index_t n, const std::vector<double> &sigma, int J,
                 double *out) {
    const index_t m = n;
    const bool local = sigma.size() > 1;
    std::vector<double> S(y, y + m), u(m), window(m), variance, spread;
    std::fill(out, out + m, 0.0);
    double energy = 0.0;
    if (local) {
        variance.resize(m);
        spread.resize(m);
        for (index_t t = 0; t < m; ++t) energy += variance[t] = sigma[t] * sigma[t];
    } else {
        energy = static_cast<double>(m) * sigma[0] * sigma[0];
    }
    const double lambda = std::sqrt(2 * std::log(static_cast<double>(n))), h_near = 0.3;
    double div = energy / std::ldexp(1.0, J);
    for (int d = 1; d <= J; ++d) {
        interruption_point();
        const index_t w = index_t(2) << (d - 1);
        haar_analysis_step(S.data(), u.data(), m, d, window.data());
        // Coefficient t reads the values t .. t + 2^d - 1 (cyclically).
        if (local) window_sums(variance.data(), m, std::min(w, m), spread.data());
        double kept = 0.0, near = 0.0;
        for (index_t t = 0; t < m; ++t) {
            double s2 = sigma[0] * sigma[0];
            if (local) s2 = spread[(t + w - 1) % m] / static_cast<double>(w);
            const double a = std::fabs(u[t]) / std::sqrt(s2);
            if (std::fabs(a - lambda) < h_near) near += 1.0;
            if (a > lambda) kept += s2;
            else u[t] = 0.0;
        }
        div += std::ldexp(kept + lambda * near / (2 * h_near * static_cast<double>(m)) * energy, -d);
        const double *ud = u.data();
        haar_level_synthesis([ud](index_t i) { return ud[i]; }, m, d, window.data(), out);
    }
    haar_coarse_synthesis(S.data(), m, J, window.data(), out);
    return div;
}

// The sd of 2 sqrt(X + 3/8) for X Poisson with mean lambda > 0, summed over
// the counts within 12 sd of the mean (and 30 more); past lambda = 10^4 it
// is 1 to within 1e-9.
double anscombe_sd(double lambda) {
    if (lambda > 1e4) return 1.0;
    const double spread = 12 * std::sqrt(lambda) + 30;
    const double first = std::max(0.0, std::floor(lambda - spread)), last = std::ceil(lambda + spread);
    double mass = 0, mean = 0, square = 0;
    for (double k = first; k <= last; ++k) {
        const double p = std::exp(k * std::log(lambda) - lambda - std::lgamma(k + 1));
        const double r = 2 * std::sqrt(k + 3.0 / 8);
        mass += p;
        mean += p * r;
        square += p * r * r;
    }
    mean /= mass;
    return std::sqrt(std::max(square / mass - mean * mean, 0.0));
}

// What a noise model's mean errs by on values it was not fitted to: the
// mean estimated from the values of one parity given the model's sd there
// (s: one value or n), the other parity's values predicted by the midpoints
// of its fit; both ways, the squared prediction error of every value.
std::vector<double> held_out_errors(const double *y, index_t n, const AdaptiveOptions &o,
                                    const std::vector<double> &s, int J) {
    std::vector<double> error(n, 0.0);
    for (index_t parity = 0; parity < 2; ++parity) {
        const index_t m = (n - parity + 1) / 2;
        Values half(m), fit(m);
        std::vector<double> sd(s.size() == 1 ? 1 : m, s[0]);
        for (index_t k = 0; k < m; ++k) {
            half[k] = y[2 * k + parity];
            if (s.size() > 1) sd[k] = s[2 * k + parity];
        }
        AdaptiveReport unused;
        mean_given_noise(half.data(), m, o, sd, std::min(J, floor_log2(m)), fit.data(), &unused,
                         nullptr);
        for (index_t t = 1 - parity; t < n; t += 2) {
            // The values of this parity next to t are fit[left] and fit[left + 1].
            const index_t left = (t - parity - 1) / 2;
            const double prediction = t < parity ? fit[0]
                                      : left + 1 < m ? (fit[left] + fit[left + 1]) / 2 : fit[m - 1];
            error[t] = (y[t] - prediction) * (y[t] - prediction);
        }
    }
    return error;
}

// Whether the mean given the curve predicts held-out values worse than the
// mean given one level, by more than NoiseModel::held_out_z standard errors
// of the mean difference of their squared errors.  Sharp features of the
// signal (spikes, a chirp near the sampling limit) read as bursts from the
// differences and from what a pilot given them leaves: the mean given one
// level follows them, and predicts the other half of the values better.  A
// burst of noise makes the differences there large and erratic, so a curve
// gives way only where the loss is clear (reading a burst low costs far more).
bool curve_costs(const double *y, index_t n, const AdaptiveOptions &pilot,
                 const std::vector<double> &level, const std::vector<double> &curve, int J) {
    const std::vector<double> e0 = held_out_errors(y, n, pilot, level, J);
    const std::vector<double> e1 = held_out_errors(y, n, pilot, curve, J);
    double sum = 0, sum2 = 0;
    for (index_t t = 0; t < n; ++t) {
        const double d = e1[t] - e0[t];
        sum += d;
        sum2 += d * d;
    }
    const double N = static_cast<double>(n), mean = sum / N;
    const double se = std::sqrt(std::max(sum2 / N - mean * mean, 0.0) / N);
    return mean > NoiseModel::held_out_z * se;
}

}  // namespace

void adaptive_denoise(const double *y, index_t n, const AdaptiveOptions &o, double *out,
                      AdaptiveReport *report, double *se) {
    if (se) std::fill(se, se + n, 0.0);
    const int J = o.levels >= 0 ? o.levels : floor_log2(n);
    report->levels = J;
    if (n < 2 || J == 0) {
        std::copy(y, y + n, out);
        report->sigma = o.sigma;
        return;
    }
    const bool given = !o.sigma.empty();
    const NoiseFilters nf{o.haar.filter, o.la8.filter};
    std::vector<double> sigma =
        given ? o.sigma : std::vector<double>{constant_noise(y, n, nf, o.threads)};
    if (std::all_of(sigma.begin(), sigma.end(), [](double s) { return s == 0; })) {
        std::copy(y, y + n, out);
        report->sigma = sigma;
        report->unchanged = true;
        return;
    }
    report->local = given && sigma.size() > 1;
    if (!given && o.noise != Noise::constant) {
        // The curve from the signal's differences; where it is not flat, a
        // pilot estimate given it (unchecked), and the curve again from what
        // the pilot leaves, which resolves the noise to single values and
        // does not read a jump or a spike the pilot follows as noise.
        const bool force = o.noise == Noise::local;
        NoiseCurve curve = difference_curve(y, n, force, o.threads);
        report->noise_statistic = static_cast<double>(curve.splits);
        if (!curve.sd.empty() && (force || !curve.flat)) {
            AdaptiveOptions pilot = o;
            pilot.check = false;
            Values fit(n), leverage(n);
            AdaptiveReport unused;
            mean_given_noise(y, n, pilot, curve.sd, J, fit.data(), &unused, nullptr, leverage.data());
            NoiseCurve again =
                residual_curve(y, fit.data(), leverage.data(), n);
            report->noise_statistic = static_cast<double>(again.splits);
            if (!again.sd.empty()) curve = std::move(again);
            if (!force && !curve.flat && curve_costs(y, n, pilot, sigma, curve.sd, J))
                curve.flat = true;
            if (force || !curve.flat) {
                sigma = std::move(curve.sd);
                report->local = true;
            }
        }
    }
    report->sigma = sigma;
    mean_given_noise(y, n, o, sigma, J, out, report, se);
}

void mean_given_noise(const double *y, index_t n, const AdaptiveOptions &o,
                      const std::vector<double> &sigma, int J, double *out,
                      AdaptiveReport *report, double *se, double *leverage) {
    // Step 2: the candidates' risks, extension by extension (one extended
    // signal at a time), reported filter-major; the first of equal risks wins.
    const size_t E = o.extensions.size(), F = o.filters.size();
    report->risks.assign(F * E, 0.0);
    // The filters share out over the threads, each run with its arrays.
    const index_t parts = std::min<index_t>(static_cast<index_t>(F), std::max(o.threads, 1));
    const index_t per = (static_cast<index_t>(F) + parts - 1) / parts;
    size_t best = 0;
    {
    std::vector<RankingBuffers> buffers(static_cast<size_t>(parts));
    for (size_t e = 0; e < E; ++e) {
        const Transformed t = transformed(y, n, o.extensions[e], sigma);
        parallel_pieces(parts, o.threads, [&](index_t part) {
            const index_t last = std::min<index_t>(static_cast<index_t>(F), (part + 1) * per);
            for (index_t k = part * per; k < last; ++k) {
                const CandidateFilter &f = o.filters[k];
                report->risks[k * E + e] =
                    candidate_risk(t.x.data(), t.m, n, f.filter, J, t.sd, buffers[part]);
            }
        });
    }
    }
    for (size_t i = 1; i < report->risks.size(); ++i)
        if (report->risks[i] < report->risks[best]) best = i;
    report->filter = static_cast<int>(best / E);
    report->extension = o.extensions[best % E];
    const CandidateFilter &chosen = o.filters[report->filter];
    Transformed t = transformed(y, n, report->extension, sigma);
    if (!t.sd.constant())
        t.sd.levels = coefficient_noise(chosen.filter, t.sd.at.data(), t.m, J, o.threads);
    // The pointwise variance of the estimate kept, in se until the end.
    double *variance = se;
    const Stage stage = estimate(t, y, n, chosen, J, o.wiener, o.threads, out, variance, leverage);
    t = Transformed();
    auto finish_se = [&] {
        if (se)
            for (index_t i = 0; i < n; ++i) se[i] = std::sqrt(std::max(se[i], 0.0));
    };
    report->thresholds = stage.thresholds;
    for (const eb::Prior &prior : stage.priors) {
        report->weights.push_back(prior.w);
        report->scales.push_back(prior.a);
    }
    report->gain = stage.gain;
    report->hard = stage.hard;
    report->kept = Kept::wavelet;
    report->df = stage.df;
    if (!o.wiener || !o.check) {
        finish_se();
        return;
    }
    // Step 5: the estimate against the simple ones it competes with, by
    // their scores; the first of equal scores is kept.  Each candidate is
    // made in `work` (its variance in `work_variance`) and copied out only
    // where it leads.
    double total = 0.0;
    for (index_t i = 0; i < n; ++i) total += sigma.size() == 1 ? sigma[0] * sigma[0] : sigma[i] * sigma[i];
    report->check_risks.assign(kept_count, NAN);
    report->scores.assign(kept_count, NAN);
    if (o.keep_candidates) report->candidates.assign(static_cast<size_t>(n) * kept_count, NAN);
    double least = INFINITY;
    // Enter the candidate of row `kept` made in f with divergence div (and,
    // for a band, its pointwise variance in v): kept where its score is the
    // least so far.
    auto enter = [&](Kept kept, const double *f, double div, const double *v) {
        double residual = 0.0;
        for (index_t i = 0; i < n; ++i) residual += (y[i] - f[i]) * (y[i] - f[i]);
        const int row = static_cast<int>(kept);
        const double score = choice_score(residual, div, total);
        report->scores[row] = score;
        report->check_risks[row] = residual - total + 2 * div;
        if (o.keep_candidates) std::copy(f, f + n, report->candidates.begin() + static_cast<size_t>(n) * row);
        if (!(score < least)) return false;
        least = score;
        report->kept = kept;
        report->df = sigma.size() == 1 ? div / (sigma[0] * sigma[0]) : NAN;
        if (f != out) std::copy(f, f + n, out);
        if (se && v && v != se) std::copy(v, v + n, se);
        return true;
    };
    enter(Kept::wavelet, out, stage.div, se);
    // The wavelet estimate's Stein risk counts its Wiener stage as under one
    // noise level (no higher than its pilot's).
    report->check_risks[static_cast<int>(Kept::wavelet)] = stage.risk;
    Values work(n), work_variance(se ? n : 0);
    double *wv = se ? work_variance.data() : nullptr;
    const index_t s_count = static_cast<index_t>(sigma.size());
    if (n >= 4) {
        const SmootherFit fit = smoothing_spline(y, n, sigma.data(), s_count, work.data(), wv);
        report->spline_log_lambda = fit.log_lambda;
        enter(Kept::spline, work.data(), fit.divergence, wv);
    }
    {
        const double div = haar_hard(y, n, sigma, J, work.data());
        if (enter(Kept::haar_hard, work.data(), div, nullptr) && se)
            posterior_band(y, n, o.haar.filter, Extension::periodic, sigma, J, o.threads, se);
    }
    for (const KeptDef &row : kept_table) {
        if (row.degree < 0 || row.degree + 1 >= n) continue;
        const double div = polynomial_trend(y, n, sigma.data(), s_count, row.degree, work.data(), wv);
        enter(row.kept, work.data(), div, wv);
    }
    finish_se();
}

void adaptive_counts(const double *x, index_t n, const AdaptiveOptions &o, double *out,
                     AdaptiveReport *report, bool *with_multiscale, double *se) {
    if (se) std::fill(se, se + n, 0.0);
    double total = 0;
    for (index_t t = 0; t < n; ++t) total += x[t];
    *with_multiscale = false;
    // Nothing to smooth: all zero, a single count, or no level asked for
    // (the root's inverse is no exact inverse of whole counts, so they are
    // not sent through it).
    if (total == 0 || n < 2 || o.levels == 0) {
        std::copy(x, x + n, out);
        report->levels = o.levels >= 0 ? o.levels : floor_log2(n);
        return;
    }
    Values root(n);
    for (index_t t = 0; t < n; ++t) root[t] = anscombe_root(x[t]);
    AdaptiveOptions g = o;
    g.noise = Noise::constant;
    // The root's noise is Gaussian only roughly (far from it at low counts),
    // which Stein's risk needs: the estimate is not checked against the
    // spline (the multiscale model covers sparse counts).
    g.check = false;
    // The median-based estimate of the root's noise sd runs low on counts,
    // whose neighbours tie often (sparse counts: mostly zero); it is kept no
    // lower than the sd of the root of one Poisson count at the mean.
    const NoiseFilters nf{o.haar.filter, o.la8.filter};
    g.sigma.assign(1, std::max(constant_noise(root.data(), n, nf, o.threads),
                               anscombe_sd(total / static_cast<double>(n))));
    // The root's estimate is made in out and mapped back there.
    adaptive_denoise(root.data(), n, g, out, report, se);
    Values().swap(root);
    // The closed form of the exact unbiased inverse; below the root of zero
    // counts the intensity is 0.
    for (index_t t = 0; t < n; ++t) out[t] = anscombe_inverse(out[t]);
    if (total / static_cast<double>(n) < 2) {
        DenoiseOptions m;
        m.family = Family::poisson;
        m.method = &method_row("level");
        m.rule = Rule::hard;
        m.filter = &o.haar.filter;
        m.levels = o.levels;
        Values multiscale(n);
        DenoiseReport unused;
        denoise(x, n, m, multiscale.data(), &unused);
        for (index_t t = 0; t < n; ++t) out[t] = (out[t] + multiscale[t]) / 2;
        *with_multiscale = true;
    }
    // The total of the counts is kept: the inverse of the root is unbiased
    // only on average, and rounds low counts up.
    double sum = 0;
    for (index_t t = 0; t < n; ++t) sum += out[t];
    if (sum > 0) {
        const double scale = total / sum;
        for (index_t t = 0; t < n; ++t) out[t] *= scale;
    }
    // The root's standard error on the scale of the counts: the root
    // 2 sqrt(x + 3/8) moves with the intensity by 1 / sqrt(x + 3/8).
    if (se)
        for (index_t t = 0; t < n; ++t) se[t] *= std::sqrt(out[t] + 3.0 / 8);
}

}  // namespace dorvix
