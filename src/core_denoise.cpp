#include "core_denoise.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cmath>
#include <cstdio>

#include "core_engine.h"
#include "core_filter.h"
#include "core_limits.h"
#include "dorvix_fp.h"

namespace dorvix {

using namespace engine;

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

namespace {

index_t transformed_length(index_t n, Extension e) { return n * copies_of(e); }

int levels_of(index_t n, const DenoiseOptions &o) { return o.levels >= 0 ? o.levels : floor_log2(n); }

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

// ---- SURE --------------------------------------------------------------------
// Level thresholds (in noise units) minimising Stein's unbiased estimate of
// the risk of the final, shift-averaged estimate, by one sweep of coordinate
// descent from the coarsest level to the finest over the 21 values
// 0, cap/20, ..., cap (cap = sqrt(2 log n)), every other level held.  With
// y in noise units the estimate is
//     ||fhat - y||^2 - m + 2 div,   div = coarse part + sum_d diag_d sum_t delta'(z_dt),
// and fhat - y is the sum over levels of the syntheses of delta(z_d) - z_d,
// so a level's candidates cost one synthesis each.

// The risk of a level's candidate l, up to terms that do not depend on l:
// with u_l = delta_l(z) - z and P the level's synthesis,
//     ||rest + P u_l||^2 = ||rest - P z||^2 + 2 <P'(rest - P z), delta_l> + ||P delta_l||^2,
// so after one synthesis and one analysis per level, w = P'(rest - P z),
//     risk(l) = 2 <w, delta_l> + ||P delta_l||^2 + 2 diag sum_t delta_l'(z_t) + const.
// delta_l is zero wherever |z| <= l.  For Haar, P v(t) = c (B(t) - B(t - h)),
// c = 2^(-3d/2), B the sums of v over windows of h ending at t: a dense
// candidate takes one pass over z and one over B; a sparse one (few kept
// coefficients) only its kept coefficients, since P delta is then piecewise
// constant, changing only h and 2h after each of them.  Other filters run
// the synthesis for every candidate.

// The terms of a Haar candidate from every coefficient: sum_t w_t delta_t,
// sum_t delta_t' and sum_t (B(t) - B(t - h))^2, B(t) the window sums of delta
// (of h values ending at t) taken from the running sums P (kept in `prefix`):
// B(t) - B(t - h) = P(t) - 2 P(t - h) + P(t - 2h), cyclically.
template <class R>
void haar_dense_terms(const double *__restrict z, const double *__restrict w,
                      double *__restrict prefix, index_t m, index_t h, double l, double *cross,
                      double *slope, double *norm) {
    double c = 0.0, s = 0.0, P = 0.0;
    for (index_t t = 0; t < m; ++t) {
        const double zt = z[t];
        if (zt > l || zt < -l) {
            const double v = R::value(zt, l);
            c += w[t] * v;
            s += R::slope(zt, l);
            P += v;
        }
        prefix[t] = P;
    }
    const double total = P;
    // P(t - k) for t - k < 0 is P(t - k + m) - total.
    double n = 0.0;
    const index_t h2 = 2 * h;
    for (index_t t = 0; t < h; ++t) {
        const double e = prefix[t] - 2 * (prefix[t - h + m] - total) + (prefix[t - h2 + m] - total);
        n += e * e;
    }
    for (index_t t = h; t < h2; ++t) {
        const double e = prefix[t] - 2 * prefix[t - h] + (prefix[t - h2 + m] - total);
        n += e * e;
    }
    for (index_t t = h2; t < m; ++t) {
        const double e = prefix[t] - 2 * prefix[t - h] + prefix[t - h2];
        n += e * e;
    }
    *cross = c;
    *slope = s;
    *norm = n;
}

class LevelCandidates {
public:
    // `w` and `b` hold m values of scratch each.
    LevelCandidates(Pipeline &p, bool haar, Rule r, index_t m, double *w, double *b)
        : p_(p), haar_(haar), rule_(r), m_(m), w_(w), b_(b) {}

    void select(int d, const double *z) {
        d_ = d;
        z_ = z;
        h_ = index_t(1) << (d - 1);
        c2_ = std::ldexp(1.0, -3 * d);
    }

    // The synthesis of u_l = delta_l(z) - z into out (`scratch`: m values).
    void residual_synthesis(double l, double *out, double *scratch) {
        const RuleDef &def = rule_def(rule_);
        const double *z = z_;
        if (haar_) {
            std::fill(out, out + m_, 0.0);
            p_.haar_synthesis_of([&def, z, l](index_t t) { return def.value(z[t], l) - z[t]; }, d_,
                                 out, scratch);
            return;
        }
        std::vector<double> u(m_);
        for (index_t t = 0; t < m_; ++t) u[t] = def.value(z[t], l) - z[t];
        p_.level_synthesis(d_, u.data(), out, scratch);
    }

