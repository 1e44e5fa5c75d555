// The average-basis reconstruction, one walk for real and complex values.
//
// A node at level l with packets a, a + 1 of a packet table rebuilds its
// 2^(l+1) values twice by the standard step (step 2, periodic), once from
// each child's vector and its own detail packet, rotates the second right by
// one place and averages the two.  Packet tables are column-major with
// leading dimension `rows`; row l is cut into packets of 2^l columns, packet b
// at columns b 2^l .. b 2^l + 2^l - 1, with children 2b and 2b + 1 at level
// l - 1; the smooth table's row 0 holds the leaves' smooth values.
//
// Tables are reached through views (core_types.h): real tables, complex ones
// in one array or split into real and imaginary parts.  The walk runs over
// one workspace obtained by the caller (walk_workspace(level) values).
#ifndef DORVIX_CORE_AVERAGE_BASIS_H
#define DORVIX_CORE_AVERAGE_BASIS_H

#include <cstddef>

#include "core_filter.h"
#include "core_limits.h"
#include "core_packet_tiles.h"
#include "core_types.h"
#include "dorvix_fp.h"

namespace dorvix {

// ---- the step -----------------------------------------------------------------
// The standard step on inputs of m = 2^l coefficients, outputs 0..2m-1,
// taken by output pairs n = 2j + P (P = 0, 1): the synthesis taps of a branch
// with offset `off` reach input j + o for o = first .. last with
//     first = ceil((P - off - L + 1) / 2),   last = floor((P - off) / 2),
// o ascending (the reconstruction step's k ascending).  The offsets depend on
// the filter only, so no output pays for a division; pairs whose taps all
// land inside the inputs read them directly, the few others wrap their
// positions with a mask (m is a power of two, so that is the periodic rule).
template <class T>
struct PairTaps {
    T lo;
    T hi;
    int hi_offset;
    int lo_first[2];
    int hi_first[2];
    int hi_last[2];
    int left;   // pairs j < left read before the start of the inputs
    int right;  // pairs j >= m - right read past their end
};

template <class T>
PairTaps<T> pair_taps(SynthesisTaps<T> lo, SynthesisTaps<T> hi) {
    PairTaps<T> t;
    t.lo = lo.taps;
    t.hi = hi.taps;
    t.hi_offset = hi.offset;
    // No taps at all (every sum empty) behaves like a filter of length 0.
    const int L = lo.length > 0 ? lo.length : 0;
    t.left = 0;
    t.right = 0;
    for (int P = 0; P < 2; ++P) {
        t.lo_first[P] = static_cast<int>(ceil_div(P - L + 1, 2));
        t.hi_first[P] = static_cast<int>(ceil_div(P - hi.offset - L + 1, 2));
        t.hi_last[P] = static_cast<int>(floor_div(P - hi.offset, 2));
        if (L == 0) t.hi_last[P] = t.hi_first[P] - 1;
        t.left = std::max(t.left, std::max(-t.lo_first[P], -t.hi_first[P]));
        t.right = std::max(t.right, t.hi_last[P]);
    }
    return t;
}

// Output 2j + P of the step from smooth c and detail d.  With a filter
// length FL fixed at compile time the tap loops unroll (Backward: the real
// derived high-pass, offset 2 - FL; else offset 0); FL = 0 takes the ranges
// from `t`.
template <int FL, bool Backward, int P, bool Wrap, class S, class T>
inline S step_output(const PairTaps<T> &t, const S *c, const S *d, int j, int mask) {
    const int lo_first = FL > 0 ? static_cast<int>(ceil_div(P - FL + 1, 2)) : t.lo_first[P];
    const int hi_off = FL > 0 ? (Backward ? 2 - FL : 0) : t.hi_offset;
    const int hi_first = FL > 0 ? (Backward ? 0 : lo_first) : t.hi_first[P];
    const int hi_last = FL > 0 ? (Backward ? static_cast<int>(floor_div(P + FL - 2, 2)) : 0)
                               : t.hi_last[P];
    S sum_c{};
    for (int o = lo_first; o <= 0; ++o) sum_c += mul(t.lo.get(P - 2 * o), c[Wrap ? ((j + o) & mask) : j + o]);
    S sum_d{};
    for (int o = hi_first; o <= hi_last; ++o)
        sum_d += mul(t.hi.get(P - 2 * o - hi_off), d[Wrap ? ((j + o) & mask) : j + o]);
    return sum_c + sum_d;
}

// Pairs j0..j1-1 of the step from (c, d) into out[2j], out[2j+1].
template <int FL, bool Backward, bool Wrap, class S, class T, class Out>
inline void step_range(const PairTaps<T> &t, const S *c, const S *d, int mask, int j0, int j1,
                       Out out) {
    for (int j = j0; j < j1; ++j) {
        out.set(2 * j, step_output<FL, Backward, 0, Wrap>(t, c, d, j, mask));
        out.set(2 * j + 1, step_output<FL, Backward, 1, Wrap>(t, c, d, j, mask));
    }
}

// The interior pairs [lo, hi) and the wrapped rest of a step on m inputs.
template <class T>
inline void direct_pairs(const PairTaps<T> &t, int m, int &lo, int &hi) {
    lo = t.left < m ? t.left : m;
    hi = m - t.right > lo ? m - t.right : lo;
}

// The whole step on m inputs into 2m outputs.
template <int FL, bool Backward, class S, class T, class Out>
void step(const PairTaps<T> &t, const S *c, const S *d, int m, Out out) {
    int lo, hi;
    direct_pairs(t, m, lo, hi);
    step_range<FL, Backward, true>(t, c, d, m - 1, 0, lo, out);
    step_range<FL, Backward, false>(t, c, d, m - 1, lo, hi, out);
    step_range<FL, Backward, true>(t, c, d, m - 1, hi, m, out);
}

// Pairs j0..j1-1 of a node's average: A from (cl, dl), B from (cr, dr),
// out[i] = (A[i] + B[i-1]) * 0.5.  `prev` carries B[2j-1] between pairs.
template <int FL, bool Backward, bool Wrap, class S, class T, class Out>
inline void average_range(const PairTaps<T> &t, const S *cl, const S *dl, const S *cr,
                          const S *dr, int mask, int j0, int j1, Out out, S &prev) {
    for (int j = j0; j < j1; ++j) {
        const S a0 = step_output<FL, Backward, 0, Wrap>(t, cl, dl, j, mask);
        const S a1 = step_output<FL, Backward, 1, Wrap>(t, cl, dl, j, mask);
        const S b0 = step_output<FL, Backward, 0, Wrap>(t, cr, dr, j, mask);
        const S b1 = step_output<FL, Backward, 1, Wrap>(t, cr, dr, j, mask);
        out.set(2 * j, (a0 + prev) * 0.5);
        out.set(2 * j + 1, (a1 + b0) * 0.5);
        prev = b1;
    }
}

// A node in one pass: both reconstructions, the one-place rotation of the
// second and the average, without storing either.  Each value is rounded
// exactly as two separate steps, the rotation and the averaging loop would
// round it.
template <int FL, bool Backward, class S, class T, class Out>
void average_step(const PairTaps<T> &t, const S *cl, const S *dl, const S *cr, const S *dr, int m,
                  Out out) {
    const int mask = m - 1;
    int lo, hi;
    direct_pairs(t, m, lo, hi);
    // Pair 0 waits for B's last value, which the last pair produces.
    const bool wrap0 = lo > 0 || hi < 1;
    S a0, a1, b0, prev;
    if (wrap0) {
        a0 = step_output<FL, Backward, 0, true>(t, cl, dl, 0, mask);
        a1 = step_output<FL, Backward, 1, true>(t, cl, dl, 0, mask);
        b0 = step_output<FL, Backward, 0, true>(t, cr, dr, 0, mask);
        prev = step_output<FL, Backward, 1, true>(t, cr, dr, 0, mask);
    } else {
        a0 = step_output<FL, Backward, 0, false>(t, cl, dl, 0, mask);
        a1 = step_output<FL, Backward, 1, false>(t, cl, dl, 0, mask);
        b0 = step_output<FL, Backward, 0, false>(t, cr, dr, 0, mask);
        prev = step_output<FL, Backward, 1, false>(t, cr, dr, 0, mask);
    }
    out.set(1, (a1 + b0) * 0.5);
    const int lo1 = lo > 1 ? lo : 1;
    const int hi1 = hi > lo1 ? hi : lo1;
    average_range<FL, Backward, true>(t, cl, dl, cr, dr, mask, 1, lo1, out, prev);
    average_range<FL, Backward, false>(t, cl, dl, cr, dr, mask, lo1, hi1, out, prev);
    average_range<FL, Backward, true>(t, cl, dl, cr, dr, mask, hi1, m, out, prev);
    out.set(0, (a0 + prev) * 0.5);
}

// The filter lengths of the filter families get an unrolled step; any other
// length runs the general one (class 0).
inline int filter_class_of(int filter_len) {
    switch (filter_len) {
    case 2: case 4: case 6: case 8: case 10: case 12: case 14: case 16: case 18: case 20:
        return filter_len;
    default:
        return 0;
    }
}

// Dispatch `call(FL)` on a filter class, FL a compile-time length (0: general).
#define DORVIX_BY_FILTER_CLASS(fc, call)                                              \
    switch (fc) {                                                                     \
    case 2: call(2); break;   case 4: call(4); break;   case 6: call(6); break;       \
    case 8: call(8); break;   case 10: call(10); break; case 12: call(12); break;     \
    case 14: call(14); break; case 16: call(16); break; case 18: call(18); break;     \
    case 20: call(20); break; default: call(0); break;                                \
    }

// ---- the walk -------------------------------------------------------------------

// Everything a top call shares with the nodes below it.  Backward: the
// synthesis taps are those of a real filter's derived high-pass.
template <class S, class Table, class T, bool Backward>
class AverageBasisWalk {
public:
    // `work` holds walk_workspace(level) values for a top node at `level`.
    AverageBasisWalk(const Table &detail, const Table &smooth, index_t rows, int level,
                     index_t left_packet, index_t right_packet, SynthesisTaps<T> lo,
                     SynthesisTaps<T> hi, S *work)
        : taps_(pair_taps(lo, hi)), filter_class_(filter_class_of(lo.length)) {
        tables_.rows = rows;
        tables_.detail = detail;
        tables_.smooth = smooth;
        tables_.top_packets[0] = left_packet;
        tables_.top_packets[1] = right_packet;
        S *next = place_tiles(tables_, level, work);
        for (int l = 0; l < level; ++l) {
            left_[l] = next;
            next += size_t(2) << l;
            right_[l] = next;
            next += size_t(2) << l;
        }
        level_ = level;
    }

