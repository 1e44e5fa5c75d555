// Glue of the denoising engine: one signal in, its estimate and the
// estimation details out.  ti_denoise() (R/denoise.R) checks the arguments,
// splits matrices and lists into signals and puts the caller's attributes
// back.
#include <Rcpp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "core_adaptive.h"
#include "core_choices.h"
#include "core_counts.h"
#include "core_gaps.h"
#include "core_parallel.h"
#include "core_denoise.h"
#include "core_limits.h"
#include "core_shrink.h"
#include "glue_common.h"

using namespace dorvix;

namespace {

// The engine's problems name the signal as the R function does.
glue::InputNames signal_named(const std::string &arg) {
    glue::InputNames names;
    names.signal = "`" + arg + "`";
    return names;
}

// The values the engine can take: finite (missing ones where `gaps`), and
// for counts non-negative whole numbers.  Returns whether they are whole
// non-negative numbers, which Gaussian noise seldom gives: R points to the
// count family then.
bool check_values(const Rcpp::NumericVector &x, Family family, const std::string &arg,
                  bool gaps = false) {
    const std::string name = "`" + arg + "`";
    glue::check_finite_values(x, name, false, gaps);
    R_xlen_t not_counts = 0;
    for (double v : x) not_counts += !ISNAN(v) && (v < 0 || v != std::floor(v));
    if (not_counts > 0 && family == Family::poisson) glue::refuse({glue::Refusal::not_counts, name});
    return not_counts == 0;
}

// The missing values of each column of n values (none counted where none
// may be missing), each column with one keeping enough observed values to
// estimate it from.
Rcpp::NumericVector missing_of(const Rcpp::NumericVector &x, index_t n, int columns,
                               const std::string &arg, bool gaps) {
    Rcpp::NumericVector missing(columns);
    if (!gaps) return missing;
    for (int j = 0; j < columns; ++j) {
        index_t observed = 0;
        for (index_t i = 0; i < n; ++i) observed += !ISNAN(x[n * j + i]);
        missing[j] = static_cast<double>(n - observed);
        if (observed < n && observed < least_observed)
            glue::refuse({glue::Refusal::too_few_observed,
                          columns > 1 ? "`" + arg + "[, " + std::to_string(j + 1) + "]`" : "`" + arg + "`",
                          "", "", {double(observed), double(n), double(least_observed)}});
    }
    return missing;
}

// The length of each of `columns` columns of x's values.
index_t column_length(const Rcpp::NumericVector &x, int columns, const std::string &arg) {
    if (columns < 1 || x.size() % columns != 0)
        glue::refuse({glue::Refusal::columns, "`" + arg + "`", "", "",
                      {double(columns), double(x.size())}});
    return x.size() / columns;
}

// run(j, inner) for every column j: with several threads and several
// columns the columns share out over them (one thread each), else one
// column at a time with `threads` inside it.  Reports are made for every
// column first.
template <class Run, class Report>
void by_columns(int columns, int threads, Run run, std::vector<Report> &reports) {
    reports.assign(static_cast<size_t>(columns), Report());
    const int batch = std::max(1, threads) * 64;
    for (int first = 0; first < columns; first += batch) {
        const int count = std::min(batch, columns - first);
        if (columns > 1 && threads > 1) {
            parallel_pieces(count, threads, [&](index_t k) { run(first + static_cast<int>(k), 1); });
        } else {
            for (int k = 0; k < count; ++k) {
                interruption_point();
                run(first + k, threads);
            }
        }
    }
}

// The names of the ends `keep` takes.
template <class Keep>
std::vector<std::string> end_names(Keep keep) {
    std::vector<std::string> out;
    for (const EndDef &row : ends())
        if (keep(row)) out.push_back(row.name);
    return out;
}

bool denoises(const EndDef &e) { return e.denoise; }

// The ends the options' field names, each of which the denoiser must take.
std::vector<Extension> extensions_of(const glue::Options &opts, const char *field) {
    std::vector<Extension> out;
    for (const std::string &name : opts.words(field)) {
        const EndDef *row = find_end(name, false);
        if (!row || !row->denoise)
            glue::refuse({glue::Refusal::unknown_choice, opts.arg(field), "\"" + name + "\"",
                          glue::quoted(end_names(denoises))});
        out.push_back(row->extension);
    }
    return out;
}

// The threshold method the options name, which must run on `engine`.
const MethodDef &method_of(const glue::Options &opts, Engine engine) {
    const MethodDef &m = opts.row("threshold", methods());
    if (m.engine != engine)
        glue::refuse({glue::Refusal::wrong_engine, opts.arg("threshold"),
                      std::string("\"") + m.name + "\""});
    return m;
}

int threads_of(const glue::Options &opts) { return opts.whole("threads", 1, limits::max_threads); }

}  // namespace

