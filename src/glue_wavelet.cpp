// Glue of the wavelet functions: R vectors in, the core's transforms, the
// final R objects out.  Levels are allocated once, as the vectors or matrix
// columns the user gets, and the core writes into them; complex data stay R
// complex vectors throughout.  The R functions check their arguments first;
// what only the core can judge (depths, the boundary rule's reach) is checked
// here, with messages that name the R arguments.
#include <Rcpp.h>

#include <cmath>
#include <vector>

#include "core_average_basis.h"
#include "core_boundary.h"
#include "core_denoise.h"
#include "core_dwt.h"
#include "core_eb.h"
#include "core_engine.h"
#include "core_extension.h"
#include "core_limits.h"
#include "core_memory.h"
#include "core_progress.h"
#include "core_shrink.h"
#include "core_types.h"
#include "glue_common.h"

using namespace dorvix;
using namespace dorvix::glue;

namespace dorvix {
namespace glue {

Boundary boundary_arg(const std::string &name, bool standard) {
    Boundary b;
    if (!parse_boundary(name, &b, standard)) {
        std::vector<std::string> names;
        for (const EndDef &row : ends())
            if (row.transforms) names.push_back(row.name);
        refuse({Refusal::unknown_choice, "`boundary`", "\"" + name + "\"", quoted(names)});
    }
    return b;
}

Transform transform_arg(const std::string &name) {
    Transform t;
    if (!parse_transform(name, &t))
        refuse({Refusal::unknown_choice, "`type`", "\"" + name + "\"",
                quoted({name_of(Transform::standard), name_of(Transform::stationary)})});
    return t;
}

namespace {

// Filter taps of R type `type` (REALSXP: numeric; CPLXSXP: complex or
// numeric): at least one, finite, countable in an int.
void check_taps(SEXP taps, int type, const std::string &arg) {
    const int t = TYPEOF(taps);
    bool ok = (t == REALSXP || t == INTSXP || t == LGLSXP || (type == CPLXSXP && t == CPLXSXP)) &&
              Rf_xlength(taps) >= 1 && Rf_xlength(taps) <= INT_MAX;
    const R_xlen_t n = ok ? Rf_xlength(taps) : 0;
    for (R_xlen_t i = 0; ok && i < n; ++i) {
        switch (t) {
        case REALSXP:
            ok = std::isfinite(REAL(taps)[i]);
            break;
        case CPLXSXP:
            ok = std::isfinite(COMPLEX(taps)[i].r) && std::isfinite(COMPLEX(taps)[i].i);
            break;
        default:
            ok = INTEGER(taps)[i] != NA_INTEGER;
        }
    }
    if (!ok) refuse({Refusal::not_numbers, arg, describe(taps), "", {1}});
}

}  // namespace

Filter<double> real_filter_arg(SEXP lowpass, const std::string &arg) {
    check_taps(lowpass, REALSXP, arg);
    Rcpp::NumericVector h(lowpass);
    return real_filter(h.begin(), static_cast<int>(h.size()));
}

Filter<Complex> complex_filter_arg(SEXP lowpass, SEXP highpass) {
    check_taps(lowpass, CPLXSXP, "`lowpass`");
    check_taps(highpass, CPLXSXP, "`highpass`");
    Rcpp::ComplexVector a(lowpass), g(highpass);
    if (a.size() != g.size())
        refuse({Refusal::tap_counts, "`highpass`", "", "", {double(a.size()), double(g.size())}});
    return complex_filter(complex_data(a), complex_data(g), static_cast<int>(a.size()));
}

Rcpp::CharacterVector level_names(const char *prefix, int first, int count) {
    Rcpp::CharacterVector names(count);
    for (int i = 0; i < count; ++i) names[i] = prefix + std::to_string(first + i);
    return names;
}

}  // namespace glue
}  // namespace dorvix

