// Glue of the image functions: R matrices in, the core's 2-D transforms and
// denoisers, the final R objects out.  Every subband is allocated once, as
// the matrix the user gets, and the core writes into it.  The R functions
// check types and shapes first; depths and the boundary rule's reach are
// judged by the core and worded here with the R arguments' names.
#include <Rcpp.h>

#include <array>
#include <string>
#include <vector>

#include "core_choices.h"
#include "core_dwt2.h"
#include "core_denoise.h"
#include "core_image.h"
#include "core_shrink.h"
#include "core_types.h"
#include "glue_common.h"

using namespace dorvix;
using namespace dorvix::glue;

namespace {

const char *const band_names[3] = {"horizontal", "vertical", "diagonal"};

// The pyramid of an image of rows x cols with `levels` (NA or negative: the
// deepest the ends allow), checked by the core; its refusal names the axis.
Pyramid2 pyramid2_arg(index_t rows, index_t cols, int levels, const std::string &type,
                      const std::string &boundary, int filter_length, const std::string &arg) {
    Pyramid2 p{rows, cols, levels, transform_arg(type), boundary_arg(boundary)};
    if (levels == NA_INTEGER || levels < 0)
        p.levels = deepest_levels2(rows, cols, p.type, p.boundary, filter_length);
    int axis = 0;
    const Problem problem = pyramid2_problem(p, filter_length, &axis);
    if (problem) {
        InputNames names;
        names.signal = "`" + arg + "`";
        const std::string where =
            axis == 0 ? "down the columns of `" + arg + "` (" + std::to_string(rows) + " rows): "
                      : "along the rows of `" + arg + "` (" + std::to_string(cols) + " columns): ";
        Rcpp::stop(where + problem_message(problem, names));
    }
    return p;
}

Rcpp::NumericMatrix band_matrix(const Pyramid2 &p, int level) {
    return Rcpp::NumericMatrix(Rcpp::no_init(static_cast<int>(p.length(0, level)),
                                             static_cast<int>(p.length(1, level))));
}

// Band pointers of an R list of levels (finest first), each a list of the
// three bands (NULL: zeros).
std::vector<std::array<const double *, 3>> band_pointers(SEXP detail, const Pyramid2 &p) {
    const int J = p.levels;
    std::vector<std::array<const double *, 3>> at(J);
    if (Rf_isNull(detail)) {
        for (auto &b : at) b = {nullptr, nullptr, nullptr};
        return at;
    }
    if (TYPEOF(detail) != VECSXP || Rf_xlength(detail) != J)
        Rcpp::stop("the details of `wd` must be a list of %d levels", J);
    for (int d = 1; d <= J; ++d) {
        const int l = J - d;
        SEXP level = VECTOR_ELT(detail, d - 1);
        if (!Rf_isNull(level) && (TYPEOF(level) != VECSXP || Rf_xlength(level) != 3))
            Rcpp::stop("level %d of the details of `wd` must be a list of its three bands "
                       "(horizontal, vertical, diagonal)", d);
        for (int b = 0; b < 3; ++b) {
            SEXP band = Rf_isNull(level) ? R_NilValue : VECTOR_ELT(level, b);
            if (Rf_isNull(band)) {
                at[l][b] = nullptr;
                continue;
            }
            if (TYPEOF(band) != REALSXP || Rf_xlength(band) != p.size(l))
                Rcpp::stop("the %s details of level %d of `wd` must hold %.0f numbers",
                           band_names[b], d, static_cast<double>(p.size(l)));
            at[l][b] = REAL(band);
        }
    }
    return at;
}

}  // namespace

// Levels of an image, finest first: each a list of its three bands, and the
// coarsest smooth level.
// [[Rcpp::export]]
Rcpp::List glue_decompose2(Rcpp::NumericMatrix x, SEXP filter, int levels, std::string type,
                           std::string boundary, int threads, std::string arg) {
    const Filter<double> f = real_filter_arg(filter);
    const Pyramid2 p = pyramid2_arg(x.nrow(), x.ncol(), levels, type, boundary, f.length(), arg);
    const int J = p.levels;
    Rcpp::List detail(J);
    std::vector<std::array<double *, 3>> bands(J);
    std::vector<double *> smooth(J, nullptr);
    for (int d = 1; d <= J; ++d) {
        const int l = J - d;
        Rcpp::List level(3);
        for (int b = 0; b < 3; ++b) {
            Rcpp::NumericMatrix m = band_matrix(p, l);
            bands[l][b] = m.begin();
            level[b] = m;
        }
        level.attr("names") = Rcpp::CharacterVector::create(band_names[0], band_names[1],
                                                            band_names[2]);
        detail[d - 1] = level;
    }
    detail.attr("names") = level_names("d", 1, J);
    Rcpp::NumericMatrix coarse = band_matrix(p, 0);
    if (J == 0) {
        std::copy(x.begin(), x.end(), coarse.begin());
    } else {
        smooth[0] = coarse.begin();
        run_core([&] {
            decompose2(f, p, x.begin(), smooth.data(),
                       reinterpret_cast<double *const(*)[3]>(bands.data()), threads);
        });
    }
    return Rcpp::List::create(Rcpp::Named("detail") = detail, Rcpp::Named("smooth") = coarse,
                              Rcpp::Named("levels") = J);
}

