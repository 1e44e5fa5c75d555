#include "core_denoise.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cmath>
#include <stdexcept>

#include "core_engine.h"
#include "core_filter.h"
#include "core_limits.h"
#include "core_noise.h"
#include "core_parallel.h"
#include "core_sure.h"
#include "dorvix_fp.h"

namespace dorvix {

using namespace engine;

const FamilyDef family_table[2] = {{Family::gaussian, "gaussian"}, {Family::poisson, "poisson"}};

namespace {

// SURE: the value of the grid 0 .. sqrt(2 log n) in 20 steps whose Stein
// risk, summed over every coefficient of the level (the mean risk of the
// decimated estimates of all shifts), is least.
double sure_threshold(const DenoiseOptions &o, index_t n, int, const double *u, index_t m,
                      double sigma) {
    SureGrid grid(std::sqrt(2 * std::log(static_cast<double>(n))));
    for (index_t t = 0; t < m; ++t) grid.add(u[t] / sigma);
    return grid.value(grid.best(o.rule, nullptr));
}

// The closed forms: n is the signal's own length, never the transformed one.
double universal_threshold(const DenoiseOptions &, index_t n, int, const double *, index_t,
                           double) {
    return std::sqrt(2 * std::log(static_cast<double>(n)));
}

// The universal threshold of the n / 2^d coefficients level d has in a
// single basis (each subband of an image's n / 4^d).
double level_threshold(const DenoiseOptions &o, index_t n, int d, const double *, index_t, double) {
    return std::sqrt(2 * std::log(std::max(std::ldexp(static_cast<double>(n), -o.axes * d), 1.0)));
}

double fixed_threshold(const DenoiseOptions &o, index_t, int, const double *, index_t, double) {
    return o.fixed;
}

// One row a method (core_denoise.h says what each column means): a new
// threshold of the plain engine is its function above and its row here.
//  name         engine             threshold            wiener rule       filters           ends                      noise       cand.  counts contin. number images: filters  ends
const MethodDef method_table[] = {
    {"auto",      Engine::adaptive, nullptr,             true,  "",        "haar,la8,la16",  "periodic,antireflection", "auto",     true,  true,  false, false, "haar,la8", "reflection"},
    {"eb",        Engine::adaptive, nullptr,             false, "",        "haar",           "periodic",                "constant", true,  true,  false, false, "la8",      "reflection"},
    {"sure",      Engine::plain,    sure_threshold,      false, "garrote", "haar",           "periodic",                "",         false, false, true,  false, "la8",      "reflection"},
    {"universal", Engine::plain,    universal_threshold, false, "hard",    "haar",           "periodic",                "",         false, true,  false, false, "la8",      "reflection"},
    {"level",     Engine::plain,    level_threshold,     false, "hard",    "haar",           "periodic",                "",         false, true,  false, false, "la8",      "reflection"},
    {"fixed",     Engine::plain,    fixed_threshold,     false, "hard",    "haar",           "periodic",                "",         false, true,  false, true,  "la8",      "reflection"},
};

}  // namespace

Rows<MethodDef> methods() { return rows_of(method_table); }

const MethodDef &method_row(const std::string &name) {
    const MethodDef *row = find_row(methods(), name);
    if (!row) throw std::invalid_argument("no threshold method \"" + name + "\"");
    return *row;
}

namespace {

index_t transformed_length(index_t n, Extension e) { return n * copies_of(e); }

int levels_of(index_t n, const DenoiseOptions &o) { return o.levels >= 0 ? o.levels : floor_log2(n); }

// Level d's threshold under the options' choice.
double threshold_of(const DenoiseOptions &o, index_t n, int d, const double *u, index_t m,
                    double sigma) {
    return o.method->threshold(o, n, d, u, m, sigma);
}

// ---- Gaussian noise ------------------------------------------------------------

// Haar: each level is made, shrunk (its threshold depends on it alone) and
// added to the estimate in turn, so no level is stored.
// Levels of unnormalised block sums S (starting at each t) and differences
// D = S[t] - S[t + h]; the orthonormal coefficient is D / 2^(d/2).
// Under a noise sd per value (`along`, m values) each coefficient is
// shrunk in units of its own sd, and the level's threshold chosen from the
// coefficients in those units.
void shrink_level(const DenoiseOptions &o, index_t n, int d, double *z, index_t m, double sigma,
                  const double *sd, DenoiseReport *report) {
    if (!sd) {
        const double t_d = threshold_of(o, n, d, z, m, sigma);
        report->thresholds.push_back(t_d);
        shrink_scaled(o.rule, z, m, sigma, t_d);
        return;
    }
    for (index_t k = 0; k < m; ++k) z[k] /= sd[k];
    const double t_d = threshold_of(o, n, d, z, m, 1.0);
    report->thresholds.push_back(t_d);
    shrink_scaled(o.rule, z, m, 1.0, t_d);
    for (index_t k = 0; k < m; ++k) z[k] *= sd[k];
}

void haar_streaming(const double *x, index_t m, int J, index_t n, const DenoiseOptions &o,
                    const std::vector<double> &along, double *out, DenoiseReport *report) {
    std::vector<double> S(x, x + m), u(m), window(m), variance, spread, sd;
    std::fill(out, out + m, 0.0);
    double sigma = o.sigma;
    if (!along.empty()) {
        variance.resize(m);
        spread.resize(m);
        sd.resize(m);
        for (index_t t = 0; t < m; ++t) variance[t] = along[t] * along[t];
    }
    for (int d = 1; d <= J; ++d) {
        interruption_point();
        haar_analysis_step(S.data(), u.data(), m, d, window.data());
        if (!along.empty()) {
            // Coefficient t reads the values t .. t + 2^d - 1 (cyclically),
            // each with weight squared 2^-d: its variance is their mean.
            const index_t w = std::min(index_t(2) << (d - 1), m);
            window_sums(variance.data(), m, w, spread.data());
            for (index_t t = 0; t < m; ++t)
                sd[t] = std::sqrt(spread[(t + w - 1) % m] / static_cast<double>(w));
            shrink_level(o, n, d, u.data(), m, 1.0, sd.data(), report);
            const double *ud = u.data();
            haar_level_synthesis([ud](index_t i) { return ud[i]; }, m, d, window.data(), out);
            continue;
        }
        if (d == 1 && sigma <= 0) {
            sigma = mad_sigma(u.data(), m);
            if (sigma == 0) {
                report->sigma = 0;
                report->unchanged = true;
                return;
            }
        }
        shrink_level(o, n, d, u.data(), m, sigma, nullptr, report);
        const double *ud = u.data();
        haar_level_synthesis([ud](index_t i) { return ud[i]; }, m, d, window.data(), out);
    }
    haar_coarse_synthesis(S.data(), m, J, window.data(), out);
    report->sigma = sigma;
}

void gaussian(const double *x, index_t m, int J, index_t n, const DenoiseOptions &o, double *out,
              DenoiseReport *report) {
    const std::vector<double> along = extend_sd(o.sigma_along, n, o.extension);
    if (o.filter->haar) {
        haar_streaming(x, m, J, n, o, along, out, report);
        return;
    }
    Pipeline p(*o.filter, m, J, o.threads);
    p.forward(x);
    if (!along.empty()) {
        const std::vector<large_vector<double>> sds = coefficient_noise(*o.filter, along.data(), m, J, o.threads);
        for (int d = 1; d <= J; ++d) {
            interruption_point();
            shrink_level(o, n, d, p.level(d), m, 1.0, sds[d - 1].data(), report);
        }
        p.inverse(out);
        return;
    }
    double sigma = o.sigma;
    if (sigma <= 0 && J > 0) {
        sigma = mad_sigma(p.level(1), m);
        if (sigma == 0) {
            report->sigma = 0;
            report->unchanged = true;
            return;
        }
    }
    report->sigma = sigma;
    for (int d = 1; d <= J; ++d) {
        interruption_point();
        shrink_level(o, n, d, p.level(d), m, sigma, nullptr, report);
    }
    p.inverse(out);
}

// ---- Poisson counts ----------------------------------------------------------
// For every pair of neighbouring block sums (F, G) the proportion F / S,
// S = F + G, is kept where the standardised difference (F - G) / sqrt(S)
// survives the threshold, shrunk by the rule, else set to one half; a member
// that counted zero is taken as half a count.  The log intensity is rebuilt
// from the log proportions with unit parent weight, each block the average of
// its estimate as the first member of the pair starting at it and as the
// second member of the pair ending with it:
//     c_{d-1}[t] = (c_d[t] + c_d[t - h]) / 2 + g_d[t],
//     g_d[t] = (log p_d[t] + log(1 - p_d[t - h])) / 2,     h = 2^(d-1).
// The averaging steps of the finer levels compose to a moving average over
// 2^(d-1) values, so level d adds that average of g_d to the log intensity
// as soon as it is made, and no level is stored; the coarsest block sums add
// their logarithms averaged over 2^J.  The intensity is the exponential,
// rescaled to the total count.
void poisson(const double *x, index_t m, int J, index_t n, const DenoiseOptions &o, double *out,
             DenoiseReport *report) {
    const RuleDef &rule = rule_def(o.rule);
    std::vector<double> S(x, x + m), p(m), g(m), window(m), logint(m, 0.0);
    // The logarithms of an even split, taken once.
    const double log_half = std::log(0.5), log1p_half = std::log1p(-0.5);
    for (int d = 1; d <= J; ++d) {
        interruption_point();
        const index_t h = index_t(1) << (d - 1);
        const double t_d = threshold_of(o, n, d, nullptr, 0, 1.0);
        report->thresholds.push_back(t_d);
        const std::vector<double> head(S.begin(), S.begin() + h);
        const double t2 = t_d * t_d;
        for (index_t t = 0; t < m; ++t) {
            const double second = t + h < m ? S[t + h] : head[t + h - m];
            const double sum = S[t] + second, diff = S[t] - second;
            const double floor_sum = std::max(sum, 1.0);
            // Most pairs are not significant, |diff| / sqrt(S) <= t: an even
            // split, known without the root.
            if (sum == 0 || diff * diff <= t2 * floor_sum) {
                p[t] = 0.5;
            } else {
                const double root = std::sqrt(floor_sum);
                const double kept = rule.value(diff / root, t_d) * root;
                const double half_count = 0.5 / floor_sum;
                p[t] = std::min(std::max((sum + kept) / (2 * floor_sum), half_count), 1 - half_count);
            }
            S[t] = sum;
        }
        auto first = [&](index_t t) { return p[t] == 0.5 ? log_half : std::log(p[t]); };
        auto second = [&](index_t t) { return p[t] == 0.5 ? log1p_half : std::log1p(-p[t]); };
        for (index_t t = 0; t < h; ++t) g[t] = (first(t) + second(t - h + m)) * 0.5;
        for (index_t t = h; t < m; ++t) g[t] = (first(t) + second(t - h)) * 0.5;
        add_moving_average(g.data(), m, h, window.data(), logint.data());
    }
    // The coarsest blocks: an empty one is taken as half a count.
    for (index_t t = 0; t < m; ++t) g[t] = std::log(J > 0 ? std::max(S[t], 0.5) : S[t]);
    add_moving_average(g.data(), m, index_t(1) << J, window.data(), logint.data());
    double total = 0.0, rate_sum = 0.0;
    for (index_t t = 0; t < m; ++t) {
        total += x[t];
        logint[t] = std::exp(logint[t]);
        rate_sum += logint[t];
    }
    const double scale = total / rate_sum;
    for (index_t t = 0; t < n; ++t) out[t] = logint[t] * scale;
}

}  // namespace

Problem check_denoise(index_t n, const DenoiseOptions &o) {
    if (n < 1) return Problem(Fault::no_values);
    if (n > limits::max_denoise_length)
        return Problem(Fault::too_many_values, static_cast<double>(n),
                       static_cast<double>(limits::max_denoise_length));
    const index_t m = transformed_length(n, o.extension);
    const int J = levels_of(n, o);
    if (J > floor_log2(m)) return Problem(Fault::denoise_too_deep, J, static_cast<double>(n), floor_log2(n));
    const int L = o.filter ? o.filter->length() : 0;
    if (L < 1) return Problem(Fault::no_taps);
    // Tap positions of the coarsest level must stay inside the int range.
    if (J > 0 && (L + 1.0) * std::ldexp(1.0, J - 1) + static_cast<double>(m) >
                     static_cast<double>(INT_MAX))
        return Problem(Fault::denoise_reach_beyond_int, J, L);
    if (o.family == Family::poisson && !o.filter->haar) return Problem(Fault::counts_need_haar);
    if (o.family == Family::poisson && o.extension == Extension::antireflection)
        return Problem(Fault::counts_no_antireflection);
    const MethodDef &method = *o.method;
    if (method.engine != Engine::plain) return Problem(Fault::method_not_plain, index_of(method));
    if (o.family == Family::poisson && !method.counts)
        return Problem(Fault::method_no_counts, index_of(method));
    if (method.continuous_rule && !rule_def(o.rule).continuous)
        return Problem(Fault::method_needs_continuous_rule, index_of(method));
    return Problem();
}

void denoise(const double *y, index_t n, const DenoiseOptions &o, double *out,
             DenoiseReport *report) {
    const index_t m = transformed_length(n, o.extension);
    const int J = levels_of(n, o);
    report->levels = J;
    report->transformed = m;
    report->sigma = o.sigma;
    // The signal as the transform takes it; the line antireflection takes
    // out is added back to the estimate.
    const Line line = o.extension == Extension::antireflection && o.family == Family::gaussian
                          ? end_line(y, n) : Line{};
    large_vector<double> extended;
    const double *x = y;
    if (o.extension != Extension::periodic) {
        extended = extend(y, n, o.extension, line);
        x = extended.data();
    }
    if (o.family == Family::poisson) {
        double total = 0.0;
        for (index_t t = 0; t < n; ++t) total += y[t];
        if (total == 0) {
            for (int d = 1; d <= J; ++d) report->thresholds.push_back(threshold_of(o, n, d, nullptr, 0, 1.0));
            std::fill(out, out + n, 0.0);
            return;
        }
        if (J == 0) {
            std::copy(y, y + n, out);
            return;
        }
        poisson(x, m, J, n, o, out, report);
        return;
    }
    if (J == 0) {
        std::copy(y, y + n, out);
        return;
    }
    // The estimate of all m values; only the first n are kept.
    std::vector<double> full;
    double *estimate = out;
    if (m != n) {
        full.resize(m);
        estimate = full.data();
    }
    gaussian(x, m, J, n, o, estimate, report);
    if (report->unchanged) {
        std::copy(y, y + n, out);
        report->thresholds.assign(J, 0.0);
        return;
    }
    if (m != n) std::copy(full.begin(), full.begin() + n, out);
    for (index_t t = 0; t < n; ++t) out[t] += line.at(t, n);
}

}  // namespace dorvix
