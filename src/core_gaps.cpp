/*
 * Locates the NaN values of a signal as a Gaps record and gives each a value, so that procedures
 * needing a complete series can run. Almost everything else here takes that record and either
 * reads the observed positions alone or walks the runs of missing ones, which relies on their
 * increasing order. Two routines then raise a band's variance over the gaps, one through the
 * wavelet levels, one through a structure function estimated from the observed pairs. The last
 * function alternates denoising with refilling, so the filled values come to follow the estimate.
 */
#include "core_gaps.h"

#include <algorithm>
#include <cmath>

#include "core_denoise.h"
#include "core_engine.h"
#include "core_fft.h"
#include "core_noise.h"
#include "core_parallel.h"

namespace dorvix {

Gaps find_gaps(const double *y, index_t n) {
    Gaps g;
    g.n = n;
    for (index_t t = 0; t < n; ++t)
        if (std::isnan(y[t])) g.missing.push_back(t);
    // With nothing missing `observed` stays empty, which is_observed() reads as observed
    // everywhere and flags() turns into null.
    if (!g.none()) {
        g.observed.assign(static_cast<size_t>(n), 1);
        for (index_t t : g.missing) g.observed[t] = 0;
    }
    return g;
}

namespace {

// f(first, last, before, after) for every gap, the run of missing values
// first..last, with the observed positions on either side (-1 or n where it
// reaches an end).
template <class F>
void each_gap(const Gaps &g, F f) {
    const size_t count = g.missing.size();
    // Missing positions 3, 4 and 7 of n = 8 give f(3, 4, 2, 5) and then f(7, 7, 6, 8), where 8 = n
    // says that the second run reaches the end.
    for (size_t k = 0; k < count;) {
        const index_t first = g.missing[k];
        size_t e = k;
        while (e + 1 < count && g.missing[e + 1] == g.missing[e] + 1) ++e;
        const index_t last = g.missing[e];
        f(first, last, first - 1, last + 1);
        k = e + 1;
    }
}

}  // namespace

void fill_gaps(const double *y, const Gaps &g, double *out) {
    // Filling in place works because the lines below are computed from observed positions alone,
    // and those are never overwritten.
    if (out != y)
        for (index_t t = 0; t < g.n; ++t) out[t] = y[t];
    each_gap(g, [&](index_t first, index_t last, index_t before, index_t after) {
        const bool left = before >= 0, right = after < g.n;
        if (left && right) {
            // With 1 at position 2 and 4 at position 5, span is 3 and positions 3 and 4 get 2 and
            // 3.
            const double a = out[before], b = out[after], span = static_cast<double>(after - before);
            for (index_t t = first; t <= last; ++t)
                out[t] = a + (b - a) * static_cast<double>(t - before) / span;
            return;
        }
        // Nothing is observed, so there is no line to fit and the values stay NaN.
        if (!left && !right) return;
        const index_t want = std::max<index_t>(8, last - first + 1);
        double sw = 0, st = 0, sy = 0, stt = 0, sty = 0;
        // Walks away from the gap into the signal. Other gaps on the way are skipped without
        // counting in k, so neither NaN nor a value filled earlier enters the fit.
        for (index_t t = left ? before : after, k = 0; t >= 0 && t < g.n && k < want; t += left ? -1 : 1) {
            if (!g.is_observed(t)) continue;
            ++k;
            const double x = static_cast<double>(t);
            sw += 1; st += x; sy += y[t]; stt += x * x; sty += x * y[t];
        }
        // One observed value (a line of an image): carried on.
        const double det = sw * stt - st * st;
        // Values 1, 2, 3 at positions 0 to 2 give det = 15 - 9 = 6, slope b = (24 - 18) / 6 = 1
        // and a = 1, so position 3 is filled with 4.
        const double b = sw >= 2 && det > 0 ? (sw * sty - st * sy) / det : 0.0, a = (sy - b * st) / sw;
        for (index_t t = first; t <= last; ++t) out[t] = a + b * static_cast<double>(t);
    });
}

void refill(const Gaps &g, const double *estimate, double *fill) {
    for (index_t t : g.missing) fill[t] = estimate[t];
}

GappedSignal::GappedSignal(const double *y, index_t n) : gaps(find_gaps(y, n)) {
    if (gaps.none()) return;
    filled.resize(static_cast<size_t>(n));
    fill_gaps(y, gaps, filled.data());
}

void taken_whole(const Gaps &g, double *leverage) {
    for (index_t t : g.missing) leverage[t] = 1.0;
}

// A missing y[t] is NaN and would turn the whole sum into NaN, hence the test before it is added.
double observed_residual(const double *y, const double *f, index_t n, const Gaps *g) {
    double sum = 0.0;
    for (index_t t = 0; t < n; ++t)
        if (!g || g->is_observed(t)) sum += (y[t] - f[t]) * (y[t] - f[t]);
    return sum;
}

double observed_variance(const std::vector<double> &sigma, const Gaps &g) {
    if (sigma.size() == 1) return static_cast<double>(g.observed_count()) * sigma[0] * sigma[0];
    double sum = 0.0;
    for (index_t t = 0; t < g.n; ++t)
        if (g.is_observed(t)) sum += sigma[t] * sigma[t];
    return sum;
}

void add_gap_variance(const Gaps &g, index_t m, const Filter<double> &filter, int J,
                      engine::Pipeline &p, const std::vector<double> &shares, const NoiseLevel &sd,
                      int threads, double *variance) {
    const index_t n = g.n;
    const int L = filter.length();
    // Which of the m transformed values are observed: a value continued
    // past an end is the one it mirrors.
    std::vector<double> seen(m);
    // Positions from n to m - 1 hold the continued signal, so each takes the flag of the position
    // it mirrors.
    for (index_t t = 0; t < m; ++t) seen[t] = g.is_observed(t < n ? t : mirror_index(t, n)) ? 1.0 : 0.0;
    std::vector<double> delta(m, 0.0), w2(m), r(m), v(m), reversed(m), total(m);
    // The transform of a unit impulse yields each level's own weights, which are squared below.
    delta[0] = 1.0;
    engine::Pipeline dp(filter, m, J, threads);
    dp.forward(delta.data());
    CircularConvolver observed_share(seen.data(), m);
    CircularSums sums(m);
    // Level j (0: the coarse level) of weights w: each coefficient's share
    // r of observed weight, its variance gained v, carried back by w^2 read
    // backward.
    for (int j = J; j >= 0; --j) {
        interruption_point();
        const double *w = j > 0 ? dp.level(j) : dp.coarse();
        for (index_t k = 0; k < m; ++k) w2[k] = w[k] * w[k];
        observed_share.convolve(w2.data(), r.data());
        // The floor keeps 1 / r finite where a coefficient reads nothing observed; the cap removes
        // rounding above 1, so that no v is negative.
        for (double &share : r) share = std::min(1.0, std::max(share, 1e-6));
        auto each = [&](auto f) {
            if (j > 0) sd.each_of_level(j, L, 0, 1, m, f);
            else sd.each(0, 1, m, 0, f);
        };
        if (j == 0) {
            each([&](index_t k, double s) { v[k] = (1 / r[k] - 1) * s * s; });
        } else {
            // The prior's variance from the coefficients that read no gap
            // (from all of them where fewer than 8 do).
            const double *z = p.level(j);
            double squares = 0.0, count = 0.0, all = 0.0;
            each([&](index_t k, double s) {
                // In noise units pure noise has mean square 1, so the excess over 1 is the
                // signal's part. A level with no excess gets prior 0 and gains nothing.
                const double u = z[k] / s;
                all += u * u;
                if (r[k] > 1 - 1e-9) {
                    squares += u * u;
                    count += 1;
                }
            });
            const double mean = count >= 8 ? squares / count : all / static_cast<double>(m);
            const double prior = std::max(0.0, mean - 1);
            each([&](index_t k, double s) {
                // With prior 3 and r = 0.5 the gain is 3 / 2.5 - 3 / 4 = 0.45 noise variances;
                // with r = 1 it is 0.
                v[k] = (prior / (1 + r[k] * prior) - prior / (1 + prior)) * s * s;
            });
        }
        for (index_t k = 0; k < m; ++k) reversed[k] = w2[(m - k) % m];
        // The coarse level shares the scale 2^-J of the deepest detail level but has its own
        // entry, the last, in `shares`.
        const int level = j > 0 ? j : J;
        sums.add(v.data(), reversed.data(), std::ldexp(1.0, -level) * shares[j > 0 ? j - 1 : J]);
    }
    sums.result(total.data());
    for (index_t t = 0; t < n; ++t) variance[t] += std::max(0.0, total[t]);
}

double StructureFunction::at(double d) const {
    if (lag.empty()) return 0.0;
    // Below the shortest lag S falls linearly to 0 at distance 0; beyond the longest it stays at
    // its last value.
    if (d <= lag.front()) return value.front() * d / lag.front();
    for (size_t k = 1; k < lag.size(); ++k)
        if (d <= lag[k]) {
            const double u = (d - lag[k - 1]) / (lag[k] - lag[k - 1]);
            return value[k - 1] + u * (value[k] - value[k - 1]);
        }
    return value.back();
}

StructureFunction structure_function(const double *y, const Gaps &g, const std::vector<double> &sigma,
                                     index_t longest, index_t most) {
    StructureFunction S;
    const index_t n = g.n;
    auto var = [&](index_t t) { return sigma.size() == 1 ? sigma[0] * sigma[0] : sigma[t] * sigma[t]; };
    // After 16 the lags run 20, 25, 32, 40 and so on, which keeps their number small for long
    // gaps.
    for (double d = 1; d <= static_cast<double>(std::min(longest, n - 1));
         d = d < 16 ? d + 1 : std::ceil(d * 1.25)) {
        interruption_point();
        const index_t lag = static_cast<index_t>(d), pairs = n - lag;
        const index_t step = std::max<index_t>(1, pairs / most);
        double sum = 0.0, count = 0.0;
        for (index_t t = 0; t < pairs; t += step) {
            if (!g.is_observed(t) || !g.is_observed(t + lag)) continue;
            const double e = y[t + lag] - y[t];
            // Independent noise adds both values' variances to the expected squared difference, so
            // they are taken off pair by pair. Single terms may be negative; only the mean is
            // clipped at 0.
            sum += e * e - var(t) - var(t + lag);
            count += 1;
        }
        // A lag with no observed pair is left out, and at() interpolates across it.
        if (count == 0) continue;
        S.lag.push_back(d);
        S.value.push_back(std::max(0.0, sum / count));
    }
    return S;
}

index_t longest_lag(const Gaps &g) {
    index_t longest = 0;
    each_gap(g, [&](index_t first, index_t last, index_t before, index_t after) {
        const bool left = before >= 0, right = after < g.n;
        // For a gap at 3..4 this is 5 - 2 = 3 between observed values, but 2 at an end, the
        // distance to its farthest missing value.
        longest = std::max(longest, left && right ? after - before : last - first + 1);
    });
    return longest;
}

void add_gap_kriging(const Gaps &g, const StructureFunction &S, double *variance) {
    each_gap(g, [&](index_t first, index_t last, index_t before, index_t after) {
        const bool left = before >= 0, right = after < g.n;
        for (index_t t = first; t <= last; ++t) {
            double extra;
            if (left && right) {
                const double d = static_cast<double>(t - before), e = static_cast<double>(after - t);
                const double L = d + e;
                // For d = 1, e = 3 the weights are 3/4, 1/4 and 3/16. A straight signal, S(d) =
                // d^2, gives 0.75 + 2.25 - 3 = 0, while S(d) = d gives 0.75. An estimated S can
                // make the sum negative, hence the clipping below.
                extra = e / L * S.at(d) + d / L * S.at(e) - d * e / (L * L) * S.at(L);
            } else {
                extra = S.at(static_cast<double>(left ? t - before : after - t));
            }
            variance[t] += std::max(0.0, extra);
        }
    });
}

void widen_over_gaps(const Gaps &g, const double *y, const std::vector<double> &sigma, double *se) {
    std::vector<double> variance(g.n);
    // Variances add and standard errors do not, so the gain is made on squares and the root taken
    // last.
    for (index_t t = 0; t < g.n; ++t) variance[t] = se[t] * se[t];
    add_gap_kriging(g, structure_function(y, g, sigma, longest_lag(g)), variance.data());
    for (index_t t = 0; t < g.n; ++t) se[t] = std::sqrt(variance[t]);
}

void denoise_over_gaps(const double *y, const Gaps &g, const DenoiseOptions &o, double *out,
                       DenoiseReport *report) {
    std::vector<double> fill(y, y + g.n);
    fill_gaps(y, g, fill.data());
    DenoiseOptions filled = o;
    // The noise level is estimated once, before the rounds, so that they all use the same one. A
    // level given by the caller is kept.
    if (o.family == Family::gaussian && !(o.sigma > 0) && o.sigma_along.empty()) {
        const double s = finest_mad(fill.data(), g.n, *o.filter, g.flags());
        // Where the coefficients clear of gaps give no finite level, it is read from all those of
        // the filled signal.
        filled.sigma = std::isfinite(s) ? s : finest_mad(fill.data(), g.n, *o.filter);
    }
    for (int round = 0; round < gap_rounds; ++round) {
        *report = DenoiseReport();
        // The report is reset each round, so it describes the last one alone. Only missing
        // positions are refilled afterwards, so each round starts from the original observed
        // values.
        denoise(fill.data(), g.n, filled, out, report);
        refill(g, out, fill.data());
    }
}

}  // namespace dorvix
