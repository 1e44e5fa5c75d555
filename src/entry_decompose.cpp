// Fenced: a registered entry point (see init.c); its signature and messages do not change.
// The registered decompositions: wavedecomp (real) and comwd (complex, split
// into real and imaginary parts).
//
// .Call hands R objects where the routines' callers once passed addresses of
// arrays, as to .C.  These entries take the R vectors in the routines'
// argument order, prove that every array is large enough for what the
// layout, filter length and level count say (entry_checks.h), run the walk
// of the core's filters over the layout (entry_layout.h) on fresh copies of
// the arrays it writes (or on the arrays themselves when they are temporaries
// of the call that nothing else references; arrays only read are used in
// place), and return every argument after the call in a list named like the
// routine's parameters, as .C would.  The caller's objects are never
// modified.
//
// Plain R C API around the core: the checks end the call through Rf_error,
// so no frame here owns a C++ resource.
#include <R.h>
#include <Rinternals.h>

#include "entry_checks.h"
#include "entry_layout.h"
#include "entry_run.h"
#include "entry_split.h"

using namespace dorvix;
using namespace dorvix::entry;

namespace {

Layout layout_arrays(const PyramidLayout &p) {
    return Layout{p.smooth_first, p.smooth_last, p.smooth_offset,
                  p.detail_first, p.detail_last, p.detail_offset};
}

}  // namespace

extern "C" {

SEXP dorvix_wavedecomp_entry(SEXP smooth, SEXP detail, SEXP filter, SEXP filter_len,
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
    check_layout(layout, "smooth", smooth_length, "detail", detail_length, taps, type, code);

    SEXP smooth_out = PROTECT(writable_doubles(smooth, "smooth"));
    SEXP detail_out = PROTECT(writable_doubles(detail, "detail", &smooth_out, 1));

    // The high-pass is derived from the low-pass: read backward from one
    // spacing ahead, the even taps negated.
    const Taps<Read<double>> lo{{filter_taps}, taps, 0, 1}, hi{{filter_taps}, taps, 1, -1};
    const Layout at = layout_arrays(layout);
    const Write<double> s{REAL(smooth_out)}, d{REAL(detail_out)};
    run_core([&] {
        status_word = walk_layout(layout.n_levels, type, code, status_word == 1, print_console,
                                  [&](int level, int spacing) {
                                      layout_level<true>(s, d, lo, hi, level, spacing, at, type,
                                                         code);
                                  });
    });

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

SEXP dorvix_comwd_entry(SEXP smooth_re, SEXP smooth_im, SEXP smooth_len, SEXP detail_re,
                          SEXP detail_im, SEXP detail_len, SEXP lowpass_re, SEXP lowpass_im,
                          SEXP highpass_re, SEXP highpass_im, SEXP filter_len, SEXP n_levels,
                          SEXP smooth_first, SEXP smooth_last, SEXP smooth_offset,
                          SEXP detail_first, SEXP detail_last, SEXP detail_offset,
                          SEXP transform_type, SEXP boundary, SEXP status) {
    R_xlen_t lowpass_re_len, lowpass_im_len, highpass_re_len, highpass_im_len;
    const double *a_re = double_array(lowpass_re, "lowpass_re", &lowpass_re_len);
    const double *a_im = double_array(lowpass_im, "lowpass_im", &lowpass_im_len);
    const double *g_re = double_array(highpass_re, "highpass_re", &highpass_re_len);
    const double *g_im = double_array(highpass_im, "highpass_im", &highpass_im_len);
    const int taps = int_scalar(filter_len, "filter_len");
    const PyramidLayout layout = read_pyramid_layout(n_levels, smooth_first, smooth_last,
                                                     smooth_offset, detail_first, detail_last,
                                                     detail_offset);
    const int type = int_scalar(transform_type, "transform_type");
    const int bc = int_scalar(boundary, "boundary");
    int code = int_scalar(status, "status");

    check_filter(taps, lowpass_re_len, "lowpass_re");
    check_filter(taps, lowpass_im_len, "lowpass_im");
    check_filter(taps, highpass_re_len, "highpass_re");
    check_filter(taps, highpass_im_len, "highpass_im");

    // One layout serves the real and the imaginary arrays: each pair must hold it.
    R_xlen_t s_re_len, s_im_len, d_re_len, d_im_len;
    double_array(smooth_re, "smooth_re", &s_re_len);
    double_array(smooth_im, "smooth_im", &s_im_len);
    double_array(detail_re, "detail_re", &d_re_len);
    double_array(detail_im, "detail_im", &d_im_len);
    check_layout(layout, "smooth_re", s_re_len, "detail_re", d_re_len, taps, type, bc);
    check_layout(layout, "smooth_im", s_im_len, "detail_im", d_im_len, taps, type, bc);

    SEXP written[4];
    SEXP s_re = written[0] = PROTECT(writable_doubles(smooth_re, "smooth_re"));
    SEXP s_im = written[1] = PROTECT(writable_doubles(smooth_im, "smooth_im", written, 1));
    SEXP d_re = written[2] = PROTECT(writable_doubles(detail_re, "detail_re", written, 2));
    SEXP d_im = PROTECT(writable_doubles(detail_im, "detail_im", written, 3));

    // Both filters as given, read forward: no sign alternation or reversal.
    const Taps<ReadSplit> lo{{a_re, a_im}, taps, 0, 1}, hi{{g_re, g_im}, taps, 0, 1};
    const Layout at = layout_arrays(layout);
    const WriteSplit s{REAL(s_re), REAL(s_im)}, d{REAL(d_re), REAL(d_im)};
    run_core([&] {
        code = walk_layout(layout.n_levels, type, bc, code == 1, print_console,
                           [&](int level, int spacing) {
                               layout_level<false>(s, d, lo, hi, level, spacing, at, type, bc);
                           });
    });

    static const char *const names[] = {
        "smooth_re",    "smooth_im",     "smooth_len",    "detail_re",    "detail_im",
        "detail_len",   "lowpass_re",    "lowpass_im",    "highpass_re",  "highpass_im",
        "filter_len",   "n_levels",      "smooth_first",  "smooth_last",  "smooth_offset",
        "detail_first", "detail_last",   "detail_offset", "transform_type", "boundary",
        "status"};
    SEXP code_value = PROTECT(int_value(code));
    const SEXP values[] = {s_re,         s_im,        smooth_len,   d_re,          d_im,
                           detail_len,   lowpass_re,  lowpass_im,   highpass_re,   highpass_im,
                           filter_len,   n_levels,    smooth_first, smooth_last,   smooth_offset,
                           detail_first, detail_last, detail_offset, transform_type, boundary,
                           code_value};
    SEXP result = named_list(21, names, values);
    UNPROTECT(5);
    return result;
}

}  // extern "C"