    // The per-level part against `rest`, which is left as it was.
    void prepare(const double *rest) {
        diag_ = p_.hat_diagonal(d_);
        // w = P'(rest - P z)
        p_.level_synthesis(d_, z_, w_, b_);
        for (index_t t = 0; t < m_; ++t) w_[t] = rest[t] - w_[t];
        if (haar_) {
            window_sums(w_, m_, h_, b_);
            const double c = 1.0 / std::sqrt(std::ldexp(1.0, 3 * d_));
            for (index_t a = 0; a < m_; ++a) {
                index_t first = a + h_ - 1, second = a + 2 * h_ - 1;
                if (first >= m_) first -= m_;
                if (second >= m_) second -= m_;
                w_[a] = c * (b_[first] - b_[second]);
            }
            p_.haar_adjoint_to_levels(d_, w_, b_);
        } else {
            std::vector<double> v(w_, w_ + m_);
            p_.level_adjoint(d_, v.data(), w_, b_);
        }
    }

    // risk(l) - const for every value of the (increasing) grid.
    std::vector<double> risks(const std::vector<double> &grid) {
        return rule_ == Rule::garrote ? risks_of<rules::Garrote>(grid) : risks_of<rules::Soft>(grid);
    }

private:
    // How many coefficients each candidate keeps, from one pass (above[k]:
    // the |z| in (grid[k-1], grid[k]]); a sparse walk where few are kept.
    template <class R>
    std::vector<double> risks_of(const std::vector<double> &grid) {
        const size_t K = grid.size();
        std::vector<index_t> above(K + 1, 0);
        for (index_t t = 0; t < m_; ++t) {
            const double a = std::fabs(z_[t]);
            ++above[std::lower_bound(grid.begin(), grid.end(), a) - grid.begin()];
        }
        std::vector<double> out(K);
        index_t kept = m_ - above[0];  // |z| > grid[0]
        for (size_t k = 0; k < K; ++k) {
            out[k] = haar_ && kept <= m_ / 3 ? sparse_risk<R>(grid[k]) : dense_risk<R>(grid[k]);
            kept -= above[k + 1];
        }
        return out;
    }

    template <class R>
    static double shrunk(double z, double l) {
        return (z > l || z < -l) ? R::value(z, l) : 0.0;
    }

    template <class R>
    double dense_risk(double l) {
        double cross = 0.0, slope = 0.0, norm = 0.0;
        if (haar_) {
            haar_dense_terms<R>(z_, w_, b_, m_, h_, l, &cross, &slope, &norm);
            norm *= c2_;
        } else {
            std::vector<double> delta(m_), synth(m_);
            for (index_t t = 0; t < m_; ++t) {
                const double zt = z_[t];
                delta[t] = 0.0;
                if (zt > l || zt < -l) {
                    delta[t] = R::value(zt, l);
                    cross += w_[t] * delta[t];
                    slope += R::slope(zt, l);
                }
            }
            p_.level_synthesis(d_, delta.data(), synth.data(), b_);
            for (double v : synth) norm += v * v;
        }
        return 2 * cross + norm + 2 * diag_ * slope;
    }

    // The kept coefficients at p_1 < ... < p_s with shrunk values a_i: P delta
    // / c is, at t, the sum of a_i over the i with t - p_i in [0, h) less the
    // sum over those with t - p_i in [h, 2h) (cyclically); it changes by a_i
    // at p_i, by -2 a_i at p_i + h and by a_i at p_i + 2h.
    template <class R>
    double sparse_risk(double l) {
        index_t *pos = reinterpret_cast<index_t *>(b_);
        index_t s = 0;
        double cross = 0.0, slope = 0.0, D = 0.0;
        for (index_t t = 0; t < m_; ++t) {
            const double z = z_[t];
            if (z > l || z < -l) {
                const double v = R::value(z, l);
                cross += w_[t] * v;
                slope += R::slope(z, l);
                pos[s++] = t;
                const index_t back = (m_ - t) % m_;  // 0 - t, cyclically
                if (back < h_) D += v; else if (back < 2 * h_) D -= v;
            }
        }
        // Three cursors over the kept positions, offset by 0, h and 2h, each
        // starting where its positions wrap past the end.
        struct Cursor {
            index_t offset, first, done;
        } cur[3];
        const double weight[3] = {1.0, -2.0, 1.0};
        for (int j = 0; j < 3; ++j) {
            cur[j].offset = j * h_;
            index_t i0 = 0;
            while (i0 < s && pos[i0] + cur[j].offset < m_) ++i0;
            cur[j].first = i0;
            cur[j].done = 0;
        }
        auto position = [&](int j) {
            const index_t i = (cur[j].first + cur[j].done) % s;
            const index_t p = pos[i] + cur[j].offset;
            return p >= m_ ? p - m_ : p;
        };
        auto value = [&](int j) { return shrunk<R>(z_[pos[(cur[j].first + cur[j].done) % s]], l); };
        double norm = 0.0;
        index_t prev = 0;
        for (;;) {
            int next = -1;
            index_t at = m_;
            for (int j = 0; j < 3; ++j) {
                if (cur[j].done == s) continue;
                const index_t p = position(j);
                if (p < at) {
                    at = p;
                    next = j;
                }
            }
            if (next < 0) break;
            const double delta = weight[next] * value(next);
            ++cur[next].done;
            if (at == 0) continue;  // already in D at t = 0
            norm += D * D * static_cast<double>(at - prev);
            D += delta;
            prev = at;
        }
        norm += D * D * static_cast<double>(m_ - prev);
        return 2 * cross + c2_ * norm + 2 * diag_ * slope;
    }

