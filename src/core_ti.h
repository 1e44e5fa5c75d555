// Translation-invariant Haar tables of a signal and the reconstructions that
// walk them back.
//
// Layout (every table has J+1 rows and n columns, column-major, J =
// floor(log2 n)): row 0 is the signal; row d holds 2^d shift blocks of width
// m = 2^(J-d).  Block k of row d is made from its parent, block k/2 of row
// d-1 of the sum table (width 2m, elements p[0..2m-1]): element t pairs
// (p[2t], p[2t+1]) when k is even and the cyclically shifted (p[2t-1], p[2t])
// when k is odd, p[-1] = p[2m-1].  Columns 2^J..n-1 of rows 1..J are 0.
#ifndef DORVIX_CORE_TI_H
#define DORVIX_CORE_TI_H

#include "core_types.h"

namespace dorvix {

// Levels of a signal of n >= 1 samples: J = floor(log2 n), N = 2^J.
struct TiShape {
    int n;
    int J;
    int N;
};
TiShape ti_shape(int n);

// The sum and difference tables (first + second and first - second member
// of every pair), each (J+1) x n, every element written.
void ti_sum_difference(const double *x, const TiShape &s, double *sums, double *differences);

// The log-ratio table: ln(first) - ln(second) of every pair, row 0 the signal.
void ti_log_ratio(const double *x, const TiShape &s, double *ratios);

// The pairs themselves, truncated toward zero (in double precision) before
// they are stored and summed into the next row: for row d (1..J) and column
// c < N, the first and second member at 2n(d-1) + 2c and + 1; zeros past the
// 2N pair positions of each row's slot.  2 n J values.
void ti_parents(const double *x, const TiShape &s, double *pairs);

// Column-major offsets with their own row count.
struct Offsets {
    const double *data;
    index_t rows;
};

// Rebuild n values from `start` through J levels of offsets (rows 0..J-1 of
// `left` and `right`, columns 0..2^J-1): every node of a level splits into
// member = weight * node + offset (first member from `left`, second from
// `right`), each parent position rebuilt from the unshifted and from the
// shifted child block and the two averaged.  Columns 2^J..n-1 keep `start`.
// Requires n >= 2^J.
void ti_rebuild(double start, Offsets left, Offsets right, int J, int n, double weight, double *z);

}  // namespace dorvix

#endif
