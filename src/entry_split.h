// Complex arrays as the registered complex routines receive them: split into
// an array of the real values and one of the imaginary values.  The core's loops take
// any view with get (and set) at an offset (core_types.h); these two reach
// the split arrays in place, so nothing is copied into complex storage.
#ifndef DORVIX_ENTRY_SPLIT_H
#define DORVIX_ENTRY_SPLIT_H

#include "core_types.h"

namespace dorvix {

struct ReadSplit {
    using scalar = Complex;
    const double *re;
    const double *im;
    Complex get(index_t i) const { return {re[i], im[i]}; }
    ReadSplit at(index_t k) const { return {re + k, im + k}; }
};

struct WriteSplit {
    using scalar = Complex;
    double *re;
    double *im;
    Complex get(index_t i) const { return {re[i], im[i]}; }
    void set(index_t i, Complex v) const {
        re[i] = v.re;
        im[i] = v.im;
    }
    WriteSplit at(index_t k) const { return {re + k, im + k}; }
};

}  // namespace dorvix

#endif