namespace {

// A whole number from lo to hi.
int whole_arg(SEXP x, const char *arg, int lo, int hi) {
    const bool one = (TYPEOF(x) == REALSXP || TYPEOF(x) == INTSXP) && Rf_xlength(x) == 1;
    const double v = !one ? NAN : TYPEOF(x) == INTSXP && INTEGER(x)[0] == NA_INTEGER ? NAN : Rf_asReal(x);
    if (!(v >= lo && v <= hi && v == std::floor(v)))
        refuse({Refusal::not_whole, arg, describe(x), "", {double(lo), double(hi)}});
    return static_cast<int>(v);
}

// A signal of R type `type` (REALSXP: numeric or logical; CPLXSXP: complex
// too), read only once its pyramid is checked.
void check_signal_type(SEXP x, int type) {
    const int t = TYPEOF(x);
    if (!(t == REALSXP || t == INTSXP || t == LGLSXP || (type == CPLXSXP && t == CPLXSXP)))
        refuse({Refusal::not_numbers, "`x`", describe(x), "", {1}});
}

// The pyramid of the R arguments; `levels` NULL is the full depth of the
// values the ends give.  A standard transform of an odd length with periodic
// ends has no level to compute: asked for the full depth, that is an error
// rather than an empty result.
Pyramid pyramid_arg(R_xlen_t n, SEXP levels, const std::string &type, const std::string &boundary,
                    int filter_length, const char *filter_arg) {
    Pyramid p;
    p.n = n;
    p.type = transform_arg(type);
    p.boundary = boundary_arg(boundary, p.type == Transform::standard);
    if (Rf_isNull(levels)) {
        p.levels = deepest_levels(n, p.type, p.boundary, filter_length);
        if (p.type == Transform::standard && p.levels == 0 && n > 1)
            refuse({Refusal::odd_length, "`x`", "", "", {static_cast<double>(n)}});
    } else {
        p.levels = whole_arg(levels, "`levels`", 0, INT_MAX);
    }
    InputNames names;
    names.filter = filter_arg;
    stop_on(pyramid_problem(p, filter_length), names);
    return p;
}

// What a verbose decomposition reports, as the registered decompositions do,
// with the levels numbered as the R user sees them (1 finest).
void report_progress(const Pyramid &p) {
    auto print = [](const char *text) { Rprintf("%s", text); };
    progress::begin(static_cast<int>(p.boundary), static_cast<int>(p.type), true, print);
    for (int j = 1; j <= p.levels; ++j) progress::level(j, print);
    progress::end(print);
}

// The core numbers a pyramid's levels from the coarsest (l = 0 .. J - 1,
// smooth level J the signal); R users get them finest first, as waveslim's
// d1..dJ: detail level j = J - l in element j - 1, smooth level j = J - l in
// element j (element 0 the signal).  The core writes into R's arrays through
// these pointers, so the reordering costs nothing.
template <class S>
Rcpp::List decompose_as(SEXP x, const Filter<S> &f, const Pyramid &p) {
    const int RTYPE = RType<S>::value;
    const int J = p.levels;
    const R_xlen_t n = p.n;
    std::vector<S *> smooth_at(J), detail_at(J);
    // Held (protected) past the branch that makes them: the core writes into
    // them, and the result list is allocated after.
    Rcpp::RObject smooth, detail;
    if (p.type == Transform::stationary) {
        // Every level as long as the values transformed (the signal, or with
        // reflected ends the signal and its mirror image, in column s0): the
        // columns of a rows x (J + 1) and a rows x J matrix.
        const index_t rows = p.rows();
        Rcpp::Matrix<RTYPE> s(Rcpp::no_init(static_cast<int>(rows), J + 1));
        Rcpp::Matrix<RTYPE> d(Rcpp::no_init(static_cast<int>(rows), J));
        S *s0 = data_of<S>(s), *d0 = data_of<S>(d);
        continue_mirrored(data_of<S>(x), n, rows, s0);
        for (int l = 0; l < J; ++l) {
            smooth_at[l] = s0 + rows * (J - l);
            detail_at[l] = d0 + rows * (J - 1 - l);
        }
        s.attr("dimnames") = Rcpp::List::create(R_NilValue, level_names("s", 0, J + 1));
        d.attr("dimnames") = Rcpp::List::create(R_NilValue, level_names("d", 1, J));
        smooth = s;
        detail = d;
    } else {
        // A list of levels, the signal itself the last smooth one.
        Rcpp::List s(J + 1), d(J);
        for (int l = 0; l < J; ++l) {
            Rcpp::Vector<RTYPE> sl(Rcpp::no_init(static_cast<int>(p.length(l))));
            Rcpp::Vector<RTYPE> dl(Rcpp::no_init(static_cast<int>(p.length(l))));
            smooth_at[l] = data_of<S>(sl);
            detail_at[l] = data_of<S>(dl);
            s[J - l] = sl;
            d[J - 1 - l] = dl;
        }
        s[0] = x;
        s.attr("names") = level_names("s", 0, J + 1);
        d.attr("names") = level_names("d", 1, J);
        smooth = s;
        detail = d;
    }
    run_core([&] { decompose(f, p, data_of<S>(x), smooth_at.data(), detail_at.data()); });
    return Rcpp::List::create(Rcpp::Named("detail") = detail, Rcpp::Named("smooth") = smooth,
                              Rcpp::Named("levels") = J);
}

// The detail levels of a decomposition as pointers in the core's order (null
// where `detail` has none), from a list of levels or the columns of a matrix
// (finest first), each checked against the pyramid.
std::vector<const double *> detail_levels(SEXP detail, const Pyramid &p) {
    const int J = p.levels;
    std::vector<const double *> at(J, nullptr);
    if (J == 0) return at;
    if (Rf_isMatrix(detail)) {
        const index_t rows = p.rows();
        if (TYPEOF(detail) != REALSXP || Rf_nrows(detail) != rows || Rf_ncols(detail) != J)
            refuse({Refusal::matrix_shape, "`wd$detail`", "numeric", "", {static_cast<double>(rows), double(J)}});
        for (int l = 0; l < J; ++l) at[l] = REAL(detail) + rows * (J - 1 - l);
        return at;
    }
    if (TYPEOF(detail) != VECSXP || Rf_xlength(detail) != J)
        refuse({Refusal::not_level_list, "`wd$detail`", "", "", {double(J)}});
    for (int l = 0; l < J; ++l) {
        SEXP level = VECTOR_ELT(detail, J - 1 - l);
        if (TYPEOF(level) != REALSXP || Rf_xlength(level) != p.length(l))
            refuse({Refusal::level_length, "`wd$detail`", "", "",
                    {double(J - l), static_cast<double>(p.length(l))}});
        at[l] = REAL(level);
    }
    return at;
}

template <class Table>
void complex_average_basis(Table detail, Table smooth, index_t rows, int top,
                           const Filter<Complex> &f, Complex *space, Complex *out) {
    AverageBasisWalk<Complex, Table, Read<Complex>, false> walk(
        detail, smooth, rows, top, 0, 1, f.synthesis_lo(), f.synthesis_hi(), space);
    walk.top_average(Write<Complex>{out});
}

}  // namespace

