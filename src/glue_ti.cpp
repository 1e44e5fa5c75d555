// Glue of the translation-invariant tables and reconstructions, for
// ti_table(), ti_logratio(), ti_parents() and ti_reconstruct(), which check
// their arguments first (R/ti_tables.R, R/reconstruct.R): the results made as
// the R objects the user gets, the core (core_ti.h) filling them, stopping
// when the user asks.
#include <Rcpp.h>

#include <algorithm>
#include <cmath>

#include "core_limits.h"
#include "core_ti.h"
#include "glue_common.h"

using namespace dorvix;

namespace {

// A (J+1) x n table whose every element the core writes.
Rcpp::NumericMatrix new_table(const TiShape &s) {
    return Rcpp::NumericMatrix(Rcpp::no_init_matrix(s.J + 1, s.n));
}

// The signal's doubles (in place, or a copy of a logical or integer
// signal), its length checked before it is read: converting a compact
// sequence beyond the limit would allocate gigabytes first.
struct Signal {
    Rcpp::NumericVector x;
    TiShape shape;
};

R_xlen_t checked_length(SEXP x) {
    const bool numeric = TYPEOF(x) == REALSXP || TYPEOF(x) == INTSXP || TYPEOF(x) == LGLSXP;
    if (!numeric || Rf_xlength(x) == 0)
        glue::refuse({glue::Refusal::not_numbers, "`x`", glue::describe(x), "", {1}});
    if (Rf_xlength(x) > limits::max_signal_length)
        glue::stop_on(Problem(Fault::too_many_values, static_cast<double>(Rf_xlength(x)),
                        static_cast<double>(limits::max_signal_length)));
    return Rf_xlength(x);
}

Signal signal_arg(SEXP x) {
    Signal s;
    s.shape = ti_shape(static_cast<int>(checked_length(x)));
    s.x = Rcpp::NumericVector(x);
    return s;
}

}  // namespace

// [[Rcpp::export(rng = false)]]
Rcpp::List glue_ti_table(SEXP x) {
    const Signal s = signal_arg(x);
    Rcpp::NumericMatrix S = new_table(s.shape), D = new_table(s.shape);
    glue::run_core([&] { ti_sum_difference(s.x.begin(), s.shape, S.begin(), D.begin()); });
    return Rcpp::List::create(Rcpp::Named("sumtable") = S, Rcpp::Named("difftable") = D);
}

// [[Rcpp::export(rng = false)]]
Rcpp::NumericMatrix glue_ti_logratio(SEXP x) {
    const Signal s = signal_arg(x);
    Rcpp::NumericMatrix L = new_table(s.shape);
    glue::run_core([&] { ti_log_ratio(s.x.begin(), s.shape, L.begin()); });
    return L;
}

// [[Rcpp::export(rng = false)]]
Rcpp::NumericVector glue_ti_parents(SEXP x) {
    // Sized before the signal is read.
    const TiShape shape = ti_shape(static_cast<int>(checked_length(x)));
    const double size = 2.0 * shape.n * shape.J;
    if (size > static_cast<double>(limits::max_int_elements))
        glue::refuse({glue::Refusal::pair_listing, "`x`", "", "",
                      {double(shape.n), size, static_cast<double>(limits::max_int_elements)}});
    const Signal s = signal_arg(x);
    Rcpp::NumericVector P(Rcpp::no_init(static_cast<R_xlen_t>(size)));
    glue::run_core([&] { ti_parents(s.x.begin(), s.shape, P.begin()); });
    return P;
}

// `left` and `right` of one shape with at least 2^J columns for their J
// rows (at most the deepest TI level), as ti_reconstruct() checked.
// [[Rcpp::export(rng = false)]]
Rcpp::NumericVector glue_ti_reconstruct(double top, Rcpp::NumericMatrix left,
                                        Rcpp::NumericMatrix right, double weight) {
    const int J = left.nrow(), n = left.ncol();
    if (J > limits::max_ti_levels || n < std::ldexp(1.0, J))
        glue::refuse({glue::Refusal::table_shape, "`left`", "", "",
                      {double(J), double(n), double(J), std::ldexp(1.0, J)}});
    if (right.nrow() != J || right.ncol() != n)
        glue::refuse({glue::Refusal::shape_mismatch, "`right`", "`left`", "",
                      {double(right.nrow()), double(right.ncol()), double(J), double(n)}});
    Rcpp::NumericVector z(Rcpp::no_init(n));
    glue::run_core([&] {
        ti_rebuild(top, Offsets{left.begin(), left.nrow()}, Offsets{right.begin(), right.nrow()},
                   J, n, weight, z.begin());
    });
    return z;
}