// The names of every denoising choice, from the core's tables: R checks its
// arguments against them.
// [[Rcpp::export]]
Rcpp::List glue_choices() {
    return Rcpp::List::create(
        Rcpp::Named("family") = names_of(family_table), Rcpp::Named("rule") = names_of(rule_table),
        Rcpp::Named("threshold") = names_of(methods()),
        Rcpp::Named("boundary") = end_names([](const EndDef &e) { return e.denoise; }),
        Rcpp::Named("noise") = names_of(noise_table));
}

// The threshold methods' rows as columns (one element a method): R takes
// every default and refusal of ti_denoise() from them.
// [[Rcpp::export]]
Rcpp::List glue_methods() {
    const Rows<MethodDef> table = methods();
    const std::size_t N = table.count;
    Rcpp::CharacterVector name(N), rule(N), filters(N), ends(N), noise(N), image_filters(N),
        image_ends(N);
    Rcpp::LogicalVector adaptive(N), wiener(N), candidates(N), counts(N), continuous(N), number(N);
    for (std::size_t k = 0; k < N; ++k) {
        const MethodDef &m = table[k];
        name[k] = m.name;
        adaptive[k] = m.engine == Engine::adaptive;
        wiener[k] = m.wiener;
        rule[k] = m.rule;
        filters[k] = m.filters;
        ends[k] = m.ends;
        noise[k] = m.noise;
        candidates[k] = m.candidates;
        counts[k] = m.counts;
        continuous[k] = m.continuous_rule;
        number[k] = m.number;
        image_filters[k] = m.image_filters;
        image_ends[k] = m.image_ends;
    }
    return Rcpp::List::create(
        Rcpp::Named("name") = name, Rcpp::Named("adaptive") = adaptive, Rcpp::Named("wiener") = wiener,
        Rcpp::Named("rule") = rule,
        Rcpp::Named("filters") = filters, Rcpp::Named("ends") = ends, Rcpp::Named("noise") = noise,
        Rcpp::Named("candidates") = candidates, Rcpp::Named("counts") = counts,
        Rcpp::Named("continuous_rule") = continuous, Rcpp::Named("number") = number,
        Rcpp::Named("image_filters") = image_filters, Rcpp::Named("image_ends") = image_ends);
}

