// Real wavelet kernels: boundary rule, filtering with decimation, pyramid
// decomposition, reconstruction step and average basis.
//
// Every filter loop comes in two forms: outputs whose taps all land inside
// the vector read it directly, without a single boundary test; only outputs
// near an end map each tap through the boundary rule.  Taps are accumulated
// in the order m = 0, 1, ... (k ascending in the reconstruction), each product
// and each sum rounded on its own, so results are reproducible to the bit.
#include <cstddef>
#include <cstring>

#include "dorvix_fp.h"
#include "dorvix_host.h"
#include "dorvix_kernels.h"
#include "kernel_common.h"

namespace {

const char *const stop_message = "This should not happen. Stopping.\n";

// Floor and ceiling of a / b for b > 0, negative a included.
inline int floor_div(int a, int b) { return a / b - (a % b < 0 ? 1 : 0); }
inline int ceil_div(int a, int b) { return a / b + (a % b > 0 ? 1 : 0); }

inline double *obtain(int count) {
    return static_cast<double *>(dorvix_malloc(sizeof(double) * static_cast<size_t>(count)));
}

}  // namespace

namespace {

// Tap m's term of an output: added, except that the high-pass branch
// subtracts the even taps.
template <bool High, bool Even>
inline void add_term(double &sum, double term) {
    if (High && Even) {
        sum -= term;
    } else {
        sum += term;
    }
}

// Four neighbouring outputs (s apart in the input) summed side by side.
template <bool High>
struct FourSums {
    double v0 = 0.0, v1 = 0.0, v2 = 0.0, v3 = 0.0;
    template <bool Even>
    void add(const double *xm, int s, double h) {
        add_term<High, Even>(v0, xm[0] * h);
        add_term<High, Even>(v1, xm[s] * h);
        add_term<High, Even>(v2, xm[2 * s] * h);
        add_term<High, Even>(v3, xm[3 * s] * h);
    }
};

// The filter pass of both branches.  Output n sums, over taps m = 0, 1, ...,
//   low pass (convolveC):  h[m] * c[s n + m p]
//   high pass (convolveD): -/+ h[m] * c[s n + p - m p]   (even m subtracted)
// with p the tap spacing: the high-pass branch starts one spacing ahead and
// walks backward.
template <bool High>
void filter_pass(const double *input, int input_len, int input_first, const double *filter,
                 int filter_len, double *output, int output_first, int output_last,
                 int transform_type, int spacing, int boundary) {
    if (output_first > output_last) return;
    const int s = dorvix::transform_step(transform_type);
    const int reach = filter_len > 0 ? (filter_len - 1) * spacing : 0;
    const int offset = High ? spacing : 0;         // tap 0 sits this far past s*n
    const int stride = High ? -spacing : spacing;  // from one tap to the next
    // Taps of output n span [lo(n), hi(n)], both non-decreasing in n (s >= 0),
    // so a run of outputs whose first and last are inside is inside.
    auto inside = [&](int n) {
        const int base = s * n + offset - input_first;  // position of tap 0
        const int end = High ? base - reach : base + reach;
        const int lo = base < end ? base : end;
        const int hi = base < end ? end : base;
        return lo >= 0 && hi < input_len;
    };
    double *out = output;
    // Counting n up to output_last inclusive without stepping past it.
    for (int n = output_first;;) {
        const long long left = static_cast<long long>(output_last) - n;
        const int base = s * n + offset - input_first;
        if (left >= 3 && inside(n) && inside(n + 3)) {
            // Four outputs at once: four independent sums, each in tap order.
            const double *x = input + base;
            FourSums<High> sums;
            int m = 0;
            if (High) {
                for (; m + 1 < filter_len; m += 2) {
                    sums.template add<true>(x + m * stride, s, filter[m]);
                    sums.template add<false>(x + (m + 1) * stride, s, filter[m + 1]);
                }
            }
            // Every tap of the low pass; the last, even, tap of the high pass.
            for (; m < filter_len; ++m) sums.template add<true>(x + m * stride, s, filter[m]);
            out[0] = sums.v0;
            out[1] = sums.v1;
            out[2] = sums.v2;
            out[3] = sums.v3;
            out += 4;
            if (left == 3) break;
            n += 4;
            continue;
        }
        double sum = 0.0;
        if (inside(n)) {
            const double *x = input + base;
            int m = 0;
            if (High) {
                for (; m + 1 < filter_len; m += 2) {
                    add_term<High, true>(sum, x[m * stride] * filter[m]);
                    add_term<High, false>(sum, x[(m + 1) * stride] * filter[m + 1]);
                }
            }
            for (; m < filter_len; ++m) add_term<High, true>(sum, x[m * stride] * filter[m]);
        } else {
            for (int m = 0; m < filter_len; ++m) {
                const int k = dorvix::edge_index(base + m * stride, input_len, boundary);
                const double term = input[k] * filter[m];
                if (m % 2 == 0) {
                    add_term<High, true>(sum, term);
                } else {
                    add_term<High, false>(sum, term);
                }
            }
        }
        *out++ = sum;
        if (n == output_last) break;
        ++n;
    }
}

}  // namespace

