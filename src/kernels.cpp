// The library's C-linkage wavelet routines (dorvix_kernels.h): the boundary
// rule, filtering with decimation, the pyramid decompositions, the
// reconstruction steps and the average bases, real and complex.  Each is a
// thin layer over the core's loops (core_filter.h, core_average_basis.h): it
// says how the caller's arrays are reached (complex values come split into
// real and imaginary parts), and keeps the routine's own conventions --
// progress messages, status codes, and which vectors are obtained in which
// order, so that a failed allocation reports the same code as always.
#include <cstddef>
#include <cstring>

#include "core_average_basis.h"
#include "core_boundary.h"
#include "core_filter.h"
#include "core_types.h"
#include "dorvix_host.h"
#include "dorvix_kernels.h"
#include "dorvix_fp.h"

using namespace dorvix;

namespace {

// Distance between the input positions of successive outputs: 2 standard,
// 1 stationary, 0 for any other type (the filters compute with it; the
// drivers reject it).
inline int step_for_type(int transform_type) {
    return transform_type == 1 ? 2 : (transform_type == 2 ? 1 : 0);
}

template <class S>
S *obtain(size_t count) {
    return static_cast<S *>(dorvix_malloc(sizeof(S) * count));
}

// The level walk of a pyramid decomposition, shared by the real and the
// complex driver: boundary and type checks with their messages and status
// codes, then levels J-1 down to 0 (each reads the level above it, so the
// order is fixed), the tap spacing doubling per level for the stationary type.
// `level_step(l, spacing)` computes smooth and detail level l from level l+1.
template <class LevelStep>
void pyramid_walk(int n_levels, int transform_type, int boundary, int *status,
                  LevelStep level_step) {
    const bool verbose = (*status == 1);

    if (boundary == 1) {
        if (verbose) dorvix_print("Periodic boundary method\n");
    } else if (boundary == 2) {
        if (verbose) dorvix_print("Symmetric boundary method\n");
    } else {
        dorvix_print("Unknown boundary correction method\n");
        *status = 1;
        return;
    }

    if (transform_type == 1) {
        if (verbose) dorvix_print("Standard wavelet decomposition\n");
    } else if (transform_type == 2) {
        if (verbose) dorvix_print("Stationary wavelet decomposition\n");
    } else {
        if (verbose) dorvix_print("Unknown decomposition type\n");
        *status = 2;
        return;
    }

    if (verbose) dorvix_print("Decomposing into level: ");
    *status = 0;
    int spacing = 1;
    for (int level = n_levels - 1; level >= 0; --level) {
        if (verbose) dorvix_print("%d ", level);
        level_step(level, spacing);
        // No doubling past the coarsest level: that spacing is never used and
        // could leave the int range.
        if (transform_type == 2 && level > 0) spacing *= 2;
    }
    if (verbose) dorvix_print("\n");
}

// One level of a pyramid from the level above it, both branches, in the
// caller's flat arrays at the layout's offsets.
template <bool DerivedHigh, class Data, class T>
void pyramid_level(Data smooth, Data detail, Taps<T> lo, Taps<T> hi, int level, int spacing,
                   const int *smooth_first, const int *smooth_last, const int *smooth_offset,
                   const int *detail_first, const int *detail_last, const int *detail_offset,
                   int type, int code) {
    const int finer = level + 1;
    const int in_len = smooth_last[finer] - smooth_first[finer] + 1;
    const Data in = smooth.at(smooth_offset[finer]);
    const int s = step_for_type(type);
    correlate<false>(in, in_len, smooth_first[finer], lo, smooth.at(smooth_offset[level]),
                     smooth_first[level], smooth_last[level], s, spacing, code);
    correlate<DerivedHigh>(in, in_len, smooth_first[finer], hi, detail.at(detail_offset[level]),
                           detail_first[level], detail_last[level], s, spacing, code);
}

}  // namespace