namespace {

// The bands' angles (core_bands.h), one column per signal: the bins'
// counts, then their sums of tan(theta / 2).
Rcpp::NumericMatrix angles_matrix(const std::vector<BandAngles> &angles) {
    const int bins = BandAngles::bins;
    Rcpp::NumericMatrix out(2 * bins, static_cast<int>(angles.size()));
    for (size_t j = 0; j < angles.size(); ++j)
        for (int k = 0; k < bins; ++k) {
            out(k, j) = angles[j].count[k];
            out(bins + k, j) = angles[j].tangent[k];
        }
    return out;
}

// The band of a fixed choice's estimate: the posterior sd under the band's
// prior in the same transform (core_bands.h; Gaussian noise, at the noise
// level used), or for counts that of Anscombe's root of unit noise, on the
// scale of the counts (the root moves with the intensity by
// 1 / sqrt(x + 3/8)); returns the band's angles.
BandAngles fixed_band(const double *y, index_t n, const DenoiseOptions &o, const double *estimate,
                  const DenoiseReport &report, double *se) {
    if (o.family == Family::gaussian) {
        const bool along = !o.sigma_along.empty();
        if (!along && (report.unchanged || !(report.sigma > 0))) {
            std::fill(se, se + n, 0.0);
            return BandAngles();
        }
        const BandAngles angles =
            posterior_band(y, n, *o.filter, o.extension,
                           along ? o.sigma_along : std::vector<double>{report.sigma}, o.levels,
                           Centre::posterior_mean, o.threads, se);
        for (index_t i = 0; i < n; ++i) se[i] = std::sqrt(std::max(se[i], 0.0));
        return angles;
    }
    std::vector<double> root(n);
    for (index_t i = 0; i < n; ++i) root[i] = anscombe_root(y[i]);
    const BandAngles angles = posterior_band(root.data(), n, *o.filter, Extension::periodic, std::vector<double>{1.0},
                                     o.levels, Centre::posterior_mean, o.threads, se);
    for (index_t i = 0; i < n; ++i) se[i] = std::sqrt(std::max(se[i], 0.0) * (estimate[i] + 3.0 / 8));
    return angles;
}

}  // namespace

// Every column of `x` (a vector is one column) denoised in turn, under the
// options of denoise_options() (R/options.R): the estimates in an array of
// x's shape, and per column the noise level, the thresholds (a levels x
// columns matrix, finest level first) and whether the column came back
// unchanged (its noise level estimated as 0).  `arg` names x in messages.
// [[Rcpp::export]]
Rcpp::List glue_denoise(Rcpp::NumericVector x, int columns, SEXP options, std::string arg) {
    const glue::Options opts(options);
    const std::vector<double> taps = opts.numbers("filter");
    const Filter<double> pair = backward_filter(taps.data(), static_cast<int>(taps.size()));
    DenoiseOptions o;
    o.family = opts.row("family", family_table).family;
    o.method = &method_of(opts, Engine::plain);
    o.rule = opts.row("rule", rule_table).rule;
    o.extension = extensions_of(opts, "boundary").front();
    o.fixed = opts.number("fixed");
    // A given noise sd: one positive number, or one per value (-1: estimated).
    const std::vector<double> sigma = opts.numbers("sigma");
    if (sigma.size() == 1) o.sigma = sigma[0];
    else o.sigma_along = sigma;
    for (double s : o.sigma_along)
        if (!(s > 0)) glue::refuse({glue::Refusal::not_positive, opts.arg("sigma"), opts.given("sigma")});
    o.filter = &pair;
    o.levels = opts.whole("levels", -1, INT_MAX);
    const int threads = threads_of(opts);
    const bool se = opts.flag("se");
    const index_t n = column_length(x, columns, arg);
    stop_on(check_denoise(n, o), signal_named(arg));
    if (!o.sigma_along.empty() && static_cast<index_t>(o.sigma_along.size()) != n)
        glue::refuse({glue::Refusal::sigma_length, opts.arg("sigma"), "", "",
                      {double(n), double(o.sigma_along.size())}});
    // Missing values are estimated unless na.action refuses them.
    const bool gaps = opts.flag("gaps");
    const bool whole = check_values(x, o.family, arg, gaps);
    const Rcpp::NumericVector missing = missing_of(x, n, columns, arg, gaps);
    Rcpp::NumericVector estimate(Rcpp::no_init(x.size()));
    estimate.attr("dim") = x.attr("dim");
    Rcpp::NumericVector sigmas(columns);
    Rcpp::LogicalVector unchanged(columns);
    Rcpp::NumericMatrix thresholds;
    int J = 0;
    const double *in = x.begin();
    double *est = estimate.begin();
    std::vector<DenoiseReport> reports;
    Rcpp::NumericVector errors(se ? x.size() : 0);
    double *err = errors.begin();
    std::vector<BandAngles> angles(se ? columns : 0);
    glue::run_core([&] {
        by_columns(columns, threads, [&](int j, int inner) {
            DenoiseOptions column = o;
            column.threads = inner;
            const Gaps g = gaps ? find_gaps(in + n * j, n) : Gaps();
            if (g.none()) {
                denoise(in + n * j, n, column, est + n * j, &reports[j]);
                if (se) angles[j] = fixed_band(in + n * j, n, column, est + n * j, reports[j], err + n * j);
            } else {
                denoise_over_gaps(in + n * j, g, column, est + n * j, &reports[j]);
                if (se) {
                    // The band of the signal with its gaps filled by the
                    // estimate, and over the gaps the truth's variation.
                    std::vector<double> filled(in + n * j, in + n * j + n);
                    refill(g, est + n * j, filled.data());
                    column.sigma = reports[j].sigma;
                    angles[j] = fixed_band(filled.data(), n, column, est + n * j, reports[j], err + n * j);
                    if (o.family == Family::gaussian)
                        widen_over_gaps(g, filled.data(),
                                        column.sigma_along.empty() ? std::vector<double>{reports[j].sigma}
                                                                   : column.sigma_along,
                                        err + n * j);
                }
            }
        }, reports);
    });
    for (int j = 0; j < columns; ++j) {
        const DenoiseReport &report = reports[j];
        if (j == 0) {
            J = report.levels;
            thresholds = Rcpp::NumericMatrix(J, columns);
        }
        sigmas[j] = report.sigma;
        unchanged[j] = report.unchanged;
        for (int d = 0; d < J && d < static_cast<int>(report.thresholds.size()); ++d)
            thresholds(d, j) = report.thresholds[d];
    }
    return Rcpp::List::create(Rcpp::Named("estimate") = estimate, Rcpp::Named("sigma") = sigmas,
                              Rcpp::Named("thresholds") = thresholds, Rcpp::Named("levels") = J,
                              Rcpp::Named("unchanged") = unchanged, Rcpp::Named("whole") = whole,
                              Rcpp::Named("se") = errors, Rcpp::Named("band_angles") = angles_matrix(angles),
                              Rcpp::Named("missing") = missing);
}

