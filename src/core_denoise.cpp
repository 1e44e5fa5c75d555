#include "core_denoise.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "core_filter.h"
#include "core_limits.h"
#include "dorvix_fp.h"

namespace dorvix {

const ChoiceDef choice_table[4] = {
    {Choice::sure, "sure", true},
    {Choice::universal, "universal", false},
    {Choice::level, "level", false},
    {Choice::fixed, "fixed", false},
};

bool parse_choice(const std::string &name, Choice *out) {
    for (const ChoiceDef &d : choice_table)
        if (name == d.name) {
            *out = d.choice;
            return true;
        }
    return false;
}

bool parse_extension(const std::string &name, Extension *out) {
    if (name == "periodic") {
        *out = Extension::periodic;
    } else if (name == "reflection") {
        *out = Extension::reflection;
    } else {
        return false;
    }
    return true;
}

const char *name_of(Extension e) { return e == Extension::periodic ? "periodic" : "reflection"; }

namespace {

int floor_log2(index_t n) {
    int J = 0;
    while ((index_t(2) << J) <= n) ++J;
    return J;
}

index_t transformed_length(index_t n, Extension e) { return e == Extension::reflection ? 2 * n : n; }

int levels_of(index_t n, const DenoiseOptions &o) { return o.levels >= 0 ? o.levels : floor_log2(n); }

// A running sum that keeps the rounding error of every addition (Neumaier),
// so that sliding-window sums over millions of values stay as accurate as
// sums over the window alone.
struct CompensatedSum {
    double sum = 0.0, carry = 0.0;
    void add(double v) {
        const double t = sum + v;
        carry += std::fabs(sum) >= std::fabs(v) ? (sum - t) + v : (v - t) + sum;
        sum = t;
    }
    double value() const { return sum + carry; }
};

// window[t] = u[t - w + 1] + ... + u[t], indices modulo m (w <= m).
void window_sums(const double *u, index_t m, index_t w, double *window) {
    CompensatedSum s;
    for (index_t k = m - w + 1; k <= m; ++k) s.add(u[k % m]);
    window[0] = s.value();
    for (index_t t = 1; t < m; ++t) {
        s.add(u[t]);
        s.add(-u[(t - w + m) % m]);
        window[t] = s.value();
    }
}

// The MAD estimate of the noise sd from a level of orthonormal coefficients.
double mad_sigma(const double *w, index_t m) {
    std::vector<double> a(w, w + m);
    for (double &v : a) v = std::fabs(v);
    // The median as R computes it: the mean of the two middle values for an
    // even count.
    const index_t half = m / 2;
    std::nth_element(a.begin(), a.begin() + half, a.end());
    double med = a[half];
    if (m % 2 == 0) {
        const double below = *std::max_element(a.begin(), a.begin() + half);
        med = (below + med) / 2;
    }
    return med / 0.6745;
}

// The estimate of level d (finest d = 1) of a Haar stationary transform,
// added to `out`: the average over the 2^d shifts of the orthonormal
// synthesis of the coefficients u,
//     out[t] += 2^(-3d/2) (B(t) - B(t - h)),   B(t) = u[t - h + 1] + ... + u[t],
// h = 2^(d-1) (the wavelet of start a is 2^(-d/2) on [a, a+h), minus that on
// [a+h, a+2h)).  `window` holds m values of scratch.
void haar_level_synthesis(const double *u, index_t m, int d, double *window, double *out) {
    const index_t h = index_t(1) << (d - 1);
    window_sums(u, m, h, window);
    const double k = 1.0 / std::sqrt(std::ldexp(1.0, 3 * d));  // 2^(-3d/2)
    for (index_t t = 0; t < m; ++t) out[t] += k * (window[t] - window[(t - h + m) % m]);
}

// The coarse part of a Haar estimate: the block sums S of 2^J values
// (starting at each a) averaged over the blocks covering t:
//     out[t] += 2^(-2J) (S[t - 2^J + 1] + ... + S[t]).
void haar_coarse_synthesis(const double *S, index_t m, int J, double *window, double *out) {
    const index_t w = index_t(1) << J;
    window_sums(S, m, w, window);
    const double k = std::ldexp(1.0, -2 * J);
    for (index_t t = 0; t < m; ++t) out[t] += k * window[t];
}

// Threshold of level d (finest first) that does not look at the data; n is
// the signal's own length, never the transformed one.
double closed_form_threshold(const DenoiseOptions &o, index_t n, int d) {
    switch (o.choice) {
    case Choice::universal:
        return std::sqrt(2 * std::log(static_cast<double>(n)));
    case Choice::level:
        return std::sqrt(2 * std::log(std::max(std::ldexp(static_cast<double>(n), -d), 1.0)));
    default:
        return o.fixed;
    }
}

// ---- the stored pipeline (any filter) ----------------------------------------

class Pipeline {
public:
    Pipeline(const DenoiseOptions &o, index_t m, int J)
        : o_(o), m_(m), J_(J), filter_(real_filter(o.filter, o.filter_length)), z_(J) {}

