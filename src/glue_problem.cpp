// Every message of the glue and the core in the words an R user reads, in
// one place.  Each fault of the core (a Problem) and each refusal of the
// glue has one text; {signal}, {filter} and {levels} stand for the caller's
// names of those inputs, {arg} for the argument refused, {given} for what was
// passed, {0} .. {3} for the values (whole numbers) and {s0} for the plural
// ending of value 0.
#include <Rcpp.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core_denoise.h"
#include "core_shrink.h"

#include "glue_common.h"

// The exception a refusal leaves the glue by.  Rcpp's wrapper makes an R
// error of it whose first class is the exception's name: so even a direct
// .Call sees class "dorvix_error" (the R functions add the user's call).
class dorvix_error : public std::exception {
public:
    // Takes the message by value and moves it in, so a text built for the throw is handed over
    // without a second copy.
    explicit dorvix_error(std::string message) : message_(std::move(message)) {}
    // The pointer is into message_, so it is good only while the exception object lives.
    const char *what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

namespace dorvix {
namespace glue {

namespace {

// The numbers in a text are positions in Problem::value, so each must match the order in which the
// fault's raiser passes its values: checked_length() gives the length, then the limit, for {0} and
// {1} of too_many_values. Reordering either side alone gives a wrong sentence that still compiles.
const char *text_of(Fault fault) {
    switch (fault) {
    case Fault::none:
        return "no problem";
    case Fault::no_values:
        return "{signal} is empty: at least one value is needed";
    case Fault::too_many_values:
        return "{signal} has {0} values; at most {1} are supported";
    case Fault::no_taps:
        return "{filter} is empty: at least one tap is needed";
    case Fault::negative_levels:
        return "{levels} must be a single whole number >= 0, not {0}";
    case Fault::deeper_than_halvings:
        // The two depth rules differ: 12 samples can be halved twice (12, 6, 3), so 2 levels here,
        // while the stationary rule 2^levels <= length allows 3, as 8 <= 12 < 16.
        return "{levels} is {0} but a standard decomposition of {1} samples has at most {2} "
               "levels (length(x) divisible by 2^levels): use fewer {levels}, or "
               "type = \"stationary\", which takes any length";
    case Fault::deeper_than_length:
        return "{levels} is {0} but a stationary decomposition of {1} samples has at most {2} "
               "levels (2^levels <= length(x))";
    case Fault::too_many_coefficients:
        return "{signal} has {0} samples: {1} stationary levels would need {2} coefficients, "
               "more than {3}";
    case Fault::reach_beyond_int:
        return "{filter} has {0} taps: with {1} {levels} of {2} samples the filters would reach "
               "positions beyond the int range";
    case Fault::deeper_than_halvings_mirrored:
        // With the mirror image the length counts double: 5 samples give 10 values and so one
        // level, where 5 by themselves cannot be halved.
        return "{levels} is {0} but a standard decomposition of {1} samples with reflected ends "
               "has at most {2} levels (it transforms the signal and its mirror image, "
               "2 length(x) values, divisible by 2^levels): use fewer {levels}, or "
               "type = \"stationary\"";
    case Fault::deeper_than_length_mirrored:
        return "{levels} is {0} but a stationary decomposition of {1} samples with reflected "
               "ends has at most {2} levels (2^levels <= 2 length(x), the signal and its mirror "
               "image)";
    case Fault::denoise_too_deep:
        return "{levels} is {0} but {1} values have at most {2} levels (2^levels <= length)";
    case Fault::denoise_reach_beyond_int:
        return "{levels} is {0}: with a filter of {1} taps the coarsest level would reach beyond "
               "the int range; use fewer levels";
    case Fault::counts_need_haar:
        return "the count model is the Haar multiscale model: {filter} must be \"haar\" for "
               "family = \"poisson\"";
    case Fault::counts_no_antireflection:
        return "boundary = \"antireflection\" is for family = \"gaussian\": counts are continued "
               "by \"periodic\" or \"reflection\"";
    case Fault::method_not_plain:
        // {method} is not one of the caller's input names, so method_word() looks it up; value 0
        // of this fault and of the next two must therefore be an index into methods().
        return "threshold = \"{method}\" is chosen by the adaptive procedure, not by a threshold "
               "per level";
    case Fault::method_no_counts:
        return "threshold = \"{method}\" is for family = \"gaussian\"; use {count_methods}";
    case Fault::method_needs_continuous_rule:
        return "threshold = \"{method}\" needs rule = {continuous_rules}: the risk estimate "
               "does not hold for a rule whose value jumps";
    }
    // Reached for a value with no case above, so that fill() still gets a valid string.
    return "the input was refused";
}

// Here the words come from the Refused record: {arg}, {given} and {choices} from its strings, the
// digits from its value array. A slot that a text uses must be filled by the code that refuses.
const char *text_of(Refusal refusal) {
    switch (refusal) {
    case Refusal::not_number:
        return "{arg} must be a single number, not {given}";
    case Refusal::not_whole:
        return "{arg} must be a whole number from {0} to {1}, not {given}";
    case Refusal::not_flag:
        return "{arg} must be TRUE or FALSE, not {given}";
    case Refusal::not_word:
        return "{arg} must be a single string, not {given}";
    case Refusal::not_words:
        return "{arg} must be a character vector without NA, not {given}";
    case Refusal::not_numbers:
        // With the {1} that check_taps() passes, {0} prints 1 and {s0} is empty: "at least 1
        // finite number".
        return "{arg} must be a numeric vector of at least {0} finite number{s0}, not {given}";
    case Refusal::not_list:
        return "{arg} must be a list of named fields, not {given}";
    case Refusal::not_positive:
        return "{arg} must hold positive numbers, not {given}";
    case Refusal::unknown_choice:
        return "{arg} must be one of {choices}, not {given}";
    case Refusal::wrong_engine:
        return "{arg} is {given}, a threshold method of the other engine";
    case Refusal::columns:
        return "{0} column{s0} do not divide the {1} values of {arg}";
    case Refusal::sigma_length:
        return "{arg} must be one number or one per value ({0}), not {1} numbers";
    case Refusal::missing_values:
        return "{arg} has {0} missing value{s0} (NA), which na.action = na.fail refuses: leave "
               "na.action at its default (na.exclude) to estimate them from the others, or fill "
               "them in first, e.g. with approx() or zoo::na.approx()";
    case Refusal::too_few_observed:
        return "{arg} has {0} observed value{s0} of {1} (the others NA): at least {2} are needed "
               "to estimate the missing ones";
    case Refusal::infinite_values:
        return "{arg} has {0} infinite value{s0}: the transform needs finite numbers";
    case Refusal::missing_pixels:
        return "{arg} has {0} missing value{s0} (NA), which na.action = na.fail refuses: leave "
               "na.action at its default (na.exclude) to estimate them from the other pixels, or "
               "fill them in first (e.g. by the mean of their neighbours)";
    case Refusal::not_counts:
        return "{arg} must hold non-negative whole numbers (counts) for family = \"poisson\"";
    case Refusal::matrix_shape:
        // {given} carries the wanted element type here ("numeric" or "complex"), not a description
        // of what was passed.
        return "{arg} must be a {0} x {1} {given} matrix";
    case Refusal::not_level_list:
        return "{arg} must be a list of {0} levels";
    case Refusal::level_length:
        return "level {0} of {arg} must hold {1} numbers";
    case Refusal::not_band_list:
        return "level {0} of {arg} must be a list of its three bands (horizontal, vertical, "
               "diagonal)";
    case Refusal::band_length:
        return "the {given} details of level {0} of {arg} must hold {1} numbers";
    case Refusal::image_axis:
        return "{arg}: {given}";
    case Refusal::image_shape:
        return "{arg} must hold {0} x {1} x {2} values, not {3}";
    case Refusal::smooth_length:
        return "the coarsest smooth level of {arg} must hold {0} numbers";
    case Refusal::odd_length:
        return "{arg} has {0} values, an odd length: the standard transform with periodic ends "
               "halves every level, so it has no level to compute; use boundary = "
               "\"reflection\" or type = \"stationary\" (any length), or give `levels` = 0 to "
               "keep the signal as it is";
    case Refusal::tap_counts:
        return "{arg} must have as many taps as the low-pass filter ({0}), not {1}";
    case Refusal::complex_tables:
        return "`packets$detail` and `packets$smooth` must be complex for complex filters";
    case Refusal::no_finest_level:
        return "{arg} has no finest detail level to estimate the noise from: give `sigma`, or "
               "threshold a decomposition from wavelet_decompose()";
    case Refusal::table_shape:
        // The row count is passed twice, as values 0 and 2: a table of 3 rows and 6 columns reads
        // "has 3 rows (levels), so it needs at least 2^3 = 8 columns, not 6".
        return "{arg} has {0} rows (levels), so it needs at least 2^{2} = {3} columns, not {1}";
    case Refusal::shape_mismatch:
        // {given} is the name of the second input, whose shape is in values 2 and 3; the refused
        // one's is in 0 and 1.
        return "{arg} is {0} x {1} but {given} is {2} x {3}: they must have the same shape";
    case Refusal::pair_listing:
        return "{arg} has {0} samples: its pair listing would need {1} elements, more than {2}";
    case Refusal::out_of_memory:
        return "there is not enough memory for this call: use a shorter signal, fewer levels or "
               "fewer signals at once";
    case Refusal::boundary_stop:
        return "the boundary rule was asked for a position it cannot map ({given}): this "
               "should not happen, please report the call that did it";
    }
    return "the input was refused";
}

// "a", "b" or "c", of the names `keep` accepts.
template <class Row, class Keep>
std::string alternatives(Rows<Row> table, Keep keep, const char *last) {
    // The names are gathered before joining because the separator depends on which one is last,
    // known only after filtering.
    std::vector<std::string> names;
    for (const Row &row : table)
        if (keep(row)) names.push_back(std::string("\"") + row.name + "\"");
    std::string out;
    // The word in `last` goes before the final name, with commas between the others. A `last` of
    // "," turns that off, giving "a", "b" so that the caller can append its own ending, as
    // method_word() does with " or a number". One name stands alone, and none gives an empty
    // string.
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() && *last != ',' ? std::string(" ") + last + " "
                                                                      : std::string(", ")) + names[i];
    return out;
}

// The method a problem's value 0 names, and the ones that would serve.
std::string method_word(const Problem &problem, const std::string &key) {
    // The index is used unchecked and before the key is looked at, so a fault whose value 0 is a
    // length or a depth must not reach this function.
    const MethodDef &method = methods()[static_cast<std::size_t>(problem.value[0])];
    if (key == "method") return method.name;
    // Methods that take a number are left out of the quoted names, since " or a number" at the end
    // covers them.
    if (key == "count_methods")
        return alternatives(methods(), [](const MethodDef &m) { return m.counts && !m.number; },
                            ",") + " or a number";
    // Every other key ends here as the list of continuous rules, so a new key needs its own test
    // above.
    return alternatives(rows_of(rule_table), [](const RuleDef &r) { return r.continuous; }, "or");
}

}  // namespace

namespace {

// `text` with every {key} replaced by word(key), and {N} by value N.
template <class Word>
std::string fill(const std::string &text, const double *value, Word word) {
    // Replacements go to `out` while the scan stays in `text`, so braces inside a user's own
    // string are copied as they are and not expanded. `value` must reach as far as the highest
    // digit the text uses.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An ordinary character and a "{" with no "}" after it both give npos, and both are copied
        // literally.
        const std::size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
        if (close == std::string::npos) {
            out += text[i];
            continue;
        }
        // For "{arg}" at i = 0, close is 4 and the key is the 3 characters from position 1.
        const std::string key = text.substr(i + 1, close - i - 1);
        // Digit keys are settled before word() is asked, so the callbacks need to know names only.
        if (key.size() == 1 && key[0] >= '0' && key[0] <= '3') {
            char number[32];
            // "%.0f" writes a double without decimals or exponent, so counts beyond the int range
            // print in full: 2147483648, not 2.147484e+09.
            std::snprintf(number, sizeof number, "%.0f", value[key[0] - '0']);
            out += number;
        } else if (key.size() == 2 && key[0] == 's' && key[1] >= '0' && key[1] <= '3') {
            // Only exactly 1 is singular; 0 takes the "s", as in "0 values".
            out += value[key[1] - '0'] == 1 ? "" : "s";
        } else {
            out += word(key);
        }
        // Moves to the closing brace; the loop's own increment then steps past it.
        i = close;
    }
    return out;
}

}  // namespace

std::string problem_message(const Problem &problem, const InputNames &names) {
    return fill(text_of(problem.fault), problem.value, [&](const std::string &key) {
        if (key == "signal") return names.signal;
        if (key == "filter") return names.filter;
        if (key == "levels") return names.levels;
        // The three input names are answered first because their faults may hold lengths in value
        // 0, which would be a wrong index in method_word().
        return method_word(problem, key);
    });
}

// Returns normally when the problem tests false, so a check's result can be passed straight in, as
// pyramid_arg() does with pyramid_problem().
void stop_on(const Problem &problem, const InputNames &names) {
    if (problem) throw dorvix_error(problem_message(problem, names));
}

// Kept apart from the throw because glue_exception_words() needs the words alone.
std::string refusal_message(const Refused &r) {
    return fill(text_of(r.what), r.value, [&](const std::string &key) {
        // Any key other than arg and given yields the choices, so a further slot name needs its
        // own test here.
        return key == "arg" ? r.arg : key == "given" ? r.given : r.choices;
    });
}

// Never returns: callers such as boundary_arg() go on after the call as if the input had passed.
void refuse(const Refused &r) { throw dorvix_error(refusal_message(r)); }

std::string quoted(const std::vector<std::string> &names, const char *last) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Three names with `last` "or" give "a", "b" or "c"; two give "a" or "b", without a comma.
        if (i > 0) out += i + 1 == names.size() ? std::string(" ") + last + " " : ", ";
        out += "\"" + names[i] + "\"";
    }
    return out;
}

