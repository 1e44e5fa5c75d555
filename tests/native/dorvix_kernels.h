/*
 * dorvix wavelet kernels: the C-linkage interface the native tests and the
 * fuzzers call (kernels_adapter.cpp, over the core; the package itself
 * registers only its .Call entries).
 *
 * Plain routines over caller-owned arrays.  The only host services they use
 * (console output, stop, heap allocation) go through dorvix_host.h, which
 * the tests' stand-in host provides.
 *
 * Conventions shared by every routine:
 *   - all lengths, indices and codes are 32-bit signed ints;
 *   - boundary code: 1 periodic, 2 symmetric (see reflect);
 *   - transform type: 1 standard (step 2, tap spacing 1),
 *                     2 stationary (step 1, tap spacing 1, 2, 4, ... by level);
 *   - "owner: caller" means the routine neither allocates nor frees it.
 *
 * Pyramid layout (wavedecomp, comwd): levels 0 (coarsest) .. J (finest).
 * Smooth coefficient k of level l lives at
 *     smooth[smooth_offset[l] + k - smooth_first[l]],  k in smooth_first[l]..smooth_last[l],
 * and likewise for details (levels 0..J-1).  Level J of smooth holds the data.
 *
 * Packet table (av_basis, comAB): column-major, leading dimension `rows`;
 * row l is cut into packets of 2^l columns, packet b at columns b*2^l ..
 * b*2^l + 2^l - 1; packet b of level l has children 2b and 2b+1 at level l-1.
 */
#ifndef DORVIX_KERNELS_H
#define DORVIX_KERNELS_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- boundary rule ---------------------------------------------------- */

/* Map `index` into [0, length) for boundary code `boundary`.
 *   index:    any int;  length: N >= 1;  boundary: 1 periodic, 2 symmetric.
 * In-range indices come back unchanged whatever the code.
 *   periodic   .. 2 3 | 0 1 2 3 | 0 1 ..   (any distance)
 *   symmetric  .. 1 0 | 0 1 2 3 | 3 2 ..   (one length beyond each end only)
 * Anything else is an impossible state: diagnostics on the error stream, then
 * the host stop with "This should not happen. Stopping.\n" (does not return). */
int reflect(int index, int length, int boundary);

/* ---- real filtering and pyramid decomposition -------------------------- */

/* Low-pass filter and decimate: output[n - output_first] =
 *     sum_m filter[m] * input[s*n - input_first + m*spacing]  (boundary-mapped)
 * for n = output_first .. output_last; s = 2 (type 1), 1 (type 2), 0 otherwise.
 *   input:  input_len doubles, read;          owner: caller
 *   filter: filter_len doubles, read;         owner: caller
 *   output: output_last-output_first+1 doubles, written; owner: caller */
void convolveC(const double *input, int input_len, int input_first,
               const double *filter, int filter_len,
               double *output, int output_first, int output_last,
               int transform_type, int spacing, int boundary);

/* High-pass filter and decimate, the high-pass derived from the low-pass:
 *     output[n - output_first] =
 *         sum_m (-1)^(m+1) filter[m] * input[s*n + spacing*(1-m) - input_first]
 * Arguments, lengths and owners as convolveC. */
void convolveD(const double *input, int input_len, int input_first,
               const double *filter, int filter_len,
               double *output, int output_first, int output_last,
               int transform_type, int spacing, int boundary);

/* Pyramid decomposition from level *n_levels (the data, in smooth) down to 0.
 *   smooth:  array holding every smooth level of the layout; level J read,
 *            levels 0..J-1 written;                           owner: caller
 *   detail:  array holding detail levels 0..J-1, written;     owner: caller
 *   filter:  *filter_len low-pass taps, read;                 owner: caller
 *   filter_len, n_levels, transform_type, boundary: one int each, read
 *   smooth_first/last/offset: J+1 ints each; detail_first/last/offset: J ints
 *            each (the pyramid layout), read;                 owner: caller
 *   status:  one int; on entry 1 = verbose, on return 0 ok, 1 bad boundary
 *            code, 2 bad transform type.
 * The layout is trusted: the caller guarantees every block lies in its array. */