extern "C" {

int reflect(int index, int length, int boundary) { return boundary_rule(index, length, boundary); }

void convolveC(const double *input, int input_len, int input_first, const double *filter,
               int filter_len, double *output, int output_first, int output_last,
               int transform_type, int spacing, int boundary) {
    correlate<false>(Read<double>{input}, input_len, input_first,
                     Taps<Read<double>>{{filter}, filter_len, 0, 1}, Write<double>{output},
                     output_first, output_last, step_for_type(transform_type), spacing, boundary);
}

// The high-pass derived from the low-pass: the taps read backward from one
// spacing ahead, the even ones negated.
void convolveD(const double *input, int input_len, int input_first, const double *filter,
               int filter_len, double *output, int output_first, int output_last,
               int transform_type, int spacing, int boundary) {
    correlate<true>(Read<double>{input}, input_len, input_first,
                    Taps<Read<double>>{{filter}, filter_len, 1, -1}, Write<double>{output},
                    output_first, output_last, step_for_type(transform_type), spacing, boundary);
}

void wavedecomp(double *smooth, double *detail, const double *filter, const int *filter_len,
                const int *n_levels, const int *smooth_first, const int *smooth_last,
                const int *smooth_offset, const int *detail_first, const int *detail_last,
                const int *detail_offset, const int *transform_type, const int *boundary,
                int *status) {
    const int type = *transform_type, code = *boundary, taps = *filter_len;
    const Taps<Read<double>> lo{{filter}, taps, 0, 1}, hi{{filter}, taps, 1, -1};
    pyramid_walk(*n_levels, type, code, status, [&](int level, int spacing) {
        pyramid_level<true>(Write<double>{smooth}, Write<double>{detail}, lo, hi, level, spacing,
                            smooth_first, smooth_last, smooth_offset, detail_first, detail_last,
                            detail_offset, type, code);
    });
}

void conbar(const double *smooth_in, int smooth_in_len, int smooth_in_first,
            const double *detail_in, int detail_in_len, int detail_in_first, const double *filter,
            int filter_len, double *output, int output_len, int output_first, int output_last,
            int transform_type, int boundary) {
    synthesize<true>(Read<double>{smooth_in}, smooth_in_len, smooth_in_first,
                     Read<double>{detail_in}, detail_in_len, detail_in_first,
                     Read<double>{filter}, Read<double>{filter}, filter_len, Write<double>{output},
                     output_len, output_first, output_last, step_for_type(transform_type),
                     boundary);
}

void conbarL(const double *smooth_in, const int *smooth_in_len, const int *smooth_in_first,
             const double *detail_in, const int *detail_in_len, const int *detail_in_first,
             const double *filter, const int *filter_len, double *output, const int *output_len,
             const int *output_first, const int *output_last, const int *transform_type,
             const int *boundary) {
    conbar(smooth_in, *smooth_in_len, *smooth_in_first, detail_in, *detail_in_len,
           *detail_in_first, filter, *filter_len, output, *output_len, *output_first,
           *output_last, *transform_type, *boundary);
}

double *getpacket(const double *table, int rows, int level, int packet, int *status) {
    double *values = obtain<double>(size_t(1) << level);
    if (!values) {
        *status = 3;
        return NULL;
    }
    const index_t width = index_t(1) << level;
    copy_strided(Read<double>{table}, level + packet * width * rows, rows, width, values);
    return values;
}

void rotater(double *values, int length) {
    if (length <= 1) return;
    const double head = values[0];
    std::memmove(values, values + 1, sizeof(double) * static_cast<size_t>(length - 1));
    values[length - 1] = head;
}

void rotateback(double *values, int length) {
    if (length <= 1) return;
    const double tail = values[length - 1];
    std::memmove(values + 1, values, sizeof(double) * static_cast<size_t>(length - 1));
    values[0] = tail;
}

// The top node keeps its two vectors A and B; every node below it is built
// in one pass into a workspace obtained once for the whole call (status 3 if
// it cannot be obtained), so the recursion allocates nothing per node.
double *av_basis(const double *detail_table, const double *smooth_table, int rows, int level,
                 int left_packet, int right_packet, const double *filter, int filter_len,
                 int *status) {
    *status = 0;
    const int count = 2 << level;  // 2^(level+1)
    double *a = obtain<double>(count);
    if (!a) {
        *status = 1;
        return NULL;
    }
    double *b = obtain<double>(count);
    if (!b) {
        dorvix_free(a);
        *status = 2;
        return NULL;
    }
    // No taps at all (a length of 0 or below) behaves like a filter of length 0.
    const int L = filter_len > 0 ? filter_len : 0;
    // The workspace ends with the synthesis taps of the derived high-pass.
    const size_t walk_values = walk_workspace(level);
    double *work = obtain<double>(walk_values + static_cast<size_t>(L));
    if (!work) {
        dorvix_free(a);
        dorvix_free(b);
        *status = 3;
        return NULL;
    }
    double *rec_hi = work + walk_values;
    derive_synthesis_hi(filter, L, rec_hi);
    AverageBasisWalk<double, Read<double>, Read<double>, true> walk(
        Read<double>{detail_table}, Read<double>{smooth_table}, rows, level, left_packet,
        right_packet, SynthesisTaps<Read<double>>{{filter}, L, 0},
        SynthesisTaps<Read<double>>{{rec_hi}, L, 2 - L}, work);
    walk.top_pair(Write<double>{a}, Write<double>{b});
    dorvix_free(work);
    rotateback(b, count);
    for (int i = 0; i < count; ++i) a[i] = (a[i] + b[i]) * 0.5;
    dorvix_free(b);
    return a;
}

void av_basisWRAP(const double *detail_table, const double *smooth_table, const int *result_len,
                  const int *top_level, const double *filter, const int *filter_len,
                  double *result, int *status) {
    const int top = *top_level;
    double *values = av_basis(detail_table, smooth_table, top + 2, top, 0, 1, filter,
                              *filter_len, status);
    if (!values) return;
    const int count = *result_len;
    for (int i = 0; i < count; ++i) result[i] = values[i];
    dorvix_free(values);
}

// ---- complex routines (split storage) ----------------------------------------

void destroycomplex(ComplexVector *v) {
    if (v == nullptr) return;
    dorvix_free(v->re);
    dorvix_free(v->im);
    dorvix_free(v);
}

void comadd(double x_re, double x_im, double y_re, double y_im, double *re_out, double *im_out) {
    *re_out = x_re + y_re;
    *im_out = x_im + y_im;
}

void comsub(double x_re, double x_im, double y_re, double y_im, double *re_out, double *im_out) {
    *re_out = x_re - y_re;
    *im_out = x_im - y_im;
}

void commul(double x_re, double x_im, double y_re, double y_im, double *re_out, double *im_out) {
    *re_out = x_re * y_re - x_im * y_im;
    *im_out = y_re * x_im + x_re * y_im;
}

// No test for a zero divisor: the caller gets IEEE infinities or NaNs.
void comdiv(double x_re, double x_im, double y_re, double y_im, double *re_out, double *im_out) {
    const double q = y_re * y_re + y_im * y_im;
    *re_out = (y_re * x_re + y_im * x_im) / q;
    *im_out = (y_re * x_im - y_im * x_re) / q;
}

void comconC(const double *input_re, const double *input_im, int input_len, int input_first,
             const double *filter_re, const double *filter_im, int filter_len,
             double *output_re, double *output_im, int /* output_len: not read */,
             int output_first, int output_last, int transform_type, int spacing, int boundary) {
    correlate<false>(ReadSplit{input_re, input_im}, input_len, input_first,
                     Taps<ReadSplit>{{filter_re, filter_im}, filter_len, 0, 1},
                     WriteSplit{output_re, output_im}, output_first, output_last,
                     step_for_type(transform_type), spacing, boundary);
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
    const Taps<ReadSplit> hi{{highpass_re, highpass_im}, taps, 0, 1};
    pyramid_walk(*n_levels, type, code, status, [&](int level, int spacing) {
        pyramid_level<false>(WriteSplit{smooth_re, smooth_im}, WriteSplit{detail_re, detail_im},
                             lo, hi, level, spacing, smooth_first, smooth_last, smooth_offset,
                             detail_first, detail_last, detail_offset, type, code);
    });
}

void comcbr(const double *smooth_in_re, const double *smooth_in_im, int smooth_in_len,
            int smooth_in_first, int /* smooth_in_last: not read */, const double *detail_in_re,
            const double *detail_in_im, int detail_in_len, int detail_in_first,
            int /* detail_in_last: not read */, const double *lowpass_re,
            const double *lowpass_im, const double *highpass_re, const double *highpass_im,
            int filter_len, double *output_re, double *output_im, int output_len,
            int output_first, int output_last, int transform_type, int boundary) {
    synthesize<false>(ReadSplit{smooth_in_re, smooth_in_im}, smooth_in_len, smooth_in_first,
                      ReadSplit{detail_in_re, detail_in_im}, detail_in_len, detail_in_first,
                      ReadSplit{lowpass_re, lowpass_im}, ReadSplit{highpass_re, highpass_im},
                      filter_len, WriteSplit{output_re, output_im}, output_len, output_first,
                      output_last, step_for_type(transform_type), boundary);
}

// Status codes: 1..4 the top node's four vectors (A re, A im, B re, B im),
// 3 also the one workspace that holds every vector below the top (child
// vectors, tiles, packet copies), 5 the result record.  Whatever this call
// obtained is released before it reports a failure.
ComplexVector *comAB(const double *detail_re_table, const double *detail_im_table,
                     const double *smooth_re_table, const double *smooth_im_table, int rows,
                     int level, int left_packet, int right_packet, const double *lowpass_re,
                     const double *lowpass_im, const double *highpass_re,
                     const double *highpass_im, int filter_len, int *status) {
    *status = 0;
    const int count = 1 << (level + 1);
    double *part[4] = {nullptr, nullptr, nullptr, nullptr};  // A re, A im, B re, B im
    auto release = [&]() {
        for (double *p : part) dorvix_free(p);
    };
    for (int i = 0; i < 4; ++i) {
        part[i] = obtain<double>(count);
        if (!part[i]) {
            release();
            *status = i + 1;
            return nullptr;
        }
    }
    Complex *work = obtain<Complex>(walk_workspace(level));
    if (!work) {
        release();
        *status = 3;
        return nullptr;
    }
    const int L = filter_len > 0 ? filter_len : 0;
    AverageBasisWalk<Complex, ReadSplit, ReadSplit, false> walk(
        ReadSplit{detail_re_table, detail_im_table}, ReadSplit{smooth_re_table, smooth_im_table},
        rows, level, left_packet, right_packet,
        SynthesisTaps<ReadSplit>{{lowpass_re, lowpass_im}, L, 0},
        SynthesisTaps<ReadSplit>{{highpass_re, highpass_im}, L, 0}, work);
    walk.top_pair(WriteSplit{part[0], part[1]}, WriteSplit{part[2], part[3]});
    dorvix_free(work);
    // The odd reconstruction is shifted by one place.
    rotateback(part[2], count);
    rotateback(part[3], count);
    for (int i = 0; i < count; ++i) {
        part[0][i] = (part[0][i] + part[2][i]) * 0.5;
        part[1][i] = (part[1][i] + part[3][i]) * 0.5;
    }

    ComplexVector *result = static_cast<ComplexVector *>(dorvix_malloc(sizeof(ComplexVector)));
    if (result == nullptr) {
        release();
        *status = 5;
        return nullptr;
    }
    result->re = part[0];
    result->im = part[1];
    dorvix_free(part[2]);
    dorvix_free(part[3]);
    return result;
}

void comAB_WRAP(const double *detail_re_table, const double *detail_im_table,
                const double *smooth_re_table, const double *smooth_im_table,
                const int *result_len, const int *top_level, const double *lowpass_re,
                const double *lowpass_im, const double *highpass_re, const double *highpass_im,
                const int *filter_len, double *result_re, double *result_im, int *status) {
    const int top = *top_level;
    ComplexVector *v = comAB(detail_re_table, detail_im_table, smooth_re_table, smooth_im_table,
                             top + 2, top, 0, 1, lowpass_re, lowpass_im, highpass_re, highpass_im,
                             *filter_len, status);
    if (v == nullptr) return;
    for (int i = 0; i < *result_len; ++i) {
        result_re[i] = v->re[i];
        result_im[i] = v->im[i];
    }
    destroycomplex(v);
}

}  // extern "C"