std::string describe(double v) {
    // R's NA is itself a NaN with a special payload, so it must be tested before isnan(), which is
    // true for both.
    if (ISNA(v)) return "NA";
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    char number[32];
    // Seven significant digits, R's default for printing: 0.1 + 0.2 shows as 0.3, and 1234567.8 as
    // 1234568.
    std::snprintf(number, sizeof number, "%.7g", v);
    return number;
}

// R stores the integer NA as the smallest int, which would otherwise print as -2147483648.
std::string describe(int v) { return v == NA_INTEGER ? "NA" : std::to_string(v); }

// As R's describe_value() and describe_type() show a value (R/checks.R).
std::string describe(SEXP x) {
    if (Rf_isNull(x)) return "NULL";
    // A value is shown itself only if it is a lone atomic element without class or dimensions. A
    // factor of length 1 or a 1 x 1 matrix is described by its kind below, since its bare value
    // would hide why it was refused.
    const bool plain = !Rf_isObject(x) && Rf_isVectorAtomic(x) && Rf_xlength(x) == 1 &&
                       Rf_isNull(Rf_getAttrib(x, R_DimSymbol));
    if (plain) {
        switch (TYPEOF(x)) {
        case LGLSXP:
            // A logical is stored as an int and its NA is nonzero, so NA must be tested first or
            // it would read as TRUE.
            return LOGICAL(x)[0] == NA_LOGICAL ? "NA" : LOGICAL(x)[0] ? "TRUE" : "FALSE";
        case INTSXP:
            return describe(INTEGER(x)[0]);
        case REALSXP:
            return describe(REAL(x)[0]);
        case STRSXP:
            // NA stays unquoted, which tells it from the string "NA".
            return STRING_ELT(x, 0) == NA_STRING ? "NA"
                                                  : std::string("\"") + CHAR(STRING_ELT(x, 0)) + "\"";
        default:
            // Complex and raw single values have no case of their own and fall through to the
            // description by type and length.
            break;
        }
    }
    const char *type = Rf_type2char(TYPEOF(x));
    // Comes before the class test, so a matrix that also has a class is still called a matrix.
    if (Rf_isMatrix(x)) return std::string("a ") + type + " matrix";
    std::string what = "a";
    if (Rf_isObject(x)) {
        SEXP cls = Rf_getAttrib(x, R_ClassSymbol);
        // The first class takes the place of the article: a factor of three elements reads "factor
        // integer of length 3", a plain numeric pair "a double of length 2".
        if (TYPEOF(cls) == STRSXP && Rf_xlength(cls) > 0) what = CHAR(STRING_ELT(cls, 0));
    }
    return what + " " + type + " of length " + std::to_string(static_cast<long long>(Rf_xlength(x)));
}

}  // namespace glue
}  // namespace dorvix

// The words of a C++ exception that left a glue routine past its checks (a
// conversion of Rcpp's, an allocation of the standard library's), given
// its class as Rcpp names it: R re-raises it with them (with_user_call()).
// [[Rcpp::export(rng = false)]]
std::string glue_exception_words(std::string type, std::string what) {
    // The standard containers throw length_error when asked for more elements than they can ever
    // hold, so it gets the same advice as a failed allocation. The out_of_memory text has no
    // slots, so the record needs no other field.
    if (type == "std::bad_alloc" || type == "std::length_error")
        return dorvix::glue::refusal_message({dorvix::glue::Refusal::out_of_memory});
    // Other exceptions keep their own words, including a dorvix_error, whose text is already
    // complete.
    return what;
}