// The image from its coarsest smooth level (NULL: zeros) and details (a
// list of levels, finest first, of lists of bands, NULL for zeros), the
// steps from level `from` (0: the coarsest) on.
// [[Rcpp::export]]
Rcpp::NumericMatrix glue_reconstruct2(SEXP smooth, SEXP detail, SEXP filter, int rows, int cols,
                                      int levels, std::string type, std::string boundary,
                                      int threads) {
    const Filter<double> f = real_filter_arg(filter);
    const Pyramid2 p = pyramid2_arg(rows, cols, levels, type, boundary, f.length(), "x");
    if (!Rf_isNull(smooth) && (TYPEOF(smooth) != REALSXP || Rf_xlength(smooth) != p.size(0)))
        Rcpp::stop("the coarsest smooth level of `wd` must hold %.0f numbers",
                   static_cast<double>(p.size(0)));
    const auto bands = band_pointers(detail, p);
    Rcpp::NumericMatrix out(Rcpp::no_init(rows, cols));
    run_core([&] {
        reconstruct2(f, p, 0, Rf_isNull(smooth) ? nullptr : REAL(smooth),
                     reinterpret_cast<const double *const(*)[3]>(bands.data()), out.begin(),
                     threads);
    });
    return out;
}

// ---- denoising -------------------------------------------------------------------

namespace {

Rcpp::List report_list(const ImageReport &r) {
    return Rcpp::List::create(
        Rcpp::Named("filter") = r.filter + 1, Rcpp::Named("end") = name_of(r.end),
        Rcpp::Named("sigma") = r.sigma, Rcpp::Named("levels") = r.levels,
        Rcpp::Named("wiener") = r.wiener, Rcpp::Named("wiener_filter") = r.wiener_filter + 1,
        Rcpp::Named("gain") = r.gain,
        Rcpp::Named("risks") = r.risks, Rcpp::Named("thresholds") = r.thresholds,
        Rcpp::Named("unchanged") = r.unchanged);
}

}  // namespace

// A stack of `count` images of rows x cols (the values of x in R's order)
// denoised: the estimate, of x's length, and one report per image.
// [[Rcpp::export]]
Rcpp::List glue_denoise_image(Rcpp::NumericVector x, int rows, int cols, int count, bool colour,
                              bool counts, Rcpp::List filters, Rcpp::CharacterVector boundaries,
                              Rcpp::NumericVector haar, Rcpp::NumericVector la8, int levels,
                              double sigma, std::string threshold, double fixed, std::string rule,
                              int threads) {
    if (static_cast<double>(rows) * cols * count != static_cast<double>(x.size()))
        Rcpp::stop("the image's dimensions do not match its values");
    ImageOptions o;
    for (R_xlen_t k = 0; k < filters.size(); ++k) {
        Rcpp::NumericVector taps(filters[k]);
        o.filters.push_back(real_filter(taps.begin(), static_cast<int>(taps.size())));
    }
    for (R_xlen_t k = 0; k < boundaries.size(); ++k)
        o.ends.push_back(boundary_arg(Rcpp::as<std::string>(boundaries[k])));
    if (o.filters.empty() || o.ends.empty()) Rcpp::stop("no candidate filter or boundary");
    o.haar = real_filter(haar.begin(), static_cast<int>(haar.size()));
    o.la8 = real_filter(la8.begin(), static_cast<int>(la8.size()));
    o.levels = levels;
    o.sigma = sigma;
    o.method = find_row(methods(), threshold);
    if (!o.method) Rcpp::stop("unknown threshold \"%s\"", threshold);
    o.fixed = fixed;
    // The adaptive methods take no rule.
    Rule r = o.rule;
    if (!rule.empty() && !parse_rule(rule, &r)) Rcpp::stop("unknown rule \"%s\"", rule);
    o.rule = r;
    o.threads = threads;
    stop_on(check_image_denoise(rows, cols, o));
    Rcpp::NumericVector out(Rcpp::no_init(x.size()));
    std::vector<ImageReport> reports;
    run_core([&] {
        denoise_stack(x.begin(), rows, cols, count, colour, counts, o, out.begin(), &reports);
    });
    Rcpp::List each(count);
    for (int k = 0; k < count; ++k) each[k] = report_list(reports[k]);
    return Rcpp::List::create(Rcpp::Named("estimate") = out, Rcpp::Named("reports") = each);
}
