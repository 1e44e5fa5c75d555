// The top of an average basis as the registered routines (av_basisWRAP,
// comAB_WRAP) compute it, with their status codes.  The top node keeps its
// two reconstructions A and B in vectors of their own; every node below it
// is built in one pass into one workspace, so the recursion obtains nothing
// per node.  B is rotated right by one place and averaged into A.
//
// Memory comes from `memory.obtain(bytes)` (null when it cannot be had) and
// goes back through `memory.release(block)`: R's heap in the package, a
// stand-in that can fail on request in the native tests.  A failure is a
// status code, with everything the call obtained released.  Nothing here
// includes R.
#ifndef DORVIX_ENTRY_AVERAGE_TOP_H
#define DORVIX_ENTRY_AVERAGE_TOP_H

#include <cstddef>
#include <cstring>

#include "core_average_basis.h"
#include "core_filter.h"
#include "core_types.h"
#include "dorvix_fp.h"
#include "entry_split.h"

namespace dorvix {

// Rotate `values` (length >= 1) right by one place: the last value first.
inline void rotate_right(double *values, int length) {
    if (length <= 1) return;
    const double tail = values[length - 1];
    std::memmove(values + 1, values, sizeof(double) * static_cast<size_t>(length - 1));
    values[0] = tail;
}

// The real node with packets left, right at `level` of tables with leading
// dimension `rows`.  Returns A averaged with the rotated B, 2^(level+1)
// values obtained from `memory` (the caller releases them), or null with
// status 1 (A not obtained), 2 (B) or 3 (the workspace); status 0 else.
template <class Memory>
double *real_average_top(const double *detail_table, const double *smooth_table, int rows,
                         int level, int left_packet, int right_packet, const double *filter,
                         int filter_len, Memory &memory, int *status) {
    *status = 0;
    const int count = 2 << level;  // 2^(level+1)
    double *a = static_cast<double *>(memory.obtain(sizeof(double) * count));
    if (!a) {
        *status = 1;
        return nullptr;
    }
    double *b = static_cast<double *>(memory.obtain(sizeof(double) * count));
    if (!b) {
        memory.release(a);
        *status = 2;
        return nullptr;
    }
    // No taps at all (a length of 0 or below) behaves like a filter of length 0.
    const int L = filter_len > 0 ? filter_len : 0;
    // The workspace ends with the synthesis taps of the derived high-pass.
    const size_t walk_values = walk_workspace(level);
    double *work = static_cast<double *>(
        memory.obtain(sizeof(double) * (walk_values + static_cast<size_t>(L))));
    if (!work) {
        memory.release(a);
        memory.release(b);
        *status = 3;
        return nullptr;
    }
    double *rec_hi = work + walk_values;
    derive_synthesis_hi(filter, L, rec_hi);
    AverageBasisWalk<double, Read<double>, Read<double>, true> walk(
        Read<double>{detail_table}, Read<double>{smooth_table}, rows, level, left_packet,
        right_packet, SynthesisTaps<Read<double>>{{filter}, L, 0},
        SynthesisTaps<Read<double>>{{rec_hi}, L, 2 - L}, work);
    walk.top_pair(Write<double>{a}, Write<double>{b});
    memory.release(work);
    rotate_right(b, count);
    for (int i = 0; i < count; ++i) a[i] = (a[i] + b[i]) * 0.5;
    memory.release(b);
    return a;
}

// The complex node, tables and taps split in two (entry_split.h), the
// high-pass used as given.  On success `re` and `im` receive the averaged A,
// real and imaginary (2^(level+1) values each, obtained from `memory`, the
// caller releases them) and the status is 0; else both null and status 1..4
// (A re, A im, B re, B im not obtained) or 3 (the workspace, which holds
// every vector below the top).
template <class Memory>
void complex_average_top(ReadSplit detail_table, ReadSplit smooth_table, int rows, int level,
                         int left_packet, int right_packet, ReadSplit lowpass, ReadSplit highpass,
                         int filter_len, Memory &memory, double **re, double **im, int *status) {
    *status = 0;
    *re = *im = nullptr;
    const int count = 1 << (level + 1);
    double *vec[4] = {nullptr, nullptr, nullptr, nullptr};  // A re, A im, B re, B im
    auto release = [&]() {
        for (double *p : vec) memory.release(p);
    };
    for (int i = 0; i < 4; ++i) {
        vec[i] = static_cast<double *>(memory.obtain(sizeof(double) * count));
        if (!vec[i]) {
            release();
            *status = i + 1;
            return;
        }
    }
    Complex *work = static_cast<Complex *>(memory.obtain(sizeof(Complex) * walk_workspace(level)));
    if (!work) {
        release();
        *status = 3;
        return;
    }
    const int L = filter_len > 0 ? filter_len : 0;
    AverageBasisWalk<Complex, ReadSplit, ReadSplit, false> walk(
        detail_table, smooth_table, rows, level, left_packet, right_packet,
        SynthesisTaps<ReadSplit>{lowpass, L, 0}, SynthesisTaps<ReadSplit>{highpass, L, 0}, work);
    walk.top_pair(WriteSplit{vec[0], vec[1]}, WriteSplit{vec[2], vec[3]});
    memory.release(work);
    // The odd reconstruction is shifted by one place.
    rotate_right(vec[2], count);
    rotate_right(vec[3], count);
    for (int i = 0; i < count; ++i) {
        vec[0][i] = (vec[0][i] + vec[2][i]) * 0.5;
        vec[1][i] = (vec[1][i] + vec[3][i]) * 0.5;
    }
    memory.release(vec[2]);
    memory.release(vec[3]);
    *re = vec[0];
    *im = vec[1];
}

}  // namespace dorvix

#endif