// A real decomposition (highpass NULL) or a complex one.  The signal is
// converted to the transform's type only once its pyramid has been checked,
// so that a signal too long for it is refused before it is copied.
// [[Rcpp::export]]
Rcpp::List glue_decompose(SEXP x, SEXP lowpass, SEXP highpass, SEXP levels, std::string type,
                          std::string boundary, bool verbose, std::string filter_arg) {
    const bool complex = !Rf_isNull(highpass);
    check_signal_type(x, complex ? CPLXSXP : REALSXP);
    const Filter<double> real = complex ? Filter<double>() : real_filter_arg(lowpass, filter_arg);
    const Filter<Complex> pair = complex ? complex_filter_arg(lowpass, highpass) : Filter<Complex>();
    const int L = complex ? pair.length() : real.length();
    const Pyramid p = pyramid_arg(Rf_xlength(x), levels, type, boundary, L, filter_arg.c_str());
    Rcpp::RObject signal(Rf_coerceVector(x, complex ? CPLXSXP : REALSXP));
    if (verbose) report_progress(p);
    if (complex) return decompose_as<Complex>(signal, pair, p);
    return decompose_as<double>(signal, real, p);
}

// With a tolerance `orthonormal_within`, wavelet_reconstruct()'s shortcut:
// NULL for a filter that is not orthonormal to it or a result that may not
// be all finite, and the R function then checks the decomposition as it
// always did (a finite periodic result says every coefficient was finite).
// Nothing here draws random numbers, so R's generator state is left alone.
// [[Rcpp::export(rng = false)]]
SEXP glue_reconstruct(SEXP detail, SEXP smooth0, SEXP filter, double n, int levels,
                      std::string type, std::string boundary, SEXP orthonormal_within = R_NilValue) {
    Pyramid p;
    if (!(n >= 1 && n <= static_cast<double>(limits::max_signal_length) && n == std::floor(n)))
        refuse({Refusal::not_whole, "`wd$n`", describe(n), "",
                {1, static_cast<double>(limits::max_signal_length)}});
    p.n = static_cast<index_t>(n);
    p.levels = levels;
    p.type = transform_arg(type);
    p.boundary = boundary_arg(boundary);
    const Filter<double> f = real_filter_arg(filter);
    stop_on(pyramid_problem(p, f.length()));
    const std::vector<const double *> details = detail_levels(detail, p);
    if (TYPEOF(smooth0) != REALSXP || Rf_xlength(smooth0) != p.length(0))
        refuse({Refusal::smooth_length, "`wd`", "", "", {static_cast<double>(p.length(0))}});
    const bool shortcut = !Rf_isNull(orthonormal_within);
    if (shortcut && !orthonormal(f.lo.data(), f.length(), Rcpp::as<double>(orthonormal_within)))
        return R_NilValue;
    Rcpp::NumericVector out(Rcpp::no_init(static_cast<int>(p.n)));
    bool finite = true;
    run_core([&] {
        reconstruct(f, p, 0, REAL(smooth0), details.data(), out.begin(),
                    shortcut ? &finite : nullptr);
    });
    if (!finite) return R_NilValue;
    return out;
}

