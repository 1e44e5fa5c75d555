// The pieces the denoising procedures share: running and windowed sums,
// the noise level from a level's coefficients, closed-form Haar syntheses,
// and the stationary transform with its levels held.  Internal to the core.
#ifndef DORVIX_CORE_ENGINE_H
#define DORVIX_CORE_ENGINE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core_filter.h"
#include "core_memory.h"
#include "core_shrink.h"
#include "core_types.h"
#include "dorvix_fp.h"

namespace dorvix {
namespace engine {

inline int floor_log2(index_t n) {
    int J = 0;
    while ((index_t(2) << J) <= n) ++J;
    return J;
}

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

// window[t] = u(t - w + 1) + ... + u(t), indices modulo m (w <= m), for u
// an array or a function of the index.
template <class U>
inline void window_sums_of(U u, index_t m, index_t w, double *window) {
    CompensatedSum s;
    for (index_t k = m - w + 1; k < m; ++k) s.add(u(k));
    s.add(u(0));
    window[0] = s.value();
    // The value leaving the window is w back, past the start until t = w.
    const index_t wrap = std::min(w, m);
    for (index_t t = 1; t < wrap; ++t) {
        s.add(u(t));
        s.add(-u(t - w + m));
        window[t] = s.value();
    }
    for (index_t t = wrap; t < m; ++t) {
        s.add(u(t));
        s.add(-u(t - w));
        window[t] = s.value();
    }
}

// out[t] += k (window[t] - window[t - h]), cyclically.
inline void add_lagged_difference(const double *window, index_t m, index_t h, double k, double *out) {
    for (index_t t = 0; t < h; ++t) out[t] += k * (window[t] - window[t - h + m]);
    for (index_t t = h; t < m; ++t) out[t] += k * (window[t] - window[t - h]);
}

inline void window_sums(const double *u, index_t m, index_t w, double *window) {
    window_sums_of([u](index_t t) { return u[t]; }, m, w, window);
}

// out[t] += (v[t - w + 1] + ... + v[t]) / w, cyclically (`window`: m values).
inline void add_moving_average(const double *v, index_t m, index_t w, double *window, double *out) {
    window_sums(v, m, w, window);
    const double k = 1.0 / static_cast<double>(w);
    for (index_t t = 0; t < m; ++t) out[t] += k * window[t];
}

// The median as R computes it: the mean of the two middle values for an
// even count (a is reordered; not empty).
inline double median_of(std::vector<double> &a) {
    const size_t half = a.size() / 2;
    std::nth_element(a.begin(), a.begin() + half, a.end());
    double med = a[half];
    if (a.size() % 2 == 0) {
        const double below = *std::max_element(a.begin(), a.begin() + half);
        med = (below + med) / 2;
    }
    return med;
}

// The MAD estimate of the noise sd from a level of orthonormal coefficients.
inline double mad_sigma(const double *w, index_t m) {
    std::vector<double> a(w, w + m);
    for (double &v : a) v = std::fabs(v);
    return median_of(a) / 0.6745;
}

// Level d (finest d = 1) of a Haar stationary transform from the unnormalised
// block sums S of the level above (of 2^(d-1) values, starting at each t):
// u[t] = (S[t] - S[t + h]) / 2^(d/2), h = 2^(d-1), cyclically, and S becomes
// the block sums of 2^d values.  S[t + h] past the end wraps to values
// already overwritten: their old values wait in `window` (m values of
// scratch, free again once the level is made).
inline void haar_analysis_step(double *S, double *u, index_t m, int d, double *window) {
    const index_t h = index_t(1) << (d - 1);
    const double norm = std::sqrt(std::ldexp(1.0, d));
    std::copy(S, S + std::min(h, m), window);
    for (index_t t = 0; t < m; ++t) {
        const double second = t + h < m ? S[t + h] : window[t + h - m];
        u[t] = (S[t] - second) / norm;
        S[t] = S[t] + second;
    }
}

// The estimate of level d (finest d = 1) of a Haar stationary transform,
// added to `out`: the average over the 2^d shifts of the orthonormal
// synthesis of the coefficients u,
//     out[t] += 2^(-3d/2) (B(t) - B(t - h)),   B(t) = u[t - h + 1] + ... + u[t],
// h = 2^(d-1) (the wavelet of start a is 2^(-d/2) on [a, a+h), minus that on
// [a+h, a+2h)).  `window` holds m values of scratch.
template <class U>
inline void haar_level_synthesis(U u, index_t m, int d, double *window, double *out) {
    const index_t h = index_t(1) << (d - 1);
    window_sums_of(u, m, h, window);
    add_lagged_difference(window, m, h, 1.0 / std::sqrt(std::ldexp(1.0, 3 * d)), out);
}

// The coarse part of a Haar estimate: the block sums S of 2^J values
// (starting at each a) averaged over the blocks covering t:
//     out[t] += 2^(-2J) (S[t - 2^J + 1] + ... + S[t]).
inline void haar_coarse_synthesis(const double *S, index_t m, int J, double *window, double *out) {
    const index_t w = index_t(1) << J;
    window_sums(S, m, w, window);
    const double k = std::ldexp(1.0, -2 * J);
    for (index_t t = 0; t < m; ++t) out[t] += k * window[t];
}

// v <- sigma delta(v / sigma) under the rule, threshold t in noise units.
inline void shrink_scaled(Rule r, double *v, index_t m, double sigma, double t) {
    rule_def(r).shrink_level(v, m, sigma, t);
}

// ---- the stored pipeline (any filter) ----------------------------------------

class Pipeline {
public:
    // `threads`: how many share out each level's outputs.
    Pipeline(const Filter<double> &f, index_t m, int J, int threads = 1)
        : m_(m), J_(J), threads_(threads), filter_(f), z_(J) {}

