/*
 * Argument checks shared by the registered entry points of the wavelet
 * routines (entry_decompose.cpp, entry_average_basis.cpp).
 *
 * The core's loops trust their arguments completely: every array must be
 * large enough for what the layout, filter length and level count say, and
 * every 32-bit index they compute must fit.  These helpers prove that before
 * the core runs, and raise an R error naming the offending argument
 * otherwise.
 *
 * Plain R C API only: they report through Rf_error (a long jump), so they
 * must be called from frames that own no C++ resources.  Memory they hand
 * out comes from R_alloc and is released by R when the .Call returns.
 */
#ifndef DORVIX_ENTRY_CHECKS_H
#define DORVIX_ENTRY_CHECKS_H

#include <R.h>
#include <Rinternals.h>

#include "core_limits.h"

namespace dorvix {
namespace entry {

// An int argument: an integer vector, or a double vector holding a whole
// number, of length 1, not NA, inside the int range.
int int_scalar(SEXP x, const char *name);

// An int array argument: an integer vector without NA is read in place; a
// double vector of whole numbers inside the int range is converted into
// transient storage.  `*length` receives the number of elements.
const int *int_array(SEXP x, const char *name, R_xlen_t *length);

// A double array the core only reads: must be a double vector; read in
// place, never written.
const double *double_array(SEXP x, const char *name, R_xlen_t *length);

// A double array the core writes: must be a double vector.  Returns `x`
// itself when nothing references it (a temporary made for this call, which
// no other code can see, so writing it changes no caller's object), else a
// copy (attributes kept), unprotected: PROTECT it at once.  `taken` lists the
// `n_taken` arrays already handed out for writing in this call: an object
// passed in two places is written through one of them only.
SEXP writable_doubles(SEXP x, const char *name, const SEXP *taken = nullptr, int n_taken = 0);

// R error "<name> has <length> elements but <need> are needed <why>" unless
// length >= need.
void require_length(R_xlen_t length, R_xlen_t need, const char *name, const char *why);

// The six per-level arrays of a pyramid decomposition, as read from R.
struct PyramidLayout {
    int n_levels;  // J; no level is computed for J <= 0
    const int *smooth_first, *smooth_last, *smooth_offset;
    const int *detail_first, *detail_last, *detail_offset;
    R_xlen_t smooth_first_len, smooth_last_len, smooth_offset_len;
    R_xlen_t detail_first_len, detail_last_len, detail_offset_len;
};

// Read n_levels (a whole number) and the six layout arrays, which carry
// their argument names "smooth_first", ..., "detail_offset" in messages.
// Only types and values are checked here; sizes by check_layout.
PyramidLayout read_pyramid_layout(SEXP n_levels, SEXP smooth_first, SEXP smooth_last,
                                  SEXP smooth_offset, SEXP detail_first, SEXP detail_last,
                                  SEXP detail_offset);

// Prove that the level walk of a decomposition over `layout` stays inside a
// smooth array of `smooth_len` and a detail array of `detail_len` doubles
// (named in messages), and that the filters' index arithmetic
//     s*n - first + m*spacing,   s*n + spacing - first - m*spacing
// for every output n, tap m in [0, filter_len) and the level's spacing,
// cannot overflow an int.  Each level the walk computes must read a
// non-empty finer level.  When the boundary code or the transform type is
// invalid the walk touches no array and reports a status, so nothing is
// checked then.
void check_layout(const PyramidLayout &layout, const char *smooth_name, R_xlen_t smooth_len,
                  const char *detail_name, R_xlen_t detail_len, int filter_len,
                  int transform_type, int boundary);

// A filter of `filter_length` doubles must hold `filter_len` taps
// (filter_len <= 0 means no taps and needs nothing).
void check_filter(int filter_len, R_xlen_t filter_length, const char *filter_name);

// top_level must lie in 0..limits::max_top_level.
void check_top_level(int top_level);

// A packet table read by the average basis from the top level T: leading
// dimension T+2, 2^(T+1) columns, rows 0..rows_read-1 read.  Requires the
// `length` of the table named `name` to cover the last element read.
void check_packet_table(R_xlen_t length, const char *name, int top_level, int rows_read);

// result_len <= 2^(T+1), and the result array (named) holds result_len doubles.
void check_result_len(int result_len, int top_level, R_xlen_t result_length,
                      const char *result_name);

// A new list (unprotected: PROTECT it at once) of `n` values with the given
// names, the way .C returns its arguments.
SEXP named_list(int n, const char *const names[], const SEXP values[]);

// A new integer vector of length 1 (unprotected).
SEXP int_value(int value);

}  // namespace entry
}  // namespace dorvix

#endif
