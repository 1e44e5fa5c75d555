// How a signal is continued past its ends before its stationary transform,
// which treats whatever it is given as one period of a periodic signal:
//
//   periodic        the n values as they are: the last is followed by the first
//                   a b c d | a b c d
//   reflection      the values followed by their mirror image (2n values):
//                   a b c d | d c b a
//   antireflection  the values less the line through their two end values,
//                   followed by the mirror image negated (2n values): a
//                   signal meets its point reflection at each end, so that it
//                   and its slope run on without a jump (a b c d | -d -c -b -a
//                   once the line is taken out; the line is added back)
//
// The end values of antireflection are estimated by straight lines fitted by
// least squares to the first and the last n/16 values (at least 4): noise
// in them makes a small jump at the seams, which costs far less than the
// kink of the mirror image at a sloping end or the jump between the ends of
// periodic.
#ifndef DORVIX_CORE_EXTENSION_H
#define DORVIX_CORE_EXTENSION_H

#include <string>
#include <vector>

#include "core_boundary.h"
#include "core_memory.h"
#include "core_types.h"

namespace dorvix {

// The ends' names and the values transformed per value are rows of the
// table of ends (core_boundary.h).

// The line taken out of a signal before it is extended: zero except for
// antireflection.
struct Line {
    double first = 0.0, last = 0.0;  // its values at the first and last sample
    double at(index_t t, index_t n) const {
        return n > 1 ? first + (last - first) * static_cast<double>(t) / static_cast<double>(n - 1)
                     : first;
    }
};

// The end values antireflection takes a signal of n values to have.
Line end_line(const double *y, index_t n);

// The transformed values of y (n or 2n), with `line` taken out.
large_vector<double> extend(const double *y, index_t n, Extension e, const Line &line);

// The first `count` values of y (n values) continued by its mirror image:
// out[t] = y[mirror_index(t, n)] (count = n copies y, 2n appends the mirror
// image).  The transforms with reflected ends transform these 2n values.
template <class S>
void continue_mirrored(const S *y, index_t n, index_t count, S *out) {
    for (index_t t = 0; t < count; ++t) out[t] = y[mirror_index(t, n)];
}

// The transpose of that continuation over 2n values z, halved: the mean of
// the values that continue each position, out[t] = (z[t] + z[2n - 1 - t]) / 2
// for t < n.  Of 2n values z close to a continued signal, it is the signal
// closest to them; of a continued signal, the signal itself.
void fold_mirrored(const double *z, index_t n, double *out);

// An image (rows x cols, column-major) continued by its mirror image down
// the columns and along the rows, into out (out_rows x out_cols): pixel
// (i, j) of out is pixel (mirror_index(i - top, rows), mirror_index(j - left,
// cols)) of y.
void continue_image_mirrored(const double *y, index_t rows, index_t cols, index_t top,
                             index_t left, index_t out_rows, index_t out_cols, double *out);

// The transpose of continue_image_mirrored with top = left = 0, divided by
// the number of values that continue each pixel (out_rows / rows times
// out_cols / cols, which must be 1 or 2 each): the mean of the 1, 2 or 4
// values that continue each pixel.
void fold_image_mirrored(const double *z, index_t out_rows, index_t out_cols, index_t rows,
                         index_t cols, double *out);

// A noise sd per value, carried over to the transformed values (one value
// stays one value).
std::vector<double> extend_sd(const std::vector<double> &sd, index_t n, Extension e);

}  // namespace dorvix

#endif
