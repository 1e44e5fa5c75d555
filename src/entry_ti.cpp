// Registered entry points of the library (see init.c): the six workers behind
// `_dorvix_cxx*`, the translation-invariant tables and reconstructions, as
// code outside this package calls them by name through .Call.  Their names,
// arguments, results and messages do not change.  Each converts its
// arguments the way Rcpp's views do (a double vector in place, logical,
// integer, complex and raw coerced, anything else an Rcpp::not_compatible
// error), makes its result as the R object the caller gets, and lets the core
// (core_ti.h) fill it.  The package's own functions go through glue_ti.cpp.
#include <Rcpp.h>

#include <cmath>

#include "core_limits.h"
#include "core_ti.h"

using namespace dorvix;

namespace {

// The length is checked on the R object, before it is read: reading converts
// an integer signal to doubles and expands a compact sequence such as 1:n,
// which for a signal beyond the limit would allocate gigabytes first.
R_xlen_t checked_length(SEXP signal) {
    const R_xlen_t len = Rf_xlength(signal);
    if (len > limits::max_signal_length)
        Rcpp::stop("signal has %.0f samples; TI tables support at most %d (2^30 - 1)",
                   static_cast<double>(len), static_cast<int>(limits::max_signal_length));
    return len;
}

struct Signal {
    Rcpp::NumericVector x;  // the caller's doubles in place, or a coerced copy
    TiShape shape;
};

Signal read_signal(SEXP signal) {
    checked_length(signal);
    Signal s;
    s.x = Rcpp::NumericVector(signal);
    if (s.x.size() == 0) Rcpp::stop("signal is empty: a TI table needs at least one sample");
    s.shape = ti_shape(static_cast<int>(s.x.size()));
    return s;
}

// A (J+1) x n table whose every element the core writes.
Rcpp::NumericMatrix new_table(const TiShape &s) {
    return Rcpp::NumericMatrix(Rcpp::no_init_matrix(s.J + 1, s.n));
}

Rcpp::NumericVector reverse_walk(SEXP topvalue, SEXP lefttable, SEXP righttable, double weight) {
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

    Rcpp::NumericVector z(Rcpp::no_init(n));
    ti_rebuild(start, Offsets{left.begin(), left.nrow()}, Offsets{right.begin(), right.nrow()}, J,
               n, weight, z.begin());
    return z;
}

}  // namespace

// [[Rcpp::export]]
Rcpp::List cxxtitable(SEXP signal) {
    Signal s = read_signal(signal);
    Rcpp::NumericMatrix S = new_table(s.shape);
    Rcpp::NumericMatrix D = new_table(s.shape);
    ti_sum_difference(s.x.begin(), s.shape, S.begin(), D.begin());
    return Rcpp::List::create(Rcpp::Named("sumtable") = S, Rcpp::Named("difftable") = D);
}

// [[Rcpp::export]]
Rcpp::NumericMatrix cxxtirtable(SEXP signal) {
    Signal s = read_signal(signal);
    Rcpp::NumericMatrix L = new_table(s.shape);
    ti_log_ratio(s.x.begin(), s.shape, L.begin());
    return L;
}

// [[Rcpp::export]]
Rcpp::NumericVector cxxSParentTItable(SEXP signal) {
    // Sized before the signal is read (see checked_length).
    const R_xlen_t n = checked_length(signal);
    const int levels = n > 0 ? static_cast<int>(std::log2(static_cast<double>(n))) : 0;
    if (2 * n * levels > limits::max_int_elements)
        Rcpp::stop("signal has %.0f samples; its parent table would need %.0f elements, "
                   "more than 2147483647",
                   static_cast<double>(n), static_cast<double>(2 * n * levels));
    Signal s = read_signal(signal);
    Rcpp::NumericVector P(Rcpp::no_init(2 * static_cast<R_xlen_t>(s.shape.n) * s.shape.J));
    ti_parents(s.x.begin(), s.shape, P.begin());
    return P;
}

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
