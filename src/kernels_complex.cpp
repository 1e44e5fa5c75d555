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
    // Taps of output n span [lo(n), hi(n)], both non-decreasing in n.
    auto inside = [&](long long n) {
        const long long first = static_cast<long long>(step) * n - input_first;
        const long long last = first + static_cast<long long>(filter_len - 1) * spacing;
        const long long lo = first < last ? first : last;
        const long long hi = first < last ? last : first;
        return lo >= 0 && hi < input_len;
    };
    for (int n = output_first; n <= output_last; ++n) {
        const int slot = n - output_first;
        if (filter_len > 0 && static_cast<long long>(output_last) - n >= 1 && inside(n) &&
            inside(static_cast<long long>(n) + 1)) {
            // Two outputs at once: four independent sums, each in tap order.
            const long long first = static_cast<long long>(step) * n - input_first;
            const double *in_re = input_re + first;
            const double *in_im = input_im + first;
            double sum0_re = 0.0, sum0_im = 0.0, sum1_re = 0.0, sum1_im = 0.0;
            for (int m = 0; m < filter_len; ++m) {
                const long long at = static_cast<long long>(m) * spacing;
                const double hr = filter_re[m], hi_ = filter_im[m];
                const double c0r = in_re[at], c0i = in_im[at];
                const double c1r = in_re[at + step], c1i = in_im[at + step];
                sum0_re += hr * c0r - hi_ * c0i;
                sum0_im += hi_ * c0r + hr * c0i;
                sum1_re += hr * c1r - hi_ * c1i;
                sum1_im += hi_ * c1r + hr * c1i;
            }
            output_re[slot] = sum0_re;
            output_im[slot] = sum0_im;
            output_re[slot + 1] = sum1_re;
            output_im[slot + 1] = sum1_im;
            ++n;
            if (n == output_last) break;  // n + 1 would overflow at INT_MAX
            continue;
        }
        double sum_re = 0.0;
        double sum_im = 0.0;
        if (filter_len > 0) {
            const long long first = static_cast<long long>(step) * n - input_first;
            if (inside(n)) {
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
                    const int p = dorvix::edge_index(k, input_len, boundary);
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

}  // extern "C"

namespace {

// The complex average basis runs comcbr with step 2 and periodic boundaries
// on inputs of m = 2^l coefficients, outputs 0..2m-1.  Output n = 2j + p
// sums, k ascending as comcbr does, a[p - 2o] c[j + o] + g[p - 2o] d[j + o]
// for o = first[p] .. 0; the offsets depend on the filter length only.  Pairs
// whose taps all land inside the inputs read them directly, the few others
// wrap their positions with a mask (m is a power of two).
struct ComplexTaps {
    int first[2];  // <= 0 for a filter of at least one tap
    int left;      // pairs j < left read before the start of the inputs
};

ComplexTaps complex_taps(int filter_len) {
    const int L = filter_len > 0 ? filter_len : 0;  // no taps at all: length 0
    ComplexTaps t;
    for (int p = 0; p < 2; ++p) t.first[p] = static_cast<int>(ceil_half(p - L + 1));
    t.left = t.first[0] < 0 ? -t.first[0] : 0;
    return t;
}

struct ComplexFilters {
    const double *a_re, *a_im, *g_re, *g_im;
};

// A complex vector in split storage, as the step reads or writes it.
struct Split {
    const double *re, *im;
};

// Output 2j + P of the step from smooth c and detail d, rounded exactly as
// comcbr rounds it.  FL > 0 fixes the filter length at compile time.
template <int FL, int P, bool Wrap>
inline void step_output(const ComplexTaps &t, const ComplexFilters &f, Split c, Split d, int j,
                        int mask, double &re, double &im) {
    const int first = FL > 0 ? -((FL - 1 - P) / 2) : t.first[P];
    double smooth_sum_re = 0.0, smooth_sum_im = 0.0;
    double detail_sum_re = 0.0, detail_sum_im = 0.0;
    for (int o = first; o <= 0; ++o) {
        const int k = Wrap ? ((j + o) & mask) : j + o;
        const int at = P - 2 * o;
        const double ar = f.a_re[at], ai = f.a_im[at];
        const double cr = c.re[k], ci = c.im[k];
        smooth_sum_re += ar * cr - ai * ci;
        smooth_sum_im += ai * cr + ar * ci;
        const double gr = f.g_re[at], gi = f.g_im[at];
        const double dr = d.re[k], di = d.im[k];
        detail_sum_re += gr * dr - gi * di;
        detail_sum_im += gi * dr + gr * di;
    }
    re = smooth_sum_re + detail_sum_re;
    im = smooth_sum_im + detail_sum_im;
}

// Pair index range [lo, hi) read directly; the rest wraps.
inline void direct_range(const ComplexTaps &t, int m, int &lo, int &hi) {
    lo = t.left < m ? t.left : m;
    hi = m;
}

template <int FL, bool Wrap>
inline void step_range(const ComplexTaps &t, const ComplexFilters &f, Split c, Split d, int mask,
                       int j0, int j1, double *out_re, double *out_im) {
    for (int j = j0; j < j1; ++j) {
        step_output<FL, 0, Wrap>(t, f, c, d, j, mask, out_re[2 * j], out_im[2 * j]);
        step_output<FL, 1, Wrap>(t, f, c, d, j, mask, out_re[2 * j + 1], out_im[2 * j + 1]);
    }
}

// The whole step, as comcbr(c, m, 0, m-1, d, m, 0, m-1, filters, out, 2m, 0, 2m-1, 1, 1).
template <int FL>
void step(const ComplexTaps &t, const ComplexFilters &f, Split c, Split d, int m, double *out_re,
          double *out_im) {
    int lo, hi;
    direct_range(t, m, lo, hi);
    step_range<FL, true>(t, f, c, d, m - 1, 0, lo, out_re, out_im);
    step_range<FL, false>(t, f, c, d, m - 1, lo, hi, out_re, out_im);
}

// Pairs j0..j1-1 of a node's average, A from (cl, dl), B from (cr, dr):
// out[i] = (A[i] + B[i-1]) * 0.5, `prev_*` carrying B[2j-1] between pairs.
template <int FL, bool Wrap>
inline void average_range(const ComplexTaps &t, const ComplexFilters &f, Split cl, Split dl,
                          Split cr, Split dr, int mask, int j0, int j1, double *out_re,
                          double *out_im, double &prev_re, double &prev_im) {
    for (int j = j0; j < j1; ++j) {
        double a0r, a0i, a1r, a1i, b0r, b0i, b1r, b1i;
        step_output<FL, 0, Wrap>(t, f, cl, dl, j, mask, a0r, a0i);
        step_output<FL, 1, Wrap>(t, f, cl, dl, j, mask, a1r, a1i);
        step_output<FL, 0, Wrap>(t, f, cr, dr, j, mask, b0r, b0i);
        step_output<FL, 1, Wrap>(t, f, cr, dr, j, mask, b1r, b1i);
        out_re[2 * j] = (a0r + prev_re) * 0.5;
        out_im[2 * j] = (a0i + prev_im) * 0.5;
        out_re[2 * j + 1] = (a1r + b0r) * 0.5;
        out_im[2 * j + 1] = (a1i + b0i) * 0.5;
        prev_re = b1r;
        prev_im = b1i;
    }
}

// A node below the top in one pass: both reconstructions, the rotation of the
// second and the average, each value rounded as comAB's two vectors, rotation
// and averaging loop would round it.
template <int FL>
void average_step(const ComplexTaps &t, const ComplexFilters &f, Split cl, Split dl, Split cr,
                  Split dr, int m, double *out_re, double *out_im) {
    const int mask = m - 1;
    int lo, hi;
    direct_range(t, m, lo, hi);
    // Pair 0 waits for B's last value, which the last pair produces.
    double a0r, a0i, a1r, a1i, b0r, b0i, prev_re, prev_im;
    if (lo > 0) {
        step_output<FL, 0, true>(t, f, cl, dl, 0, mask, a0r, a0i);
        step_output<FL, 1, true>(t, f, cl, dl, 0, mask, a1r, a1i);
        step_output<FL, 0, true>(t, f, cr, dr, 0, mask, b0r, b0i);
        step_output<FL, 1, true>(t, f, cr, dr, 0, mask, prev_re, prev_im);
    } else {
        step_output<FL, 0, false>(t, f, cl, dl, 0, mask, a0r, a0i);
        step_output<FL, 1, false>(t, f, cl, dl, 0, mask, a1r, a1i);
        step_output<FL, 0, false>(t, f, cr, dr, 0, mask, b0r, b0i);
        step_output<FL, 1, false>(t, f, cr, dr, 0, mask, prev_re, prev_im);
    }
    out_re[1] = (a1r + b0r) * 0.5;
    out_im[1] = (a1i + b0i) * 0.5;
    const int lo1 = lo > 1 ? lo : 1;
    average_range<FL, true>(t, f, cl, dl, cr, dr, mask, 1, lo1, out_re, out_im, prev_re, prev_im);
    average_range<FL, false>(t, f, cl, dl, cr, dr, mask, lo1, hi, out_re, out_im, prev_re,
                             prev_im);
    out_re[0] = (a0r + prev_re) * 0.5;
    out_im[0] = (a0i + prev_im) * 0.5;
}

struct Walk {
    dorvix::PacketTiles tables;  // part 0 real, part 1 imaginary
    ComplexFilters filters;
    ComplexTaps taps;
    int filter_class;          // the filter length if the step is unrolled for it, else 0
    double *left[30][2];       // left[l], right[l]: the child vectors of a node at
    double *right[30][2];      //   level l + 1 (2^(l+1) complex values each)
};

void run_step(const Walk &w, Split c, Split d, int m, double *out_re, double *out_im) {
#define DORVIX_STEP(FL) step<FL>(w.taps, w.filters, c, d, m, out_re, out_im)
    DORVIX_BY_FILTER_CLASS(w.filter_class, DORVIX_STEP)
#undef DORVIX_STEP
}

void run_average_step(const Walk &w, Split cl, Split dl, Split cr, Split dr, int m,
                      double *out_re, double *out_im) {
#define DORVIX_AVERAGE(FL) average_step<FL>(w.taps, w.filters, cl, dl, cr, dr, m, out_re, out_im)
    DORVIX_BY_FILTER_CLASS(w.filter_class, DORVIX_AVERAGE)
#undef DORVIX_AVERAGE
}

Split as_split(double *const v[2]) { return Split{v[0], v[1]}; }

// The node at `level` (at most the tile level) with packets a, a + 1, into
// out, reading the current tile.
void subtree_in_tile(const Walk &w, int level, int a, double *out_re, double *out_im) {
    const std::ptrdiff_t half = std::ptrdiff_t(1) << level;
    const Split left_details = {dorvix::tile_packet(w.tables, 0, level, a),
                                dorvix::tile_packet(w.tables, 1, level, a)};
    const Split right_details = {left_details.re + half, left_details.im + half};
    if (level == 0) {
        const Split smooth = {dorvix::tile_smooth_value(w.tables, 0, a),
                              dorvix::tile_smooth_value(w.tables, 1, a)};
        const Split smooth_right = {smooth.re + 1, smooth.im + 1};
        run_average_step(w, smooth, left_details, smooth_right, right_details, 1, out_re, out_im);
        return;
    }
    subtree_in_tile(w, level - 1, 2 * a, w.left[level - 1][0], w.left[level - 1][1]);
    subtree_in_tile(w, level - 1, 2 * a + 2, w.right[level - 1][0], w.right[level - 1][1]);
    run_average_step(w, as_split(w.left[level - 1]), left_details, as_split(w.right[level - 1]),
                     right_details, 1 << level, out_re, out_im);
}

void subtree(Walk &w, int level, int a, double *out_re, double *out_im) {
    if (level == w.tables.tile_level) {
        dorvix::load_tile(w.tables, a);
        subtree_in_tile(w, level, a, out_re, out_im);
        return;
    }
    subtree(w, level - 1, 2 * a, w.left[level - 1][0], w.left[level - 1][1]);
    subtree(w, level - 1, 2 * a + 2, w.right[level - 1][0], w.right[level - 1][1]);
    run_average_step(w, as_split(w.left[level - 1]), as_split(w.tables.packets[level][0]),
                     as_split(w.right[level - 1]), as_split(w.tables.packets[level][1]),
                     1 << level, out_re, out_im);
}

}  // namespace

extern "C" {

// Status codes: 1..4 the top node's four vectors (A re, A im, B re, B im),
// 3 also the one workspace that holds every vector below the top (child
// vectors, tiles, packet copies), 5 the result record.  Whatever this call
// obtained is released before it reports a failure.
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

    const size_t work_len = 2 * dorvix::walk_workspace_doubles(level);  // real and imaginary
    double *work = obtain_doubles(static_cast<long long>(work_len));
    if (work == nullptr) {
        release(a_re, a_im, b_re, b_im);
        *status = 3;
        return nullptr;
    }

    Walk w;
    w.tables.rows = rows;
    w.tables.parts = 2;
    w.tables.detail[0] = detail_re_table;
    w.tables.detail[1] = detail_im_table;
    w.tables.smooth[0] = smooth_re_table;
    w.tables.smooth[1] = smooth_im_table;
    w.tables.top_packets[0] = left_packet;
    w.tables.top_packets[1] = right_packet;
    w.filters = ComplexFilters{lowpass_re, lowpass_im, highpass_re, highpass_im};
    w.taps = complex_taps(filter_len);
    w.filter_class = dorvix::filter_class_of(filter_len);
    double *next = dorvix::place_tiles(w.tables, level, work);
    for (int l = 0; l < level; ++l) {
        for (int part = 0; part < 2; ++part) {
            w.left[l][part] = next;
            next += size_t(2) << l;
            w.right[l][part] = next;
            next += size_t(2) << l;
        }
    }

    if (level == 0) {
        // Each leaf reconstruction reads one smooth and one detail value.
        const std::ptrdiff_t stride = rows;
        double *re = w.tables.tile[0], *im = w.tables.tile[1];
        re[0] = smooth_re_table[left_packet * stride];
        im[0] = smooth_im_table[left_packet * stride];
        re[1] = detail_re_table[left_packet * stride];
        im[1] = detail_im_table[left_packet * stride];
        re[2] = smooth_re_table[right_packet * stride];
        im[2] = smooth_im_table[right_packet * stride];
        re[3] = detail_re_table[right_packet * stride];
        im[3] = detail_im_table[right_packet * stride];
        run_step(w, Split{re, im}, Split{re + 1, im + 1}, 1, a_re, a_im);
        run_step(w, Split{re + 2, im + 2}, Split{re + 3, im + 3}, 1, b_re, b_im);
    } else {
        const int m = 1 << level;
        subtree(w, level - 1, 2 * left_packet, w.left[level - 1][0], w.left[level - 1][1]);
        run_step(w, as_split(w.left[level - 1]), as_split(w.tables.packets[level][0]), m, a_re,
                 a_im);
        subtree(w, level - 1, 2 * right_packet, w.right[level - 1][0], w.right[level - 1][1]);
        run_step(w, as_split(w.right[level - 1]), as_split(w.tables.packets[level][1]), m, b_re,
                 b_im);
    }
    release(work);
    // The odd reconstruction is shifted by one place.
    rotate_right(b_re, count);
    rotate_right(b_im, count);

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
