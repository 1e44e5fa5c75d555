// Fenced: a registered entry point (see init.c); its signature and messages do not change.
// The registered average bases: av_basisWRAP (real tables, a real low-pass)
// and comAB_WRAP (complex tables and filters, each split in two, real and
// imaginary), both from the top node of level top_level (packets 0 and 1) of
// tables with top_level + 2 rows.  As the decompositions' entries
// (entry_decompose.cpp): the R vectors in the routines' argument order, every
// table proven large enough (entry_checks.h), the result written into a fresh
// copy, every argument returned in a named list.  A vector that cannot be
// obtained is a status code (entry_average_top.h), the result left as it was.
#include <R.h>
#include <Rinternals.h>

#include <cstdlib>

#include "entry_average_top.h"
#include "entry_checks.h"
#include "entry_run.h"
#include "entry_split.h"

using namespace dorvix;
using namespace dorvix::entry;

namespace {

// The average basis' vectors live on the C heap only while the entry runs:
// a failed request is a status, never an R error.
struct Heap {
    // A null from malloc is handed on as it is; the average routines turn it into the status code
    // of the vector that was refused.
    void *obtain(size_t bytes) { return std::malloc(bytes); }
    // Must accept null, as free does: the cleanup in complex_average_top releases all four vector
    // slots, including those not obtained yet.
    void release(void *block) { std::free(block); }
};

}  // namespace

extern "C" {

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

    // Has to come before the table and result checks, which shift by top + 1 and count on a level
    // in range.
    check_top_level(top);
    // The walk reads rows 0..top of the details but only row 0 of the smooths. With top = 2 (4
    // rows, 8 columns) the last column starts at element 28, so 31 detail values and 29 smooth
    // values are enough.
    check_packet_table(detail_length, "detail_table", top, top + 1);
    check_packet_table(smooth_length, "smooth_table", top, 1);
    check_filter(taps, filter_length, "filter");
    R_xlen_t result_length;
    // Called for the type check and the length alone; writing goes through the pointer taken from
    // result_out below.
    double_array(result, "result", &result_length);
    check_result_len(count, top, result_length, "result");

    // May be `result` itself when nothing else refers to it, else a duplicate. It stays protected
    // because int_value and named_list allocate later.
    SEXP result_out = PROTECT(writable_doubles(result, "result"));
    double *out = REAL(result_out);

    // The lambda captures by reference, so the status set inside it is the one put in the list.
    // The R pointers were all taken beforehand.
    run_core([&] {
        Heap heap;
        double *values = real_average_top(details, smooths, top + 2, top, 0, 1, filter_taps,
                                          taps, heap, &status_word);
        // Null means a vector was refused: status_word already holds 1, 2 or 3, and nothing has
        // been written to `out`.
        if (!values) return;
        // The node has 2^(top+1) values, 8 for top = 2, and `count` may ask for fewer; later
        // elements of the result keep what they held. A count of 0 or below copies nothing.
        for (int i = 0; i < count; ++i) out[i] = values[i];
        heap.release(values);
    });

    SEXP status_out = PROTECT(int_value(status_word));
    static const char *const names[] = {"detail_table", "smooth_table", "result_len",
                                        "top_level",    "filter",       "filter_len",
                                        "result",       "status"};
    const SEXP values[] = {detail_table, smooth_table, result_len, top_level,
                           filter,       filter_len,   result_out, status_out};
    SEXP list = named_list(8, names, values);
    // Matches result_out and status_out. The list itself is returned unprotected, with no
    // allocation after it.
    UNPROTECT(2);
    return list;
}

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
    // The split views read both halves at the same index, so the real and the imaginary table must
    // each be long enough on their own.
    check_packet_table(dre_len, "detail_re_table", top, top + 1);
    check_packet_table(dim_len, "detail_im_table", top, top + 1);
    check_packet_table(sre_len, "smooth_re_table", top, 1);
    check_packet_table(sim_len, "smooth_im_table", top, 1);
    // One filter_len serves all four tap vectors; the high-pass is read as given here, not derived
    // from the low-pass.
    check_filter(taps, lowpass_re_len, "lowpass_re");
    check_filter(taps, lowpass_im_len, "lowpass_im");
    check_filter(taps, highpass_re_len, "highpass_re");
    check_filter(taps, highpass_im_len, "highpass_im");

    R_xlen_t result_re_len, result_im_len;
    double_array(result_re, "result_re", &result_re_len);
    double_array(result_im, "result_im", &result_im_len);
    check_result_len(count, top, result_re_len, "result_re");
    check_result_len(count, top, result_im_len, "result_im");

    SEXP out_re = PROTECT(writable_doubles(result_re, "result_re"));
    // Passing out_re as already taken forces a duplicate when the caller gave one vector for both
    // results. Otherwise the imaginary values would overwrite the real ones.
    SEXP out_im = PROTECT(writable_doubles(result_im, "result_im", &out_re, 1));
    double *to_re = REAL(out_re), *to_im = REAL(out_im);

    run_core([&] {
        Heap heap;
        double *re, *im;
        // The arguments top + 2, top, 0, 1 are the row count of the tables, the level, and the
        // left and right packets, as in the real entry.
        complex_average_top(ReadSplit{dre, dim}, ReadSplit{sre, sim}, top + 2, top, 0, 1,
                            ReadSplit{a_re, a_im}, ReadSplit{g_re, g_im}, taps, heap, &re, &im,
                            &code);
        // Both pointers are set together or left null together, so testing one is enough; on null
        // the status tells which request failed.
        if (!re) return;
        for (int i = 0; i < count; ++i) {
            to_re[i] = re[i];
            to_im[i] = im[i];
        }
        // The two halves are separate blocks that now belong to this entry, so each needs its own
        // release.
        heap.release(re);
        heap.release(im);
    });

    static const char *const names[] = {
        "detail_re_table", "detail_im_table", "smooth_re_table", "smooth_im_table",
        "result_len",      "top_level",       "lowpass_re",      "lowpass_im",
        "highpass_re",     "highpass_im",     "filter_len",      "result_re",
        "result_im",       "status"};
    // Protected because named_list allocates before it stores the value.
    SEXP code_value = PROTECT(int_value(code));
    const SEXP values[] = {detail_re_table, detail_im_table, smooth_re_table, smooth_im_table,
                           result_len,      top_level,       lowpass_re,      lowpass_im,
                           highpass_re,     highpass_im,     filter_len,      out_re,
                           out_im,          code_value};
    SEXP result = named_list(14, names, values);
    UNPROTECT(3);
    return result;
}

}  // extern "C"
