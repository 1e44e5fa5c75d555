// Decimated (standard) and stationary wavelet transforms of a whole signal,
// with their inverses.  The decompositions compute their own layout.  With
// periodic ends level l (0 coarsest .. J the signal) of a standard transform
// of n values holds n / 2^(J - l) coefficients, every level of a stationary
// one n, the taps 2^(J - 1 - l) apart at level l.  With reflected ends the
// transforms are those of the 2n values of the signal followed by its mirror
// image (core_extension.h), periodic: every level below the signal holds
// twice as many coefficients, any filter reaches any depth of the 2n values,
// and the inverse is the periodic one, folded back onto the n values.
// Callers own every array.
#ifndef DORVIX_CORE_DWT_H
#define DORVIX_CORE_DWT_H

#include <vector>

#include "core_boundary.h"
#include "core_problem.h"
#include "core_types.h"

namespace dorvix {

struct Pyramid {
    index_t n;       // the signal's length
    int levels;      // J
    Transform type;
    Boundary boundary;

    // The values transformed: the signal, or for reflected ends the signal
    // and its mirror image.
    index_t values() const { return n * copies_of(boundary); }
    // The periodic pyramid of those values, which the ends reduce to.
    Pyramid transformed() const { return Pyramid{values(), levels, type, Boundary::periodic}; }
    // Coefficients of level `level`; level J is the signal itself.
    index_t length(int level) const {
        if (level >= levels) return n;
        return type == Transform::stationary ? values() : values() >> (levels - level);
    }
    // Rows of a stationary decomposition held as matrices: the levels', and
    // the signal's own column as the transform reads it (continued).
    index_t rows() const { return levels > 0 ? values() : n; }
    // Tap spacing of the step that computes level `level` from level + 1.
    index_t spacing(int level) const {
        return type == Transform::stationary ? index_t(1) << (levels - 1 - level) : 1;
    }
};

// Why a signal of this pyramid cannot be transformed with a filter of
// `filter_length` taps; no fault when it can.  Every index the filters then
// compute stays inside the int range.
Problem pyramid_problem(const Pyramid &p, int filter_length);

// The largest depth of a periodic transform of n values: the number of
// halvings for the standard transform, floor(log2 n) for the stationary one.
int full_depth(index_t n, Transform t);

// The depth `levels = NULL` gives: the full depth of the values transformed
// (n, or 2n with reflected ends), which no filter of either end limits.
int deepest_levels(index_t n, Transform t, Boundary b, int filter_length);

// Levels J-1 .. 0 of `signal` (level J, p.n values): smooth[l] and detail[l]
// receive p.length(l) values each.  The pyramid must pass pyramid_problem.
template <class S>
void decompose(const Filter<S> &f, const Pyramid &p, const S *signal, S *const *smooth,
               S *const *detail);

// The inverse from level `from` up to the signal: `smooth_from` holds level
// `from`'s smooth coefficients (null: zeros), detail[l] level l's details
// (null: zeros; only levels from .. J-1 are read), and `out` receives the
// p.n values of level J.  Each step is the exact transpose of the
// decomposition's (halved for the stationary transform, which reads every
// coefficient twice), the inverse for an orthonormal filter; with reflected
// ends the 2n values so rebuilt are folded back (fold_mirrored): changed
// coefficients give the signal whose decomposition is closest to them.
// `finite`, if not null, receives true when every value of `out` is finite
// (false when one is not, and for a standard periodic inverse also when
// their sum overflows).
void reconstruct(const Filter<double> &f, const Pyramid &p, int from, const double *smooth_from,
                 const double *const *detail, double *out, bool *finite = nullptr);

// One step of the periodic inverse for many lines in turn: level `level` + 1
// of `p` (p.length(level + 1) values into `fine`) from level `level`'s smooth
// `s` and detail `d` coefficients (either null: zeros), exactly the step
// reconstruct takes there; the work arrays are kept from line to line.
class InverseStep {
public:
    InverseStep(const Filter<double> &f, const Pyramid &p);
    ~InverseStep();
    InverseStep(const InverseStep &) = delete;
    InverseStep &operator=(const InverseStep &) = delete;
    void run(int level, const double *s, const double *d, double *fine);

private:
    struct Impl;
    Impl *impl_;
};

// Whether a real low-pass filter is orthonormal to `tolerance`: sum h^2 = 1
// and h orthogonal to its shifts by every even number of places.
bool orthonormal(const double *h, int length, double tolerance);

}  // namespace dorvix

#endif