    // Levels 1..J (finest first) of x into z_, the coarse smooth level into
    // coarse_.
    void forward(const double *x) {
        coarse_.assign(x, x + m_);
        std::vector<double> next(m_);
        for (int d = 1; d <= J_; ++d) {
            const index_t p = index_t(1) << (d - 1);
            z_[d - 1].resize(m_);
            correlate_periodic(coarse_.data(), m_, filter_.analysis_hi(), z_[d - 1].data(), m_, 1, p);
            correlate_periodic(coarse_.data(), m_, filter_.analysis_lo(), next.data(), m_, 1, p);
            coarse_.swap(next);
        }
    }

    std::vector<double> &level(int d) { return z_[d - 1]; }

    // The inverse from the coarse level and the (shrunk) levels into out.
    void inverse(double *out) {
        std::vector<double> c(coarse_), fine(m_);
        for (int d = J_; d >= 1; --d) {
            const index_t p = index_t(1) << (d - 1);
            double *target = d == 1 ? out : fine.data();
            std::fill(target, target + m_, 0.0);
            scatter_periodic(c.data(), m_, filter_.analysis_lo(), target, m_, 1, p);
            scatter_periodic(z_[d - 1].data(), m_, filter_.analysis_hi(), target, m_, 1, p);
            for (index_t t = 0; t < m_; ++t) target[t] *= 0.5;
            if (d > 1) c.swap(fine);
        }
        if (J_ == 0) std::copy(c.begin(), c.end(), out);
    }

    // The contribution of level d alone, coefficients u (the level's
    // synthesis), into out; `scratch` holds m values.
    void level_synthesis(int d, const double *u, double *out, double *scratch) {
        if (o_.haar) {
            std::fill(out, out + m_, 0.0);
            haar_level_synthesis(u, m_, d, scratch, out);
            return;
        }
        // Up from level d through the finer levels with no details.
        double *a = out, *b = scratch;
        if (d % 2 == 0) std::swap(a, b);  // so that the last step writes `out`
        std::fill(a, a + m_, 0.0);
        scatter_periodic(u, m_, filter_.analysis_hi(), a, m_, 1, index_t(1) << (d - 1));
        for (index_t t = 0; t < m_; ++t) a[t] *= 0.5;
        for (int e = d - 1; e >= 1; --e) {
            std::fill(b, b + m_, 0.0);
            scatter_periodic(a, m_, filter_.analysis_lo(), b, m_, 1, index_t(1) << (e - 1));
            for (index_t t = 0; t < m_; ++t) b[t] *= 0.5;
            std::swap(a, b);
        }
    }

