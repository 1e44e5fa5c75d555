#include "core_dwt.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core_filter.h"
#include "core_limits.h"
#include "core_memory.h"
#include "core_synthesis.h"
#include "dorvix_fp.h"

namespace dorvix {

int full_depth(index_t n, Transform t) {
    int J = 0;
    if (n < 1) return 0;
    if (t == Transform::stationary) {
        while ((index_t(2) << J) <= n) ++J;
    } else {
        while (n % (index_t(2) << J) == 0) ++J;
    }
    return J;
}

int deepest_levels(index_t n, Transform t, Boundary b, int filter_length) {
    Pyramid p{n, full_depth(n, t), t, b};
    for (; p.levels > 0; --p.levels) {
        const Fault f = pyramid_problem(p, filter_length).fault;
        if (f != Fault::reflection_too_short && f != Fault::reflection_too_short_spaced) break;
    }
    return p.levels;
}

Problem pyramid_problem(const Pyramid &p, int filter_length) {
    const double n = static_cast<double>(p.n);
    const int J = p.levels;
    const int L = filter_length;
    if (p.n < 1) return Problem(Fault::no_values);
    if (p.n > limits::max_signal_length)
        return Problem(Fault::too_many_values, n, static_cast<double>(limits::max_signal_length));
    if (L < 1) return Problem(Fault::no_taps);
    if (J < 0) return Problem(Fault::negative_levels, J);
    const int depth = full_depth(p.n, p.type);
    if (J > depth)
        return Problem(p.type == Transform::stationary ? Fault::deeper_than_length
                                                       : Fault::deeper_than_halvings,
                       J, n, depth);
    if (J == 0) return Problem();
    // Every level a stationary transform keeps is n long.
    if (p.type == Transform::stationary &&
        n * (J + 1) > static_cast<double>(limits::max_int_elements))
        return Problem(Fault::too_many_coefficients, n, J, n * (J + 1),
                       static_cast<double>(limits::max_int_elements));
    // Positions the filters compute: s n + (L + 1) spacing at most.
    const double spacing = std::ldexp(1.0, J - 1);
    const double reach = p.type == Transform::stationary ? spacing : 1.0;
    if (n + (L + 1.0) * reach > static_cast<double>(INT_MAX))
        return Problem(Fault::reach_beyond_int, L, J, n);
    if (p.boundary == Boundary::symmetric) {
        // The coarsest step reaches furthest beyond its input: for the
        // standard transform L - 2 places beyond a level of c coefficients,
        // for the stationary one (L - 1) spacings (and the high-pass one
        // spacing ahead).  Symmetric extension reaches one length.
        if (p.type == Transform::stationary) {
            if (std::max(L - 1, 1) * spacing > n)
                return Problem(Fault::reflection_too_short_spaced, L, J, n, spacing);
        } else {
            const double c = static_cast<double>(p.length(1));
            if (L > c + 2) return Problem(Fault::reflection_too_short, L, J, c);
        }
    }
    return Problem();
}

template <class S>
void decompose(const Filter<S> &f, const Pyramid &p, const S *signal, S *const *smooth,
               S *const *detail) {
    const int step = step_of(p.type);
    const int code = static_cast<int>(p.boundary);
    const S *in = signal;
    index_t in_len = p.n;
    for (int l = p.levels - 1; l >= 0; --l) {
        interruption_point();
        const int last = static_cast<int>(p.length(l)) - 1;
        const int spacing = static_cast<int>(p.spacing(l));
        if (p.boundary == Boundary::periodic && p.type == Transform::stationary) {
            // Coarse taps may lie lengths apart: tap by tap, at fixed rotations.
            correlate_periodic(in, in_len, f.analysis_lo(), smooth[l], last + 1, step, spacing);
            correlate_periodic(in, in_len, f.analysis_hi(), detail[l], last + 1, step, spacing);
        } else {
            correlate<false>(Read<S>{in}, static_cast<int>(in_len), 0, f.analysis_lo(),
                             Write<S>{smooth[l]}, 0, last, step, spacing, code);
            correlate<false>(Read<S>{in}, static_cast<int>(in_len), 0, f.analysis_hi(),
                             Write<S>{detail[l]}, 0, last, step, spacing, code);
        }
        in = smooth[l];
        in_len = p.length(l);
    }
}

template void decompose<double>(const Filter<double> &, const Pyramid &, const double *,
                                double *const *, double *const *);
template void decompose<Complex>(const Filter<Complex> &, const Pyramid &, const Complex *,
                                 Complex *const *, Complex *const *);

namespace {

// One level of the inverse: finer level of `fine_len` values from `coarse_len`
// smooth and detail coefficients (either may be null: zeros).
class LevelInverse {
public:
    LevelInverse(const Filter<double> &f, const Pyramid &p) : f_(f), p_(p), gather_(f, p.boundary) {}

