// Reconstruction of a signal from values in the TI layout.
//
// The walk goes from the coarsest TI row (J) down to row 0.  At level r the
// parent blocks have width L = 2^(J-r); each node of the level below splits
// into the two members of its pair, member = weight * node + offset, where the
// offsets come from `lefttable` (first member) and `righttable` (second
// member), row r.  Every parent position is rebuilt twice, from the unshifted
// (even) child block and from the shifted (odd) one, and the two are averaged.
// The three workers differ only in the parent weight: 1/2, 1/4 and 1.
#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dorvix_fp.h"

namespace {

inline int pow2(int k) { return static_cast<int>(std::pow(2.0, k)); }

// Column-major matrix data with its own row count (the element (r, c) of the
// right table is located with the right table's rows, not the left's).
struct Offsets {
    const double *data;
    R_xlen_t rows;
    double at(int r, int c) const { return data[r + rows * static_cast<R_xlen_t>(c)]; }
};

// The offset tables are read one element per column (a stride of J
// doubles), which defeats the hardware's stream prefetch across pages: ask
// for the elements a few columns ahead instead.
const int prefetch_distance = 16;
inline void prefetch(const double *p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Columns whose levels are rebuilt together while their slice of the offset
// tables is in cache.
const int tile_width = 256;

// The walk over the parent blocks, depth first.  A block of level r (width
// 2^(J-r)) is rebuilt from the two blocks of level r+1 in its own columns, so
// a block's columns can be carried from level J-1 up to it before any other
// columns are touched: the offset tables are column-major, and the rows of a
// column range are then read while their cache lines are still at hand.
class Walk {
public:
    Walk(double *z, int J, Offsets left, Offsets right, double weight)
        : z_(z), J_(J), left_(left), right_(right), weight_(weight),
          old_(static_cast<size_t>(pow2(J))) {}

    void run() { ascend(0, 0, pow2(J_)); }

private:
    // Rebuild the block of `level` at columns b..b+L-1, finest work first.
    void ascend(int level, int b, int L) {
        if (L <= tile_width) {
            for (int r = J_ - 1; r >= level; --r) {
                const int width = pow2(J_ - r);
                for (int c = b; c < b + L; c += width) rebuild_block(r, c, width);
            }
            return;
        }
        ascend(level + 1, b, L / 2);
        ascend(level + 1, b + L / 2, L / 2);
        rebuild_block(level, b, L);
    }

    // Rebuild the L entries of z from column b at `level`.  Element t of the
    // even child (column b+t) gives the unshifted estimates U[2t], U[2t+1];
    // element t of the odd child (column b+h+t) gives the shifted ones, its
    // first member at V[2t-1] (V[L-1] for t = 0) and its second at V[2t].
    // Then z[b+i] = (U[i] + V[i]) * 0.5; both estimates are formed from the
    // block's old values, kept in old_.
    void rebuild_block(int level, int b, int L) {
        const int h = L / 2;
        double *z = z_ + b;
        double *old = old_.data();
        std::copy(z, z + L, old);
        const double w = weight_;
        const double *le = left_.data + level + left_.rows * b;    // even element offsets
        const double *re = right_.data + level + right_.rows * b;
        const double *lo = le + left_.rows * h;                     // odd element offsets
        const double *ro = re + right_.rows * h;
        const R_xlen_t ls = left_.rows, rs = right_.rows;

        const double first0 = w * old[h] + lo[0];
        double pending = 0.0;  // U[2t-1], waiting for V[2t-1]
        for (int t = 0; t < h; ++t) {
            if (t + prefetch_distance < h) {
                const R_xlen_t a = static_cast<R_xlen_t>(t + prefetch_distance);
                prefetch(le + a * ls);
                prefetch(re + a * rs);
                prefetch(lo + a * ls);
                prefetch(ro + a * rs);
            }
            const double even = w * old[t];
            const double u_first = even + le[t * ls];
            const double u_second = even + re[t * rs];
            const double odd = w * old[h + t];
            const double v_second = odd + ro[t * rs];
            if (t > 0) z[2 * t - 1] = (pending + (odd + lo[t * ls])) * 0.5;
            z[2 * t] = (u_first + v_second) * 0.5;
            pending = u_second;
        }
        z[L - 1] = (pending + first0) * 0.5;
    }

    double *z_;
    const int J_;
    const Offsets left_, right_;
    const double weight_;
    std::vector<double> old_;
};

Rcpp::NumericVector reverse_walk(SEXP topvalue, SEXP lefttable, SEXP righttable,
                                 double weight) {
    Rcpp::NumericMatrix left(lefttable);
    Rcpp::NumericMatrix right(righttable);
    Rcpp::NumericVector top(topvalue);
    const int J = left.nrow();
    const int n = left.ncol();
    const double start = top.at(0);

    // The walk visits columns 0..2^J-1; a result shorter than that would be
    // written past its end at column n.
    if (J >= 1 && static_cast<double>(n) < std::pow(2.0, J))
        throw Rcpp::index_out_of_bounds("Index out of bounds: [index=%i; extent=%i].", n, n);
    if (J >= 1 && (right.nrow() < J || right.ncol() < n))
        Rcpp::stop("righttable is %d x %d but lefttable is %d x %d: righttable needs at "
                   "least as many rows and columns as lefttable",
                   right.nrow(), right.ncol(), J, n);

    Rcpp::NumericVector z(n, start);
    if (J == 0) return z;
    Walk(z.begin(), J, Offsets{left.begin(), left.nrow()}, Offsets{right.begin(), right.nrow()},
         weight)
        .run();
    return z;
}

}  // namespace

// [[Rcpp::export]]
Rcpp::NumericVector cxxreverse_gwave(SEXP topvalue, SEXP lefttable, SEXP righttable) {
    return reverse_walk(topvalue, lefttable, righttable, 0.5);
}

// [[Rcpp::export]]
Rcpp::NumericVector cxxreverse_gvwave(SEXP topvalue, SEXP lefttable, SEXP righttable) {
    return reverse_walk(topvalue, lefttable, righttable, 0.25);
}

// [[Rcpp::export]]
Rcpp::NumericVector cxxreverse_pwave(SEXP topvalue, SEXP lefttable, SEXP righttable) {
    return reverse_walk(topvalue, lefttable, righttable, 1.0);
}