extern "C" {

int reflect(int index, int length, int boundary) {
    if (index >= 0 && index < length) return index;

    // No index maps into an empty vector; the periodic rule would also divide
    // by the length.
    if (length < 1) {
        dorvix_eprint("reflect: access error (%d,%d)\n", index, length);
        dorvix_eprint("reflect: vector length below 1\n");
        dorvix_stop(stop_message);
    }

    switch (boundary) {
    case 1: {
        // Truncating remainder: in [0, N) to the right, in (-N, 0] to the left.
        const int r = index % length;
        return r < 0 ? r + length : r;
    }
    case 2: {
        if (index < 0) {
            const int r = -(index + 1);  // -1 -> 0, -2 -> 1, ...
            if (r >= length) {
                dorvix_eprint("reflect: access error (%d,%d)\n", r, length);
                dorvix_stop(stop_message);
            }
            return r;
        }
        // 2N - i - 1, grouped so that no intermediate leaves the int range.
        const int r = (length - 1) - (index - length);
        if (r < 0) {
            dorvix_eprint("reflect: access error (%d,%d)\n", r, length);
            dorvix_stop(stop_message);
        }
        return r;
    }
    default:
        if (index >= length) {
            dorvix_eprint("reflect: Unknown boundary correction\n");
        } else {
            dorvix_eprint("reflect: Unknown boundary correction");
            dorvix_eprint("value of %d\n", boundary);
        }
        dorvix_stop(stop_message);
    }
}

void convolveC(const double *input, int input_len, int input_first,
               const double *filter, int filter_len,
               double *output, int output_first, int output_last,
               int transform_type, int spacing, int boundary) {
    filter_pass<false>(input, input_len, input_first, filter, filter_len, output, output_first,
                       output_last, transform_type, spacing, boundary);
}

void convolveD(const double *input, int input_len, int input_first,
               const double *filter, int filter_len,
               double *output, int output_first, int output_last,
               int transform_type, int spacing, int boundary) {
    filter_pass<true>(input, input_len, input_first, filter, filter_len, output, output_first,
                      output_last, transform_type, spacing, boundary);
}

void wavedecomp(double *smooth, double *detail,
                const double *filter, const int *filter_len, const int *n_levels,
                const int *smooth_first, const int *smooth_last, const int *smooth_offset,
                const int *detail_first, const int *detail_last, const int *detail_offset,
                const int *transform_type, const int *boundary, int *status) {
    const int type = *transform_type;
    const int code = *boundary;
    const int taps = *filter_len;
    dorvix::pyramid_walk(*n_levels, type, code, status, [&](int level, int spacing) {
        const int finer = level + 1;
        const double *input = smooth + smooth_offset[finer];
        const int input_len = smooth_last[finer] - smooth_first[finer] + 1;
        convolveC(input, input_len, smooth_first[finer], filter, taps,
                  smooth + smooth_offset[level], smooth_first[level], smooth_last[level],
                  type, spacing, code);
        convolveD(input, input_len, smooth_first[finer], filter, taps,
                  detail + detail_offset[level], detail_first[level], detail_last[level],
                  type, spacing, code);
    });
}

void conbar(const double *smooth_in, int smooth_in_len, int smooth_in_first,
            const double *detail_in, int detail_in_len, int detail_in_first,
            const double *filter, int filter_len,
            double *output, int output_len, int output_first, int output_last,
            int transform_type, int boundary) {
    if (output_first > output_last) return;
    const int s = dorvix::transform_step(transform_type);
    const int L = filter_len;
    for (int n = output_first;; ++n) {
        double sum_c = 0.0;
        double sum_d = 0.0;
        // A step of 0 would put every coarse coefficient on the same finer
        // position: no finite set of taps, so such a type contributes nothing.
        // Nor does a filter of no taps, whose length must not reach the tap
        // range arithmetic below: one near INT_MIN would overflow it.
        if (s > 0 && L > 0) {
            // Smooth branch: filter index n - s*k, from at most L-1 down to 0.
            // The start is the halving of the standard step; the second bound
            // keeps other steps inside the filter.
            int k_lo = ceil_div(n - L + 1, 2);
            const int k_lo_filter = ceil_div(n - L + 1, s);
            if (k_lo_filter > k_lo) k_lo = k_lo_filter;
            const int k_hi = floor_div(n, s);
            if (k_lo <= k_hi) {
                if (k_lo - smooth_in_first >= 0 && k_hi - smooth_in_first < smooth_in_len) {
                    const double *c = smooth_in - smooth_in_first;
                    for (int k = k_lo; k <= k_hi; ++k) sum_c += filter[n - s * k] * c[k];
                } else {
                    for (int k = k_lo; k <= k_hi; ++k) {
                        const int p = dorvix::boundary_index(k - smooth_in_first, smooth_in_len,
                                                             boundary);
                        sum_c += filter[n - s * k] * smooth_in[p];
                    }
                }
            }

            // Detail branch: filter index s*k + 1 - n, from 0 or 1 up to at most L-1.
            int k1_lo = ceil_div(n - 1, 2);
            const int k1_lo_filter = ceil_div(n - 1, s);
            if (k1_lo_filter > k1_lo) k1_lo = k1_lo_filter;
            const int k1_hi = floor_div(n + L - 2, s);
            if (k1_lo <= k1_hi) {
                if (k1_lo - detail_in_first >= 0 && k1_hi - detail_in_first < detail_in_len) {
                    const double *d = detail_in - detail_in_first;
                    for (int k = k1_lo; k <= k1_hi; ++k) sum_d += filter[s * k + 1 - n] * d[k];
                } else {
                    for (int k = k1_lo; k <= k1_hi; ++k) {
                        const int p = dorvix::boundary_index(k - detail_in_first, detail_in_len,
                                                             boundary);
                        sum_d += filter[s * k + 1 - n] * detail_in[p];
                    }
                }
            }
        }
        const double value = (n % 2 == 0) ? sum_c + sum_d : sum_c - sum_d;
        output[dorvix::boundary_index(n - output_first, output_len, boundary)] = value;
        if (n == output_last) break;
    }
}

void conbarL(const double *smooth_in, const int *smooth_in_len, const int *smooth_in_first,
             const double *detail_in, const int *detail_in_len, const int *detail_in_first,
             const double *filter, const int *filter_len,
             double *output, const int *output_len, const int *output_first,
             const int *output_last, const int *transform_type, const int *boundary) {
    conbar(smooth_in, *smooth_in_len, *smooth_in_first, detail_in, *detail_in_len,
           *detail_in_first, filter, *filter_len, output, *output_len, *output_first,
           *output_last, *transform_type, *boundary);
}

double *getpacket(const double *table, int rows, int level, int packet, int *status) {
    double *values = obtain(1 << level);
    if (!values) {
        *status = 3;
        return NULL;
    }
    dorvix::copy_packet(table, rows, level, packet, values);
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

}  // extern "C"

namespace {

// The average basis runs the reconstruction step with step 2 and periodic
// boundaries on inputs of m = 2^l coefficients, outputs 0..2m-1.  Taken by
// output pairs n = 2j + p (p = 0, 1), conbar's sums read
//   smooth: h[p - 2o] * c[j + o]    for o = smooth_first[p] .. 0
//   detail: h[2o + 1 - p] * d[j + o] for o = 0 .. detail_last[p]
// (o ascending is k ascending, conbar's order), and output n is the smooth
// sum plus (p = 0) or minus (p = 1) the detail sum.  The offsets depend on
// the filter length only, so no output pays for a division; pairs whose taps
// all land inside the inputs read them directly, the few others wrap their
// positions with a mask (m is a power of two, so that is the periodic rule).
struct PairTaps {
    int smooth_first[2];  // <= 0 for a filter of at least one tap
    int detail_last[2];
    int left;   // pairs j < left read before the start of c
    int right;  // pairs j >= m - right read past the end of d
};

PairTaps pair_taps(int filter_len) {
    // No taps at all (every sum empty) behaves like a filter of length 0.
    const int L = filter_len > 0 ? filter_len : 0;
    PairTaps t;
    for (int p = 0; p < 2; ++p) {
        t.smooth_first[p] = ceil_div(p - L + 1, 2);
        t.detail_last[p] = floor_div(p + L - 2, 2);
    }
    t.left = t.smooth_first[0] < 0 ? -t.smooth_first[0] : 0;
    t.right = t.detail_last[1] > 0 ? t.detail_last[1] : 0;
    return t;
}

// Output 2j + P of the step from smooth c and detail d.  With a filter length
// FL fixed at compile time the tap loops unroll; FL = 0 takes it from `t`.
template <int FL, int P, bool Wrap>
inline double step_output(const PairTaps &t, const double *h, const double *c, const double *d,
                          int j, int mask) {
    const int first = FL > 0 ? ceil_div(P - FL + 1, 2) : t.smooth_first[P];
    const int last = FL > 0 ? floor_div(P + FL - 2, 2) : t.detail_last[P];
    double sum_c = 0.0;
    for (int o = first; o <= 0; ++o) sum_c += h[P - 2 * o] * c[Wrap ? ((j + o) & mask) : j + o];
    double sum_d = 0.0;
    for (int o = 0; o <= last; ++o) sum_d += h[2 * o + 1 - P] * d[Wrap ? ((j + o) & mask) : j + o];
    return P == 0 ? sum_c + sum_d : sum_c - sum_d;
}

// Pairs j0..j1-1 of the step from (c, d) into out[2j], out[2j+1].
template <int FL, bool Wrap>
inline void step_range(const PairTaps &t, const double *h, const double *c, const double *d,
                       int mask, int j0, int j1, double *out) {
    for (int j = j0; j < j1; ++j) {
        out[2 * j] = step_output<FL, 0, Wrap>(t, h, c, d, j, mask);
        out[2 * j + 1] = step_output<FL, 1, Wrap>(t, h, c, d, j, mask);
    }
}

// The whole step, as conbar(c, m, 0, d, m, 0, h, L, out, 2m, 0, 2m-1, 1, 1).
template <int FL>
void step(const PairTaps &t, const double *h, const double *c, const double *d, int m,
          double *out) {
    const int mask = m - 1;
    const int lo = t.left < m ? t.left : m;
    const int hi = m - t.right > lo ? m - t.right : lo;
    step_range<FL, true>(t, h, c, d, mask, 0, lo, out);
    step_range<FL, false>(t, h, c, d, mask, lo, hi, out);
    step_range<FL, true>(t, h, c, d, mask, hi, m, out);
}

// Pairs j0..j1-1 of a node's average: A from (cl, dl), B from (cr, dr),
// out[i] = (A[i] + B[i-1]) * 0.5.  `prev` carries B[2j-1] between pairs.
template <int FL, bool Wrap>
inline void average_range(const PairTaps &t, const double *h, const double *cl, const double *dl,
                          const double *cr, const double *dr, int mask, int j0, int j1,
                          double *out, double &prev) {
    for (int j = j0; j < j1; ++j) {
        const double a0 = step_output<FL, 0, Wrap>(t, h, cl, dl, j, mask);
        const double a1 = step_output<FL, 1, Wrap>(t, h, cl, dl, j, mask);
        const double b0 = step_output<FL, 0, Wrap>(t, h, cr, dr, j, mask);
        const double b1 = step_output<FL, 1, Wrap>(t, h, cr, dr, j, mask);
        out[2 * j] = (a0 + prev) * 0.5;
        out[2 * j + 1] = (a1 + b0) * 0.5;
        prev = b1;
    }
}

// A node below the top in one pass: both reconstructions, the one-place
// rotation of the second and the average, without storing A or B.  Each
// value is rounded exactly as step() into two vectors, rotateback and the
// averaging loop of av_basis would round it.
template <int FL>
void average_step(const PairTaps &t, const double *h, const double *cl, const double *dl,
                  const double *cr, const double *dr, int m, double *out) {
    const int mask = m - 1;
    const int lo = t.left < m ? t.left : m;
    const int hi = m - t.right > lo ? m - t.right : lo;
    // Pair 0 waits for B's last value, which the last pair produces.
    const bool wrap0 = lo > 0 || hi < 1;
    const double a0 = wrap0 ? step_output<FL, 0, true>(t, h, cl, dl, 0, mask)
                            : step_output<FL, 0, false>(t, h, cl, dl, 0, mask);
    double prev;
    {
        double b[2];
        double a1;
        if (wrap0) {
            a1 = step_output<FL, 1, true>(t, h, cl, dl, 0, mask);
            b[0] = step_output<FL, 0, true>(t, h, cr, dr, 0, mask);
            b[1] = step_output<FL, 1, true>(t, h, cr, dr, 0, mask);
        } else {
            a1 = step_output<FL, 1, false>(t, h, cl, dl, 0, mask);
            b[0] = step_output<FL, 0, false>(t, h, cr, dr, 0, mask);
            b[1] = step_output<FL, 1, false>(t, h, cr, dr, 0, mask);
        }
        out[1] = (a1 + b[0]) * 0.5;
        prev = b[1];
    }
    const int lo1 = lo > 1 ? lo : 1;
    const int hi1 = hi > lo1 ? hi : lo1;
    average_range<FL, true>(t, h, cl, dl, cr, dr, mask, 1, lo1, out, prev);
    average_range<FL, false>(t, h, cl, dl, cr, dr, mask, lo1, hi1, out, prev);
    average_range<FL, true>(t, h, cl, dl, cr, dr, mask, hi1, m, out, prev);
    out[0] = (a0 + prev) * 0.5;
}

// Everything a top call shares with the nodes below it.
struct Walk {
    dorvix::PacketTiles tables;  // the packets, read in column blocks
    const double *filter;
    PairTaps taps;
    int filter_class;  // the filter length if the step is unrolled for it, else 0
    double *left[30];  // left[l], right[l]: the two child vectors of a node at
    double *right[30];  //   level l + 1 (2^(l+1) doubles each)
};

void run_step(const Walk &w, const double *c, const double *d, int m, double *out) {
#define DORVIX_STEP(FL) step<FL>(w.taps, w.filter, c, d, m, out)
    DORVIX_BY_FILTER_CLASS(w.filter_class, DORVIX_STEP)
#undef DORVIX_STEP
}

void run_average_step(const Walk &w, const double *cl, const double *dl, const double *cr,
                      const double *dr, int m, double *out) {
#define DORVIX_AVERAGE(FL) average_step<FL>(w.taps, w.filter, cl, dl, cr, dr, m, out)
    DORVIX_BY_FILTER_CLASS(w.filter_class, DORVIX_AVERAGE)
#undef DORVIX_AVERAGE
}

// The vector of the node at `level` (at most the tile level) with packets a
// and a + 1 into out (2^(level+1)), reading the current tile.
void subtree_in_tile(const Walk &w, int level, int a, double *out) {
    const double *left_details = dorvix::tile_packet(w.tables, 0, level, a);
    const double *right_details = left_details + (std::ptrdiff_t(1) << level);
    if (level == 0) {
        const double *smooth = dorvix::tile_smooth_value(w.tables, 0, a);
        run_average_step(w, smooth, left_details, smooth + 1, right_details, 1, out);
        return;
    }
    subtree_in_tile(w, level - 1, 2 * a, w.left[level - 1]);
    subtree_in_tile(w, level - 1, 2 * a + 2, w.right[level - 1]);
    run_average_step(w, w.left[level - 1], left_details, w.right[level - 1], right_details,
                     1 << level, out);
}

// The same for any node at or above the tile level, depth first, left
// subtree before right subtree.
void subtree(Walk &w, int level, int a, double *out) {
    if (level == w.tables.tile_level) {
        dorvix::load_tile(w.tables, a);
        subtree_in_tile(w, level, a, out);
        return;
    }
    subtree(w, level - 1, 2 * a, w.left[level - 1]);
    subtree(w, level - 1, 2 * a + 2, w.right[level - 1]);
    run_average_step(w, w.left[level - 1], w.tables.packets[level][0][0], w.right[level - 1],
                     w.tables.packets[level][1][0], 1 << level, out);
}

}  // namespace

extern "C" {

// The top node keeps the two vectors A and B of a node; every node below it
// is built in one pass into a workspace obtained once for the whole call
// (child vectors, tile and packet copies: status 3 if it cannot be
// obtained), so the recursion allocates nothing per node.
double *av_basis(const double *detail_table, const double *smooth_table, int rows,
                 int level, int left_packet, int right_packet,
                 const double *filter, int filter_len, int *status) {
    *status = 0;
    const int count = 2 << level;  // 2^(level+1)
    double *a = obtain(count);
    if (!a) {
        *status = 1;
        return NULL;
    }
    double *b = obtain(count);
    if (!b) {
        dorvix_free(a);
        *status = 2;
        return NULL;
    }
    // A leaf top reads the table directly but still takes its two one-value
    // inputs from the workspace.
    const size_t work_len = dorvix::walk_workspace_doubles(level);
    double *work = static_cast<double *>(dorvix_malloc(sizeof(double) * work_len));
    if (!work) {
        dorvix_free(a);
        dorvix_free(b);
        *status = 3;
        return NULL;
    }

    Walk w;
    w.tables.rows = rows;
    w.tables.parts = 1;
    w.tables.detail[0] = detail_table;
    w.tables.smooth[0] = smooth_table;
    w.tables.top_packets[0] = left_packet;
    w.tables.top_packets[1] = right_packet;
    w.filter = filter;
    w.taps = pair_taps(filter_len);
    w.filter_class = dorvix::filter_class_of(filter_len);
    double *next = dorvix::place_tiles(w.tables, level, work);
    for (int l = 0; l < level; ++l) {
        w.left[l] = next;
        next += size_t(2) << l;
        w.right[l] = next;
        next += size_t(2) << l;
    }

    if (level == 0) {
        const std::ptrdiff_t stride = rows;
        double *inputs = w.tables.tile[0];  // smooth and detail value of each packet
        inputs[0] = smooth_table[left_packet * stride];
        inputs[1] = detail_table[left_packet * stride];
        inputs[2] = smooth_table[right_packet * stride];
        inputs[3] = detail_table[right_packet * stride];
        run_step(w, inputs, inputs + 1, 1, a);
        run_step(w, inputs + 2, inputs + 3, 1, b);
    } else {
        const int m = 1 << level;
        subtree(w, level - 1, 2 * left_packet, w.left[level - 1]);
        run_step(w, w.left[level - 1], w.tables.packets[level][0][0], m, a);
        subtree(w, level - 1, 2 * right_packet, w.right[level - 1]);
        run_step(w, w.right[level - 1], w.tables.packets[level][1][0], m, b);
    }
    dorvix_free(work);
    rotateback(b, count);
    for (int i = 0; i < count; ++i) a[i] = (a[i] + b[i]) * 0.5;
    dorvix_free(b);
    return a;
}

void av_basisWRAP(const double *detail_table, const double *smooth_table,
                  const int *result_len, const int *top_level,
                  const double *filter, const int *filter_len,
                  double *result, int *status) {
    const int top = *top_level;
    double *values = av_basis(detail_table, smooth_table, top + 2, top, 0, 1, filter,
                              *filter_len, status);
    if (!values) return;
    const int count = *result_len;
    for (int i = 0; i < count; ++i) result[i] = values[i];
    dorvix_free(values);
}

}  // extern "C"