    // Levels 1..J (finest first) of x into z_, the coarse smooth level into
    // coarse_.
    void forward(const double *x) {
        forward_with(x, [](int, double *) {});
    }

    // The same of a signal the pipeline may take over: its array becomes the
    // first coarse level instead of being copied (one array less at the
    // peak).
    void forward_taking(large_vector<double> &x) {
        coarse_.swap(x);
        large_vector<double>().swap(x);
        make_levels([](int, double *) {});
    }

    // As forward, handing each detail level to hook(d, level) as it is made.
    template <class Hook>
    void forward_with(const double *x, Hook hook) {
        coarse_.assign(x, x + m_);
        make_levels(hook);
    }

    // Levels 1..J from the signal in coarse_.
    template <class Hook>
    void make_levels(Hook hook) {
        large_vector<double> &next = scratch_;
        next.resize(m_);
        for (int d = 1; d <= J_; ++d) {
            interruption_point();
            const index_t p = index_t(1) << (d - 1);
            if (!z_[d - 1]) z_[d - 1] = make_large_array<double>(m_);
            correlate_periodic(coarse_.data(), m_, filter_.analysis_hi(), z_[d - 1].get(), m_, 1, p,
                               threads_);
            correlate_periodic(coarse_.data(), m_, filter_.analysis_lo(), next.data(), m_, 1, p,
                               threads_);
            coarse_.swap(next);
            hook(d, z_[d - 1].get());
        }
    }

    double *level(int d) { return z_[d - 1].get(); }
    // The coarse smooth level, as forward() leaves it.
    const double *coarse() const { return coarse_.data(); }

    // The stationary transform of another signal x (m values), made level by
    // level in the inverse's work arrays and `detail` (m values, which may be
    // x itself: x is copied first) and handed to hook(d, detail) without
    // being stored.
    template <class Hook>
    void stream(const double *x, double *detail, Hook hook) {
        large_vector<double> &coarse = work_, &next = scratch_;
        coarse.assign(x, x + m_);
        next.resize(m_);
        for (int d = 1; d <= J_; ++d) {
            interruption_point();
            const index_t p = index_t(1) << (d - 1);
            correlate_periodic(coarse.data(), m_, filter_.analysis_hi(), detail, m_, 1, p, threads_);
            correlate_periodic(coarse.data(), m_, filter_.analysis_lo(), next.data(), m_, 1, p,
                               threads_);
            coarse.swap(next);
            hook(d, static_cast<const double *>(detail));
        }
    }

    // The inverse from the coarse level and the (shrunk) levels into out;
    // the coarse level is used up.
    void inverse(double *out) {
        large_vector<double> &c = coarse_, &fine = scratch_;
        fine.resize(J_ > 1 ? m_ : 0);
        for (int d = J_; d >= 1; --d) {
            interruption_point();
            const index_t p = index_t(1) << (d - 1);
            double *target = d == 1 ? out : fine.data();
            scatter_periodic(c.data(), m_, filter_.analysis_lo(), target, m_, 1, p, false, threads_);
            scatter_periodic(z_[d - 1].get(), m_, filter_.analysis_hi(), target, m_, 1, p, true,
                             threads_);
            for (index_t t = 0; t < m_; ++t) target[t] *= 0.5;
            if (d > 1) c.swap(fine);
        }
        if (J_ == 0) std::copy(c.begin(), c.end(), out);
    }

    // The inverse into out from the coarse level (left as it is) and the
    // detail levels that level(d, scratch) gives: a pointer to level d's m
    // coefficients, which it may write into `scratch` (m values).
    template <class LevelOf>
    void inverse_with(double *out, LevelOf level) {
        large_vector<double> &c = work_, &fine = scratch_;
        c.assign(coarse_.begin(), coarse_.end());
        fine.resize(m_);
        for (int d = J_; d >= 1; --d) {
            interruption_point();
            const index_t p = index_t(1) << (d - 1);
            // The array free at this step: out until the last, then the one
            // the coarse level left.
            double *target = d == 1 ? out : fine.data();
            const double *z = level(d, d == 1 ? fine.data() : out);
            scatter_periodic(c.data(), m_, filter_.analysis_lo(), target, m_, 1, p, false, threads_);
            scatter_periodic(z, m_, filter_.analysis_hi(), target, m_, 1, p, true, threads_);
            for (index_t t = 0; t < m_; ++t) target[t] *= 0.5;
            if (d > 1) c.swap(fine);
        }
        if (J_ == 0) std::copy(c.begin(), c.end(), out);
    }

    index_t length() const { return m_; }

private:
    index_t m_;
    int J_, threads_;
    Filter<double> filter_;
    std::vector<large_array<double>> z_;
    // scratch_: the next coarse level going forward, the next finer one
    // going back.
    large_vector<double> coarse_, scratch_, work_;
};

}  // namespace engine
}  // namespace dorvix

#endif
