// .Call entries of the real wavelet kernels.
//
// The kernels take addresses of caller-owned arrays, as R's .C interface
// hands them; .Call hands R objects instead.  These adapters take the R
// vectors in the kernels' argument order, prove that every array is large
// enough for what the layout, filter length, level count and result length
// say, run the kernel on fresh copies of the arrays it writes (or on the
// arrays themselves when they are temporaries of the call that nothing else
// references; arrays it only reads are used in place), and return every
// argument after the call in a list named like the kernel's parameters, as .C
// would.  The caller's objects are never modified.
//
// Plain R C API: a kernel may end the call through Rf_error (the boundary
// rule's stop), so no frame here owns a C++ resource.
#include <R.h>
#include <Rinternals.h>

#include "adapters.h"
#include "dorvix_kernels.h"

using namespace dorvix::adapters;

extern "C" {

SEXP dorvix_wavedecomp_adapter(SEXP smooth, SEXP detail, SEXP filter, SEXP filter_len,
                               SEXP n_levels, SEXP smooth_first, SEXP smooth_last,
                               SEXP smooth_offset, SEXP detail_first, SEXP detail_last,
                               SEXP detail_offset, SEXP transform_type, SEXP boundary,
                               SEXP status) {
    R_xlen_t filter_length;
    const double *filter_taps = double_array(filter, "filter", &filter_length);
    const int taps = int_scalar(filter_len, "filter_len");
    check_filter(taps, filter_length, "filter");
    PyramidLayout layout = read_pyramid_layout(n_levels, smooth_first, smooth_last, smooth_offset,
                                               detail_first, detail_last, detail_offset);
    const int type = int_scalar(transform_type, "transform_type");
    const int code = int_scalar(boundary, "boundary");
    int status_word = int_scalar(status, "status");

    R_xlen_t smooth_length, detail_length;
    double_array(smooth, "smooth", &smooth_length);
    double_array(detail, "detail", &detail_length);
    check_pyramid(layout, "smooth", smooth_length, "detail", detail_length, taps, type, code);

    SEXP smooth_out = PROTECT(writable_doubles(smooth, "smooth"));
    SEXP detail_out = PROTECT(writable_doubles(detail, "detail", &smooth_out, 1));

    wavedecomp(REAL(smooth_out), REAL(detail_out), filter_taps, &taps, &layout.n_levels,
               layout.smooth_first, layout.smooth_last, layout.smooth_offset,
               layout.detail_first, layout.detail_last, layout.detail_offset, &type, &code,
               &status_word);

    SEXP status_out = PROTECT(int_value(status_word));
    static const char *const names[] = {
        "smooth",       "detail",       "filter",        "filter_len",     "n_levels",
        "smooth_first", "smooth_last",  "smooth_offset", "detail_first",   "detail_last",
        "detail_offset", "transform_type", "boundary",   "status"};
    const SEXP values[] = {smooth_out,    detail_out,   filter,        filter_len,
                           n_levels,      smooth_first, smooth_last,   smooth_offset,
                           detail_first,  detail_last,  detail_offset, transform_type,
                           boundary,      status_out};
    SEXP result = named_list(14, names, values);
    UNPROTECT(3);
    return result;
}

SEXP dorvix_av_basisWRAP_adapter(SEXP detail_table, SEXP smooth_table, SEXP result_len,
                                 SEXP top_level, SEXP filter, SEXP filter_len, SEXP result,
                                 SEXP status) {
    R_xlen_t detail_length, smooth_length, filter_length;
    const double *details = double_array(detail_table, "detail_table", &detail_length);
    const double *smooths = double_array(smooth_table, "smooth_table", &smooth_length);
    const int count = int_scalar(result_len, "result_len");
    const int top = int_scalar(top_level, "top_level");
    const double *filter_taps = double_array(filter, "filter", &filter_length);
    const int taps = int_scalar(filter_len, "filter_len");
    int status_word = int_scalar(status, "status");

    check_top_level(top);
    check_packet_table(detail_length, "detail_table", top, top + 1);
    check_packet_table(smooth_length, "smooth_table", top, 1);
    check_filter(taps, filter_length, "filter");
    R_xlen_t result_length;
    double_array(result, "result", &result_length);
    check_result_len(count, top, result_length, "result");

    SEXP result_out = PROTECT(writable_doubles(result, "result"));

    av_basisWRAP(details, smooths, &count, &top, filter_taps, &taps, REAL(result_out),
                 &status_word);

    SEXP status_out = PROTECT(int_value(status_word));
    static const char *const names[] = {"detail_table", "smooth_table", "result_len",
                                        "top_level",    "filter",       "filter_len",
                                        "result",       "status"};
    const SEXP values[] = {detail_table, smooth_table, result_len, top_level,
                           filter,       filter_len,   result_out, status_out};
    SEXP list = named_list(8, names, values);
    UNPROTECT(2);
    return list;
}

}  // extern "C"