// Every level's contribution to the signal: the inverse of its details
// alone, and of the coarsest smooth level alone.
// [[Rcpp::export]]
Rcpp::List glue_mra(SEXP x, SEXP filter, SEXP levels, std::string type, std::string boundary) {
    check_signal_type(x, REALSXP);
    const Filter<double> f = real_filter_arg(filter);
    const Pyramid p = pyramid_arg(Rf_xlength(x), levels, type, boundary, f.length(), "`filter`");
    Rcpp::NumericVector signal(x);
    const int J = p.levels;
    const index_t n = p.n;
    Rcpp::NumericMatrix parts(Rcpp::no_init(static_cast<int>(n), J));
    Rcpp::NumericVector coarse(Rcpp::no_init(static_cast<int>(n)));
    run_core([&] {
        // The levels are written before they are read: no time is spent
        // clearing them, where no interrupt would be heard.
        std::vector<large_array<double>> smooth(J), detail(J);
        std::vector<double *> smooth_at(J), detail_at(J);
        for (int l = 0; l < J; ++l) {
            smooth[l] = make_large_array<double>(static_cast<std::size_t>(p.length(l)));
            detail[l] = make_large_array<double>(static_cast<std::size_t>(p.length(l)));
            smooth_at[l] = smooth[l].get();
            detail_at[l] = detail[l].get();
        }
        decompose(f, p, signal.begin(), smooth_at.data(), detail_at.data());
        std::vector<const double *> only(J, nullptr);
        for (int l = 0; l < J; ++l) {
            only[l] = detail_at[l];
            reconstruct(f, p, l, nullptr, only.data(), parts.begin() + n * (J - 1 - l));
            only[l] = nullptr;
        }
        if (J > 0) {
            reconstruct(f, p, 0, smooth_at[0], only.data(), coarse.begin());
        } else {
            std::copy(signal.begin(), signal.end(), coarse.begin());
        }
    });
    parts.attr("dimnames") = Rcpp::List::create(R_NilValue, level_names("d", 1, J));
    return Rcpp::List::create(Rcpp::Named("detail") = parts, Rcpp::Named("smooth") = coarse,
                              Rcpp::Named("levels") = J);
}

