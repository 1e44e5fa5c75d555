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

// One level of the walk over the parent blocks [first_block, last_block).
// U and V hold at least L doubles each.
void walk_level(double *z, int level, int J, Offsets left, Offsets right, double weight,
                double *U, double *V) {
    const int L = pow2(J - level);
    const int blocks = pow2(level);
    const int h = L / 2;
    for (int k = 0; k < blocks; ++k) {
        double *p = z + static_cast<R_xlen_t>(k) * L;
        const int b = k * L;
        for (int t = 0; t < h; ++t) {
            const int c = b + t;
            const double node = weight * z[c];
            U[2 * t] = node + left.at(level, c);
            U[2 * t + 1] = node + right.at(level, c);
        }
        // The odd child's pairs are shifted by one: its members, in pair
        // order, land one place to the left, the first one wrapping to the end.
        for (int t = 0; t < h; ++t) {
            const int c = b + h + t;
            const double node = weight * z[c];
            V[t == 0 ? L - 1 : 2 * t - 1] = node + left.at(level, c);
            V[2 * t] = node + right.at(level, c);
        }
        for (int i = 0; i < L; ++i) p[i] = (U[i] + V[i]) * 0.5;
    }
}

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
    std::vector<double> U(pow2(J)), V(pow2(J));
    const Offsets l{left.begin(), left.nrow()}, r{right.begin(), right.nrow()};
    for (int level = J - 1; level >= 0; --level)
        walk_level(z.begin(), level, J, l, r, weight, U.data(), V.data());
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
