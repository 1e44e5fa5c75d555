// Glue of the translation-invariant tables and reconstructions, for
// ti_table(), ti_logratio(), ti_parents() and ti_reconstruct(), which check
// their arguments first (R/ti_tables.R, R/reconstruct.R): the results made as
// the R objects the user gets, the core (core_ti.h) filling them, stopping
// when the user asks.
#include <Rcpp.h>

#include "core_ti.h"
#include "glue_common.h"

using namespace dorvix;

namespace {

// A (J+1) x n table whose every element the core writes.
Rcpp::NumericMatrix new_table(const TiShape &s) {
    return Rcpp::NumericMatrix(Rcpp::no_init_matrix(s.J + 1, s.n));
}

TiShape shape_of(const Rcpp::NumericVector &x) { return ti_shape(static_cast<int>(x.size())); }

}  // namespace

// [[Rcpp::export(rng = false)]]
Rcpp::List glue_ti_table(Rcpp::NumericVector x) {
    const TiShape s = shape_of(x);
    Rcpp::NumericMatrix S = new_table(s), D = new_table(s);
    glue::run_core([&] { ti_sum_difference(x.begin(), s, S.begin(), D.begin()); });
    return Rcpp::List::create(Rcpp::Named("sumtable") = S, Rcpp::Named("difftable") = D);
}

// [[Rcpp::export(rng = false)]]
Rcpp::NumericMatrix glue_ti_logratio(Rcpp::NumericVector x) {
    const TiShape s = shape_of(x);
    Rcpp::NumericMatrix L = new_table(s);
    glue::run_core([&] { ti_log_ratio(x.begin(), s, L.begin()); });
    return L;
}

// [[Rcpp::export(rng = false)]]
Rcpp::NumericVector glue_ti_parents(Rcpp::NumericVector x) {
    const TiShape s = shape_of(x);
    Rcpp::NumericVector P(Rcpp::no_init(2 * static_cast<R_xlen_t>(s.n) * s.J));
    glue::run_core([&] { ti_parents(x.begin(), s, P.begin()); });
    return P;
}

// `left` and `right` of one shape with at least 2^J columns for their J
// rows, as ti_reconstruct() checked.
// [[Rcpp::export(rng = false)]]
Rcpp::NumericVector glue_ti_reconstruct(double top, Rcpp::NumericMatrix left,
                                        Rcpp::NumericMatrix right, double weight) {
    const int J = left.nrow(), n = left.ncol();
    Rcpp::NumericVector z(Rcpp::no_init(n));
    glue::run_core([&] {
        ti_rebuild(top, Offsets{left.begin(), left.nrow()}, Offsets{right.begin(), right.nrow()},
                   J, n, weight, z.begin());
    });
    return z;
}