// The average basis of packet tables of top level `top` (T + 2 rows, 2^(T+1)
// columns): real tables with a real filter, or real or complex tables with a
// complex pair.
// [[Rcpp::export]]
SEXP glue_average_basis(SEXP detail, SEXP smooth, int top, SEXP lowpass, SEXP highpass) {
    if (top < 0 || top > limits::max_top_level)
        refuse({Refusal::not_whole, "`packets$top_level`", describe(top), "",
                {0, double(limits::max_top_level)}});
    const int count = 2 << top;
    const index_t rows = top + 2;
    const bool complex = !Rf_isNull(highpass);
    const int type = complex ? CPLXSXP : REALSXP;
    if (complex && (TYPEOF(detail) != CPLXSXP || TYPEOF(smooth) != CPLXSXP))
        refuse({Refusal::complex_tables});
    for (SEXP table : {detail, smooth})
        if (TYPEOF(table) != type || Rf_xlength(table) != rows * count)
            refuse({Refusal::matrix_shape, table == detail ? "`packets$detail`" : "`packets$smooth`",
                    complex ? "complex" : "numeric", "", {double(rows), double(count)}});
    const size_t work = walk_workspace(top);
    // The walk wraps its positions with a mask: it never reaches the boundary
    // rule, so it cannot stop.
    if (!complex) {
        const Filter<double> f = real_filter_arg(lowpass);
        std::vector<double> space(work);
        Rcpp::NumericVector out(Rcpp::no_init(count));
        AverageBasisWalk<double, Read<double>, Read<double>, true> walk(
            Read<double>{REAL(detail)}, Read<double>{REAL(smooth)}, rows, top, 0, 1,
            f.synthesis_lo(), f.synthesis_hi(), space.data());
        walk.top_average(Write<double>{out.begin()});
        return out;
    }
    const Filter<Complex> f = complex_filter_arg(lowpass, highpass);
    std::vector<Complex> space(work);
    Rcpp::ComplexVector out(Rcpp::no_init(count));
    complex_average_basis(Read<Complex>{complex_data(detail)}, Read<Complex>{complex_data(smooth)},
                          rows, top, f, space.data(), complex_data(out));
    return out;
}

// The noise sd of a level of orthonormal coefficients by their MAD, the
// estimate the denoising engine makes of its finest level.
// [[Rcpp::export]]
double glue_noise_sd(Rcpp::NumericVector w) {
    // A decomposition whose levels were taken away has no finest level.
    if (w.size() == 0) refuse({Refusal::no_finest_level, "`wd`"});
    check_finite_values(w, "`wd$detail$d1`");
    return engine::mad_sigma(w.begin(), static_cast<index_t>(w.size()));
}

// Whether a filter is Haar's (the Poisson engine's count model needs it).
// [[Rcpp::export]]
bool glue_is_haar(Rcpp::NumericVector filter) {
    return is_haar(filter.begin(), static_cast<int>(filter.size()));
}

// [[Rcpp::export]]
bool glue_orthonormal(Rcpp::NumericVector filter, double tolerance) {
    return orthonormal(filter.begin(), static_cast<int>(filter.size()), tolerance);
}

// [[Rcpp::export]]
Rcpp::List glue_limits() {
    return Rcpp::List::create(
        Rcpp::Named("signal_length") = static_cast<double>(limits::max_signal_length),
        Rcpp::Named("top_level") = limits::max_top_level,
        Rcpp::Named("ti_levels") = limits::max_ti_levels,
        Rcpp::Named("int_elements") = static_cast<double>(limits::max_int_elements),
        Rcpp::Named("denoise_length") = static_cast<double>(limits::max_denoise_length),
        Rcpp::Named("threads") = limits::max_threads);
}

// Refuses a vector with missing or infinite values, which a transform would
// spread over whole levels, with their count and what to do (`image`: the
// words for an image); any other vector passes.  `gaps`: missing values
// pass, the denoisers estimate them.  The R functions' check.
// [[Rcpp::export(rng = false)]]
void glue_check_finite(SEXP x, std::string arg, bool image, bool gaps) {
    check_finite_values(x, "`" + arg + "`", image, gaps);
}

// The table of ends as columns (one element an end): R takes its names,
// synonyms and which functions take each from them.
// [[Rcpp::export(rng = false)]]
Rcpp::List glue_ends() {
    const Rows<EndDef> table = ends();
    const std::size_t N = table.count;
    Rcpp::CharacterVector name(N), synonyms(N), standard_synonyms(N);
    Rcpp::LogicalVector transforms(N), denoise(N);
    for (std::size_t k = 0; k < N; ++k) {
        const EndDef &e = table[k];
        name[k] = e.name;
        synonyms[k] = e.synonyms;
        standard_synonyms[k] = e.standard_synonyms;
        transforms[k] = e.transforms;
        denoise[k] = e.denoise;
    }
    return Rcpp::List::create(Rcpp::Named("name") = name, Rcpp::Named("synonyms") = synonyms,
                              Rcpp::Named("standard_synonyms") = standard_synonyms,
                              Rcpp::Named("transforms") = transforms,
                              Rcpp::Named("denoise") = denoise);
}