    Pipeline &p_;
    const bool haar_;
    const Rule rule_;
    const index_t m_;
    double *w_, *b_;
    int d_ = 0;
    const double *z_ = nullptr;
    index_t h_ = 1;
    double c2_ = 1.0, diag_ = 0.0;
};

std::vector<double> sure_thresholds(Pipeline &p, int J, Rule r, double cap, bool haar) {
    const index_t m = p.length();
    std::vector<double> grid(21);
    for (int k = 0; k < 20; ++k) grid[k] = k * (cap / 20);
    grid[20] = cap;
    std::vector<double> lambda(J, cap);
    std::vector<double> total(m, 0.0), w(m), b(m);
    LevelCandidates candidates(p, haar, r, m, w.data(), b.data());
    for (int d = 1; d <= J; ++d) {
        candidates.select(d, p.level(d));
        candidates.residual_synthesis(cap, w.data(), b.data());
        for (index_t t = 0; t < m; ++t) total[t] += w[t];
    }
    for (int d = J; d >= 1; --d) {
        // `total` becomes the rest: every level's part but this one's.
        candidates.select(d, p.level(d));
        candidates.residual_synthesis(lambda[d - 1], w.data(), b.data());
        for (index_t t = 0; t < m; ++t) total[t] -= w[t];
        candidates.prepare(total.data());
        const std::vector<double> risk = candidates.risks(grid);
        const int best = static_cast<int>(std::min_element(risk.begin(), risk.end()) - risk.begin());
        lambda[d - 1] = grid[best];
        candidates.residual_synthesis(lambda[d - 1], w.data(), b.data());
        for (index_t t = 0; t < m; ++t) total[t] += w[t];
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
    double sigma = o.sigma;
    for (int d = 1; d <= J; ++d) {
        const index_t h = index_t(1) << (d - 1);
        const double norm = std::sqrt(std::ldexp(1.0, d));
        // S[t + h] past the end wraps to values already overwritten: their
        // old values wait in `window`, free until the level's synthesis.
        double *head = window.data();
        std::copy(S.begin(), S.begin() + h, head);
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
        shrink_scaled(o.rule, u.data(), m, sigma, t_d);
        const double *ud = u.data();
        haar_level_synthesis([ud](index_t i) { return ud[i]; }, m, d, window.data(), out);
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
    Pipeline p(backward_filter(o.filter, o.filter_length), o.haar, m, J);
    p.forward(x);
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
    if (o.choice == Choice::sure) {
        p.drop_coarse();
        for (int d = 1; d <= J; ++d)
            for (index_t t = 0; t < m; ++t) p.level(d)[t] /= sigma;
        report->thresholds =
            sure_thresholds(p, J, o.rule, std::sqrt(2 * std::log(static_cast<double>(n))), o.haar);
        for (int d = 1; d <= J; ++d)
            for (index_t t = 0; t < m; ++t) p.level(d)[t] *= sigma;
        p.remake_coarse(x);
    } else {
        for (int d = 1; d <= J; ++d) report->thresholds.push_back(closed_form_threshold(o, n, d));
    }
    for (int d = 1; d <= J; ++d) {
        const double t_d = report->thresholds[d - 1];
        double *z = p.level(d);
        shrink_scaled(o.rule, z, m, sigma, t_d);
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
        const index_t h = index_t(1) << (d - 1);
        const double t_d = closed_form_threshold(o, n, d);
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
    if (o.family == Family::poisson && o.extension == Extension::antireflection)
        return "boundary = \"antireflection\" is for family = \"gaussian\": counts are continued "
               "by \"periodic\" or \"reflection\"";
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
    for (index_t t = 0; t < n; ++t) out[t] += line.at(t, n);
}

}  // namespace dorvix
