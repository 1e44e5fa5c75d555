// Complex wavelet kernels: complex filtering, the complex pyramid
// decomposition and the complex average-basis reconstruction.
//
// Complex vectors are held in split storage (real parts and imaginary parts
// in two arrays of equal length).  Products are the plain complex product of
// tap and coefficient, never conjugated, and are written out as
//     re = hr*cr - hi*ci,   im = hi*cr + hr*ci
// so that with every imaginary part zero each real part is rounded exactly
// like the corresponding real kernel's term.  The boundary rule and the
// pyramid level walk are the real kernels' (kernel_common.h).
#include <cstddef>

#include "dorvix_host.h"
#include "dorvix_kernels.h"
#include "kernel_common.h"
#include "dorvix_fp.h"

namespace {

// Floor of a / b for b > 0, also for negative a.
long long floor_div(long long a, long long b) {
    long long q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Ceiling of a / 2, also for negative a.
long long ceil_half(long long a) { return -floor_div(-a, 2); }

double *obtain_doubles(long long count) {
    return static_cast<double *>(dorvix_malloc(static_cast<size_t>(count) * sizeof(double)));
}

// Release blocks that may be null, in the order given.
void release(double *a, double *b = nullptr, double *c = nullptr, double *d = nullptr) {
    dorvix_free(a);
    dorvix_free(b);
    dorvix_free(c);
    dorvix_free(d);
}

// Rotate right by one place (last element to the front); length >= 1.
void rotate_right(double *values, int length) { rotateback(values, length); }

}  // namespace

extern "C" {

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
             int output_first, int output_last,
             int transform_type, int spacing, int boundary) {
    const int step = dorvix::transform_step(transform_type);
    for (int n = output_first; n <= output_last; ++n) {
        const int slot = n - output_first;
        double sum_re = 0.0;
        double sum_im = 0.0;
        if (filter_len > 0) {
            const long long first = static_cast<long long>(step) * n - input_first;
            const long long last = first + static_cast<long long>(filter_len - 1) * spacing;
            const long long lo = first < last ? first : last;
            const long long hi = first < last ? last : first;
            if (lo >= 0 && hi < input_len) {
                // Every tap lands inside the level: no boundary rule.
                const double *in_re = input_re + first;
                const double *in_im = input_im + first;
                for (int m = 0; m < filter_len; ++m) {
                    const long long at = static_cast<long long>(m) * spacing;
                    const double cr = in_re[at], ci = in_im[at];
                    const double hr = filter_re[m], hi_ = filter_im[m];
                    sum_re += hr * cr - hi_ * ci;
                    sum_im += hi_ * cr + hr * ci;
                }
            } else {
                int k = static_cast<int>(first);
                for (int m = 0; m < filter_len; ++m, k += spacing) {
                    const int p = dorvix::boundary_index(k, input_len, boundary);
                    const double cr = input_re[p], ci = input_im[p];
                    const double hr = filter_re[m], hi_ = filter_im[m];
                    sum_re += hr * cr - hi_ * ci;
                    sum_im += hi_ * cr + hr * ci;
                }
            }
        }
        output_re[slot] = sum_re;
        output_im[slot] = sum_im;
        if (n == output_last) break;  // n + 1 would overflow at INT_MAX
    }
}

// The detail branch of the complex transform is the same forward step with
// the high-pass taps passed in: no sign alternation or reversal here.
void comconD(const double *input_re, const double *input_im, int input_len, int input_first,
             const double *filter_re, const double *filter_im, int filter_len,
             double *output_re, double *output_im, int output_len,
             int output_first, int output_last,
             int transform_type, int spacing, int boundary) {
    comconC(input_re, input_im, input_len, input_first, filter_re, filter_im, filter_len,
            output_re, output_im, output_len, output_first, output_last,
            transform_type, spacing, boundary);
}

void comwd(double *smooth_re, double *smooth_im, const int * /* smooth_len: not read */,
           double *detail_re, double *detail_im, const int * /* detail_len: not read */,
           const double *lowpass_re, const double *lowpass_im,
           const double *highpass_re, const double *highpass_im,
           const int *filter_len, const int *n_levels,
           const int *smooth_first, const int *smooth_last, const int *smooth_offset,
           const int *detail_first, const int *detail_last, const int *detail_offset,
           const int *transform_type, const int *boundary, int *status) {
    const int type = *transform_type;
    const int bc = *boundary;
    const int taps = *filter_len;
    dorvix::pyramid_walk(*n_levels, type, bc, status, [&](int level, int spacing) {
        const int above = level + 1;
        const int in_len = smooth_last[above] - smooth_first[above] + 1;
        const double *in_re = smooth_re + smooth_offset[above];
        const double *in_im = smooth_im + smooth_offset[above];
        comconC(in_re, in_im, in_len, smooth_first[above], lowpass_re, lowpass_im, taps,
                smooth_re + smooth_offset[level], smooth_im + smooth_offset[level],
                smooth_last[level] - smooth_first[level] + 1,
                smooth_first[level], smooth_last[level], type, spacing, bc);
        comconC(in_re, in_im, in_len, smooth_first[above], highpass_re, highpass_im, taps,
                detail_re + detail_offset[level], detail_im + detail_offset[level], 1,
                detail_first[level], detail_last[level], type, spacing, bc);
    });
}

// Output n collects a[n - s*k] c[k] + g[n - s*k] d[k] over the k whose filter
// index n - s*k lies in [0, filter_len).  For the standard type (s = 2) that
// is exactly k = ceil((n - L + 1)/2) .. floor(n/2).  Other types are not used
// by the average basis; they are kept to the taps inside the filter, and a
// type with no step (s = 0) has no taps at all, so its outputs are 0.
void comcbr(const double *smooth_in_re, const double *smooth_in_im,
            int smooth_in_len, int smooth_in_first, int /* smooth_in_last: not read */,
            const double *detail_in_re, const double *detail_in_im,
            int detail_in_len, int detail_in_first, int /* detail_in_last: not read */,
            const double *lowpass_re, const double *lowpass_im,
            const double *highpass_re, const double *highpass_im, int filter_len,
            double *output_re, double *output_im, int output_len,
            int output_first, int output_last, int transform_type, int boundary) {
    const int step = dorvix::transform_step(transform_type);
    for (int n = output_first; n <= output_last; ++n) {
        double smooth_sum_re = 0.0, smooth_sum_im = 0.0;
        double detail_sum_re = 0.0, detail_sum_im = 0.0;
        if (step > 0 && filter_len > 0) {
            long long k_begin = ceil_half(static_cast<long long>(n) - filter_len + 1);
            const long long in_filter = floor_div(static_cast<long long>(n) - filter_len, step) + 1;
            if (in_filter > k_begin) k_begin = in_filter;
            const long long k_end = floor_div(n, step);
            // Interior outputs read both inputs directly; only those near an
            // end map their positions through the boundary rule.
            const bool interior = k_begin <= k_end && k_begin - smooth_in_first >= 0 &&
                                  k_end - smooth_in_first < smooth_in_len &&
                                  k_begin - detail_in_first >= 0 &&
                                  k_end - detail_in_first < detail_in_len;
            for (long long k = k_begin; k <= k_end; ++k) {
                const int f = static_cast<int>(n - step * k);
                const int ks = static_cast<int>(k - smooth_in_first);
                const int kd = static_cast<int>(k - detail_in_first);
                const int c = interior ? ks : dorvix::boundary_index(ks, smooth_in_len, boundary);
                const int d = interior ? kd : dorvix::boundary_index(kd, detail_in_len, boundary);
                const double ar = lowpass_re[f], ai = lowpass_im[f];
                const double cr = smooth_in_re[c], ci = smooth_in_im[c];
                smooth_sum_re += ar * cr - ai * ci;
                smooth_sum_im += ai * cr + ar * ci;
                const double gr = highpass_re[f], gi = highpass_im[f];
                const double dr = detail_in_re[d], di = detail_in_im[d];
                detail_sum_re += gr * dr - gi * di;
                detail_sum_im += gi * dr + gr * di;
            }
        }
        const int p = dorvix::boundary_index(n - output_first, output_len, boundary);
        output_re[p] = smooth_sum_re + detail_sum_re;
        output_im[p] = smooth_sum_im + detail_sum_im;
        if (n == output_last) break;  // n + 1 would overflow at INT_MAX
    }
}

// Status codes: 1..4 the four node vectors (A re, A im, B re, B im), 3 also
// any other temporary, 5 the result record.  Whatever this call obtained is
// released before it reports a failure.
ComplexVector *comAB(const double *detail_re_table, const double *detail_im_table,
                     const double *smooth_re_table, const double *smooth_im_table,
                     int rows, int level, int left_packet, int right_packet,
                     const double *lowpass_re, const double *lowpass_im,
                     const double *highpass_re, const double *highpass_im,
                     int filter_len, int *status) {
    *status = 0;
    const int count = 1 << (level + 1);

    double *a_re = obtain_doubles(count);
    if (a_re == nullptr) { *status = 1; return nullptr; }
    double *a_im = obtain_doubles(count);
    if (a_im == nullptr) { release(a_re); *status = 2; return nullptr; }
    double *b_re = obtain_doubles(count);
    if (b_re == nullptr) { release(a_re, a_im); *status = 3; return nullptr; }
    double *b_im = obtain_doubles(count);
    if (b_im == nullptr) { release(a_re, a_im, b_re); *status = 4; return nullptr; }

    if (level == 0) {
        // Each leaf reconstruction reads one smooth and one detail value,
        // handed to the step as one-element vectors.
        const int packets[2] = {left_packet, right_packet};
        double *outs_re[2] = {a_re, b_re};
        double *outs_im[2] = {a_im, b_im};
        for (int side = 0; side < 2; ++side) {
            const long long at = static_cast<long long>(packets[side]) * rows;
            double *s_re = obtain_doubles(1);
            double *s_im = s_re ? obtain_doubles(1) : nullptr;
            double *d_re = s_im ? obtain_doubles(1) : nullptr;
            double *d_im = d_re ? obtain_doubles(1) : nullptr;
            if (d_im == nullptr) {
                release(s_re, s_im, d_re);
                release(a_re, a_im, b_re, b_im);
                *status = 3;
                return nullptr;
            }
            *s_re = smooth_re_table[at];
            *s_im = smooth_im_table[at];
            *d_re = detail_re_table[at];
            *d_im = detail_im_table[at];
            comcbr(s_re, s_im, 1, 0, 0, d_re, d_im, 1, 0, 0,
                   lowpass_re, lowpass_im, highpass_re, highpass_im, filter_len,
                   outs_re[side], outs_im[side], 2, 0, 1, 1, 1);
            release(s_re, s_im, d_re, d_im);
        }
        // The odd reconstruction is shifted by one place: for a pair that is
        // an exchange.
        double t = b_re[0]; b_re[0] = b_re[1]; b_re[1] = t;
        t = b_im[0]; b_im[0] = b_im[1]; b_im[1] = t;
    } else {
        const int half = 1 << level;
        const int packets[2] = {left_packet, right_packet};
        double *outs_re[2] = {a_re, b_re};
        double *outs_im[2] = {a_im, b_im};
        // Left subtree first: its vector is released before the right one is
        // built, so at most one child result is alive at a time.
        for (int side = 0; side < 2; ++side) {
            const int packet = packets[side];
            ComplexVector *child = comAB(detail_re_table, detail_im_table, smooth_re_table,
                                         smooth_im_table, rows, level - 1, 2 * packet,
                                         2 * packet + 1, lowpass_re, lowpass_im, highpass_re,
                                         highpass_im, filter_len, status);
            if (*status != 0) {
                destroycomplex(child);
                release(a_re, a_im, b_re, b_im);
                return nullptr;
            }
            double *p_re = getpacket(detail_re_table, rows, level, packet, status);
            double *p_im = p_re ? getpacket(detail_im_table, rows, level, packet, status) : nullptr;
            if (p_im == nullptr) {
                release(p_re);
                destroycomplex(child);
                release(a_re, a_im, b_re, b_im);
                *status = 3;
                return nullptr;
            }
            comcbr(child->re, child->im, half, 0, half - 1, p_re, p_im, half, 0, half - 1,
                   lowpass_re, lowpass_im, highpass_re, highpass_im, filter_len,
                   outs_re[side], outs_im[side], count, 0, count - 1, 1, 1);
            if (side == 1) {
                rotate_right(b_re, count);
                rotate_right(b_im, count);
            }
            destroycomplex(child);
            release(p_re, p_im);
        }
    }

    for (int i = 0; i < count; ++i) {
        a_re[i] = (a_re[i] + b_re[i]) * 0.5;
        a_im[i] = (a_im[i] + b_im[i]) * 0.5;
    }

    ComplexVector *result = static_cast<ComplexVector *>(dorvix_malloc(sizeof(ComplexVector)));
    if (result == nullptr) {
        release(a_re, a_im, b_re, b_im);
        *status = 5;
        return nullptr;
    }
    result->re = a_re;
    result->im = a_im;
    release(b_re, b_im);
    return result;
}

void comAB_WRAP(const double *detail_re_table, const double *detail_im_table,
                const double *smooth_re_table, const double *smooth_im_table,
                const int *result_len, const int *top_level,
                const double *lowpass_re, const double *lowpass_im,
                const double *highpass_re, const double *highpass_im,
                const int *filter_len, double *result_re, double *result_im, int *status) {
    const int top = *top_level;
    ComplexVector *v = comAB(detail_re_table, detail_im_table, smooth_re_table, smooth_im_table,
                             top + 2, top, 0, 1, lowpass_re, lowpass_im, highpass_re,
                             highpass_im, *filter_len, status);
    if (v == nullptr) return;
    for (int i = 0; i < *result_len; ++i) {
        result_re[i] = v->re[i];
        result_im[i] = v->im[i];
    }
    destroycomplex(v);
}

}  // extern "C"
