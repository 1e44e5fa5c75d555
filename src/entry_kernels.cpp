// The four registered entry points of the wavelet kernels: wavedecomp,
// av_basisWRAP, comwd and comAB_WRAP.
//
// The kernels take addresses of caller-owned arrays, as R's .C interface
// hands them; .Call hands R objects instead.  These shells take the R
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

#include "entry_checks.h"
#include "dorvix_kernels.h"

using namespace dorvix::entry;

extern "C" {

// Works in a fixed order: read and check every argument, obtain the writable arrays, run the
// kernel, pack the list. All the argument checks come before the first PROTECT, so a rejected call
// ends before any output array is copied. Only smooth, detail and status can come back as
// different objects; the other eleven list entries are the very SEXPs passed in.
SEXP dorvix_wavedecomp_entry(SEXP smooth, SEXP detail, SEXP filter, SEXP filter_len,
                               SEXP n_levels, SEXP smooth_first, SEXP smooth_last,
                               SEXP smooth_offset, SEXP detail_first, SEXP detail_last,
                               SEXP detail_offset, SEXP transform_type, SEXP boundary,
                               SEXP status) {
    // Filled by double_array with the vector's real element count, which is kept apart from the
    // tap count the caller claims in filter_len.
    R_xlen_t filter_length;
    const double *filter_taps = double_array(filter, "filter", &filter_length);
    const int taps = int_scalar(filter_len, "filter_len");
    // The vector may be longer than the claim but not shorter: 10 doubles with filter_len 4 pass,
    // while filter_len 12 raises an R error. A filter_len of zero or less needs no elements.
    check_filter(taps, filter_length, "filter");
    // The six index pointers refer either to the R vectors themselves or, for arguments given as
    // doubles, to R_alloc memory. Both last until the .Call returns, so the layout needs no
    // PROTECT and must not be kept beyond this call.
    PyramidLayout layout = read_pyramid_layout(n_levels, smooth_first, smooth_last, smooth_offset,
                                               detail_first, detail_last, detail_offset);
    const int type = int_scalar(transform_type, "transform_type");
    const int code = int_scalar(boundary, "boundary");
    // Non-const because it carries the status both ways: the caller's value goes in, and the
    // kernel's result is written over this local instead of over the caller's vector.
    int status_word = int_scalar(status, "status");

    R_xlen_t smooth_length, detail_length;
    // Called only for the type check and the length; the returned pointer is dropped because the
    // kernel must write through the arrays obtained from writable_doubles below, not through the
    // argument.
    double_array(smooth, "smooth", &smooth_length);
    double_array(detail, "detail", &detail_length);
    // Needs both array lengths, the tap count and the two codes, so it can run only after all of
    // them have been read. It must also stay ahead of the kernel call, which receives bare
    // pointers and no array sizes.
    check_pyramid(layout, "smooth", smooth_length, "detail", detail_length, taps, type, code);

    // A copy has the length of its source, so the bounds proven on the argument hold for the array
    // the kernel writes. It comes back unprotected, hence the immediate PROTECT: the next
    // allocation could otherwise collect it.
    SEXP smooth_out = PROTECT(writable_doubles(smooth, "smooth"));
    // Passing smooth_out as already taken covers a call that gives one vector as both smooth and
    // detail. If that vector was handed out itself as smooth_out, detail gets a copy, so the two
    // outputs never share storage.
    SEXP detail_out = PROTECT(writable_doubles(detail, "detail", &smooth_out, 1));

    // Scalars go by address, as in the .C convention. They point at locals of this frame, so
    // nothing the kernel does to them reaches the R objects; only status_word is read back.
    wavedecomp(REAL(smooth_out), REAL(detail_out), filter_taps, &taps, &layout.n_levels,
               layout.smooth_first, layout.smooth_last, layout.smooth_offset,
               layout.detail_first, layout.detail_last, layout.detail_offset, &type, &code,
               &status_word);

    // A new vector, so status is returned as an integer even when it was passed as a double. The
    // untouched scalars, such as filter_len, keep the type they came with.
    SEXP status_out = PROTECT(int_value(status_word));
    // Names and values are matched by position and the count is given by hand, so adding or moving
    // an entry means changing both arrays and the 14 below together.
    static const char *const names[] = {
        "smooth",       "detail",       "filter",        "filter_len",     "n_levels",
        "smooth_first", "smooth_last",  "smooth_offset", "detail_first",   "detail_last",
        "detail_offset", "transform_type", "boundary",   "status"};
    const SEXP values[] = {smooth_out,    detail_out,   filter,        filter_len,
                           n_levels,      smooth_first, smooth_last,   smooth_offset,
                           detail_first,  detail_last,  detail_offset, transform_type,
                           boundary,      status_out};
    SEXP result = named_list(14, names, values);
    // Balances smooth_out, detail_out and status_out. The list itself needs no PROTECT, since
    // nothing allocates between its creation and the return.
    UNPROTECT(3);
    return result;
}

// Follows the same read, check, copy, run and pack order, but the array sizes follow from
// top_level alone instead of from a layout. The two tables are only read, so result is the one
// array that has to be made writable.
SEXP dorvix_av_basisWRAP_entry(SEXP detail_table, SEXP smooth_table, SEXP result_len,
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

    // Must precede the table and result checks: their sizes grow as 2^(T+1), which is meaningful
    // only once T is known to lie within the permitted range.
    check_top_level(top);
    // Detail rows 0..T are read, hence top + 1 rows. For T = 3 the leading dimension is 5 and
    // there are 16 columns, so the last element read is 15*5 + 3 = 78 and at least 79 doubles are
    // needed.
    check_packet_table(detail_length, "detail_table", top, top + 1);
    // Only row 0 of the smooth table is read. For T = 3 the last element is 15*5 + 0 = 75, so 76
    // doubles are enough.
    check_packet_table(smooth_length, "smooth_table", top, 1);
    check_filter(taps, filter_length, "filter");
    R_xlen_t result_length;
    double_array(result, "result", &result_length);
    // Bounds the count twice: by the table width, 16 for T = 3, and by the real length of result.
    // A result vector longer than result_len is accepted.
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


// The complex counterpart of the real entry: each array arrives as separate real and imaginary
// vectors, and the high-pass is supplied by the caller, so there are four filter vectors to check
// and four arrays to write.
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

    // One tap count governs all four filter vectors, so each is checked under its own name and the
    // error points at the one that is too short.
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
    check_pyramid(layout, "smooth_re", s_re_len, "detail_re", d_re_len, taps, type, bc);
    check_pyramid(layout, "smooth_im", s_im_len, "detail_im", d_im_len, taps, type, bc);

    // Collects the arrays handed out so far, so that each later request can be compared with all
    // earlier ones; the count passed grows 1, 2, 3. The fourth array is not recorded because no
    // request follows it. Protection comes from the PROTECT calls, not from this array.
    SEXP written[4];
    SEXP s_re = written[0] = PROTECT(writable_doubles(smooth_re, "smooth_re"));
    SEXP s_im = written[1] = PROTECT(writable_doubles(smooth_im, "smooth_im", written, 1));
    SEXP d_re = written[2] = PROTECT(writable_doubles(detail_re, "detail_re", written, 2));
    SEXP d_im = PROTECT(writable_doubles(detail_im, "detail_im", written, 3));

    const int levels = layout.n_levels;
    // Passed in both length positions of the call. The caller's smooth_len and detail_len are not
    // checked or converted here, merely returned in the list as given; the bounds rest on the
    // vectors' real lengths.
    const int unread = 0;
    comwd(REAL(s_re), REAL(s_im), &unread, REAL(d_re), REAL(d_im), &unread, a_re, a_im, g_re,
          g_im, &taps, &levels, layout.smooth_first, layout.smooth_last, layout.smooth_offset,
          layout.detail_first, layout.detail_last, layout.detail_offset, &type, &bc, &code);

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
    // Four output arrays plus code_value; a further PROTECT above must raise this count, or R
    // reports a stack imbalance.
    UNPROTECT(5);
    return result;
}

// Combines the two patterns above: table sizes come from top_level, and every table, filter and
// result is a pair of real and imaginary vectors. The four tables and four filters are read in
// place; the two results are written.
SEXP dorvix_comAB_WRAP_entry(SEXP detail_re_table, SEXP detail_im_table, SEXP smooth_re_table,
                               SEXP smooth_im_table, SEXP result_len, SEXP top_level,
                               SEXP lowpass_re, SEXP lowpass_im, SEXP highpass_re,
                               SEXP highpass_im, SEXP filter_len, SEXP result_re,
                               SEXP result_im, SEXP status) {
    R_xlen_t dre_len, dim_len, sre_len, sim_len;
    const double *dre = double_array(detail_re_table, "detail_re_table", &dre_len);
    const double *dim = double_array(detail_im_table, "detail_im_table", &dim_len);
    const double *sre = double_array(smooth_re_table, "smooth_re_table", &sre_len);
    const double *sim = double_array(smooth_im_table, "smooth_im_table", &sim_len);
    const int count = int_scalar(result_len, "result_len");
    const int top = int_scalar(top_level, "top_level");
    R_xlen_t lowpass_re_len, lowpass_im_len, highpass_re_len, highpass_im_len;
    const double *a_re = double_array(lowpass_re, "lowpass_re", &lowpass_re_len);
    const double *a_im = double_array(lowpass_im, "lowpass_im", &lowpass_im_len);
    const double *g_re = double_array(highpass_re, "highpass_re", &highpass_re_len);
    const double *g_im = double_array(highpass_im, "highpass_im", &highpass_im_len);
    const int taps = int_scalar(filter_len, "filter_len");
    int code = int_scalar(status, "status");

    check_top_level(top);
    // The real and imaginary tables are separate R vectors whose lengths may differ, so each one
    // is measured by itself against the same T and row count.
    check_packet_table(dre_len, "detail_re_table", top, top + 1);
    check_packet_table(dim_len, "detail_im_table", top, top + 1);
    check_packet_table(sre_len, "smooth_re_table", top, 1);
    check_packet_table(sim_len, "smooth_im_table", top, 1);
    check_filter(taps, lowpass_re_len, "lowpass_re");
    check_filter(taps, lowpass_im_len, "lowpass_im");
    check_filter(taps, highpass_re_len, "highpass_re");
    check_filter(taps, highpass_im_len, "highpass_im");

    R_xlen_t result_re_len, result_im_len;
    double_array(result_re, "result_re", &result_re_len);
    double_array(result_im, "result_im", &result_im_len);
    // The same count is written to both parts, so each result vector must hold it; a long real
    // part does not make up for a short imaginary one.
    check_result_len(count, top, result_re_len, "result_re");
    check_result_len(count, top, result_im_len, "result_im");

    SEXP out_re = PROTECT(writable_doubles(result_re, "result_re"));
    // Listing out_re as taken keeps the real and imaginary results in separate storage even when
    // one vector was passed for both; otherwise the second part would overwrite the first.
    SEXP out_im = PROTECT(writable_doubles(result_im, "result_im", &out_re, 1));

    comAB_WRAP(dre, dim, sre, sim, &count, &top, a_re, a_im, g_re, g_im, &taps, REAL(out_re),
               REAL(out_im), &code);

    static const char *const names[] = {
        "detail_re_table", "detail_im_table", "smooth_re_table", "smooth_im_table",
        "result_len",      "top_level",       "lowpass_re",      "lowpass_im",
        "highpass_re",     "highpass_im",     "filter_len",      "result_re",
        "result_im",       "status"};
    SEXP code_value = PROTECT(int_value(code));
    const SEXP values[] = {detail_re_table, detail_im_table, smooth_re_table, smooth_im_table,
                           result_len,      top_level,       lowpass_re,      lowpass_im,
                           highpass_re,     highpass_im,     filter_len,      out_re,
                           out_im,          code_value};
    SEXP result = named_list(14, names, values);
    // Releases out_re, out_im and code_value, which by now are reachable through the finished
    // list.
    UNPROTECT(3);
    return result;
}

}  // extern "C"
