// A glue routine's options value (glue_common.h): one named R list, read
// field by field, each checked before it is used.
#include <Rcpp.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "glue_common.h"

namespace dorvix {
namespace glue {

// Reads an R options list on behalf of a glue routine. The constructor checks that the list is
// named, field() looks an entry up, and the typed readers test its type, length and missing values
// before converting it to a C++ value. A failed check goes to refuse() with the entry's path, and
// the conversions that follow rely on refuse() not returning. Separately, check_finite_values()
// counts the missing and infinite values of a whole vector and refuses what the caller does not
// allow.
Options::Options(SEXP list, std::string name) : list_(list), name_(std::move(name)) {
    SEXP names = Rf_getAttrib(list, R_NamesSymbol);
    // A list without names has NULL here and is refused, even when empty. Equal lengths let
    // field() use one index for both names and values.
    if (TYPEOF(list) != VECSXP || TYPEOF(names) != STRSXP || Rf_xlength(names) != Rf_xlength(list))
        refuse({Refusal::not_list, "`" + name_ + "`", describe(list)});
}

std::string Options::arg(const char *field) const { return "`" + name_ + "$" + field + "`"; }

std::string Options::given(const char *name) const { return describe(field(name)); }

// Names must match exactly, and the first of any duplicates wins. An absent field yields NULL,
// just like one set to NULL, so the typed readers refuse it through their type tests.
SEXP Options::field(const char *name) const {
    SEXP names = Rf_getAttrib(list_, R_NamesSymbol);
    for (R_xlen_t i = 0; i < Rf_xlength(list_); ++i)
        if (std::strcmp(CHAR(STRING_ELT(names, i)), name) == 0) return VECTOR_ELT(list_, i);
    return R_NilValue;
}

namespace {

bool one_number(SEXP x) {
    return (TYPEOF(x) == REALSXP || TYPEOF(x) == INTSXP) && Rf_xlength(x) == 1 &&
           std::isfinite(Rf_asReal(x)) && !(TYPEOF(x) == INTSXP && INTEGER(x)[0] == NA_INTEGER);
}

}  // namespace

double Options::number(const char *name) const {
    SEXP x = field(name);
    if (!one_number(x))
        refuse({Refusal::not_number, arg(name), describe(x)});
    return Rf_asReal(x);
}

int Options::whole(const char *name, int lo, int hi) const {
    SEXP x = field(name);
    // NAN stands for anything that is not one finite number: its comparisons are false, so the
    // negated test below refuses it too.
    const double v = one_number(x) ? Rf_asReal(x) : NAN;
    // The range is tested before the cast, since converting a double outside int's range is
    // undefined. A double 3 passes, while 3.5 fails because its floor is 3.
    if (!(v >= lo && v <= hi && v == std::floor(v)))
        refuse({Refusal::not_whole, arg(name), describe(x), "", {double(lo), double(hi)}});
    return static_cast<int>(v);
}

bool Options::flag(const char *name) const {
    SEXP x = field(name);
    // R logicals are ints with a third value, NA, which is nonzero and would otherwise read as
    // true.
    if (TYPEOF(x) != LGLSXP || Rf_xlength(x) != 1 || LOGICAL(x)[0] == NA_LOGICAL)
        refuse({Refusal::not_flag, arg(name), describe(x)});
    return LOGICAL(x)[0] != 0;
}

std::string Options::word(const char *name) const {
    SEXP x = field(name);
    if (TYPEOF(x) != STRSXP || Rf_xlength(x) != 1 || STRING_ELT(x, 0) == NA_STRING)
        refuse({Refusal::not_word, arg(name), describe(x)});
    return CHAR(STRING_ELT(x, 0));
}

std::vector<std::string> Options::words(const char *name) const {
    SEXP x = field(name);
    bool ok = TYPEOF(x) == STRSXP && Rf_xlength(x) > 0;
    // NA_STRING must be caught here, because CHAR() would turn it into the ordinary text "NA".
    for (R_xlen_t i = 0; ok && i < Rf_xlength(x); ++i) ok = STRING_ELT(x, i) != NA_STRING;
    if (!ok) refuse({Refusal::not_words, arg(name), describe(x)});
    std::vector<std::string> out;
    for (R_xlen_t i = 0; i < Rf_xlength(x); ++i) out.push_back(CHAR(STRING_ELT(x, i)));
    return out;
}

std::vector<double> Options::numbers(const char *name, std::size_t least) const {
    SEXP x = field(name);
    // The INT_MAX cap lets callers cast the size to int. An empty vector passes only when `least`
    // is 0.
    bool ok = (TYPEOF(x) == REALSXP || TYPEOF(x) == INTSXP) &&
              static_cast<std::size_t>(Rf_xlength(x)) >= least && Rf_xlength(x) <= INT_MAX;
    std::vector<double> out;
    if (ok) {
        out.resize(static_cast<std::size_t>(Rf_xlength(x)));
        for (R_xlen_t i = 0; ok && i < Rf_xlength(x); ++i) {
            // NA_INTEGER is an ordinary int to C++ and would convert to a finite double, so it is
            // mapped to NAN for the test below to catch.
            out[i] = TYPEOF(x) == REALSXP ? REAL(x)[i]
                     : INTEGER(x)[i] == NA_INTEGER ? NAN : INTEGER(x)[i];
            ok = std::isfinite(out[i]);
        }
    }
    if (!ok) refuse({Refusal::not_numbers, arg(name), describe(x), "", {double(least)}});
    return out;
}

std::vector<Options> Options::each(const char *name) const {
    SEXP x = field(name);
    if (TYPEOF(x) != VECSXP || Rf_xlength(x) == 0)
        refuse({Refusal::not_list, arg(name), describe(x)});
    std::vector<Options> out;
    // The one-based position goes into the element's name, so a bad `taps` in the second filter of
    // a list named `o` is reported as `o$filters[[2]]$taps`. Each element must itself be a named
    // list, or its constructor refuses it.
    for (R_xlen_t i = 0; i < Rf_xlength(x); ++i)
        out.emplace_back(VECTOR_ELT(x, i), name_ + "$" + name + "[[" + std::to_string(i + 1) + "]]");
    return out;
}

void Options::refuse_choice(const char *name, const std::string &given,
                            const std::vector<std::string> &names) const {
    refuse({Refusal::unknown_choice, arg(name), "\"" + given + "\"", quoted(names)});
}

namespace {

// The missing (NA, NaN) and infinite values of a numeric, logical or complex
// vector, counted in one pass: in place, or through R's region reads for a
// compact sequence, which is then read without being expanded.
void count_nonfinite(SEXP x, double *missing, double *infinite) {
    const R_xlen_t n = Rf_xlength(x);
    const R_xlen_t chunk = 4096;
    switch (TYPEOF(x)) {
    case REALSXP: {
        // Nearly every value is finite: one well-predicted test per value,
        // read in place unless the vector is compact.
        const auto count = [&](const double *v, R_xlen_t k) {
            for (R_xlen_t j = 0; j < k; ++j)
                if (!std::isfinite(v[j])) ++*(std::isnan(v[j]) ? missing : infinite);
        };
        if (!ALTREP(x)) {
            count(REAL_RO(x), n);
            break;
        }
        std::vector<double> buffer(chunk);
        // The region read returns how many values it copied, which keeps the last chunk in bounds:
        // 10000 values arrive as 4096, 4096 and 1808.
        for (R_xlen_t i = 0; i < n; i += chunk)
            count(buffer.data(), REAL_GET_REGION(x, i, chunk, buffer.data()));
        break;
    }
    case INTSXP:
    case LGLSXP: {
        std::vector<int> buffer(chunk);
        for (R_xlen_t i = 0; i < n; i += chunk) {
            const R_xlen_t k = TYPEOF(x) == INTSXP
                                   ? INTEGER_GET_REGION(x, i, chunk, buffer.data())
                                   : LOGICAL_GET_REGION(x, i, chunk, buffer.data());
            // R uses the same int for NA_LOGICAL and NA_INTEGER, so one test serves both types;
            // neither can hold an infinity.
            for (R_xlen_t j = 0; j < k; ++j) *missing += buffer[j] == NA_INTEGER;
        }
        break;
    }
    case CPLXSXP: {
        const Rcomplex *z = COMPLEX(x);
        for (R_xlen_t i = 0; i < n; ++i) {
            // A complex value counts once, and a missing part outranks an infinite one.
            if (ISNAN(z[i].r) || ISNAN(z[i].i)) ++*missing;
            else if (!std::isfinite(z[i].r) || !std::isfinite(z[i].i)) ++*infinite;
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace

// Missing values are judged first, so a vector with both kinds is refused for the missing ones
// unless `gaps` allows them; infinite values are refused either way. `image` only selects the kind
// of refusal.
void check_finite_values(SEXP x, const std::string &arg, bool image, bool gaps) {
    double missing = 0, infinite = 0;
    count_nonfinite(x, &missing, &infinite);
    if (missing > 0 && !gaps)
        refuse({image ? Refusal::missing_pixels : Refusal::missing_values, arg, "", "", {missing}});
    if (infinite > 0) refuse({Refusal::infinite_values, arg, "", "", {infinite}});
}

}  // namespace glue
}  // namespace dorvix