namespace {

// The adaptive procedure's options: every field read once, in the order of
// AdaptiveOptions.  A given noise sd is one positive number or one per
// value (-1: estimated).
AdaptiveOptions adaptive_options(const glue::Options &opts) {
    AdaptiveOptions o;
    for (const glue::Options &filter : opts.each("filters"))
        o.filters.emplace_back("", filter.numbers("taps"));
    o.extensions = extensions_of(opts, "boundaries");
    o.haar = CandidateFilter("haar", opts.numbers("haar", 2));
    o.la8 = CandidateFilter("la8", opts.numbers("la8", 8));
    o.levels = opts.whole("levels", -1, INT_MAX);
    o.noise = opts.row("noise", noise_table).noise;
    o.sigma = opts.numbers("sigma");
    if (o.sigma.size() == 1 && o.sigma[0] <= 0) o.sigma.clear();
    for (double s : o.sigma)
        if (!(s > 0)) glue::refuse({glue::Refusal::not_positive, opts.arg("sigma"), opts.given("sigma")});
    o.wiener = method_of(opts, Engine::adaptive).wiener;
    o.keep_candidates = opts.flag("candidates");
    return o;
}

// Why n values cannot go through the procedure: the plain engine's checks of
// the transforms it makes.  Counts are smoothed in Haar's transform;
// Gaussian signals in every candidate's, which reach as far as the longest
// filter.
Problem check_adaptive(index_t n, const AdaptiveOptions &o, Family family) {
    DenoiseOptions check;
    check.family = family;
    check.method = &method_row("universal");
    check.levels = o.levels;
    check.filter = &o.haar.filter;
    if (family == Family::gaussian)
        for (const CandidateFilter &f : o.filters)
            if (f.filter.length() > check.filter->length()) check.filter = &f.filter;
    return check_denoise(n, check);
}

}  // namespace

