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
    if (output_first > output_last) return;
    const int s = dorvix::transform_step(transform_type);
    const int reach = filter_len > 0 ? (filter_len - 1) * spacing : 0;
    double *out = output;
    // Counting n up to output_last inclusive without stepping past it.
    for (int n = output_first;; ++n) {
        const int base = s * n - input_first;  // position of tap 0
        const int lo = reach < 0 ? base + reach : base;
        const int hi = reach < 0 ? base : base + reach;
        double sum = 0.0;
        if (lo >= 0 && hi < input_len) {
            const double *x = input + base;
            for (int m = 0; m < filter_len; ++m) sum += x[m * spacing] * filter[m];
        } else {
            for (int m = 0; m < filter_len; ++m) {
                const int k = dorvix::boundary_index(base + m * spacing, input_len, boundary);
                sum += input[k] * filter[m];
            }
        }
        *out++ = sum;
        if (n == output_last) break;
    }
}

void convolveD(const double *input, int input_len, int input_first,
               const double *filter, int filter_len,
               double *output, int output_first, int output_last,
               int transform_type, int spacing, int boundary) {
    if (output_first > output_last) return;
    const int s = dorvix::transform_step(transform_type);
    const int reach = filter_len > 0 ? (filter_len - 1) * spacing : 0;
    double *out = output;
    for (int n = output_first;; ++n) {
        // Tap 0 sits one spacing ahead of s*n; later taps reach backward.
        const int base = s * n + spacing - input_first;
        const int lo = reach < 0 ? base : base - reach;
        const int hi = reach < 0 ? base - reach : base;
        double sum = 0.0;
        if (lo >= 0 && hi < input_len) {
            const double *x = input + base;
            int m = 0;
            for (; m + 1 < filter_len; m += 2) {
                sum -= x[-m * spacing] * filter[m];
                sum += x[-(m + 1) * spacing] * filter[m + 1];
            }
            if (m < filter_len) sum -= x[-m * spacing] * filter[m];
        } else {
            for (int m = 0; m < filter_len; ++m) {
                const int k = dorvix::boundary_index(base - m * spacing, input_len, boundary);
                const double p = input[k] * filter[m];
                if (m % 2 == 0) {
                    sum -= p;
                } else {
                    sum += p;
                }
            }
        }
        *out++ = sum;
        if (n == output_last) break;
    }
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
        if (s > 0) {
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
    const int width = 1 << level;
    double *values = obtain(width);
    if (!values) {
        *status = 3;
        return NULL;
    }
    // Offsets in ptrdiff_t: a table's element count may pass the int range
    // even when every row, packet and level is a small int.
    const double *first = table + level +
                          static_cast<std::ptrdiff_t>(packet) * width * rows;
    for (int i = 0; i < width; ++i) values[i] = first[static_cast<std::ptrdiff_t>(i) * rows];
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

// One leaf reconstruction: the single smooth and detail value of a packet,
// passed to the reconstruction step as one-element vectors, into `out` (2).
bool leaf_step(double smooth_value, double detail_value, const double *filter, int filter_len,
               double *out, int *status) {
    double *c = obtain(1);
    if (!c) {
        *status = 3;
        return false;
    }
    double *d = obtain(1);
    if (!d) {
        dorvix_free(c);
        *status = 3;
        return false;
    }
    c[0] = smooth_value;
    d[0] = detail_value;
    conbar(c, 1, 0, d, 1, 0, filter, filter_len, out, 2, 0, 1, 1, 1);
    dorvix_free(c);
    dorvix_free(d);
    return true;
}

// One reconstruction of an inner node at `level` from `packet`: the smooth
// vector of the subtree below (children 2*packet, 2*packet+1) and the
// packet's details, one reconstruction step into `out` (2^(level+1)).
bool node_step(const double *detail_table, const double *smooth_table, int rows, int level,
               int packet, const double *filter, int filter_len, double *out, int *status) {
    const int n = 1 << level;
    double *below = av_basis(detail_table, smooth_table, rows, level - 1, 2 * packet,
                             2 * packet + 1, filter, filter_len, status);
    if (*status != 0 || !below) {
        if (below) dorvix_free(below);
        return false;
    }
    double *details = getpacket(detail_table, rows, level, packet, status);
    if (!details) {
        dorvix_free(below);
        return false;
    }
    conbar(below, n, 0, details, n, 0, filter, filter_len, out, 2 * n, 0, 2 * n - 1, 1, 1);
    dorvix_free(below);
    dorvix_free(details);
    return true;
}

}  // namespace

extern "C" {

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

    bool ok;
    if (level == 0) {
        const std::ptrdiff_t left = static_cast<std::ptrdiff_t>(left_packet) * rows;
        const std::ptrdiff_t right = static_cast<std::ptrdiff_t>(right_packet) * rows;
        ok = leaf_step(smooth_table[left], detail_table[left], filter, filter_len, a, status) &&
             leaf_step(smooth_table[right], detail_table[right], filter, filter_len, b, status);
        if (ok) {
            const double first = b[0];
            b[0] = b[1];
            b[1] = first;
        }
    } else {
        ok = node_step(detail_table, smooth_table, rows, level, left_packet, filter, filter_len,
                       a, status) &&
             node_step(detail_table, smooth_table, rows, level, right_packet, filter, filter_len,
                       b, status);
        if (ok) rotateback(b, count);
    }
    if (!ok) {
        // Nothing obtained here outlives a failure: the caller sees none of it.
        dorvix_free(a);
        dorvix_free(b);
        return NULL;
    }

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