    // Returns the relative residual of the solve (0 for periodic boundaries).
    double run(int level, const double *s, const double *d, double *fine) {
        const index_t fine_len = p_.length(level + 1), coarse_len = p_.length(level);
        const index_t spacing = p_.spacing(level);
        const double weight = p_.type == Transform::stationary ? 0.5 : 1.0;
        transpose(s, d, coarse_len, fine, fine_len, spacing);
        if (p_.boundary == Boundary::periodic) {
            if (weight != 1.0)
                for (index_t i = 0; i < fine_len; ++i) fine[i] *= weight;
            return 0.0;
        }
        return solve(fine, fine_len, coarse_len, spacing, weight);
    }

private:
    // fine = F^T (s, d): every coefficient adds its taps where they read.
    // Levels are written over: the standard step gathers each finer value,
    // the periodic stationary one starts its first branch from zero; only
    // the symmetric stationary scatter accumulates into a zeroed level.
    void transpose(const double *s, const double *d, index_t coarse_len, double *fine,
                   index_t fine_len, index_t spacing) {
        const int step = step_of(p_.type);
        if (p_.type == Transform::standard) {
            gather_.run(s, d, coarse_len, fine);
            return;
        }
        if (p_.boundary == Boundary::periodic) {
            if (s)
                scatter_periodic(s, coarse_len, f_.analysis_lo(), fine, fine_len, step, spacing,
                                 false);
            if (d)
                scatter_periodic(d, coarse_len, f_.analysis_hi(), fine, fine_len, step, spacing,
                                 s != nullptr);
            if (!s && !d) std::fill(fine, fine + fine_len, 0.0);
            return;
        }
        std::fill(fine, fine + fine_len, 0.0);
        if (s) scatter(s, coarse_len, f_.analysis_lo(), fine, fine_len, step, spacing, p_.boundary);
        if (d) scatter(d, coarse_len, f_.analysis_hi(), fine, fine_len, step, spacing, p_.boundary);
    }

    // out = F^T F x
    void normal(const double *x, double *out, index_t fine_len, index_t coarse_len,
                index_t spacing) {
        const int step = step_of(p_.type);
        const int code = static_cast<int>(p_.boundary);
        const int last = static_cast<int>(coarse_len) - 1;
        ys_.resize(coarse_len);
        yd_.resize(coarse_len);
        correlate<false>(Read<double>{x}, static_cast<int>(fine_len), 0, f_.analysis_lo(),
                         Write<double>{ys_.data()}, 0, last, step, static_cast<int>(spacing), code);
        correlate<false>(Read<double>{x}, static_cast<int>(fine_len), 0, f_.analysis_hi(),
                         Write<double>{yd_.data()}, 0, last, step, static_cast<int>(spacing), code);
        transpose(ys_.data(), yd_.data(), coarse_len, out, fine_len, spacing);
    }

    // Least squares: F^T F x = F^T y by conjugate gradients, `x` holding
    // F^T y on entry (the exact answer up to the boundary, where symmetric
    // extension makes the step lose its orthogonality).
    double solve(double *x, index_t fine_len, index_t coarse_len, index_t spacing,
                 double weight) {
        rhs_.assign(x, x + fine_len);
        r_.resize(fine_len);
        q_.resize(fine_len);
        ap_.resize(fine_len);
        for (index_t i = 0; i < fine_len; ++i) x[i] *= weight;
        normal(x, ap_.data(), fine_len, coarse_len, spacing);
        double rhs2 = 0.0, rs = 0.0;
        for (index_t i = 0; i < fine_len; ++i) {
            r_[i] = rhs_[i] - ap_[i];
            q_[i] = r_[i];
            rhs2 += rhs_[i] * rhs_[i];
            rs += r_[i] * r_[i];
        }
        if (rhs2 == 0.0) return 0.0;
        // The residual is recomputed by recursion, so it can fall below what
        // rounding allows for x itself; stop well inside that floor or after
        // as many iterations as the problem has unknowns at the boundary.
        const double target = 1e-30 * rhs2;
        const int max_iterations = 2000;
        for (int it = 0; it < max_iterations && rs > target; ++it) {
            interruption_point();
            normal(q_.data(), ap_.data(), fine_len, coarse_len, spacing);
            double qap = 0.0;
            for (index_t i = 0; i < fine_len; ++i) qap += q_[i] * ap_[i];
            if (!(qap > 0.0)) break;
            const double alpha = rs / qap;
            double rs_new = 0.0;
            for (index_t i = 0; i < fine_len; ++i) {
                x[i] += alpha * q_[i];
                r_[i] -= alpha * ap_[i];
                rs_new += r_[i] * r_[i];
            }
            const double beta = rs_new / rs;
            rs = rs_new;
            for (index_t i = 0; i < fine_len; ++i) q_[i] = r_[i] + beta * q_[i];
        }
        return std::sqrt(rs / rhs2);
    }