// One detail level of a decomposition thresholded by a method of the table
// (core_denoise.h) that judges a level by itself: its threshold function,
// or for the empirical Bayes method the posterior median of the level's
// prior, fitted on every `stride`-th coefficient (one basis of a stationary
// level).  `level` is level d (finest 1) of a signal of n values, noise sd
// sigma.  Returns the shrunk level and its threshold in noise units.
// [[Rcpp::export(rng = false)]]
Rcpp::List glue_threshold_level(Rcpp::NumericVector level, double n, int d, std::string method,
                                double fixed, std::string rule, double sigma, int stride) {
    const MethodDef *found = find_row(methods(), method);
    if (!found)
        refuse({Refusal::unknown_choice, "`method`", "\"" + method + "\"", quoted(names_of(methods()))});
    const MethodDef &m = *found;
    if (level.size() == 0) refuse({Refusal::not_numbers, "`level`", describe(level), "", {1}});
    check_finite_values(level, "`level`");
    if (!(n >= level.size() && n <= static_cast<double>(limits::max_denoise_length) && n == std::floor(n)))
        refuse({Refusal::not_whole, "`n`", describe(n), "",
                {double(level.size()), static_cast<double>(limits::max_denoise_length)}});
    if (d < 1 || d > engine::floor_log2(static_cast<index_t>(n)) + 1)
        refuse({Refusal::not_whole, "`d`", describe(d), "", {1, double(engine::floor_log2(static_cast<index_t>(n)) + 1)}});
    if (!(sigma > 0 && std::isfinite(sigma))) refuse({Refusal::not_positive, "`sigma`", describe(sigma)});
    if (!(fixed >= 0 && std::isfinite(fixed))) refuse({Refusal::not_number, "`fixed`", describe(fixed)});
    if (stride < 1) refuse({Refusal::not_whole, "`stride`", describe(stride), "", {1, INT_MAX}});
    Rule r = Rule::hard;
    if (m.engine == Engine::plain) {
        const RuleDef *def = find_row(rule_table, rule);
        if (!def) refuse({Refusal::unknown_choice, "`rule`", "\"" + rule + "\"", quoted(names_of(rule_table))});
        r = def->rule;
        if (m.continuous_rule && !def->continuous)
            stop_on(Problem(Fault::method_needs_continuous_rule, index_of(m)));
    }
    Rcpp::NumericVector out(Rcpp::no_init(level.size()));
    out.attr("names") = level.attr("names");
    const index_t count = level.size();
    double t = 0.0;
    run_core([&] {
        if (m.engine == Engine::plain) {
            DenoiseOptions o;
            o.method = &m;
            o.fixed = fixed;
            o.rule = r;
            t = m.threshold(o, static_cast<index_t>(n), d, level.begin(), count, sigma);
            const RuleDef &def = rule_def(r);
            for (index_t i = 0; i < count; ++i) out[i] = def.value(level[i], t * sigma);
            return;
        }
        // A long level is fitted on a sample, as the adaptive procedure does.
        const index_t basis = stride;
        const index_t step = basis * std::max<index_t>(1, (count / basis + eb::fit_size - 1) / eb::fit_size);
        std::vector<double> u;
        for (index_t i = 0; i < count; i += step) u.push_back(level[i] / sigma);
        const eb::Prior prior =
            eb::marginal_ml(u.data(), static_cast<index_t>(u.size()), 1, n);
        t = eb::threshold(prior.w, prior.a);
        const eb::Median median(prior);
        for (index_t i = 0; i < count; ++i) {
            if (i % 4096 == 0) interruption_point();
            const double x = level[i] / sigma;
            out[i] = std::fabs(x) <= t ? 0.0 : median(x).value * sigma;
        }
    });
    return Rcpp::List::create(Rcpp::Named("values") = out, Rcpp::Named("threshold") = t);
}
