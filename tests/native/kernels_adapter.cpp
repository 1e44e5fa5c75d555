// The wavelet routines' C interface (dorvix_kernels.h) over the core, for the
// native tests and the fuzzers: the package registers only its .Call entries,
// which call the core themselves.  Each routine here says how its caller's
// arrays are reached (complex values split in two, real and imaginary,
// entry_split.h) and keeps the interface's own conventions: the decompositions
// run the entries' own walk (entry_layout.h) with its progress lines and
// status codes, the average bases the entries' own top (entry_average_top.h)
// with its status codes, over the stand-in host's heap (dorvix_host.h); a
// stop of the core's boundary rule goes to the host as the rule's
// diagnostics on the error stream, then the host's stop.
#include <cstddef>
#include <cstring>

#include "core_average_basis.h"
#include "core_boundary.h"
#include "core_filter.h"
#include "core_types.h"
#include "dorvix_host.h"
#include "dorvix_kernels.h"
#include "entry_average_top.h"
#include "entry_layout.h"
#include "entry_split.h"
#include "dorvix_fp.h"

using namespace dorvix;

namespace {

// Distance between the input positions of successive outputs: 2 standard,
// 1 stationary, 0 for any other type (the filters compute with it; the
// decompositions reject it).
inline int step_for_type(int transform_type) {
    // The step multiplies the output index: output 3 starts from input position 6 for type 1 and 3
    // for type 2, before input_first is subtracted. With step 0 the output index drops out, so
    // every output of a filter call gets the same sum.
    return transform_type == 1 ? 2 : (transform_type == 2 ? 1 : 0);
}

// The host's heap, as the average bases obtain their vectors.
struct HostHeap {
    void *obtain(size_t bytes) { return dorvix_malloc(bytes); }
    void release(void *block) { dorvix_free(block); }
};

// The text is an argument and not the format, so a percent sign in it prints as itself.
void print_console(const char *text) { dorvix_print("%s", text); }

// Run the core; its boundary rule's stop becomes the host's.
template <class Compute>
auto guarded(Compute compute) -> decltype(compute()) {
    // Only BoundaryStop is translated; any other exception passes through to the caller. The
    // return statement also works when compute returns void, which is how most routines here use
    // it.
    try {
        return compute();
    } catch (const BoundaryStop &stop) {
        // The diagnostics have to go out first, because dorvix_stop does not return.
        dorvix_eprint("%s", stop.diagnostics().c_str());
        dorvix_stop(stop.what());
    }
}

Layout layout_of(const int *smooth_first, const int *smooth_last, const int *smooth_offset,
                 const int *detail_first, const int *detail_last, const int *detail_offset) {
    // All six arguments are pointers to const int, so the compiler accepts them in any order. Keep
    // smooth before detail, and first, last, offset within each.
    return Layout{smooth_first, smooth_last, smooth_offset, detail_first, detail_last,
                  detail_offset};
}

}  // namespace