    const Filter<double> &f_;
    const Pyramid &p_;
    const StandardSynthesis gather_;
    std::vector<double> ys_, yd_, rhs_, r_, q_, ap_;
};

}  // namespace

namespace {

bool all_finite(const double *x, index_t n) {
    for (index_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i])) return false;
    return true;
}

// The standard periodic inverse with no level apart from `out`: level l + 1
// (2 c values, c those of level l) is written to out[2c, 4c), above the level
// it is computed from, and the last step writes the signal over level J - 1
// in out[n/2, n).  Fresh memory costs more than the arithmetic on it.
// Returns whether `out` is all finite when `Check`.
template <bool Check>
bool reconstruct_standard_periodic(const Filter<double> &f, const Pyramid &p, int from,
                                   const double *smooth_from, const double *const *detail,
                                   double *out) {
    const int J = p.levels;
    const StandardSynthesis gather(f, p.boundary);
    const double *s = smooth_from;
    for (int l = from; l + 1 < J; ++l) {
        interruption_point();
        const index_t c = p.length(l);
        double *fine = out + 2 * c;
        gather.run(s, detail ? detail[l] : nullptr, c, fine);
        s = fine;
    }
    const index_t c = p.length(J - 1);
    const double *d = detail ? detail[J - 1] : nullptr;
    if (s == out + c) return gather.run_in_place<Check>(d, c, out);
    if (Check) return gather.run_checked(s, d, c, out);
    gather.run(s, d, c, out);
    return true;
}

}  // namespace

double reconstruct(const Filter<double> &f, const Pyramid &p, int from, const double *smooth_from,
                   const double *const *detail, double *out, bool *finite) {
    const int J = p.levels;
    // The caller's output is often fresh memory (a new R vector), which
    // faults in on its first write, as the core's own large arrays would.
    memory::advise_huge_pages(out, static_cast<std::size_t>(p.n) * sizeof(double));
    if (from >= J) {
        if (smooth_from) {
            std::copy(smooth_from, smooth_from + p.n, out);
        } else {
            std::fill(out, out + p.n, 0.0);
        }
        if (finite) *finite = all_finite(out, p.n);
        return 0.0;
    }
    if (p.type == Transform::standard && p.boundary == Boundary::periodic) {
        if (finite) {
            *finite = reconstruct_standard_periodic<true>(f, p, from, smooth_from, detail, out);
        } else {
            reconstruct_standard_periodic<false>(f, p, from, smooth_from, detail, out);
        }
        return 0.0;
    }
    LevelInverse inverse(f, p);
    // Levels below the signal alternate between `out` and one other array,
    // the last step writing `out`: level l is in `out` when J - l is even.
    large_array<double> other;
    if (J - from >= 2) other = make_large_array<double>(static_cast<std::size_t>(p.length(J - 1)));
    const double *s = smooth_from;
    double residual = 0.0;
    for (int l = from; l < J; ++l) {
        interruption_point();
        double *fine = (J - (l + 1)) % 2 == 0 ? out : other.get();
        residual = std::max(residual, inverse.run(l, s, detail ? detail[l] : nullptr, fine));
        s = fine;
    }
    if (finite) *finite = all_finite(out, p.n);
    return residual;
}

struct InverseStep::Impl {
    Pyramid p;
    LevelInverse inverse;
    Impl(const Filter<double> &f, const Pyramid &pyramid) : p(pyramid), inverse(f, p) {}
};

InverseStep::InverseStep(const Filter<double> &f, const Pyramid &p) : impl_(new Impl(f, p)) {}
InverseStep::~InverseStep() { delete impl_; }
double InverseStep::run(int level, const double *s, const double *d, double *fine) {
    return impl_->inverse.run(level, s, d, fine);
}

bool orthonormal(const double *h, int length, double tolerance) {
    for (int shift = 0; shift < length; shift += 2) {
        double sum = 0.0;
        for (int m = 0; m + shift < length; ++m) sum += h[m] * h[m + shift];
        const double want = shift == 0 ? 1.0 : 0.0;
        if (!(std::fabs(sum - want) <= tolerance)) return false;
    }
    return true;
}

}  // namespace dorvix
