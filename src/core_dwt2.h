// Separable two-dimensional transforms of an image held column-major (rows x
// cols values, as R holds a matrix).  Every step filters down the columns
// (axis 0) and then along the rows (axis 1) with the loops of the 1-D
// transforms (core_filter.h) over the image where it lies: down the columns
// each column is a level the 1-D kernels filter in place; along the rows an
// output column sums whole input columns, the boundary rule applied once per
// column for every row, the taps added in the 1-D kernels' order.  So a 2-D
// step is two 1-D steps to the bit.
//
// Levels are numbered as in core_dwt.h: 0 the coarsest .. J the image.  The
// subbands of a level, named by the edges they show:
//     horizontal  high-pass down the columns, low-pass along the rows
//     vertical    low-pass down the columns, high-pass along the rows
//     diagonal    high-pass both ways
//     smooth      low-pass both ways
// An axis of one value is not filtered: its smooth is the value itself, its
// detail 0, so a 1 x n image transforms as the row it is.  With reflected
// ends the image is continued by its mirror image along every filtered axis
// (twice as many rows and columns) and transformed with periodic ends; the
// inverse folds the continued image back (the mean of the pixels that
// continue each pixel).
#ifndef DORVIX_CORE_DWT2_H
#define DORVIX_CORE_DWT2_H

#include <functional>
#include <vector>

#include "core_dwt.h"
#include "core_problem.h"
#include "core_types.h"

namespace dorvix {

enum class Band : int { horizontal = 0, vertical = 1, diagonal = 2 };

struct Pyramid2 {
    index_t rows, cols;
    int levels;  // J
    Transform type;
    Boundary boundary;

    // The 1-D pyramid of an axis (0 down the columns, 1 along the rows).
    Pyramid axis(int a) const { return Pyramid{a == 0 ? rows : cols, levels, type, boundary}; }
    bool filtered(int a) const { return (a == 0 ? rows : cols) > 1; }
    index_t length(int a, int level) const { return filtered(a) ? axis(a).length(level) : 1; }
    index_t size(int level) const { return length(0, level) * length(1, level); }
    // The periodic pyramid of the image as it is transformed (continued along
    // its filtered axes for reflected ends).
    Pyramid2 transformed() const {
        return Pyramid2{filtered(0) ? axis(0).values() : rows, filtered(1) ? axis(1).values() : cols,
                        levels, type, Boundary::periodic};
    }
};

// Why an image of this pyramid cannot be transformed with a filter of
// `filter_length` taps: the first axis of more than one value that the 1-D
// transform refuses (Problem::input names it: 0 rows, 1 columns), or an
// image of one value; no fault when it can.
Problem pyramid2_problem(const Pyramid2 &p, int filter_length, int *axis = nullptr);

// The largest depth of a periodic transform both axes of more than one value
// allow.
int full_depth2(index_t rows, index_t cols, Transform t);

// The depth `levels = NULL` gives: the full depth of the image as it is
// transformed (continued along both axes for reflected ends); no filter of
// either end limits it.
int deepest_levels2(index_t rows, index_t cols, Transform t, Boundary b, int filter_length);

// One analysis branch over every line of an axis of a column-major array
// (rows x cols) into `out` (out_len values along that axis, the other as in
// `in`), as correlate computes a 1-D level: step, spacing, boundary code.
template <class T>
void filter_axis(const double *in, index_t rows, index_t cols, int axis, const Taps<T> &taps,
                 double *out, index_t out_len, int step, int spacing, int code, int threads = 1);

// Levels J-1 .. 0 of `image`: detail[l][b] receives band b of level l and
// smooth[l] level l's smooth coefficients (p.size(l) values each, column-
// major); smooth[l] may be null for every level but 0, the coarsest.
// `made`, if given, is called with each level l once its bands are written:
// a caller that reads them there may hand every level the same arrays.
using LevelMade = std::function<void(int level)>;
void decompose2(const Filter<double> &f, const Pyramid2 &p, const double *image,
                double *const *smooth, double *const (*detail)[3], int threads = 1,
                const LevelMade &made = nullptr);

// The inverse from level `from` up to the image (p.rows x p.cols into
// `out`): `smooth_from` is level `from`'s smooth (null: zeros), detail[l][b]
// band b of level l (null, or a null row: zeros).  Each step inverts along
// the rows and then down the columns with the 1-D inverse step; the
// periodic stationary step, the denoisers' inverse, runs as two transposed
// filters over the lines where they lie.
// `bands_of`, if given, supplies each level's bands instead of `detail`
// just before its step (bands_of(l, bands) sets the three pointers), so that
// shrunk levels need not be stored.
using BandsOf = std::function<void(int level, const double **bands)>;
void reconstruct2(const Filter<double> &f, const Pyramid2 &p, int from,
                  const double *smooth_from, const double *const (*detail)[3], double *out,
                  int threads = 1, const BandsOf &bands_of = nullptr);

}  // namespace dorvix

#endif