    // The diagonal of level d's part of the estimate's hat matrix (each
    // value's weight on itself): 2^-d while the level's equivalent filter
    // does not wrap around the m values, else its folded square norm / 2^d.
    double hat_diagonal(int d) {
        const index_t L = filter_.length();
        const double support = (L - 1.0) * (std::ldexp(1.0, d) - 1.0) + 1.0;
        if (support <= static_cast<double>(m_)) return std::ldexp(1.0, -d);
        std::vector<double> c(m_, 0.0), next(m_), w(m_);
        c[0] = 1.0;
        for (int e = 1; e <= d; ++e) {
            const index_t p = index_t(1) << (e - 1);
            if (e == d) correlate_periodic(c.data(), m_, filter_.analysis_hi(), w.data(), m_, 1, p);
            correlate_periodic(c.data(), m_, filter_.analysis_lo(), next.data(), m_, 1, p);
            c.swap(next);
        }
        double norm = 0.0;
        for (double v : w) norm += v * v;
        return std::ldexp(norm, -d);
    }

    index_t length() const { return m_; }

private:
    const DenoiseOptions &o_;
    index_t m_;
    int J_;
    Filter<double> filter_;
    std::vector<std::vector<double>> z_;
    std::vector<double> coarse_;
};

// ---- SURE --------------------------------------------------------------------
// Level thresholds (in noise units) minimising Stein's unbiased estimate of
// the risk of the final, shift-averaged estimate, by one sweep of coordinate
// descent from the coarsest level to the finest over the 21 values
// 0, cap/20, ..., cap (cap = sqrt(2 log n)), every other level held.  With
// y in noise units the estimate is
//     ||fhat - y||^2 - m + 2 div,   div = coarse part + sum_d diag_d sum_t delta'(z_dt),
// and fhat - y is the sum over levels of the syntheses of delta(z_d) - z_d,
// so a level's candidates cost one synthesis each.

double slope_sum(const double *z, index_t m, Rule r, double t) {
    const RuleDef &def = rule_def(r);
    double s = 0.0;
    for (index_t i = 0; i < m; ++i) s += def.slope(z[i], t);
    return s;
}

void residual_coefficients(const double *z, index_t m, Rule r, double t, double *u) {
    const RuleDef &def = rule_def(r);
    for (index_t i = 0; i < m; ++i) u[i] = def.value(z[i], t) - z[i];
}

std::vector<double> sure_thresholds(Pipeline &p, int J, Rule r, double cap) {
    const index_t m = p.length();
    std::vector<double> grid(21);
    for (int k = 0; k < 20; ++k) grid[k] = k * (cap / 20);
    grid[20] = cap;
    std::vector<double> lambda(J, cap);
    std::vector<double> total(m, 0.0), rest(m), u(m), v(m), best(m), scratch(m);
    for (int d = 1; d <= J; ++d) {
        residual_coefficients(p.level(d).data(), m, r, cap, u.data());
        p.level_synthesis(d, u.data(), v.data(), scratch.data());
        for (index_t t = 0; t < m; ++t) total[t] += v[t];
    }
    for (int d = J; d >= 1; --d) {
        const double *z = p.level(d).data();
        residual_coefficients(z, m, r, lambda[d - 1], u.data());
        p.level_synthesis(d, u.data(), v.data(), scratch.data());
        for (index_t t = 0; t < m; ++t) rest[t] = total[t] - v[t];
        const double diag = p.hat_diagonal(d);
        double best_risk = 0.0;
        int best_k = -1;
        for (int k = 0; k <= 20; ++k) {
            residual_coefficients(z, m, r, grid[k], u.data());
            p.level_synthesis(d, u.data(), v.data(), scratch.data());
            double risk = 0.0;
            for (index_t t = 0; t < m; ++t) {
                const double e = rest[t] + v[t];
                risk += e * e;
            }
            risk += 2 * diag * slope_sum(z, m, r, grid[k]);
            if (best_k < 0 || risk < best_risk) {
                best_risk = risk;
                best_k = k;
                best.swap(v);
            }
        }
        lambda[d - 1] = grid[best_k];
        for (index_t t = 0; t < m; ++t) total[t] = rest[t] + best[t];
    }
    return lambda;
}

// ---- Gaussian noise ------------------------------------------------------------

// Haar with thresholds that do not look at the coefficients: each level is
// made, shrunk and added to the estimate in turn, so no level is stored.
// Levels of unnormalised block sums S (starting at each t) and differences
// D = S[t] - S[t + h]; the orthonormal coefficient is D / 2^(d/2).
void haar_streaming(const double *x, index_t m, int J, index_t n, const DenoiseOptions &o,
                    double *out, DenoiseReport *report) {
    std::vector<double> S(x, x + m), u(m), window(m);
    std::fill(out, out + m, 0.0);
    const RuleDef &rule = rule_def(o.rule);
    double sigma = o.sigma;
    for (int d = 1; d <= J; ++d) {
        const index_t h = index_t(1) << (d - 1);
        const double norm = std::sqrt(std::ldexp(1.0, d));
        std::vector<double> head(S.begin(), S.begin() + h);  // S[t + h] past the end wraps
        for (index_t t = 0; t < m; ++t) {
            const double second = t + h < m ? S[t + h] : head[t + h - m];
            u[t] = (S[t] - second) / norm;
            S[t] = S[t] + second;
        }
        if (d == 1 && sigma <= 0) {
            sigma = mad_sigma(u.data(), m);
            if (sigma == 0) {
                report->sigma = 0;
                report->unchanged = true;
                return;
            }
        }
        const double t_d = closed_form_threshold(o, n, d);
        report->thresholds.push_back(t_d);
        for (index_t t = 0; t < m; ++t) u[t] = sigma * rule.value(u[t] / sigma, t_d);
        haar_level_synthesis(u.data(), m, d, window.data(), out);
    }
    haar_coarse_synthesis(S.data(), m, J, window.data(), out);
    report->sigma = sigma;
}

void gaussian(const double *x, index_t m, int J, index_t n, const DenoiseOptions &o, double *out,
              DenoiseReport *report) {
    const bool streaming = o.haar && !choice_table[static_cast<int>(o.choice)].data_driven;
    if (streaming) {
        haar_streaming(x, m, J, n, o, out, report);
        return;
    }
    Pipeline p(o, m, J);
    p.forward(x);
    double sigma = o.sigma;
    if (sigma <= 0 && J > 0) {
        sigma = mad_sigma(p.level(1).data(), m);
        if (sigma == 0) {
            report->sigma = 0;
            report->unchanged = true;
            return;
        }
    }
    report->sigma = sigma;
    if (o.choice == Choice::sure) {
        for (int d = 1; d <= J; ++d)
            for (double &v : p.level(d)) v /= sigma;
        report->thresholds = sure_thresholds(p, J, o.rule, std::sqrt(2 * std::log(static_cast<double>(n))));
        for (int d = 1; d <= J; ++d)
            for (double &v : p.level(d)) v *= sigma;
    } else {
        for (int d = 1; d <= J; ++d) report->thresholds.push_back(closed_form_threshold(o, n, d));
    }
    const RuleDef &rule = rule_def(o.rule);
    for (int d = 1; d <= J; ++d) {
        const double t_d = report->thresholds[d - 1];
        for (double &v : p.level(d)) v = sigma * rule.value(v / sigma, t_d);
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
// second member of the pair ending with it; the intensity is its exponential,
// rescaled to the total count.
void poisson(const double *x, index_t m, int J, index_t n, const DenoiseOptions &o, double *out,
             DenoiseReport *report) {
    const RuleDef &rule = rule_def(o.rule);
    std::vector<double> S(x, x + m);
    std::vector<std::vector<double>> prop(J);
    for (int d = 1; d <= J; ++d) {
        const index_t h = index_t(1) << (d - 1);
        const double t_d = closed_form_threshold(o, n, d);
        report->thresholds.push_back(t_d);
        std::vector<double> head(S.begin(), S.begin() + h);
        std::vector<double> &p = prop[d - 1];
        p.resize(m);
        for (index_t t = 0; t < m; ++t) {
            const double second = t + h < m ? S[t + h] : head[t + h - m];
            const double sum = S[t] + second, diff = S[t] - second;
            const double floor_sum = std::max(sum, 1.0);
            if (sum == 0) {
                p[t] = 0.5;
            } else {
                const double root = std::sqrt(floor_sum);
                const double kept = rule.value(diff / root, t_d) * root;
                const double half_count = 0.5 / floor_sum;
                p[t] = std::min(std::max((sum + kept) / (2 * floor_sum), half_count), 1 - half_count);
            }
            S[t] = sum;
        }
    }
    // The coarsest blocks: an empty one is taken as half a count.
    std::vector<double> c(m), fine(m);
    for (index_t t = 0; t < m; ++t) c[t] = std::log(std::max(S[t], J > 0 ? 0.5 : S[t]));
    for (int d = J; d >= 1; --d) {
        const index_t h = index_t(1) << (d - 1);
        const std::vector<double> &p = prop[d - 1];
        for (index_t t = 0; t < m; ++t) {
            const index_t b = (t - h + m) % m;
            fine[t] = ((c[t] + std::log(p[t])) + (c[b] + std::log1p(-p[b]))) * 0.5;
        }
        c.swap(fine);
    }
    double total = 0.0, rate_sum = 0.0;
    for (index_t t = 0; t < m; ++t) {
        total += x[t];
        c[t] = std::exp(c[t]);
        rate_sum += c[t];
    }
    const double scale = total / rate_sum;
    for (index_t t = 0; t < n; ++t) out[t] = c[t] * scale;
}

}  // namespace

std::string check_denoise(index_t n, const DenoiseOptions &o) {
    char buffer[400];
    if (n < 1) return "`x` is empty: at least one value is needed";
    if (n > limits::max_denoise_length) {
        std::snprintf(buffer, sizeof buffer, "`x` has %.0f values; at most %.0f are supported",
                      static_cast<double>(n), static_cast<double>(limits::max_denoise_length));
        return buffer;
    }
    const index_t m = transformed_length(n, o.extension);
    const int J = levels_of(n, o);
    if (J > floor_log2(m)) {
        std::snprintf(buffer, sizeof buffer,
                      "`levels` is %d but %.0f values have at most %d levels (2^levels <= length)",
                      J, static_cast<double>(n), floor_log2(n));
        return buffer;
    }
    if (o.filter_length < 1) return "`filter` has no taps";
    // Tap positions of the coarsest level must stay inside the int range.
    if (J > 0 && (o.filter_length + 1.0) * std::ldexp(1.0, J - 1) + static_cast<double>(m) >
                     static_cast<double>(INT_MAX)) {
        std::snprintf(buffer, sizeof buffer,
                      "`levels` is %d: with a filter of %d taps the coarsest level would reach "
                      "beyond the int range; use fewer levels",
                      J, o.filter_length);
        return buffer;
    }
    if (o.family == Family::poisson && !o.haar)
        return "the count model is the Haar multiscale model: `filter` must be \"haar\" for "
               "family = \"poisson\"";
    if (o.family == Family::poisson && o.choice == Choice::sure)
        return "threshold = \"sure\" is for family = \"gaussian\"; use \"level\", \"universal\" or "
               "a number";
    if (o.choice == Choice::sure && !rule_def(o.rule).continuous)
        return "threshold = \"sure\" needs rule = \"garrote\" or \"soft\": the risk estimate does "
               "not hold for hard thresholding";
    return "";
}

void denoise(const double *y, index_t n, const DenoiseOptions &o, double *out,
             DenoiseReport *report) {
    const index_t m = transformed_length(n, o.extension);
    const int J = levels_of(n, o);
    report->levels = J;
    report->transformed = m;
    report->sigma = o.sigma;
    // The signal, followed by its mirror image when reflected.
    std::vector<double> mirrored;
    const double *x = y;
    if (o.extension == Extension::reflection) {
        mirrored.resize(m);
        std::copy(y, y + n, mirrored.begin());
        std::reverse_copy(y, y + n, mirrored.begin() + n);
        x = mirrored.data();
    }
    if (o.family == Family::poisson) {
        double total = 0.0;
        for (index_t t = 0; t < n; ++t) total += y[t];
        if (total == 0) {
            for (int d = 1; d <= J; ++d) report->thresholds.push_back(closed_form_threshold(o, n, d));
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
}

}  // namespace dorvix
