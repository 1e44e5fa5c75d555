// Decimated (standard) and stationary wavelet transforms of a whole signal,
// with their inverses.  The decompositions compute their own layout: level l
// (0 coarsest .. J the signal) of a standard transform of n values holds
// n / 2^(J - l) coefficients, every level of a stationary one n, the taps
// 2^(J - 1 - l) apart at level l.  Callers own every array.
#ifndef DORVIX_CORE_DWT_H
#define DORVIX_CORE_DWT_H

#include <vector>

#include "core_problem.h"
#include "core_types.h"

namespace dorvix {

struct Pyramid {
    index_t n;       // the signal's length
    int levels;      // J
    Transform type;
    Boundary boundary;

    index_t length(int level) const {
        return type == Transform::stationary ? n : n >> (levels - level);
    }
    // Tap spacing of the step that computes level `level` from level + 1.
    index_t spacing(int level) const {
        return type == Transform::stationary ? index_t(1) << (levels - 1 - level) : 1;
    }
};

// Why a signal of this pyramid cannot be transformed with a filter of
// `filter_length` taps; no fault when it can.  Every index the filters then compute stays
// inside the level or within the boundary rule's reach, and inside the int
// range.
Problem pyramid_problem(const Pyramid &p, int filter_length);

// The largest depth of a signal of n values: the number of halvings for the
// standard transform, floor(log2 n) for the stationary one.
int full_depth(index_t n, Transform t);

// The largest depth the ends allow a filter of `filter_length` taps (as
// PyWavelets' dwt_max_level does): the full depth, less the levels whose
// reflected ends would reach beyond one length.  Other refusals of
// pyramid_problem are left to it.
int deepest_levels(index_t n, Transform t, Boundary b, int filter_length);

// Levels J-1 .. 0 of `signal` (level J): smooth[l] and detail[l] receive
// p.length(l) values each.  The pyramid must pass pyramid_problem.
template <class S>
void decompose(const Filter<S> &f, const Pyramid &p, const S *signal, S *const *smooth,
               S *const *detail);

// The inverse from level `from` up to the signal: `smooth_from` holds level
// `from`'s smooth coefficients (null: zeros), detail[l] level l's details
// (null: zeros; only levels from .. J-1 are read), and `out` receives the
// p.n values of level J.  With periodic boundaries each step is the exact
// transpose of the decomposition's (halved for the stationary transform,
// which reads every coefficient twice), the inverse for an orthonormal
// filter; with symmetric boundaries each level is solved by conjugate
// gradients on the normal equations.  Returns the largest relative residual
// of those solves (0 for periodic boundaries).  `finite`, if not null,
// receives true when every value of `out` is finite (false when one is not,
// and for a standard periodic inverse also when their sum overflows).
double reconstruct(const Filter<double> &f, const Pyramid &p, int from, const double *smooth_from,
                   const double *const *detail, double *out, bool *finite = nullptr);

// One step of that inverse for many lines in turn: level `level` + 1 of `p`
// (p.length(level + 1) values into `fine`) from level `level`'s smooth `s`
// and detail `d` coefficients (either null: zeros), exactly the step
// reconstruct takes there; the work arrays are kept from line to line.
// Returns the step's relative residual (0 for periodic boundaries).
class InverseStep {
public:
    InverseStep(const Filter<double> &f, const Pyramid &p);
    ~InverseStep();
    InverseStep(const InverseStep &) = delete;
    InverseStep &operator=(const InverseStep &) = delete;
    double run(int level, const double *s, const double *d, double *fine);

private:
    struct Impl;
    Impl *impl_;
};

// Whether a real low-pass filter is orthonormal to `tolerance`: sum h^2 = 1
// and h orthogonal to its shifts by every even number of places.
bool orthonormal(const double *h, int length, double tolerance);

}  // namespace dorvix

#endif
