#include "core_adaptive.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core_bands.h"
#include "core_candidates.h"
#include "core_choice.h"
#include "core_counts.h"
#include "core_denoise.h"
#include "core_eb.h"
#include "core_engine.h"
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

// The square of the normal quantile of a 95 % band.
const double outside_band = 1.959963984540054 * 1.959963984540054;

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
    BandAngles band_angles;          // where a band was asked for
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

// How many coefficients of a level, around a coefficient, move the Wiener
// stage's pilot at its place.  The pilot's coefficients are those of the
// pilot estimate transformed again, p = P m(z), P the projection onto the
// stationary transform's range (P_kl = 2^-j rho_j(k - l) within level j,
// rho_j the autocorrelation of the level's weights, and P_kl P_lk summing
// to P_kk = 2^-j over all l), so the divergence's pilot term at k takes
// sum_l P_kl P_lk m'(z_l) / P_kk: the posterior median's slopes about k,
// weighted by rho_j^2 within the level (0.6 to 0.75 of the weight for la8
// and la16) and by the levels' cross-correlations across.  Below the
// threshold a slope is 0, so a coefficient's own slope alone reads its
// pilot's dependence high (twice the Monte Carlo divergence on bumps on
// the tuning seeds) and the level's window alone low (by 10-30 % on smooth
// signals and trends, where the levels around hold the signal too): the
// term takes the mean of the two.  The window holds the weights' total,
// sum_d rho_j(d)^2 (odd, at most m), centred on k; the autocorrelation of
// a level is that of the filters' products, exact to level 3, and a level
// further doubles it.
std::vector<index_t> pilot_widths(const Filter<double> &filter, int J, index_t m) {
    auto autocorrelation = [](const std::vector<double> &h, index_t step) {
        const index_t L = static_cast<index_t>(h.size());
        std::vector<double> r(static_cast<size_t>(2 * (L - 1) * step + 1), 0.0);
        for (index_t d = -(L - 1); d <= L - 1; ++d) {
            double v = 0.0;
            for (index_t l = std::max<index_t>(0, -d); l < L && l + d < L; ++l) v += h[l] * h[l + d];
            r[static_cast<size_t>((d + L - 1) * step)] = v;
        }
        return r;
    };
    auto convolve = [](const std::vector<double> &a, const std::vector<double> &b) {
        std::vector<double> c(a.size() + b.size() - 1, 0.0);
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != 0.0)
                for (size_t k = 0; k < b.size(); ++k) c[i + k] += a[i] * b[k];
        return c;
    };
    std::vector<index_t> widths(static_cast<size_t>(J));
    std::vector<double> lows{1.0};  // the autocorrelation of the finer levels' low-pass products
    double total = 0.0;
    for (int j = 1; j <= J; ++j) {
        if (j <= 3) {
            const std::vector<double> rho = convolve(lows, autocorrelation(filter.hi, index_t(1) << (j - 1)));
            double sum = 0.0;
            const double centre = rho[rho.size() / 2];
            for (double r : rho) sum += r * r;
            total = sum / (centre * centre);
            lows = convolve(lows, autocorrelation(filter.lo, index_t(1) << (j - 1)));
        } else {
            total *= 2;
        }
        const index_t w = std::max<index_t>(1, static_cast<index_t>(std::lround(total)));
        widths[static_cast<size_t>(j - 1)] = std::min(m % 2 ? m : m - 1, w | 1);
    }
    return widths;
}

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
    Stage stage;
    stage.priors = priors;
    for (const eb::Prior &prior : priors) stage.thresholds.push_back(eb::threshold(prior.w, prior.a));
    // The band, while the levels are as made, measured from the estimate's
    // coefficients: the posterior medians (the Wiener stage's pilot), or in
    // Haar those of the estimate its risk keeps.
    BandCentre centre;
    centre.rule = Centre::posterior_median;
    centre.priors = priors;
    for (double th : stage.thresholds) centre.zero_below.push_back(th * (1 - 1e-9));
    centre.lambda = std::sqrt(2 * std::log(static_cast<double>(n)));
    auto make_band = [&](Centre rule) {
        if (!variance) return;
        centre.rule = rule;
        stage.band_angles = wavelet_band(t.sd, t.m, n, f.filter, J, p, centre, threads, variance);
    };
    const bool haar_choice = wiener && f.filter.haar;
    if (!haar_choice) make_band(Centre::posterior_median);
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
        const eb::Median median(prior);
        double *lev = first ? first->slope.data() : nullptr;
        const double slopes = over_level(t, j, L, threads, [&](index_t i, double s) {
            const double u = z[i] / s;
            if (std::fabs(u) <= zero_below) {
                scratch[i] = 0.0;
                if (lev) lev[i] = 0.0;
                return 0.0;
            }
            const eb::Shrunk shrunk = median(u);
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
        Values().swap(hard);
        make_band(stage.hard ? Centre::hard : Centre::posterior_median);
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
    const std::vector<index_t> widths = pilot_widths(f.filter, J, t.m);
    Values sums(t.m + 1);
    p.stream(full, full, [&](int j, const double *P) {
        double *z = p.level(j);
        const eb::Prior &prior = priors[j - 1];
        const double zero_below = stage.thresholds[j - 1] * (1 - 1e-9);
        const eb::Median median(prior);
        // The risk of c = 2 less that of c = 1; in the same pass the
        // posterior median's slopes, then their running sums: a
        // coefficient's pilot moves with the coefficients around it
        // (pilot_widths()).  The leverage keeps the coefficient's own.
        double *S = sums.data();
        const double change = over_level(t, j, L, threads, [&](index_t i, double s) {
            const double u = z[i] / s;
            S[i + 1] = std::fabs(u) > zero_below ? median(u).slope : 0.0;
            return wiener_change(z[i], P[i], s * s);
        });
        const double c = wiener_constant(change);
        constants += c;
        S[0] = 0.0;
        for (index_t i = 0; i < t.m; ++i) S[i + 1] += S[i];
        const index_t w = widths[j - 1], half = w / 2;
        const double mean_of = 1.0 / static_cast<double>(w);
        // The sum of the slopes of coefficients a .. b - 1, cyclically (0 <= a
        // + m, b <= 2m).
        auto window = [&](index_t a, index_t b) {
            const double M = S[t.m];
            auto at = [&](index_t k) { return k < 0 ? S[k + t.m] - M : k > t.m ? S[k - t.m] + M : S[k]; };
            return at(b) - at(a);
        };
        double *lev = second ? second->slope.data() : nullptr;
        const double slopes = over_level(t, j, L, threads, [&](index_t i, double s) {
            const double p2 = P[i] * P[i], cs2 = c * s * s, denom = p2 + cs2;
            const double g = p2 / denom;
            double slope = g, lev_slope = g;
            const double u = z[i] / s;
            if (std::fabs(u) > zero_below && denom > 0) {
                const double dg = z[i] * 2 * P[i] * cs2 / (denom * denom);
                lev_slope += dg * (S[i + 1] - S[i]);
                slope += dg * 0.5 * (window(i - half, i - half + w) * mean_of + (S[i + 1] - S[i]));
            }
            z[i] *= g;
            if (lev) lev[i] = lev_slope;
            return slope * s * s;
        });
        if (second) second->add(j);
        div += std::ldexp(slopes, -j);
    });
    stage.gain = J > 0 ? constants / J : 1.0;
    p.inverse_with(full, [&](int j, double *) { return static_cast<const double *>(p.level(j)); });
    // The pilot's share of the divergence is approximate (pilot_widths()).
    // Under one noise level the Wiener estimate rarely loses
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

// Steps 3 and 4 on a signal with gaps, y filled (core_gaps.h): rounds of
// the estimate, each made on the signal with its gaps filled by the last
// (at the rounds' fixed point the filled values are the estimate's own: only
// the observed values speak); the band and the leverage from the last.  t
// holds the first round's transform and the noise sd of the coefficients,
// which the rounds keep.
Stage estimate_over_gaps(Transformed &t, const Gaps &gaps, Extension e, const double *y, index_t n,
                         const CandidateFilter &f, int J, bool wiener, int threads, double *out,
                         double *variance, double *leverage) {
    Values fill(y, y + n);
    Stage stage;
    for (int round = 0; round < gap_rounds; ++round) {
        const bool last = round + 1 == gap_rounds;
        if (round > 0) {
            t.line = e == Extension::antireflection ? end_line(fill.data(), n) : Line();
            t.x = extend(fill.data(), n, e, t.line);
        }
        stage = estimate(t, fill.data(), n, f, J, wiener, threads, out, last ? variance : nullptr,
                         last ? leverage : nullptr);
        refill(gaps, out, fill.data());
    }
    if (variance) {
        t.line = e == Extension::antireflection ? end_line(fill.data(), n) : Line();
        t.x = extend(fill.data(), n, e, t.line);
        Pipeline p(f.filter, t.m, J, threads);
        p.forward_taking(t.x);
        add_gap_variance(gaps, t.m, f.filter, J, p, level_factors(f.filter, t.m, J).share, t.sd, threads,
                         variance);
    }
    return stage;
}

}  // namespace

BandAngles posterior_band(const double *y, index_t n, const Filter<double> &filter, Extension e,
                    const std::vector<double> &sigma, int levels, Centre rule, int threads,
                    double *variance) {
    const int J = levels >= 0 ? levels : floor_log2(n);
    if (n < 2 || J == 0) {
        for (index_t i = 0; i < n; ++i) variance[i] = 0.0;
        return BandAngles();
    }
    Transformed t = transformed(y, n, e, sigma);
    if (!t.sd.constant()) t.sd.levels = coefficient_noise(filter, t.sd.at.data(), t.m, J, threads);
    Pipeline p(filter, t.m, J, threads);
    p.forward_taking(t.x);
    BandCentre centre;
    centre.rule = rule;
    if (rule == Centre::posterior_median) {
        centre.priors = fit_priors(p, t.sd, t.m, filter.length(), J, n);
        for (const eb::Prior &prior : centre.priors)
            centre.zero_below.push_back(eb::threshold(prior.w, prior.a) * (1 - 1e-9));
    }
    centre.lambda = std::sqrt(2 * std::log(static_cast<double>(n)));
    return wavelet_band(t.sd, t.m, n, filter, J, p, centre, threads, variance);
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
        if (local) {
            for (index_t t = 0; t < m; ++t) {
                const index_t last = t + std::min(w, m) - 1;
                const double s2 = spread[last < m ? last : last - m] / static_cast<double>(w);
                const double a = std::fabs(u[t]) / std::sqrt(s2);
                if (std::fabs(a - lambda) < h_near) near += 1.0;
                if (a > lambda) kept += s2;
                else u[t] = 0.0;
            }
        } else {
            // In units of the one level: |u| against lambda s, the band
            // about it against h s.
            const double s2 = sigma[0] * sigma[0], sd = sigma[0];
            const double above = lambda * sd, low = (lambda - h_near) * sd, high = (lambda + h_near) * sd;
            for (index_t t = 0; t < m; ++t) {
                const double a = std::fabs(u[t]);
                if (a > low && a < high) near += 1.0;
                if (a > above) kept += s2;
                else u[t] = 0.0;
            }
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
// With gaps (o.gaps; y filled) each half has its own, and a missing value
// is no prediction's error (0); a half with fewer than 4 observed values
// gives no errors (an empty result).
std::vector<double> held_out_errors(const double *y, index_t n, const AdaptiveOptions &o,
                                    const std::vector<double> &s, int J) {
    std::vector<double> error(n, 0.0);
    for (index_t parity = 0; parity < 2; ++parity) {
        const index_t m = (n - parity + 1) / 2;
        Values half(m), fit(m);
        std::vector<double> sd(s.size() == 1 ? 1 : m, s[0]);
        Gaps half_gaps;
        half_gaps.n = m;
        for (index_t k = 0; k < m; ++k) {
            half[k] = y[2 * k + parity];
            if (s.size() > 1) sd[k] = s[2 * k + parity];
            if (o.gaps && !o.gaps->is_observed(2 * k + parity)) half_gaps.missing.push_back(k);
        }
        AdaptiveOptions in_half = o;
        in_half.gaps = nullptr;
        if (!half_gaps.none()) {
            if (half_gaps.observed_count() < 4) return {};
            half_gaps.observed.assign(m, 1);
            for (index_t k : half_gaps.missing) half_gaps.observed[k] = 0;
            in_half.gaps = &half_gaps;
        }
        AdaptiveReport unused;
        mean_given_noise(half.data(), m, in_half, sd, std::min(J, floor_log2(m)), fit.data(), &unused,
                         nullptr);
        for (index_t t = 1 - parity; t < n; t += 2) {
            if (o.gaps && !o.gaps->is_observed(t)) continue;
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
    if (e0.empty() || e1.empty()) return false;
    double sum = 0, sum2 = 0;
    for (index_t t = 0; t < n; ++t) {
        const double d = e1[t] - e0[t];
        sum += d;
        sum2 += d * d;
    }
    // Over the observed values (a missing one's difference is 0).
    const double N = static_cast<double>(pilot.gaps ? pilot.gaps->observed_count() : n), mean = sum / N;
    const double se = std::sqrt(std::max(sum2 / N - mean * mean, 0.0) / N);
    return mean > NoiseModel::held_out_z * se;
}

}  // namespace

void adaptive_denoise(const double *data, index_t n, const AdaptiveOptions &options, double *out,
                      AdaptiveReport *report, double *se) {
    // Missing values: the procedure runs on the signal with its gaps filled
    // and reads the noise from the observed values alone (core_gaps.h).
    const GappedSignal gapped(data, n);
    const double *y = gapped.values(data);
    AdaptiveOptions with_gaps;
    if (!gapped.gaps.none()) {
        with_gaps = options;
        with_gaps.gaps = &gapped.gaps;
    }
    const AdaptiveOptions &o = gapped.gaps.none() ? options : with_gaps;
    const unsigned char *observed = gapped.gaps.flags();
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
        given ? o.sigma : std::vector<double>{constant_noise(y, n, nf, o.threads, observed)};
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
        NoiseCurve curve = difference_curve(y, n, force, o.threads, observed);
        report->noise_statistic = static_cast<double>(curve.splits);
        if (!curve.sd.empty() && (force || !curve.flat)) {
            AdaptiveOptions pilot = o;
            pilot.check = false;
            Values fit(n), leverage(n);
            AdaptiveReport unused;
            mean_given_noise(y, n, pilot, curve.sd, J, fit.data(), &unused, nullptr, leverage.data());
            taken_whole(gapped.gaps, leverage.data());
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
    const Stage stage =
        o.gaps ? estimate_over_gaps(t, *o.gaps, report->extension, y, n, chosen, J, o.wiener,
                                    o.threads, out, variance, leverage)
               : estimate(t, y, n, chosen, J, o.wiener, o.threads, out, variance, leverage);
    t = Transformed();
    // Over a gap every estimate's band gains the variance of the truth about
    // the line between its values on either side, which no fit to the
    // observed values can read (core_gaps.h).
    auto finish_se = [&] {
        if (!se) return;
        if (o.gaps)
            add_gap_kriging(*o.gaps, structure_function(y, *o.gaps, sigma, longest_lag(*o.gaps)), se);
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
    report->band_angles = stage.band_angles;
    if (!o.wiener || !o.check) {
        finish_se();
        return;
    }
    // Step 5: the estimate and the simple ones it competes with, each
    // scored (core_choice.h), then averaged by exponential weights of their
    // scores, exp(-(score - least) / (2 v)), v the noise variance per value
    // that the least score reads from its own residuals (residual / (V -
    // D)): the score is to first order V plus the risk, so near ties, whose
    // difference is within the scores' own noise, share the estimate, and a
    // candidate a few v behind takes nothing (Leung and Barron 2006).
    // Weights below 1e-12 of their sum are dropped.  The spline and Haar's
    // hard estimate are kept in arrays of their own; a polynomial is made
    // again where it is mixed in (it is cheap).
    double total = 0.0;
    for (index_t i = 0; i < n; ++i) total += sigma.size() == 1 ? sigma[0] * sigma[0] : sigma[i] * sigma[i];
    // With gaps every candidate is scored by its fit to the observed values.
    // The wavelet and Haar's estimates are made on the signal with its gaps
    // filled by the wavelet estimate; their divergence over the observed
    // values is taken as the geometric mean of the observed share of their
    // trace and the whole of it (core_gaps.h).
    const Gaps *gaps = o.gaps;
    Values refilled;
    const unsigned char *observed = gaps ? gaps->flags() : nullptr;
    const double observed_share = gaps ? observed_variance(sigma, *gaps) / total : 1.0;
    total *= observed_share;
    const double div_share = std::sqrt(observed_share);
    if (gaps) {
        refilled.assign(y, y + n);
        refill(*gaps, out, refilled.data());
        y = refilled.data();
    }
    report->check_risks.assign(kept_count, NAN);
    report->scores.assign(kept_count, NAN);
    report->shares.assign(kept_count, NAN);
    if (o.keep_candidates) report->candidates.assign(static_cast<size_t>(n) * kept_count, NAN);
    std::vector<double> div(kept_count, NAN), residual(kept_count, NAN);
    // Over the observed values alone, with gaps.
    auto residual_of = [&](const double *f) { return observed_residual(y, f, n, gaps); };
    // The noise variance per observed value.
    const double per_value = total / static_cast<double>(gaps ? gaps->observed_count() : n);
    // f: the candidate's values, for the benchmark's copy (keep_candidates).
    auto score = [&](Kept kept, const double *f, double r, double d) {
        const int row = static_cast<int>(kept);
        residual[row] = r;
        div[row] = d;
        report->scores[row] = choice_score(r, d, total);
        report->check_risks[row] = r - total + 2 * d;
        if (o.keep_candidates) std::copy(f, f + n, report->candidates.begin() + static_cast<size_t>(n) * row);
    };
    // The wavelet estimate's divergence holds its shrinkage's slopes given
    // the levels' priors; the priors are fitted to the same data, which adds
    // about half a degree of freedom per level (against Monte Carlo
    // divergences on the tuning seeds: 2 to 4 missing on trends, where the
    // estimate keeps about 15).
    score(Kept::wavelet, out, residual_of(out), stage.div * div_share + 0.5 * J * per_value);
    // The wavelet estimate's Stein risk counts its Wiener stage as under one
    // noise level (no higher than its pilot's).
    report->check_risks[static_cast<int>(Kept::wavelet)] = stage.risk;
    const index_t s_count = static_cast<index_t>(sigma.size());
    Values spline(n), spline_variance(se ? n : 0), hard(n), work(n), work_variance(se ? n : 0);
    // Haar's hard estimate, the spline and every polynomial (from one pass;
    // a fit is made only where it is used) read the data alone: each is made
    // whole on one thread, the longest first, so their values do not depend
    // on the threads.
    SmootherFit spline_fit;
    double hard_div = 0.0;
    Trends trends;
    parallel_pieces(3, o.threads, [&](index_t k) {
        if (k == 0) {
            hard_div = haar_hard(y, n, sigma, J, hard.data());
        } else if (k == 1) {
            if (n >= 4)
                spline_fit = smoothing_spline(y, n, sigma.data(), s_count, spline.data(),
                                              se ? spline_variance.data() : nullptr, observed);
        } else {
            trends = polynomial_trends(y, n, sigma.data(), s_count,
                                       std::min<int>(largest_trend_degree, static_cast<int>(n) - 2),
                                       observed);
        }
    });
    BandAngles spline_angles;
    if (n >= 4) {
        report->spline_log_lambda = spline_fit.log_lambda;
        spline_angles = spline_fit.angles;
        score(Kept::spline, spline.data(), spline_fit.residual, spline_fit.divergence);
    }
    score(Kept::haar_hard, hard.data(), residual_of(hard.data()), hard_div * div_share);
    for (const KeptDef &row : kept_table) {
        if (row.degree < 0 || row.degree > trends.largest) continue;
        if (o.keep_candidates) trend_fit(trends, row.degree, n, work.data());
        score(row.kept, work.data(), trends.residual[row.degree], trends.divergence[row.degree]);
    }
    // The weights; the first of equal least scores leads.
    int lead = 0;
    for (int k = 1; k < kept_count; ++k)
        if (report->scores[k] < report->scores[lead]) lead = k;
    const double least = report->scores[lead];
    const double temperature = 2 * residual[lead] / (total - div[lead]) * per_value;
    std::vector<double> weight(kept_count, 0.0);
    double sum = 0.0;
    for (int k = 0; k < kept_count; ++k) {
        if (std::isnan(report->scores[k])) continue;
        weight[k] = k == lead ? 1.0
                    : temperature > 0 && std::isfinite(least) ? std::exp(-(report->scores[k] - least) / temperature)
                                                              : 0.0;
        sum += weight[k];
    }
    double mixed_div = 0.0;
    int mixed = 0;
    for (int k = 0; k < kept_count; ++k) {
        if (std::isnan(report->scores[k])) continue;
        weight[k] = weight[k] < 1e-12 * sum ? 0.0 : weight[k];
    }
    sum = 0.0;
    for (double w : weight) sum += w;
    for (int k = 0; k < kept_count; ++k) {
        if (std::isnan(report->scores[k])) continue;
        report->shares[k] = weight[k] /= sum;
        mixed_div += weight[k] * div[k];
        mixed += weight[k] > 0;
    }
    report->kept = static_cast<Kept>(lead);
    report->df = sigma.size() == 1 ? mixed_div / (sigma[0] * sigma[0]) : NAN;
    // Haar's hard estimate's band, over gaps with each coefficient's share
    // of information (core_gaps.h).
    auto haar_band = [&](double *v) {
        const BandAngles angles = posterior_band(y, n, o.haar.filter, Extension::periodic, sigma, J,
                                                 Centre::hard, o.threads, v);
        if (!gaps) return angles;
        NoiseLevel sd;
        sd.at = sigma;
        if (!sd.constant()) sd.levels = coefficient_noise(o.haar.filter, sigma.data(), n, J, o.threads);
        Pipeline p(o.haar.filter, n, J, o.threads);
        p.forward(y);
        add_gap_variance(*gaps, n, o.haar.filter, J, p, level_factors(o.haar.filter, n, J).share, sd,
                         o.threads, v);
        return angles;
    };
    // Each candidate of a weight, with its band where one is asked for: its
    // pointwise variance (the wavelet estimate's is in se; a polynomial's
    // and Haar's hard estimate's are made in `work_variance`) and angles.
    struct Candidate {
        const double *f, *v;
        BandAngles angles;
    };
    auto candidate = [&](int k, bool band) -> Candidate {
        const Kept kept = static_cast<Kept>(k);
        double *wv = band ? work_variance.data() : nullptr;
        if (kept == Kept::wavelet) return {out, se, stage.band_angles};
        if (kept == Kept::spline) return {spline.data(), band ? spline_variance.data() : nullptr, spline_angles};
        if (kept == Kept::haar_hard) {
            BandAngles angles;
            if (band) angles = haar_band(wv);
            return {hard.data(), wv, angles};
        }
        BandAngles angles;
        trend_fit(trends, kept_table[k].degree, n, work.data(), wv, band ? &angles : nullptr);
        return {work.data(), wv, angles};
    };
    // A candidate's expected squared error at value i.  A linear smoother
    // (the spline, a polynomial) has its bias where the signal changes
    // faster than it follows: there it leaves the wavelet estimate's 95 %
    // band, and its distance from that estimate (out, of variance se) beyond
    // the estimate's own variance counts as the smoother's squared bias.
    auto error_at = [&](int k, const Candidate &c, index_t i) {
        const Kept kept = static_cast<Kept>(k);
        if (kept == Kept::wavelet || kept == Kept::haar_hard) return c.v[i];
        const double d = out[i] - c.f[i], v = se[i];
        return d * d > outside_band * v ? c.v[i] + d * d - v : c.v[i];
    };
    if (mixed == 1) {
        report->risk = report->check_risks[lead];
        if (lead != static_cast<int>(Kept::wavelet)) {
            const Candidate c = candidate(lead, se != nullptr);
            if (se) {
                for (index_t i = 0; i < n; ++i) se[i] = error_at(lead, c, i);
                report->band_angles = c.angles;
            }
            std::copy(c.f, c.f + n, out);
        }
        finish_se();
        return;
    }
    // The mix, and its band: by convexity its error (mu - sum_k w_k F_k)^2
    // is at most sum_k w_k (mu - F_k)^2, so its expected squared error is
    // taken as the candidates' by their shares, each as where it is kept
    // alone; its angles are theirs by their shares, which makes the chance
    // that its error passes the band the mixture of theirs.  The mix's
    // divergence holds the weights' own dependence on the data: a score
    // moves with y_i by about -2 (y_i - F_ki), so the weights move the mix
    // by 2 / temperature times the candidates' spread about it,
    // sum_i s_i^2 sum_k w_k (F_ki - F_i)^2 (Leung and Barron's identity).
    // The wavelet estimate (in out, its variance in se) is read to the end.
    Values mix(n, 0.0), mix_variance(se ? n : 0, 0.0);
    for (int k = 0; k < kept_count; ++k) {
        if (!(weight[k] > 0)) continue;
        const double *f = candidate(k, false).f;
        for (index_t i = 0; i < n; ++i) mix[i] += weight[k] * f[i];
    }
    double spread = 0.0;
    BandAngles mix_angles;
    for (int k = 0; k < kept_count; ++k) {
        if (!(weight[k] > 0)) continue;
        const Candidate c = candidate(k, se != nullptr);
        const double w = weight[k];
        for (index_t i = 0; i < n; ++i) {
            const double d = c.f[i] - mix[i];
            if (!observed || observed[i])
                spread += w * d * d * (sigma.size() == 1 ? sigma[0] * sigma[0] : sigma[i] * sigma[i]);
        }
        if (se) {
            for (index_t i = 0; i < n; ++i) mix_variance[i] += w * error_at(k, c, i);
            mix_angles.add(c.angles, w);
        }
    }
    mixed_div += 2 * spread / temperature;
    report->df = sigma.size() == 1 ? mixed_div / (sigma[0] * sigma[0]) : NAN;
    std::copy(mix.begin(), mix.end(), out);
    if (se) {
        std::copy(mix_variance.begin(), mix_variance.end(), se);
        report->band_angles = mix_angles;
    }
    report->risk = residual_of(out) - total + 2 * mixed_div;
    finish_se();
}

void adaptive_counts(const double *x, index_t n, const AdaptiveOptions &o, double *out,
                     AdaptiveReport *report, bool *with_multiscale, double *se) {
    if (se) std::fill(se, se + n, 0.0);
    // Missing counts: the root has the same gaps, which the Gaussian
    // procedure estimates; the totals are of the observed counts, and the
    // multiscale model takes the gaps filled by the root's estimate.
    const GappedSignal gapped(x, n);
    const Gaps &gaps = gapped.gaps;
    const double *counts = gapped.values(x);
    double total = 0;
    for (index_t t = 0; t < n; ++t)
        if (gaps.is_observed(t)) total += x[t];
    const double observed = static_cast<double>(gaps.observed_count());
    *with_multiscale = false;
    // Nothing to smooth: all zero, a single count, or no level asked for
    // (the root's inverse is no exact inverse of whole counts, so they are
    // not sent through it).
    if (total == 0 || n < 2 || o.levels == 0) {
        std::copy(counts, counts + n, out);
        report->levels = o.levels >= 0 ? o.levels : floor_log2(n);
        return;
    }
    Values root(n);
    for (index_t t = 0; t < n; ++t) root[t] = anscombe_root(x[t]);
    Values filled_root(root.begin(), root.end());
    fill_gaps(filled_root.data(), gaps, filled_root.data());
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
    g.sigma.assign(1, std::max(constant_noise(filled_root.data(), n, nf, o.threads, gaps.flags()),
                               anscombe_sd(total / observed)));
    // The root's estimate is made in out and mapped back there.
    adaptive_denoise(root.data(), n, g, out, report, se);
    Values().swap(root);
    // The closed form of the exact unbiased inverse; below the root of zero
    // counts the intensity is 0.
    for (index_t t = 0; t < n; ++t) out[t] = anscombe_inverse(out[t]);
    if (total / observed < 2) {
        DenoiseOptions m;
        m.family = Family::poisson;
        m.method = &method_row("level");
        m.rule = Rule::hard;
        m.filter = &o.haar.filter;
        m.levels = o.levels;
        Values multiscale(n), filled(counts, counts + n);
        refill(gaps, out, filled.data());
        DenoiseReport unused;
        denoise(filled.data(), n, m, multiscale.data(), &unused);
        for (index_t t = 0; t < n; ++t) out[t] = (out[t] + multiscale[t]) / 2;
        *with_multiscale = true;
    }
    // The total of the counts is kept: the inverse of the root is unbiased
    // only on average, and rounds low counts up.
    double sum = 0;
    for (index_t t = 0; t < n; ++t)
        if (gaps.is_observed(t)) sum += out[t];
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
