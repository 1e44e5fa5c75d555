#include "core_dwt.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core_extension.h"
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
    (void)filter_length;  // periodic taps reach any distance
    return n < 1 ? 0 : full_depth(Pyramid{n, 0, t, b}.values(), t);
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
    const bool mirrored = p.values() != p.n;
    const int depth = full_depth(p.values(), p.type);
    if (J > depth) {
        const Fault f = p.type == Transform::stationary
                            ? (mirrored ? Fault::deeper_than_length_mirrored : Fault::deeper_than_length)
                            : (mirrored ? Fault::deeper_than_halvings_mirrored
                                        : Fault::deeper_than_halvings);
        return Problem(f, J, n, depth);
    }
    if (J == 0) return Problem();
    // Every level a stationary transform keeps is as long as the values
    // transformed.
    const double N = static_cast<double>(p.values());
    if (p.type == Transform::stationary &&
        N * (J + 1) > static_cast<double>(limits::max_int_elements))
        return Problem(Fault::too_many_coefficients, n, J, N * (J + 1),
                       static_cast<double>(limits::max_int_elements));
    // Positions the filters compute: s N + (L + 1) spacing at most.
    const double spacing = std::ldexp(1.0, J - 1);
    const double reach = p.type == Transform::stationary ? spacing : 1.0;
    if (N + (L + 1.0) * reach > static_cast<double>(INT_MAX))
        return Problem(Fault::reach_beyond_int, L, J, n);
    return Problem();
}

namespace {

// How the ends continue a signal: the row's extension (periodic for a code no
// row has, which pyramid_problem's callers never pass).
Extension extension_of(Boundary b) {
    const EndDef *row = end_of(b);
    return row ? row->extension : Extension::periodic;
}

// The pyramid's signal as its transform reads it, p.values() values: the
// signal itself, or continued by the ends (into `space`).
template <class S>
const S *continue_signal(const Pyramid &p, const S *signal, large_vector<S> &space) {
    switch (extension_of(p.boundary)) {
    case Extension::reflection:
        space.resize(static_cast<std::size_t>(p.values()));
        continue_mirrored(signal, p.n, p.values(), space.data());
        return space.data();
    default:
        return signal;
    }
}

// The signal (p.n values into `out`) from the p.values() values its
// continuation rebuilt: the transpose of continue_signal, scaled so that a
// continued signal gives itself back.
void fold_signal(const Pyramid &p, const double *continued, double *out) {
    switch (extension_of(p.boundary)) {
    case Extension::reflection:
        fold_mirrored(continued, p.n, out);
        return;
    default:
        std::copy(continued, continued + p.n, out);
    }
}

template <class S>
void decompose_periodic(const Filter<S> &f, const Pyramid &p, const S *signal, S *const *smooth,
                        S *const *detail) {
    const int step = step_of(p.type);
    const int code = static_cast<int>(Boundary::periodic);
    const S *in = signal;
    index_t in_len = p.n;
    for (int l = p.levels - 1; l >= 0; --l) {
        interruption_point();
        const int last = static_cast<int>(p.length(l)) - 1;
        const int spacing = static_cast<int>(p.spacing(l));
        if (p.type == Transform::stationary) {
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

}  // namespace

template <class S>
void decompose(const Filter<S> &f, const Pyramid &p, const S *signal, S *const *smooth,
               S *const *detail) {
    large_vector<S> continued;
    decompose_periodic(f, p.transformed(), continue_signal(p, signal, continued), smooth, detail);
}

template void decompose<double>(const Filter<double> &, const Pyramid &, const double *,
                                double *const *, double *const *);
template void decompose<Complex>(const Filter<Complex> &, const Pyramid &, const Complex *,
                                 Complex *const *, Complex *const *);

namespace {

// One level of the periodic inverse: finer level of `fine_len` values from
// `coarse_len` smooth and detail coefficients (either may be null: zeros).
// The standard step gathers each finer value; the stationary one is half the
// sum of both branches' transposes, the first written over the level.
class LevelInverse {
public:
    LevelInverse(const Filter<double> &f, const Pyramid &p) : f_(f), p_(p), gather_(f) {}

    void run(int level, const double *s, const double *d, double *fine) const {
        const index_t fine_len = p_.length(level + 1), coarse_len = p_.length(level);
        if (p_.type == Transform::standard) {
            gather_.run(s, d, coarse_len, fine);
            return;
        }
        const index_t spacing = p_.spacing(level);
        if (s) scatter_periodic(s, coarse_len, f_.analysis_lo(), fine, fine_len, 1, spacing, false);
        if (d)
            scatter_periodic(d, coarse_len, f_.analysis_hi(), fine, fine_len, 1, spacing,
                             s != nullptr);
        if (!s && !d) std::fill(fine, fine + fine_len, 0.0);
        for (index_t i = 0; i < fine_len; ++i) fine[i] *= 0.5;
    }

private:
    const Filter<double> &f_;
    const Pyramid &p_;
    const StandardSynthesis gather_;
};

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
bool reconstruct_standard(const Filter<double> &f, const Pyramid &p, int from,
                          const double *smooth_from, const double *const *detail, double *out) {
    const int J = p.levels;
    const StandardSynthesis gather(f);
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

// The periodic inverse of `p` (periodic ends, from < J) into `out`.
void reconstruct_periodic(const Filter<double> &f, const Pyramid &p, int from,
                          const double *smooth_from, const double *const *detail, double *out,
                          bool *finite) {
    const int J = p.levels;
    if (p.type == Transform::standard) {
        if (finite) {
            *finite = reconstruct_standard<true>(f, p, from, smooth_from, detail, out);
        } else {
            reconstruct_standard<false>(f, p, from, smooth_from, detail, out);
        }
        return;
    }
    const LevelInverse inverse(f, p);
    // Levels below the signal alternate between `out` and one other array,
    // the last step writing `out`: level l is in `out` when J - l is even.
    large_array<double> other;
    if (J - from >= 2) other = make_large_array<double>(static_cast<std::size_t>(p.length(J - 1)));
    const double *s = smooth_from;
    for (int l = from; l < J; ++l) {
        interruption_point();
        double *fine = (J - (l + 1)) % 2 == 0 ? out : other.get();
        inverse.run(l, s, detail ? detail[l] : nullptr, fine);
        s = fine;
    }
    if (finite) *finite = all_finite(out, p.n);
}

}  // namespace

void reconstruct(const Filter<double> &f, const Pyramid &p, int from, const double *smooth_from,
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
        return;
    }
    if (p.values() == p.n) {
        reconstruct_periodic(f, p, from, smooth_from, detail, out, finite);
        return;
    }
    // The continued values rebuilt, folded back onto the signal.
    large_array<double> continued = make_large_array<double>(static_cast<std::size_t>(p.values()));
    reconstruct_periodic(f, p.transformed(), from, smooth_from, detail, continued.get(), nullptr);
    fold_signal(p, continued.get(), out);
    if (finite) *finite = all_finite(out, p.n);
}

struct InverseStep::Impl {
    Pyramid p;
    LevelInverse inverse;
    Impl(const Filter<double> &f, const Pyramid &pyramid) : p(pyramid), inverse(f, p) {}
};

InverseStep::InverseStep(const Filter<double> &f, const Pyramid &p) : impl_(new Impl(f, p)) {}
InverseStep::~InverseStep() { delete impl_; }
void InverseStep::run(int level, const double *s, const double *d, double *fine) {
    impl_->inverse.run(level, s, d, fine);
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