    // The top node's two reconstructions A and B (2^(level+1) values each,
    // B not yet rotated), as the registered routines keep them.
    template <class Out>
    void top_pair(Out a, Out b) {
        if (level_ == 0) {
            S *inputs = leaf_inputs();
            run_step(inputs, inputs + 1, 1, a);
            run_step(inputs + 2, inputs + 3, 1, b);
            return;
        }
        const int m = 1 << level_;
        subtree(level_ - 1, 2 * tables_.top_packets[0], left_[level_ - 1]);
        run_step(left_[level_ - 1], tables_.packets[level_][0], m, a);
        subtree(level_ - 1, 2 * tables_.top_packets[1], right_[level_ - 1]);
        run_step(right_[level_ - 1], tables_.packets[level_][1], m, b);
    }

    // The top node averaged in one pass into `out`: the values of top_pair,
    // the rotation and the average, rounded the same way.
    template <class Out>
    void top_average(Out out) {
        if (level_ == 0) {
            S *inputs = leaf_inputs();
            run_average(inputs, inputs + 1, inputs + 2, inputs + 3, 1, out);
            return;
        }
        const int m = 1 << level_;
        subtree(level_ - 1, 2 * tables_.top_packets[0], left_[level_ - 1]);
        subtree(level_ - 1, 2 * tables_.top_packets[1], right_[level_ - 1]);
        run_average(left_[level_ - 1], tables_.packets[level_][0], right_[level_ - 1],
                    tables_.packets[level_][1], m, out);
    }

private:
    // A leaf top reads its four values (smooth and detail of each packet)
    // straight from the tables into the tile.
    S *leaf_inputs() {
        S *inputs = tables_.tile;
        for (int side = 0; side < 2; ++side) {
            const index_t at = tables_.top_packets[side] * tables_.rows;
            inputs[2 * side] = tables_.smooth.get(at);
            inputs[2 * side + 1] = tables_.detail.get(at);
        }
        return inputs;
    }

