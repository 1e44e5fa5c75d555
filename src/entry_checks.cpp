// Argument checks shared by the registered entry points of the wavelet routines.
// Every failure is an R error that names the argument; nothing here owns a
// C++ resource, so the long jump of Rf_error is safe.
#include "entry_checks.h"

#include <climits>
#include <cmath>

namespace dorvix {
namespace entry {

namespace {

// Storage for empty int arrays converted from doubles: never read.
int empty_int_array[1] = {0};

// R's own name for the vector's type, used to complete the error messages.
const char *type_name(SEXP x) { return Rf_type2char(TYPEOF(x)); }

// A double that converts to an int without loss (NA_INTEGER excluded).
bool whole_int(double v) {
    // The floor test turns away 2.5 and the range test the infinities. The lower bound is -INT_MAX
    // because INT_MIN, -2147483648, is the value R uses for NA_INTEGER.
    return !ISNAN(v) && v == std::floor(v) && v >= -static_cast<double>(INT_MAX) &&
           v <= static_cast<double>(INT_MAX);
}

}  // namespace

// Accepts one integer, or one double that holds a whole number, so both 3L and 3 give 3. Other
// types, logical included, and other lengths are errors.
int int_scalar(SEXP x, const char *name) {
    if (TYPEOF(x) != INTSXP && TYPEOF(x) != REALSXP)
        Rf_error("'%s' must be an integer or double vector, not %s", name, type_name(x));
    if (XLENGTH(x) != 1)
        Rf_error("'%s' must have length 1, not %lld", name, static_cast<long long>(XLENGTH(x)));
    if (TYPEOF(x) == INTSXP) {
        int v = INTEGER(x)[0];
        // NA_INTEGER is an ordinary negative int to C++, so without this test it would go on as a
        // huge negative number.
        if (v == NA_INTEGER) Rf_error("'%s' must not be NA", name);
        return v;
    }
    double v = REAL(x)[0];
    // Catches NA and NaN alike, ahead of whole_int, so that they get their own message.
    if (ISNAN(v)) Rf_error("'%s' must not be NA", name);
    if (!whole_int(v)) Rf_error("'%s' must be a whole number within the int range, not %g", name, v);
    return static_cast<int>(v);
}

// Returns a pointer to read and never to free: the vector's own storage for integers, a converted
// copy for doubles. `length` receives the element count in both cases.
const int *int_array(SEXP x, const char *name, R_xlen_t *length) {
    if (TYPEOF(x) != INTSXP && TYPEOF(x) != REALSXP)
        Rf_error("'%s' must be an integer or double vector, not %s", name, type_name(x));
    const R_xlen_t n = XLENGTH(x);
    *length = n;
    if (TYPEOF(x) == INTSXP) {
        const int *v = INTEGER(x);
        for (R_xlen_t i = 0; i < n; ++i)
            if (v[i] == NA_INTEGER)
                Rf_error("'%s' must not contain NA (element %lld)", name,
                         static_cast<long long>(i + 1));
        return v;
    }
    // Gives an empty double vector a non-null pointer without an allocation; its length of 0 tells
    // the caller to read nothing.
    if (n == 0) return empty_int_array;
    const double *v = REAL(x);
    // R reclaims R_alloc memory when the call ends, also after an error, so the stops inside the
    // loop below leave nothing behind.
    int *out = reinterpret_cast<int *>(R_alloc(static_cast<size_t>(n), sizeof(int)));
    for (R_xlen_t i = 0; i < n; ++i) {
        if (ISNAN(v[i]))
            Rf_error("'%s' must not contain NA (element %lld)", name, static_cast<long long>(i + 1));
        // Tested before the cast, since converting a double outside the int range is undefined in
        // C++.
        if (!whole_int(v[i]))
            Rf_error("'%s' must hold whole numbers within the int range (element %lld is %g)",
                     name, static_cast<long long>(i + 1), v[i]);
        out[i] = static_cast<int>(v[i]);
    }
    return out;
}

// Unlike int_array this converts nothing: an integer vector is an error, and the pointer returned
// is the vector's own data.
const double *double_array(SEXP x, const char *name, R_xlen_t *length) {
    if (TYPEOF(x) != REALSXP) Rf_error("'%s' must be a double vector, not %s", name, type_name(x));
    *length = XLENGTH(x);
    return REAL(x);
}

// Returns `x` itself if it can be written in place, else a duplicate. The result is not protected,
// so the caller must do that before the next allocation.
SEXP writable_doubles(SEXP x, const char *name, const SEXP *taken, int n_taken) {
    if (TYPEOF(x) != REALSXP) Rf_error("'%s' must be a double vector, not %s", name, type_name(x));
    bool shared = !NO_REFERENCES(x);
    // A reference count of zero does not reveal that the same vector was passed for two arguments;
    // comparing with the outputs already handed out does.
    for (int i = 0; i < n_taken && !shared; ++i) shared = (taken[i] == x);
    return shared ? Rf_duplicate(x) : x;
}

// Longer vectors pass. `why` completes the sentence of the message, after "are needed".
void require_length(R_xlen_t length, R_xlen_t need, const char *name, const char *why) {
    if (length < need)
        Rf_error("'%s' has %lld elements but %lld are needed %s", name,
                 static_cast<long long>(length), static_cast<long long>(need), why);
}

// Only types and values are checked here. The lengths are kept in the layout, and check_layout
// compares them with n_levels before it indexes the arrays.
PyramidLayout read_pyramid_layout(SEXP n_levels, SEXP smooth_first, SEXP smooth_last,
                                  SEXP smooth_offset, SEXP detail_first, SEXP detail_last,
                                  SEXP detail_offset) {
    PyramidLayout layout;
    // n_levels <= 0 computes no level: nothing of the layout is read then.
    layout.n_levels = int_scalar(n_levels, "n_levels");
    layout.smooth_first = int_array(smooth_first, "smooth_first", &layout.smooth_first_len);
    layout.smooth_last = int_array(smooth_last, "smooth_last", &layout.smooth_last_len);
    layout.smooth_offset = int_array(smooth_offset, "smooth_offset", &layout.smooth_offset_len);
    layout.detail_first = int_array(detail_first, "detail_first", &layout.detail_first_len);
    layout.detail_last = int_array(detail_last, "detail_last", &layout.detail_last_len);
    layout.detail_offset = int_array(detail_offset, "detail_offset", &layout.detail_offset_len);
    return layout;
}

namespace {

// One level's block: it must sit inside an array of `array_len` elements.
// Returns the number of coefficients.
long long check_block(const char *array_name, R_xlen_t array_len, const char *kind, int level,
                      int first, int last, int offset) {
    // Computed in long long because 0..INT_MAX already spans one more than an int can hold. A
    // `last` below `first`, such as 3..2, gives 0 or less and means an empty block.
    const long long count = static_cast<long long>(last) - first + 1;
    if (count > INT_MAX)
        Rf_error("%s level %d spans %lld coefficients (%d..%d), more than an int can count",
                 kind, level, count, first, last);
    // An offset equal to the array length passes here, which an empty block at the very end needs;
    // a block with coefficients is caught by the next test.
    if (offset < 0 || offset > array_len)
        Rf_error("%s level %d starts at offset %d, outside '%s' (%lld elements)", kind, level,
                 offset, array_name, static_cast<long long>(array_len));
    // With offset 6, count 4 and 9 elements the end is 10 > 9, and the message names elements
    // 6..9.
    if (count > 0 && static_cast<long long>(offset) + count > array_len)
        Rf_error("%s level %d occupies elements %d..%lld (from 0) but '%s' has %lld elements",
                 kind, level, offset, static_cast<long long>(offset) + count - 1, array_name,
                 static_cast<long long>(array_len));
    return count;
}

// Largest magnitude an index computation of the filters reaches for outputs
// first..last (step s) reading a level whose first logical index is
// `in_first`, with `taps` taps `spacing` apart.
double index_reach(int first, int last, int s, int in_first, int taps, double spacing) {
    // Works in double so that the bound itself cannot overflow an int. For outputs -3..10, step 2,
    // in_first -1, 4 taps and spacing 1 it gives 2 * 10 + 1 + 5 * 1 = 26.
    const double n = std::fmax(std::fabs(static_cast<double>(first)),
                               std::fabs(static_cast<double>(last)));
    return s * n + std::fabs(static_cast<double>(in_first)) +
           (std::fabs(static_cast<double>(taps)) + 1.0) * spacing;
}

}  // namespace

void check_layout(const PyramidLayout &layout, const char *smooth_name, R_xlen_t smooth_len,
                  const char *detail_name, R_xlen_t detail_len, int filter_len,
                  int transform_type, int boundary) {
    if (boundary != 1 && boundary != 2) return;
    if (transform_type != 1 && transform_type != 2) return;
    const int J = layout.n_levels;
    if (J <= 0) return;

    // Smooth levels run from 0 to J, one more than the detail levels, because level J is the input
    // of the first step. The sum is widened first so that a large J does not overflow int.
    const R_xlen_t smooth_need = static_cast<R_xlen_t>(J) + 1;
    const R_xlen_t detail_need = J;
    const char *why = "for the levels of n_levels";
    require_length(layout.smooth_first_len, smooth_need, "smooth_first", why);
    require_length(layout.smooth_last_len, smooth_need, "smooth_last", why);
    require_length(layout.smooth_offset_len, smooth_need, "smooth_offset", why);
    require_length(layout.detail_first_len, detail_need, "detail_first", why);
    require_length(layout.detail_last_len, detail_need, "detail_last", why);
    require_length(layout.detail_offset_len, detail_need, "detail_offset", why);

    for (int l = 0; l <= J; ++l) {
        long long count = check_block(smooth_name, smooth_len, "smooth", l, layout.smooth_first[l],
                                      layout.smooth_last[l], layout.smooth_offset[l]);
        // Level 0 may be empty since no other level is computed from it; a higher one must hold at
        // least one coefficient to read.
        if (l > 0 && count < 1)
            Rf_error("smooth level %d is empty (first %d, last %d) but level %d is computed from it",
                     l, layout.smooth_first[l], layout.smooth_last[l], l - 1);
    }
    for (int l = 0; l < J; ++l)
        check_block(detail_name, detail_len, "detail", l, layout.detail_first[l],
                    layout.detail_last[l], layout.detail_offset[l]);

    const int s = transform_type == 1 ? 2 : 1;
    const double limit = static_cast<double>(INT_MAX);
    // Level l is computed from smooth level l + 1, so that level's first index enters the bound.
    for (int l = 0; l < J; ++l) {
        // Standard: taps adjacent at every level; stationary: 2^(J-1-l) apart.
        const double spacing = transform_type == 1 ? 1.0 : std::ldexp(1.0, J - 1 - l);
        const int in_first = layout.smooth_first[l + 1];
        double reach = 0.0;
        // An empty output range computes no index and adds nothing; the same holds for the details
        // below.
        if (layout.smooth_last[l] >= layout.smooth_first[l])
            reach = std::fmax(reach, index_reach(layout.smooth_first[l], layout.smooth_last[l], s,
                                                 in_first, filter_len, spacing));
        if (layout.detail_last[l] >= layout.detail_first[l])
            reach = std::fmax(reach, index_reach(layout.detail_first[l], layout.detail_last[l], s,
                                                 in_first, filter_len, spacing));
        // For a stationary layout with J = 33, level 0 has a spacing of 2^32, so any output there
        // is refused here, before index arithmetic in int could overflow.
        if (reach > limit)
            Rf_error("level %d of the layout (with n_levels = %d and filter_len = %d) needs "
                     "indices beyond the int range",
                     l, J, filter_len);
    }
}

// The filter may be longer than filter_len. A filter_len of 0 or below passes too and stands for
// no taps.
void check_filter(int filter_len, R_xlen_t filter_length, const char *filter_name) {
    if (filter_len > filter_length)
        Rf_error("'filter_len' is %d but '%s' has only %lld elements", filter_len, filter_name,
                 static_cast<long long>(filter_length));
}

void check_top_level(int top_level) {
    if (top_level < 0 || top_level > limits::max_top_level)
        Rf_error("'top_level' must lie in 0..%d, not %d", limits::max_top_level, top_level);
}

// Columns are stored one after another, so all but the last count in full and the last only as far
// as it is read. Top level 1 has 3 rows and 4 columns; with rows_read = 2 that needs 3 * 3 + 2 =
// 11 elements.
void check_packet_table(R_xlen_t length, const char *name, int top_level, int rows_read) {
    const long long rows = static_cast<long long>(top_level) + 2;
    const long long columns = 1LL << (top_level + 1);
    const long long need = (columns - 1) * rows + rows_read;
    if (static_cast<long long>(length) < need)
        Rf_error("'%s' has %lld elements but a packet table of top level %d (%lld rows, %lld "
                 "columns, rows 0..%d read) needs %lld",
                 name, static_cast<long long>(length), top_level, rows, columns, rows_read - 1,
                 need);
}

// Bounds the copy at both ends: result_len may exceed neither the rebuilt values, 8 for top level
// 2, nor the vector written to. Zero and negative lengths pass.
void check_result_len(int result_len, int top_level, R_xlen_t result_length,
                      const char *result_name) {
    const long long columns = 1LL << (top_level + 1);
    if (result_len > columns)
        Rf_error("'result_len' is %d but top level %d rebuilds only %lld values", result_len,
                 top_level, columns);
    if (result_len > result_length)
        Rf_error("'result_len' is %d but '%s' has only %lld elements", result_len, result_name,
                 static_cast<long long>(result_length));
}

// The caller must keep freshly made `values` protected, because this allocates before it stores
// them.
SEXP named_list(int n, const char *const names[], const SEXP values[]) {
    SEXP list = PROTECT(Rf_allocVector(VECSXP, n));
    SEXP list_names = PROTECT(Rf_allocVector(STRSXP, n));
    for (int i = 0; i < n; ++i) {
        // Stores the objects themselves, not copies, so arguments come back as the same vectors.
        SET_VECTOR_ELT(list, i, values[i]);
        // Rf_mkChar can allocate and so trigger a collection, which is why the list and its names
        // are both protected during the loop.
        SET_STRING_ELT(list_names, i, Rf_mkChar(names[i]));
    }
    Rf_setAttrib(list, R_NamesSymbol, list_names);
    UNPROTECT(2);
    return list;
}

// A new R object, unprotected on return.
SEXP int_value(int value) { return Rf_ScalarInteger(value); }

}  // namespace entry
}  // namespace dorvix
