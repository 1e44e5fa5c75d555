// Glue of the image functions: R matrices in, the core's 2-D transforms and
// denoisers, the final R objects out.  Every subband is allocated once, as
// the matrix the user gets, and the core writes into it.  The R functions
// check types and shapes first; depths and the boundary rule's reach are
// judged by the core and worded here with the R arguments' names.
#include <Rcpp.h>

#include <array>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core_choices.h"
#include "core_dwt2.h"
#include "core_denoise.h"
#include "core_gaps.h"
#include "core_image.h"
#include "core_limits.h"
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
        refuse({Refusal::image_axis, where.substr(0, where.size() - 2), problem_message(problem, names)});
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
        refuse({Refusal::not_level_list, "the details of `wd`", "", "", {double(J)}});
    for (int d = 1; d <= J; ++d) {
        const int l = J - d;
        SEXP level = VECTOR_ELT(detail, d - 1);
        if (!Rf_isNull(level) && (TYPEOF(level) != VECSXP || Rf_xlength(level) != 3))
            refuse({Refusal::not_band_list, "the details of `wd`", "", "", {double(d)}});
        for (int b = 0; b < 3; ++b) {
            SEXP band = Rf_isNull(level) ? R_NilValue : VECTOR_ELT(level, b);
            if (Rf_isNull(band)) {
                at[l][b] = nullptr;
                continue;
            }
            if (TYPEOF(band) != REALSXP || Rf_xlength(band) != p.size(l))
                refuse({Refusal::band_length, "`wd`", band_names[b], "",
                        {double(d), static_cast<double>(p.size(l))}});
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
Rcpp::NumericMatrix glue_reconstruct2(SEXP smooth, SEXP detail, SEXP filter, Rcpp::IntegerVector dim,
                                      int levels, std::string type, std::string boundary,
                                      int threads) {
    if (dim.size() != 2 || Rcpp::is_true(Rcpp::any(Rcpp::is_na(dim))) || Rcpp::min(dim) < 1)
        refuse({Refusal::not_whole, "`wd$dim`", describe(dim), "", {1, INT_MAX}});
    const int rows = dim[0], cols = dim[1];
    const Filter<double> f = real_filter_arg(filter);
    const Pyramid2 p = pyramid2_arg(rows, cols, levels, type, boundary, f.length(), "x");
    if (!Rf_isNull(smooth) && (TYPEOF(smooth) != REALSXP || Rf_xlength(smooth) != p.size(0)))
        refuse({Refusal::smooth_length, "`wd`", "", "", {static_cast<double>(p.size(0))}});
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

namespace {

// The image denoiser's options, every field read once: the method's row of
// the table and its number and rule, the candidates, the noise estimate's
// filters, the depth, a given noise sd (-1: estimated), the threads.
ImageOptions image_options_of(const Options &opts) {
    ImageOptions o;
    o.method = &opts.row("threshold", methods());
    o.fixed = opts.number("fixed");
    // The adaptive methods take no rule.
    if (o.method->engine == Engine::plain) o.rule = opts.row("rule", rule_table).rule;
    for (const Options &filter : opts.each("filters")) {
        const std::vector<double> taps = filter.numbers("taps");
        o.filters.push_back(real_filter(taps.data(), static_cast<int>(taps.size())));
    }
    for (const std::string &name : opts.words("boundaries")) {
        const EndDef *row = find_end(name, false);
        if (!row || !row->transforms) {
            std::vector<std::string> names;
            for (const EndDef &e : ends())
                if (e.transforms) names.push_back(e.name);
            refuse({Refusal::unknown_choice, opts.arg("boundaries"), "\"" + name + "\"",
                    quoted(names)});
        }
        o.ends.push_back(row->boundary);
    }
    const std::vector<double> haar = opts.numbers("haar", 2), la8 = opts.numbers("la8", 8);
    o.haar = real_filter(haar.data(), static_cast<int>(haar.size()));
    o.la8 = real_filter(la8.data(), static_cast<int>(la8.size()));
    o.levels = opts.whole("levels", -1, INT_MAX);
    o.sigma = opts.number("sigma");
    o.threads = opts.whole("threads", 1, limits::max_threads);
    return o;
}

}  // namespace

// A stack of images (dim: rows, columns, images; x their values in R's
// order) denoised under the options of image_options() (R/image_denoise.R):
// the estimate, of x's length, and one report per image.
// [[Rcpp::export]]
Rcpp::List glue_denoise_image(Rcpp::NumericVector x, Rcpp::IntegerVector dim, SEXP options) {
    const Options opts(options);
    if (dim.size() != 3 || Rcpp::is_true(Rcpp::any(Rcpp::is_na(dim))) || Rcpp::min(dim) < 1 ||
        static_cast<double>(dim[0]) * dim[1] * dim[2] != static_cast<double>(x.size()))
        refuse({Refusal::image_shape, "`x`", "", "",
                {dim.size() > 0 ? double(dim[0]) : 0, dim.size() > 1 ? double(dim[1]) : 0,
                 dim.size() > 2 ? double(dim[2]) : 0, static_cast<double>(x.size())}});
    const index_t rows = dim[0], cols = dim[1], count = dim[2];
    const ImageOptions o = image_options_of(opts);
    const bool colour = opts.flag("colour"), counts = opts.row("family", family_table).family == Family::poisson;
    if (colour && count < 3)
        refuse({Refusal::image_shape, "`x`", "", "", {double(rows), double(cols), 3, double(x.size())}});
    stop_on(check_image_denoise(rows, cols, o));
    R_xlen_t missing = 0, infinite = 0, negative = 0;
    for (double v : x) {
        missing += ISNAN(v);
        infinite += !ISNAN(v) && !std::isfinite(v);
        negative += v < 0;
    }
    // Missing pixels are estimated unless na.action refuses them; every
    // image keeps enough observed pixels to estimate them from.
    if (missing > 0 && !opts.flag("gaps")) refuse({Refusal::missing_pixels, "`x`", "", "", {double(missing)}});
    if (missing > 0) {
        const index_t n = rows * cols;
        for (index_t k = 0; k < count; ++k) {
            index_t observed = 0;
            for (index_t i = 0; i < n; ++i) observed += !ISNAN(x[k * n + i]);
            if (observed < least_observed)
                refuse({Refusal::too_few_observed,
                        count > 1 ? "`x[, , " + std::to_string(k + 1) + "]`" : "`x`", "", "",
                        {double(observed), double(n), double(least_observed)}});
        }
    }
    if (infinite > 0) refuse({Refusal::infinite_values, "`x`", "", "", {double(infinite)}});
    if (counts && negative > 0) refuse({Refusal::not_counts, "`x`"});
    Rcpp::NumericVector out(Rcpp::no_init(x.size()));
    std::vector<ImageReport> reports;
    run_core([&] {
        denoise_stack(x.begin(), rows, cols, count, colour, counts, o, out.begin(), &reports);
    });
    Rcpp::List each(count);
    for (index_t k = 0; k < count; ++k) each[k] = report_list(reports[k]);
    return Rcpp::List::create(Rcpp::Named("estimate") = out, Rcpp::Named("reports") = each);
}