// The adaptive procedure over every column of `x`, under the options of
// denoise_options(): per column the chosen filter (its index in the
// candidates, from 1) and boundary, the Wiener constant, whether the noise
// level was taken along the signal, the noise level (a number, or one per
// value), the candidates' risks, the thresholds of the winning candidate,
// the choice's scores, Stein risks and shares with the risk of the estimate
// returned, and whether counts were averaged with the multiscale model.
// [[Rcpp::export]]
Rcpp::List glue_adaptive(Rcpp::NumericVector x, int columns, SEXP options, std::string arg) {
    const glue::Options opts(options);
    const AdaptiveOptions o = adaptive_options(opts);
    const Family family = opts.row("family", family_table).family;
    const bool counts = family == Family::poisson;
    const int threads = threads_of(opts);
    const bool se = opts.flag("se"), candidates = o.keep_candidates;
    const index_t n = column_length(x, columns, arg);
    stop_on(check_adaptive(n, o, family), signal_named(arg));
    if (o.sigma.size() > 1 && static_cast<index_t>(o.sigma.size()) != n)
        glue::refuse({glue::Refusal::sigma_length, opts.arg("sigma"), "", "",
                      {double(n), double(o.sigma.size())}});
    // Missing values are estimated unless na.action refuses them.
    const bool gaps = opts.flag("gaps");
    const bool whole = check_values(x, family, arg, gaps);
    const Rcpp::NumericVector missing = missing_of(x, n, columns, arg, gaps);

    Rcpp::NumericVector estimate(Rcpp::no_init(x.size()));
    estimate.attr("dim") = x.attr("dim");
    Rcpp::IntegerVector chosen(columns);
    Rcpp::CharacterVector boundary(columns);
    Rcpp::NumericVector gain(columns);
    // The noise tests: the blocks of 16's statistic and bound, the blocks
    // of 8's (bounds 0: not tested).
    Rcpp::NumericMatrix tests(4, columns);
    Rcpp::CharacterVector kept(columns);
    Rcpp::NumericMatrix checks(kept_count, columns), scores(kept_count, columns), shares(kept_count, columns);
    Rcpp::NumericVector df(columns), risk(columns);
    std::vector<BandAngles> angles(se ? columns : 0);
    Rcpp::LogicalVector local(columns), unchanged(columns), multiscale(columns), hard(columns);
    Rcpp::List sigmas(columns), risks(columns), thresholds(columns), weights(columns), scales(columns);
    Rcpp::List kept_candidates(candidates ? columns : 0);
    int J = 0;
    const double *in = x.begin();
    double *est = estimate.begin();
    struct Column {
        AdaptiveReport report;
        bool averaged = false;
    };
    std::vector<Column> done;
    Rcpp::NumericVector errors(se ? x.size() : 0);
    double *err = errors.begin();
    glue::run_core([&] {
        by_columns(columns, threads, [&](int j, int inner) {
            AdaptiveOptions column = o;
            column.threads = inner;
            double *column_se = se ? err + n * j : nullptr;
            if (counts) {
                adaptive_counts(in + n * j, n, column, est + n * j, &done[j].report,
                                &done[j].averaged, column_se);
            } else {
                adaptive_denoise(in + n * j, n, column, est + n * j, &done[j].report, column_se);
            }
        }, done);
    });
    for (int j = 0; j < columns; ++j) {
        AdaptiveReport &report = done[j].report;
        const bool averaged = done[j].averaged;
        J = report.levels;
        chosen[j] = report.filter + 1;
        boundary[j] = name_of(report.extension);
        gain[j] = report.gain;
        tests(0, j) = report.noise_statistic;
        tests(1, j) = report.noise_bound;
        tests(2, j) = report.noise_statistic2;
        tests(3, j) = report.noise_bound2;
        hard[j] = report.hard;
        kept[j] = kept_table[static_cast<int>(report.kept)].name;
        report.check_risks.resize(kept_count, NAN);
        report.scores.resize(kept_count, NAN);
        report.shares.resize(kept_count, NAN);
        for (int k = 0; k < kept_count; ++k) {
            checks(k, j) = std::isnan(report.check_risks[k]) ? NA_REAL : report.check_risks[k];
            scores(k, j) = std::isnan(report.scores[k]) ? NA_REAL : report.scores[k];
            shares(k, j) = std::isnan(report.shares[k]) ? NA_REAL : report.shares[k];
        }
        df[j] = std::isnan(report.df) ? NA_REAL : report.df;
        risk[j] = std::isnan(report.risk) ? NA_REAL : report.risk;
        if (se) angles[j] = report.band_angles;
        local[j] = report.local;
        unchanged[j] = report.unchanged;
        multiscale[j] = averaged;
        // A column returned as it was (too short, or no noise to calibrate
        // with) has no risks nor thresholds: NA, in the shape of the others.
        report.risks.resize(o.filters.size() * o.extensions.size(), NA_REAL);
        report.thresholds.resize(static_cast<size_t>(report.levels), NA_REAL);
        sigmas[j] = Rcpp::NumericVector(report.sigma.begin(), report.sigma.end());
        risks[j] = Rcpp::NumericVector(report.risks.begin(), report.risks.end());
        thresholds[j] = Rcpp::NumericVector(report.thresholds.begin(), report.thresholds.end());
        report.weights.resize(static_cast<size_t>(report.levels), NA_REAL);
        report.scales.resize(static_cast<size_t>(report.levels), NA_REAL);
        weights[j] = Rcpp::NumericVector(report.weights.begin(), report.weights.end());
        scales[j] = Rcpp::NumericVector(report.scales.begin(), report.scales.end());
        if (candidates) {
            Rcpp::NumericMatrix c(n, kept_count);
            for (size_t i = 0; i < report.candidates.size(); ++i)
                c[i] = std::isnan(report.candidates[i]) ? NA_REAL : report.candidates[i];
            kept_candidates[j] = c;
        }
    }
    Rcpp::CharacterVector kept_names(kept_count);
    for (int k = 0; k < kept_count; ++k) kept_names[k] = kept_table[k].name;
    checks.attr("dimnames") = Rcpp::List::create(kept_names, R_NilValue);
    scores.attr("dimnames") = Rcpp::List::create(kept_names, R_NilValue);
    shares.attr("dimnames") = Rcpp::List::create(kept_names, R_NilValue);
    Rcpp::List out = Rcpp::List::create(
        Rcpp::Named("estimate") = estimate, Rcpp::Named("filter") = chosen,
        Rcpp::Named("boundary") = boundary, Rcpp::Named("gain") = gain,
        Rcpp::Named("local") = local, Rcpp::Named("noise_test") = tests,
        Rcpp::Named("hard") = hard, Rcpp::Named("sigma") = sigmas, Rcpp::Named("risks") = risks,
        Rcpp::Named("thresholds") = thresholds, Rcpp::Named("weights") = weights,
        Rcpp::Named("scales") = scales, Rcpp::Named("levels") = J,
        Rcpp::Named("unchanged") = unchanged, Rcpp::Named("multiscale") = multiscale,
        Rcpp::Named("whole") = whole, Rcpp::Named("kept") = kept,
        Rcpp::Named("check_risks") = checks, Rcpp::Named("df") = df, Rcpp::Named("se") = errors);
    out.push_back(scores, "scores");
    out.push_back(shares, "shares");
    out.push_back(risk, "risk");
    out.push_back(angles_matrix(angles), "band_angles");
    out.push_back(missing, "missing");
    if (candidates) out.push_back(kept_candidates, "candidates");
    return out;
}