void wavedecomp(double *smooth, double *detail,
                const double *filter, const int *filter_len, const int *n_levels,
                const int *smooth_first, const int *smooth_last, const int *smooth_offset,
                const int *detail_first, const int *detail_last, const int *detail_offset,
                const int *transform_type, const int *boundary, int *status);

/* ---- reconstruction step and average basis ----------------------------- */

/* One inverse step of the standard transform (transpose of convolveC +
 * convolveD with step 2, spacing 1):
 *   output[p(n - output_first)] = sum_k h[n-2k] c[k]  +/-  sum_k h[2k+1-n] d[k]
 * (+ for even n, - for odd n), positions mapped through reflect.
 *   smooth_in: smooth_in_len doubles, read;  detail_in: detail_in_len, read;
 *   filter:    filter_len doubles, read;     output: output_len doubles, written.
 *   transform_type must be 1; other types only ever see filter taps inside
 *   [0, filter_len).                                     owner of all: caller */
void conbar(const double *smooth_in, int smooth_in_len, int smooth_in_first,
            const double *detail_in, int detail_in_len, int detail_in_first,
            const double *filter, int filter_len,
            double *output, int output_len, int output_first, int output_last,
            int transform_type, int boundary);

/* conbar with each of its ten int arguments passed by address. */
void conbarL(const double *smooth_in, const int *smooth_in_len, const int *smooth_in_first,
             const double *detail_in, const int *detail_in_len, const int *detail_in_first,
             const double *filter, const int *filter_len,
             double *output, const int *output_len, const int *output_first,
             const int *output_last, const int *transform_type, const int *boundary);

/* Average-basis reconstruction of one node.
 *   detail_table: packet table, rows 0..level read, leading dimension `rows`
 *   smooth_table: packet table, row 0 read, leading dimension `rows`
 *   left_packet, right_packet: the node's two packets at `level`
 *   filter: filter_len low-pass taps.                    owner of all: caller
 *   status: set to 0 on entry; 1/2 first/second node vector not obtained,
 *           3 any other vector not obtained.
 * Returns 2^(level+1) doubles from dorvix_malloc, owned by the caller (release
 * with dorvix_free), or NULL on failure with status set. */
double *av_basis(const double *detail_table, const double *smooth_table, int rows,
                 int level, int left_packet, int right_packet,
                 const double *filter, int filter_len, int *status);

/* Top of the average basis: av_basis(..., rows = T+2, level = T, packets 0, 1),
 * then the first *result_len values copied into result.
 *   detail_table: (T+2) x 2^(T+1), rows 0..T read;  smooth_table: row 0 read
 *   result_len, top_level (T), filter_len: one int each, read
 *   result: *result_len doubles, written (untouched on failure)
 *   status: as av_basis.                                 owner of all: caller */
void av_basisWRAP(const double *detail_table, const double *smooth_table,
                  const int *result_len, const int *top_level,
                  const double *filter, const int *filter_len,
                  double *result, int *status);

/* Copy packet (level, packet) of a table with leading dimension `rows` into a
 * new array of 2^level doubles (owner: caller, release with dorvix_free).
 * NULL and status 3 if it cannot be obtained. */
double *getpacket(const double *table, int rows, int level, int packet, int *status);

/* Rotate `values` (length >= 1 doubles, owner: caller) by one place in place:
 * rotater left (first element to the end), rotateback right (last to front). */
void rotater(double *values, int length);
void rotateback(double *values, int length);

/* ---- complex kernels (split storage) ----------------------------------- */

/* A complex vector as two heap arrays of equal, unrecorded length.  The
 * receiver owns it: destroycomplex frees re, then im, then the record. */
typedef struct {
    double *re;
    double *im;
} ComplexVector;

void destroycomplex(ComplexVector *v);

/* Scalar complex operations: write x op y to *re_out, *im_out.  comdiv does
 * not test for a zero divisor (IEEE results). */