extern "C" {

int reflect(int index, int length, int boundary) {
    // The int result of the rule passes straight out through guarded. With length 4, index -1
    // gives 3 under code 1 and 0 under code 2.
    return guarded([&] { return boundary_rule(index, length, boundary); });
}

void convolveC(const double *input, int input_len, int input_first, const double *filter,
               int filter_len, double *output, int output_first, int output_last,
               int transform_type, int spacing, int boundary) {
    guarded([&] {
        // The trailing 0 and 1 make the taps start at the output's own position and run forward.
        // For type 1, spacing 1, input_first 0 and two taps, output 1 is filter[0] * input[2] +
        // filter[1] * input[3].
        correlate<false>(Read<double>{input}, input_len, input_first,
                         Taps<Read<double>>{{filter}, filter_len, 0, 1}, Write<double>{output},
                         output_first, output_last, step_for_type(transform_type), spacing,
                         boundary);
    });
}

// The high-pass derived from the low-pass: the taps read backward from one
// spacing ahead, the even ones negated.
void convolveD(const double *input, int input_len, int input_first, const double *filter,
               int filter_len, double *output, int output_first, int output_last,
               int transform_type, int spacing, int boundary) {
    guarded([&] {
        // Start 1 and direction -1 give the backward reading, and the true argument the
        // alternating signs; the two must change together. For type 1, spacing 1, input_first 0
        // and two taps, output 1 is filter[1] * input[2] - filter[0] * input[3].
        correlate<true>(Read<double>{input}, input_len, input_first,
                        Taps<Read<double>>{{filter}, filter_len, 1, -1}, Write<double>{output},
                        output_first, output_last, step_for_type(transform_type), spacing,
                        boundary);
    });
}

void wavedecomp(double *smooth, double *detail, const double *filter, const int *filter_len,
                const int *n_levels, const int *smooth_first, const int *smooth_last,
                const int *smooth_offset, const int *detail_first, const int *detail_last,
                const int *detail_offset, const int *transform_type, const int *boundary,
                int *status) {
    const int type = *transform_type, code = *boundary, taps = *filter_len;
    // Both views share the one low-pass array and differ only in where they start and which way
    // they run, so no high-pass array is needed.
    const Taps<Read<double>> lo{{filter}, taps, 0, 1}, hi{{filter}, taps, 1, -1};
    const Layout at = layout_of(smooth_first, smooth_last, smooth_offset, detail_first,
                                detail_last, detail_offset);
    // The smooth array is input and output at once: each level is computed from the next finer one
    // in the same array. Levels must therefore run from the finest down, and their blocks must not
    // overlap.
    const Write<double> s{smooth}, d{detail};
    // On entry *status is the verbose flag, read as an argument before the result replaces it. If
    // the boundary rule stops the walk, the assignment never happens and *status keeps its entry
    // value.
    guarded([&] {
        *status = walk_layout(*n_levels, type, code, *status == 1, print_console,
                              [&](int level, int spacing) {
                                  // The walk picks level and spacing, and this callback does the
                                  // filtering. The true argument goes with the derived high-pass
                                  // in hi, whose signs alternate.
                                  layout_level<true>(s, d, lo, hi, level, spacing, at, type, code);
                              });
    });
}

void conbar(const double *smooth_in, int smooth_in_len, int smooth_in_first,
            const double *detail_in, int detail_in_len, int detail_in_first, const double *filter,
            int filter_len, double *output, int output_len, int output_first, int output_last,
            int transform_type, int boundary) {
    guarded([&] {
        // The same filter is passed for both branches, and the true argument has the detail taps
        // derived from it. With two taps, type 1 and all first indices 0, output 0 is h[0] * c[0]
        // + h[1] * d[0] and output 1 is h[1] * c[0] - h[0] * d[0].
        synthesize<true>(Read<double>{smooth_in}, smooth_in_len, smooth_in_first,
                         Read<double>{detail_in}, detail_in_len, detail_in_first,
                         Read<double>{filter}, Read<double>{filter}, filter_len,
                         Write<double>{output}, output_len, output_first, output_last,
                         step_for_type(transform_type), boundary);
    });
}

void conbarL(const double *smooth_in, const int *smooth_in_len, const int *smooth_in_first,
             const double *detail_in, const int *detail_in_len, const int *detail_in_first,
             const double *filter, const int *filter_len, double *output, const int *output_len,
             const int *output_first, const int *output_last, const int *transform_type,
             const int *boundary) {
    // Every int pointer is dereferenced here, so none may be null. Boundary stops are handled
    // inside conbar.
    conbar(smooth_in, *smooth_in_len, *smooth_in_first, detail_in, *detail_in_len,
           *detail_in_first, filter, *filter_len, output, *output_len, *output_first,
           *output_last, *transform_type, *boundary);
}

double *getpacket(const double *table, int rows, int level, int packet, int *status) {
    // Shifting the size of a double by level gives the bytes for 2^level values, for example 64
    // bytes at level 3. The level must not be negative.
    double *values = static_cast<double *>(dorvix_malloc(sizeof(double) << level));
    if (!values) {
        *status = 3;
        return NULL;
    }
    // Making width an index_t carries the offset product below in that type instead of plain int.
    const index_t width = index_t(1) << level;
    // A row of a column-major table has its neighbours rows elements apart. With rows 3, level 1
    // and packet 1, the copy starts at 1 + 1 * 2 * 3 = 7 and goes on to 10, which is row 1,
    // columns 2 and 3.
    copy_strided(Read<double>{table}, level + packet * width * rows, rows, width, values);
    return values;
}

void rotater(double *values, int length) {
    // Lengths 0 and 1 have nothing to rotate. Length 0 must leave here, since length - 1 would
    // turn into a huge size_t below.
    if (length <= 1) return;
    const double head = values[0];
    // Source and destination overlap, which memmove allows and memcpy does not. The first value
    // was saved because this move overwrites it: 1 2 3 becomes 2 3 3, then 2 3 1.
    std::memmove(values, values + 1, sizeof(double) * static_cast<size_t>(length - 1));
    values[length - 1] = head;
}

// The inverse of rotater: 2 3 1 goes back to 1 2 3.
void rotateback(double *values, int length) { rotate_right(values, length); }

double *av_basis(const double *detail_table, const double *smooth_table, int rows, int level,
                 int left_packet, int right_packet, const double *filter, int filter_len,
                 int *status) {
    // The heap object has no state, so a local one is enough. The returned vector outlives it and
    // is the caller's to release with dorvix_free.
    HostHeap heap;
    return real_average_top(detail_table, smooth_table, rows, level, left_packet, right_packet,
                            filter, filter_len, heap, status);
}

void av_basisWRAP(const double *detail_table, const double *smooth_table, const int *result_len,
                  const int *top_level, const double *filter, const int *filter_len,
                  double *result, int *status) {
    const int top = *top_level;
    // The table has top + 2 rows, and packets 0 and 1 are the two halves of row top. With top 1
    // that is 3 rows, and the vector returned has 4 values.
    double *values = av_basis(detail_table, smooth_table, top + 2, top, 0, 1, filter,
                              *filter_len, status);
    // av_basis has already set the status, and result has not been touched.
    if (!values) return;
    const int count = *result_len;
    // The count is not checked against the vector, so *result_len must be at most 2^(top + 1).
    for (int i = 0; i < count; ++i) result[i] = values[i];
    dorvix_free(values);
}

// ---- complex routines (split storage) ----------------------------------------

void destroycomplex(ComplexVector *v) {
    // A null record is accepted, so a failed comAB result can be passed in directly.
    if (v == nullptr) return;
    dorvix_free(v->re);
    dorvix_free(v->im);
    // The record goes last because both array pointers are read from it.
    dorvix_free(v);
}

void comadd(double x_re, double x_im, double y_re, double y_im, double *re_out, double *im_out) {
    const Complex z = Complex{x_re, x_im} + Complex{y_re, y_im};
    *re_out = z.re;
    *im_out = z.im;
}

void comsub(double x_re, double x_im, double y_re, double y_im, double *re_out, double *im_out) {
    const Complex z = Complex{x_re, x_im} - Complex{y_re, y_im};
    *re_out = z.re;
    *im_out = z.im;
}

// Operands arrive by value, so the outputs may point at the caller's own operands. As an example,
// (1 + 2i) times (3 + 4i) gives -5 and 10.
void commul(double x_re, double x_im, double y_re, double y_im, double *re_out, double *im_out) {
    *re_out = x_re * y_re - x_im * y_im;
    *im_out = y_re * x_im + x_re * y_im;
}

// No test for a zero divisor: the caller gets IEEE infinities or NaNs.
void comdiv(double x_re, double x_im, double y_re, double y_im, double *re_out, double *im_out) {
    // Multiplying above and below by the conjugate of y leaves the real divisor q. For (-5 + 10i)
    // / (3 + 4i), q is 25 and the results are 25 / 25 = 1 and 50 / 25 = 2.
    const double q = y_re * y_re + y_im * y_im;
    *re_out = (y_re * x_re + y_im * x_im) / q;
    *im_out = (y_re * x_im - y_im * x_re) / q;
}

void comconC(const double *input_re, const double *input_im, int input_len, int input_first,
             const double *filter_re, const double *filter_im, int filter_len,
             double *output_re, double *output_im, int /* output_len: not read */,
             int output_first, int output_last, int transform_type, int spacing, int boundary) {
    guarded([&] {
        // The taps are read forward as stored and no signs alternate, so the same call serves
        // low-pass and high-pass taps alike.
        correlate<false>(ReadSplit{input_re, input_im}, input_len, input_first,
                         Taps<ReadSplit>{{filter_re, filter_im}, filter_len, 0, 1},
                         WriteSplit{output_re, output_im}, output_first, output_last,
                         step_for_type(transform_type), spacing, boundary);
    });
}

// The detail branch of the complex transform is the same forward step with
// the high-pass taps passed in: no sign alternation or reversal here.
void comconD(const double *input_re, const double *input_im, int input_len, int input_first,
             const double *filter_re, const double *filter_im, int filter_len,
             double *output_re, double *output_im, int output_len, int output_first,
             int output_last, int transform_type, int spacing, int boundary) {
    comconC(input_re, input_im, input_len, input_first, filter_re, filter_im, filter_len,
            output_re, output_im, output_len, output_first, output_last, transform_type, spacing,
            boundary);
}

void comwd(double *smooth_re, double *smooth_im, const int * /* smooth_len: not read */,
           double *detail_re, double *detail_im, const int * /* detail_len: not read */,
           const double *lowpass_re, const double *lowpass_im, const double *highpass_re,
           const double *highpass_im, const int *filter_len, const int *n_levels,
           const int *smooth_first, const int *smooth_last, const int *smooth_offset,
           const int *detail_first, const int *detail_last, const int *detail_offset,
           const int *transform_type, const int *boundary, int *status) {
    const int type = *transform_type, code = *boundary, taps = *filter_len;
    const Taps<ReadSplit> lo{{lowpass_re, lowpass_im}, taps, 0, 1};
    // Unlike wavedecomp, the high-pass has its own arrays and is read forward. Reversal and signs
    // must already be in the taps the caller supplies.
    const Taps<ReadSplit> hi{{highpass_re, highpass_im}, taps, 0, 1};
    const Layout at = layout_of(smooth_first, smooth_last, smooth_offset, detail_first,
                                detail_last, detail_offset);
    const WriteSplit s{smooth_re, smooth_im}, d{detail_re, detail_im};
    // The status is handled as in wavedecomp: read as the verbose flag, then overwritten only if
    // the walk finishes.
    guarded([&] {
        *status = walk_layout(*n_levels, type, code, *status == 1, print_console,
                              [&](int level, int spacing) {
                                  // The false argument matches the ready-made high-pass taps; true
                                  // would apply the derived filter's signs to them.
                                  layout_level<false>(s, d, lo, hi, level, spacing, at, type,
                                                      code);
                              });
    });
}

void comcbr(const double *smooth_in_re, const double *smooth_in_im, int smooth_in_len,
            int smooth_in_first, int /* smooth_in_last: not read */, const double *detail_in_re,
            const double *detail_in_im, int detail_in_len, int detail_in_first,
            int /* detail_in_last: not read */, const double *lowpass_re,
            const double *lowpass_im, const double *highpass_re, const double *highpass_im,
            int filter_len, double *output_re, double *output_im, int output_len,
            int output_first, int output_last, int transform_type, int boundary) {
    guarded([&] {
        // Both branches index their taps by n - 2k, with no derived signs. With two taps, type 1
        // and all first indices 0, output 1 is lowpass[1] * c[0] + highpass[1] * d[0].
        synthesize<false>(ReadSplit{smooth_in_re, smooth_in_im}, smooth_in_len, smooth_in_first,
                          ReadSplit{detail_in_re, detail_in_im}, detail_in_len, detail_in_first,
                          ReadSplit{lowpass_re, lowpass_im}, ReadSplit{highpass_re, highpass_im},
                          filter_len, WriteSplit{output_re, output_im}, output_len, output_first,
                          output_last, step_for_type(transform_type), boundary);
    });
}

// Status codes: those of the top (1..4 its four vectors, 3 also the
// workspace), 5 the result record.  Whatever this call obtained is released
// before it reports a failure.
ComplexVector *comAB(const double *detail_re_table, const double *detail_im_table,
                     const double *smooth_re_table, const double *smooth_im_table, int rows,
                     int level, int left_packet, int right_packet, const double *lowpass_re,
                     const double *lowpass_im, const double *highpass_re,
                     const double *highpass_im, int filter_len, int *status) {
    HostHeap heap;
    double *re, *im;
    complex_average_top(ReadSplit{detail_re_table, detail_im_table},
                        ReadSplit{smooth_re_table, smooth_im_table}, rows, level, left_packet,
                        right_packet, ReadSplit{lowpass_re, lowpass_im},
                        ReadSplit{highpass_re, highpass_im}, filter_len, heap, &re, &im, status);
    // Neither pointer has a value until the call above sets it, and re alone tells failure from
    // success. The status then comes from that call.
    if (!re) return nullptr;
    // The record is requested last, so a failure here has exactly two vectors to give back.
    ComplexVector *result = static_cast<ComplexVector *>(dorvix_malloc(sizeof(ComplexVector)));
    if (result == nullptr) {
        dorvix_free(re);
        dorvix_free(im);
        *status = 5;
        return nullptr;
    }
    // Ownership of both vectors moves into the record, and destroycomplex later releases all three
    // blocks.
    result->re = re;
    result->im = im;
    return result;
}

void comAB_WRAP(const double *detail_re_table, const double *detail_im_table,
                const double *smooth_re_table, const double *smooth_im_table,
                const int *result_len, const int *top_level, const double *lowpass_re,
                const double *lowpass_im, const double *highpass_re, const double *highpass_im,
                const int *filter_len, double *result_re, double *result_im, int *status) {
    const int top = *top_level;
    // The packet choice and row count match av_basisWRAP: top + 2 rows, with packets 0 and 1 at
    // row top.
    ComplexVector *v = comAB(detail_re_table, detail_im_table, smooth_re_table, smooth_im_table,
                             top + 2, top, 0, 1, lowpass_re, lowpass_im, highpass_re, highpass_im,
                             *filter_len, status);
    if (v == nullptr) return;
    // As in the real version, *result_len must not exceed 2^(top + 1), the length of both vectors.
    for (int i = 0; i < *result_len; ++i) {
        result_re[i] = v->re[i];
        result_im[i] = v->im[i];
    }
    // The results are copies, so the whole record can go.
    destroycomplex(v);
}

}  // extern "C"
