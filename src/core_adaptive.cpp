#include "core_adaptive.h"

#include <algorithm>
#include <cmath>

#include "core_eb.h"
#include "core_memory.h"
#include "core_engine.h"
#include "dorvix_fp.h"

namespace dorvix {

using namespace engine;

namespace {

// Arrays of the signal's length (core_memory.h).
using Values = large_vector<double>;

enum class Method { eb, universal };

index_t extended_length(index_t n, Extension e) { return e == Extension::reflection ? 2 * n : n; }

// v followed by its mirror image when reflected.
Values extend(const double *v, index_t n, Extension e) {
    Values out(v, v + n);
    if (e == Extension::reflection) out.insert(out.end(), std::reverse_iterator<const double *>(v + n),
                                               std::reverse_iterator<const double *>(v));
    return out;
}

bool is_haar(const CandidateFilter &f) { return f.taps.size() == 2 && f.taps[0] == f.taps[1]; }

// The noise sd as a function of the transformed position (one value for a
// constant level).
struct NoiseLevel {
    Values at;  // m values, or one
    // The sd `off` positions before t, cyclically.
    double before(index_t t, index_t off) const {
        if (at.size() == 1) return at[0];
        const index_t m = static_cast<index_t>(at.size());
        index_t i = t - off % m;
        if (i < 0) i += m;
        return at[i];
    }
    double sum_of_squares(index_t count) const {
        if (at.size() == 1) return static_cast<double>(count) * at[0] * at[0];
        double s = 0;
        for (index_t t = 0; t < count; ++t) s += at[t] * at[t];
        return s;
    }
};

NoiseLevel noise_on(const std::vector<double> &sigma, index_t n, Extension e) {
    NoiseLevel s;
    s.at = sigma.size() == 1 ? Values(sigma.begin(), sigma.end()) : extend(sigma.data(), n, e);
    return s;
}

// A level-j coefficient reads (2^j - 1)(L - 1) + 1 values ending at its own
// position: its noise sd is taken at the middle of them.
index_t middle_offset(int j, int L) {
    return static_cast<index_t>(((std::ldexp(1.0, j) - 1) * (L - 1)) / 2);
}

struct Fit {
    Values estimate;  // n values
    double risk;
    std::vector<double> thresholds;  // per level, finest first (noise units)
};

// One extension of y and its transform, shared by the candidates that
// extend y the same way, then by the next extension: the memory of the
// levels is touched once for all of them.
struct Workspace {
    Workspace(index_t capacity, int J, const CandidateFilter &f)
        : pipeline(backward_filter(f.taps.data(), static_cast<int>(f.taps.size())), is_haar(f),
                   capacity, J) {}
    void extend_to(const double *y, index_t n, const std::vector<double> &sigma, Extension e) {
        extension = e;
        m = extended_length(n, e);
        x = extend(y, n, e);
        sig = noise_on(sigma, n, e);
        pipeline.reshape(m);
        full.resize(m);
    }
    Extension extension = Extension::periodic;
    index_t m = 0;
    Values x;
    NoiseLevel sig;
    Pipeline pipeline;
    Values full;    // the inverse
    std::vector<double> sample;  // a level's coefficients in noise units, for the prior's fit
};

// The estimate's first n values, and Stein's risk estimate
// ||fhat - y||^2 - sum sigma_i^2 + 2 divergence.  A mirrored signal repeats
// every term of its divergence.
Fit finish(const Workspace &ws, const double *y, index_t n, double divergence) {
    if (ws.extension == Extension::reflection) divergence /= 2;
    Fit out;
    out.estimate.assign(ws.full.begin(), ws.full.begin() + n);
    double residual = 0;
    for (index_t t = 0; t < n; ++t) residual += (out.estimate[t] - y[t]) * (out.estimate[t] - y[t]);
    out.risk = residual - ws.sig.sum_of_squares(n) + 2 * divergence;
    return out;
}

// One candidate: transform, every level shrunk (in units of its noise sd),
// inverse, and the risk estimate of the shift-averaged estimate.
Fit fit(Workspace &ws, const double *y, index_t n, const CandidateFilter &f, int J, Method method) {
    const index_t m = ws.m;
    const int L = static_cast<int>(f.taps.size());
    Pipeline &p = ws.pipeline;
    p.set_filter(backward_filter(f.taps.data(), L), is_haar(f));
    p.forward(ws.x.data());
    double divergence = ws.sig.sum_of_squares(m) / std::ldexp(1.0, J);
    const double universal = std::sqrt(2 * std::log(static_cast<double>(n)));
    std::vector<double> thresholds;
    for (int j = 1; j <= J; ++j) {
        double *d = p.level(j);
        const index_t off = middle_offset(j, L);
        auto sd = [&](index_t t) { return ws.sig.before(t, off); };
        double slope_sum = 0;
        if (method == Method::eb) {
            const index_t stride = (m + eb::fit_size - 1) / eb::fit_size;
            ws.sample.clear();
            for (index_t t = 0; t < m; t += stride) ws.sample.push_back(d[t] / sd(t));
            const eb::Prior prior = eb::marginal_ml(ws.sample.data(), static_cast<index_t>(ws.sample.size()),
                                                    1, static_cast<double>(n));
            // Below its threshold the posterior median is exactly zero.
            const double t_eb = eb::threshold(prior.w, prior.a);
            thresholds.push_back(t_eb);
            const double zero_below = t_eb * (1 - 1e-9);
            for (index_t t = 0; t < m; ++t) {
                const double s = sd(t), z = d[t] / s;
                if (t_eb > 0 && std::fabs(z) <= zero_below) {
                    d[t] = 0;
                    continue;
                }
                const eb::Shrunk shrunk = eb::posterior_median(z, prior.w, prior.a);
                d[t] = shrunk.value * s;
                slope_sum += shrunk.slope * s * s;
            }
        } else {
            thresholds.push_back(universal);
            for (index_t t = 0; t < m; ++t) {
                const double s = sd(t), z = d[t] / s;
                if (z > universal || z < -universal) {
                    slope_sum += s * s;
                } else {
                    d[t] = 0;
                }
            }
        }
        divergence += std::ldexp(slope_sum, -j);
    }
    p.inverse(ws.full.data());
    Fit out = finish(ws, y, n, divergence);
    out.thresholds = std::move(thresholds);
    return out;
}

// The Wiener stage in one transform with gain constant c: each coefficient of
// y times p^2 / (p^2 + c s^2), p the pilot's coefficient at the same place,
// s the noise sd there.  The two transforms run level by level side by side;
// only the shrunk levels of y are held.  `xp` is the pilot extended as y is;
// `work` holds 3 m values of scratch.
Fit wiener(Workspace &ws, const double *y, const Values &xp, index_t n,
           const CandidateFilter &f, int J, double c, Values &work) {
    const index_t m = ws.m;
    const int L = static_cast<int>(f.taps.size());
    const Filter<double> filter = backward_filter(f.taps.data(), L);
    Pipeline &py = ws.pipeline;
    py.set_filter(filter, is_haar(f));
    double divergence = ws.sig.sum_of_squares(m) / std::ldexp(1.0, J);
    work.resize(3 * m);
    double *coarse = work.data(), *next = coarse + m, *detail = next + m;
    std::copy(xp.begin(), xp.end(), coarse);
    py.forward_with(ws.x.data(), [&](int j, double *d) {
        const index_t spacing = index_t(1) << (j - 1);
        correlate_periodic(coarse, m, filter.analysis_hi(), detail, m, 1, spacing);
        correlate_periodic(coarse, m, filter.analysis_lo(), next, m, 1, spacing);
        std::swap(coarse, next);
        const index_t off = middle_offset(j, L);
        double gain_sum = 0;
        for (index_t t = 0; t < m; ++t) {
            const double s = ws.sig.before(t, off);
            const double s2 = s * s, p2 = detail[t] * detail[t];
            const double g = p2 / (p2 + c * s2);
            d[t] *= g;
            gain_sum += g * s2;
        }
        divergence += std::ldexp(gain_sum, -j);
    });
    py.inverse(ws.full.data());
    return finish(ws, y, n, divergence);
}

// Median absolute level-1 coefficient over 0.6745, of y taken as periodic.
double finest_mad(const double *y, index_t n, const CandidateFilter &f) {
    const Filter<double> filter = backward_filter(f.taps.data(), static_cast<int>(f.taps.size()));
    Values d(n);
    correlate_periodic(y, n, filter.analysis_hi(), d.data(), n, 1, 1);
    return mad_sigma(d.data(), n);
}

double constant_sigma(const double *y, index_t n, const AdaptiveOptions &o) {
    return std::min(finest_mad(y, n, o.haar), finest_mad(y, n, o.la8));
}

struct Pass {
    Fit fit;
    int filter;
    Extension extension;
    double gain;
    std::vector<double> risks;
    std::vector<double> thresholds;  // the winning candidate's
};

// Steps 2 and 3 at a given noise level.  The candidates run extension by
// extension, so that one transform's memory at a time serves them; the
// risks are reported and compared in filter-major order (the first of equal
// risks wins).
Pass one_pass(const double *y, index_t n, const std::vector<double> &sigma,
              const AdaptiveOptions &o, int J, Workspace &ws) {
    const size_t E = o.extensions.size();
    Pass best;
    best.risks.assign(o.filters.size() * E, 0.0);
    size_t best_index = 0;
    bool first = true;
    for (size_t e = 0; e < E; ++e) {
        ws.extend_to(y, n, sigma, o.extensions[e]);
        for (size_t k = 0; k < o.filters.size(); ++k) {
            Fit f = fit(ws, y, n, o.filters[k], J, Method::eb);
            const size_t index = k * E + e;
            best.risks[index] = f.risk;
            if (first || f.risk < best.fit.risk || (f.risk == best.fit.risk && index < best_index)) {
                best.fit = std::move(f);
                best.filter = static_cast<int>(k);
                best.extension = o.extensions[e];
                best_index = index;
                first = false;
            }
        }
    }
    best.gain = 0;  // no second stage
    best.thresholds = best.fit.thresholds;
    if (!o.wiener) return best;
    if (ws.extension != best.extension) ws.extend_to(y, n, sigma, best.extension);
    const CandidateFilter &f = o.filters[best.filter];
    const Values xp =
        extend(fit(ws, y, n, f, J, Method::universal).estimate.data(), n, best.extension);
    Values work;
    Fit stage;
    for (double c : {1.0, 2.0}) {
        Fit w = wiener(ws, y, xp, n, f, J, c, work);
        if (c == 1.0 || w.risk < stage.risk) {
            stage = std::move(w);
            best.gain = c;
        }
    }
    best.fit = std::move(stage);
    return best;
}

// The noise sd along the signal from residuals r: finest-level coefficients
// of the mirrored residuals at every fourth position, each paired with the one
// two positions on (coefficients at an even distance belong to one
// orthonormal basis, so their noise is independent), give
//     e_k = log((w_a^2 + w_b^2) / 2) + Euler's gamma,
// unbiased for log sigma^2 where sigma is locally constant, with the known sd
// pi / sqrt(6).  They are clipped at 3 sd around their median (a jump of the
// signal leaks into single coefficients; the log has a long lower tail),
// smoothed by the universal threshold with hard thresholding, la8 and
// reflection at that known sd, and interpolated linearly back to every
// sample (constant beyond the first and last centre).
std::vector<double> local_sigma_one(const double *r, index_t n, const CandidateFilter &f,
                                    const CandidateFilter &smoother) {
    const index_t K = n / 4;
    const int L = static_cast<int>(f.taps.size());
    const Values mirrored = extend(r, n, Extension::reflection);
    const Filter<double> filter = backward_filter(f.taps.data(), L);
    Values w(2 * n);
    correlate_periodic(mirrored.data(), 2 * n, filter.analysis_hi(), w.data(), 2 * n, 1, 1);
    const double euler_gamma = 0.57721566490153286, pi = 3.14159265358979324;
    const double se = pi / std::sqrt(6.0);
    std::vector<double> e(K);
    for (index_t k = 0; k < K; ++k) {
        const double a = w[4 * k], b = w[4 * k + 2];
        e[k] = std::log((a * a + b * b) / 2) + euler_gamma;
    }
    std::vector<double> reordered(e);
    const double med = median_of(reordered);
    for (double &v : e) v = std::min(std::max(v, med - 3 * se), med + 3 * se);
    Workspace ws(2 * K, floor_log2(K), smoother);
    ws.extend_to(e.data(), K, {se}, Extension::reflection);
    const Values smooth =
        fit(ws, e.data(), K, smoother, floor_log2(K), Method::universal).estimate;
    // Pair k's centre is sample 4k + 2 - L/2 (counting from 1).
    std::vector<double> out(n);
    const double first = 2 - L / 2.0, step = 4;
    for (index_t t = 0; t < n; ++t) {
        const double at = static_cast<double>(t + 1);
        double v;
        if (K == 1 || at <= first) {
            v = smooth[0];
        } else if (at >= first + step * (K - 1)) {
            v = smooth[K - 1];
        } else {
            const double u = (at - first) / step;
            const index_t k = static_cast<index_t>(std::floor(u));
            const double frac = u - k;
            v = smooth[k] + frac * (smooth[k + 1] - smooth[k]);
        }
        out[t] = std::exp(v / 2);
    }
    return out;
}

std::vector<double> local_sigma(const double *r, index_t n, const AdaptiveOptions &o) {
    if (n < 16) return std::vector<double>(n, constant_sigma(r, n, o));
    std::vector<double> a = local_sigma_one(r, n, o.haar, o.la8);
    const std::vector<double> b = local_sigma_one(r, n, o.la8, o.la8);
    for (index_t t = 0; t < n; ++t) a[t] = std::min(a[t], b[t]);
    return a;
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

}  // namespace

void adaptive_denoise(const double *y, index_t n, const AdaptiveOptions &o, double *out,
                      AdaptiveReport *report) {
    const int J = o.levels >= 0 ? o.levels : floor_log2(n);
    report->levels = J;
    if (n < 2) {
        std::copy(y, y + n, out);
        report->sigma = o.sigma;
        return;
    }
    const bool given = !o.sigma.empty();
    std::vector<double> sigma = given ? o.sigma : std::vector<double>{constant_sigma(y, n, o)};
    if (std::all_of(sigma.begin(), sigma.end(), [](double s) { return s == 0; })) {
        std::copy(y, y + n, out);
        report->sigma = sigma;
        report->unchanged = true;
        return;
    }
    index_t capacity = 0;
    for (Extension e : o.extensions) capacity = std::max(capacity, extended_length(n, e));
    Workspace ws(capacity, J, o.filters[0]);
    Pass pass = one_pass(y, n, sigma, o, J, ws);
    report->local = given && sigma.size() > 1;
    // Below 1024 values the local curve of pure noise spans a wide factor
    // too often: "auto" keeps one level there.
    if (!given && (o.noise == Noise::local || (o.noise == Noise::automatic && n >= 1024))) {
        std::vector<double> residual(n);
        for (index_t t = 0; t < n; ++t) residual[t] = y[t] - pass.fit.estimate[t];
        std::vector<double> local = local_sigma(residual.data(), n, o);
        const auto range = std::minmax_element(local.begin(), local.end());
        if (o.noise == Noise::local || *range.second >= 2 * *range.first) {
            sigma = std::move(local);
            pass = one_pass(y, n, sigma, o, J, ws);
            report->local = true;
        }
    }
    std::copy(pass.fit.estimate.begin(), pass.fit.estimate.end(), out);
    report->filter = pass.filter;
    report->extension = pass.extension;
    report->gain = pass.gain;
    report->risks = pass.risks;
    report->thresholds = pass.thresholds;
    report->sigma = sigma;
}

void adaptive_counts(const double *x, index_t n, const AdaptiveOptions &o, double *out,
                     AdaptiveReport *report, bool *with_multiscale) {
    double total = 0;
    for (index_t t = 0; t < n; ++t) total += x[t];
    *with_multiscale = false;
    // Nothing to smooth: all zero, or a single count.
    if (total == 0 || n < 2) {
        std::copy(x, x + n, out);
        report->levels = o.levels >= 0 ? o.levels : floor_log2(n);
        return;
    }
    Values root(n), gaussian(n);
    for (index_t t = 0; t < n; ++t) root[t] = 2 * std::sqrt(x[t] + 3.0 / 8);
    AdaptiveOptions g = o;
    g.noise = Noise::constant;
    g.sigma.clear();
    // The median-based estimate of the root's noise sd runs low on counts,
    // whose neighbours tie often (sparse counts: mostly zero); it is kept no
    // lower than the sd of the root of one Poisson count at the mean.
    g.sigma.assign(1, std::max(constant_sigma(root.data(), n, o),
                               anscombe_sd(total / static_cast<double>(n))));
    adaptive_denoise(root.data(), n, g, gaussian.data(), report);
    // The closed form of the exact unbiased inverse; below the root of zero
    // counts the intensity is 0.
    const double floor_root = 2 * std::sqrt(3.0 / 8), r32 = std::sqrt(1.5);
    for (index_t t = 0; t < n; ++t) {
        const double D = std::max(gaussian[t], floor_root);
        const double v = D * D / 4 + r32 / (4 * D) - 11 / (8 * D * D) + 5 * r32 / (8 * D * D * D) - 0.125;
        out[t] = std::max(v, 0.0);
    }
    if (total / static_cast<double>(n) < 2) {
        DenoiseOptions m;
        m.family = Family::poisson;
        m.choice = Choice::level;
        m.rule = Rule::hard;
        m.filter = o.haar.taps.data();
        m.filter_length = static_cast<int>(o.haar.taps.size());
        m.haar = true;
        m.levels = o.levels;
        Values multiscale(n);
        DenoiseReport unused;
        denoise(x, n, m, multiscale.data(), &unused);
        for (index_t t = 0; t < n; ++t) out[t] = (out[t] + multiscale[t]) / 2;
        *with_multiscale = true;
    }
}

}  // namespace dorvix