void comadd(double x_re, double x_im, double y_re, double y_im, double *re_out, double *im_out);
void comsub(double x_re, double x_im, double y_re, double y_im, double *re_out, double *im_out);
void commul(double x_re, double x_im, double y_re, double y_im, double *re_out, double *im_out);
void comdiv(double x_re, double x_im, double y_re, double y_im, double *re_out, double *im_out);

/* Complex filter and decimate: output[n - output_first] =
 *     sum_m filter[m] * input[s*n - input_first + m*spacing]   (plain product)
 *   input_re/im: input_len doubles each, read;  filter_re/im: filter_len each;
 *   output_re/im: output_last-output_first+1 each, written;  output_len unread.
 * comconD is the same routine under a second name.      owner of all: caller */
void comconC(const double *input_re, const double *input_im, int input_len, int input_first,
             const double *filter_re, const double *filter_im, int filter_len,
             double *output_re, double *output_im, int output_len,
             int output_first, int output_last,
             int transform_type, int spacing, int boundary);
void comconD(const double *input_re, const double *input_im, int input_len, int input_first,
             const double *filter_re, const double *filter_im, int filter_len,
             double *output_re, double *output_im, int output_len,
             int output_first, int output_last,
             int transform_type, int spacing, int boundary);

/* Complex pyramid decomposition; layout, messages and status as wavedecomp.
 *   smooth_re/im: smooth levels (level J read, 0..J-1 written)
 *   smooth_len, detail_len: never read
 *   detail_re/im: detail levels 0..J-1, written
 *   lowpass_re/im, highpass_re/im: *filter_len taps each, read
 *   the rest as wavedecomp.                              owner of all: caller */
void comwd(double *smooth_re, double *smooth_im, const int *smooth_len,
           double *detail_re, double *detail_im, const int *detail_len,
           const double *lowpass_re, const double *lowpass_im,
           const double *highpass_re, const double *highpass_im,
           const int *filter_len, const int *n_levels,
           const int *smooth_first, const int *smooth_last, const int *smooth_offset,
           const int *detail_first, const int *detail_last, const int *detail_offset,
           const int *transform_type, const int *boundary, int *status);

/* One complex inverse step: output n = sum_k a[n-2k] c[k] + g[n-2k] d[k].
 *   smooth_in_re/im: smooth_in_len each; detail_in_re/im: detail_in_len each;
 *   lowpass_re/im, highpass_re/im: filter_len each; output_re/im: output_len
 *   each, written; *_last never read; transform_type must be 1.
 *                                                        owner of all: caller */
void comcbr(const double *smooth_in_re, const double *smooth_in_im,
            int smooth_in_len, int smooth_in_first, int smooth_in_last,
            const double *detail_in_re, const double *detail_in_im,
            int detail_in_len, int detail_in_first, int detail_in_last,
            const double *lowpass_re, const double *lowpass_im,
            const double *highpass_re, const double *highpass_im, int filter_len,
            double *output_re, double *output_im, int output_len,
            int output_first, int output_last, int transform_type, int boundary);

/* Complex average basis of one node, as av_basis over four packet tables.
 * Returns a ComplexVector of 2^(level+1) elements owned by the caller, or NULL
 * with status 1..5 (see the average-basis documentation). */
ComplexVector *comAB(const double *detail_re_table, const double *detail_im_table,
                     const double *smooth_re_table, const double *smooth_im_table,
                     int rows, int level, int left_packet, int right_packet,
                     const double *lowpass_re, const double *lowpass_im,
                     const double *highpass_re, const double *highpass_im,
                     int filter_len, int *status);

/* Top of the complex average basis (rows = T+2, level T, packets 0 and 1);
 * copies *result_len values into result_re/result_im (untouched on failure).
 *                                                        owner of all: caller */
void comAB_WRAP(const double *detail_re_table, const double *detail_im_table,
                const double *smooth_re_table, const double *smooth_im_table,
                const int *result_len, const int *top_level,
                const double *lowpass_re, const double *lowpass_im,
                const double *highpass_re, const double *highpass_im,
                const int *filter_len, double *result_re, double *result_im, int *status);

#ifdef __cplusplus
}
#endif

#endif