    template <class Out>
    void run_step(const S *c, const S *d, int m, Out out) {
#define DORVIX_STEP(FL) step<FL, Backward>(taps_, c, d, m, out)
        DORVIX_BY_FILTER_CLASS(filter_class_, DORVIX_STEP)
#undef DORVIX_STEP
    }

    template <class Out>
    void run_average(const S *cl, const S *dl, const S *cr, const S *dr, int m, Out out) {
#define DORVIX_AVERAGE(FL) average_step<FL, Backward>(taps_, cl, dl, cr, dr, m, out)
        DORVIX_BY_FILTER_CLASS(filter_class_, DORVIX_AVERAGE)
#undef DORVIX_AVERAGE
    }

    const S *tile_packet(int level, index_t a) const {
        const index_t width = index_t(2) << tables_.tile_level;
        return tables_.tile + level * width + ((a << level) - tables_.tile_first);
    }

    // The node at `level` (at most the tile level) with packets a and a + 1
    // into out (2^(level+1)), reading the current tile.
    void subtree_in_tile(int level, index_t a, S *out) {
        const S *left_details = tile_packet(level, a);
        const S *right_details = left_details + (index_t(1) << level);
        if (level == 0) {
            const S *smooth = tables_.tile_smooth + (a - tables_.tile_first);
            run_average(smooth, left_details, smooth + 1, right_details, 1, Write<S>{out});
            return;
        }
        subtree_in_tile(level - 1, 2 * a, left_[level - 1]);
        subtree_in_tile(level - 1, 2 * a + 2, right_[level - 1]);
        run_average(left_[level - 1], left_details, right_[level - 1], right_details, 1 << level,
                    Write<S>{out});
    }

    // The same for any node at or above the tile level, depth first, left
    // subtree before right subtree.
    void subtree(int level, index_t a, S *out) {
        if (level == tables_.tile_level) {
            load_tile(tables_, a);
            subtree_in_tile(level, a, out);
            return;
        }
        subtree(level - 1, 2 * a, left_[level - 1]);
        subtree(level - 1, 2 * a + 2, right_[level - 1]);
        run_average(left_[level - 1], tables_.packets[level][0], right_[level - 1],
                    tables_.packets[level][1], 1 << level, Write<S>{out});
    }

    PacketTiles<S, Table> tables_;
    PairTaps<T> taps_;
    int filter_class_;
    int level_;
    // left_[l], right_[l]: the two child vectors of a node at level l + 1
    // (2^(l+1) values each)
    S *left_[limits::max_top_level + 1];
    S *right_[limits::max_top_level + 1];
};

}  // namespace dorvix

#endif
