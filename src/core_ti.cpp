// The three table builders share one walk.
//
// A parent block and all its descendants occupy the same columns, so the
// table is built depth first, one column range at a time: the rows of a
// range of at most `tile_width` columns are computed in small row buffers
// that stay in cache, and then written out column by column, contiguously,
// into the column-major result.  Row-by-row writes would touch a different
// cache line for every element.  The three builders share this walk and the
// pairing rule (split_block); a policy says what each pair produces.
#include "core_ti.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core_parallel.h"
#include "dorvix_fp.h"

namespace dorvix {

namespace {

// The 2^k that sizes levels and block widths; exact for every level we reach.
inline int pow2(int k) { return static_cast<int>(std::pow(2.0, k)); }

// Columns whose lower rows are computed together in cache.
const int tile_width = 1024;

// The signal with its shape.
struct Signal {
    const double *x;
    int n;
    int J;
    int N;
};

// The pairs of one parent block of width v: element j of the new row
// (columns C+j) pairs members (2j, 2j+1) for j < v/2 (even child) and the
// shifted (2(j-h)-1, 2(j-h)) for j >= h = v/2 (odd child), the first odd pair
// being (v-1, 0).  Their sums go to `sum`; `policy.pair` makes the builder's
// own value of the pair.
template <class Policy>
inline void split_block(Policy &policy, int row, int C, int v, const double *p, double *sum,
                        double *out) {
    const double *m = policy.members(p, v);
    const int h = v / 2;
    for (int j = 0; j < h; ++j) {
        sum[j] = m[2 * j] + m[2 * j + 1];
        policy.pair(out, row, C, j, m, 2 * j, 2 * j + 1);
    }
    sum[h] = m[v - 1] + m[0];
    policy.pair(out, row, C, h, m, v - 1, 0);
    for (int j = 1; j < h; ++j) {
        sum[h + j] = m[2 * j - 1] + m[2 * j];
        policy.pair(out, row, C, h + j, m, 2 * j - 1, 2 * j);
    }
}

// The depth-first walk.  Path buffers hold, for each row r of the current
// branch, the sums (and the policy's values) of row r over the columns of the
// row r-1 block being descended; tiles hold all lower rows of one column range.
//
// Policy interface:
//   const double *members(const double *p, int v)  the values that enter the
//       pairs of a parent block (p itself, or a transformed copy);
//   void pair(double *out, int row, int C, int j, const double *m, int a, int b)
//       element j of the new row's block at first column C pairs members
//       m[a] (first) and m[b] (second);
//       `out` is the buffer of the policy's values for those columns (or null);
//   bool wants_values   whether the policy keeps per-element values;
//   void write_columns(int C, int v, const double *const *sums,
//                      const double *const *values)
//       all rows of columns C..C+v-1 are known: row r of column C+j is
//       sums[r][j] and values[r][j] (row 0: the signal).
template <class Policy>
class TreeWalk {
public:
    TreeWalk(const Signal &s, Policy &policy)
        : s_(s), policy_(policy), J_(s.J), tile_(std::min(tile_width, s.N)),
          path_sum_(2 * static_cast<size_t>(s.N)), path_val_(policy.wants_values ? 2 * static_cast<size_t>(s.N) : 0),
          path_off_(J_ + 1), tile_sum_(static_cast<size_t>(J_ + 1) * tile_),
          tile_val_(policy.wants_values ? static_cast<size_t>(J_ + 1) * tile_ : 0),
          path_base_(J_ + 1), rows_sum_(J_ + 1), rows_val_(J_ + 1) {
        // Row r's path buffer spans one block of row r-1: 2^(J-r+1) columns.
        size_t off = 0;
        for (int r = 1; r <= J_; ++r) {
            path_off_[r] = off;
            off += static_cast<size_t>(pow2(J_ - r + 1));
        }
    }

    void run() { descend(0, 0, s_.N, s_.x, nullptr); }

private:
    double *path_sum(int r) { return path_sum_.data() + path_off_[r]; }
    double *path_val(int r) { return policy_.wants_values ? path_val_.data() + path_off_[r] : nullptr; }
    double *tile_sum(int r) { return tile_sum_.data() + static_cast<size_t>(r) * tile_; }
    double *tile_val(int r) { return policy_.wants_values ? tile_val_.data() + static_cast<size_t>(r) * tile_ : nullptr; }

    // Block of row i at columns C..C+v-1 with sums p: produce rows i+1..J.
    void descend(int i, int C, int v, const double *p, const double *) {
        interruption_point();
        if (v <= tile_) {
            leaf(i, C, v, p);
            return;
        }
        double *sum = path_sum(i + 1);
        double *val = path_val(i + 1);
        path_base_[i + 1] = C;
        split_block(policy_, i + 1, C, v, p, sum, val);
        descend(i + 1, C, v / 2, sum, val);
        descend(i + 1, C + v / 2, v / 2, sum + v / 2, val ? val + v / 2 : nullptr);
    }

    // Rows i+1..J of the v columns from C, row by row inside the tile, then
    // every row of those columns handed to the policy.
    void leaf(int i, int C, int v, const double *p) {
        interruption_point();
        const double *prev = p;
        for (int r = i + 1; r <= J_; ++r) {
            const int width = pow2(J_ - r + 1);  // parent block width in row r-1
            double *sum = tile_sum(r), *val = tile_val(r);
            for (int b = 0; b < v; b += width)
                split_block(policy_, r, C + b, width, prev + b, sum + b, val ? val + b : nullptr);
            prev = sum;
        }
        rows_sum_[0] = s_.x + C;
        rows_val_[0] = s_.x + C;
        for (int r = 1; r <= i; ++r) {
            rows_sum_[r] = path_sum(r) + (C - path_base_[r]);
            rows_val_[r] = policy_.wants_values ? path_val(r) + (C - path_base_[r]) : nullptr;
        }
        for (int r = i + 1; r <= J_; ++r) {
            rows_sum_[r] = tile_sum(r);
            rows_val_[r] = tile_val(r);
        }
        policy_.write_columns(C, v, rows_sum_.data(), rows_val_.data());
    }

    const Signal &s_;
    Policy &policy_;
    const int J_;
    const int tile_;
    std::vector<double> path_sum_, path_val_;
    std::vector<size_t> path_off_;
    std::vector<double> tile_sum_, tile_val_;
    std::vector<int> path_base_;
    std::vector<const double *> rows_sum_, rows_val_;
};

// Columns N..n-1 of a table: the signal in row 0, zeros below.
void write_tail_columns(double *table, const Signal &s) {
    const index_t rows = s.J + 1;
    for (int c = s.N; c < s.n; ++c) {
        double *col = table + rows * c;
        col[0] = s.x[c];
        for (int r = 1; r < rows; ++r) col[r] = 0.0;
    }
}

// Write rows 0..J of columns C..C+v-1 from per-row sources.
inline void write_block(double *table, int J, int C, int v, const double *const *rows) {
    const index_t stride = J + 1;
    double *col = table + stride * C;
    for (int j = 0; j < v; ++j, col += stride)
        for (int r = 0; r <= J; ++r) col[r] = rows[r][j];
}

struct SumDiffPolicy {
    static const bool wants_values = true;
    double *S, *D;
    int J;
    const double *members(const double *p, int) const { return p; }
    void pair(double *out, int, int, int j, const double *m, int a, int b) const {
        out[j] = m[a] - m[b];
    }
    void write_columns(int C, int v, const double *const *sums, const double *const *values) const {
        write_block(S, J, C, v, sums);
        write_block(D, J, C, v, values);
    }
};

// ln(first) - ln(second); every member is in two pairs, so its logarithm is
// taken once per block.
struct LogRatioPolicy {
    static const bool wants_values = true;
    double *L;
    int J;
    std::vector<double> logs;
    const double *members(const double *p, int v) {
        for (int c = 0; c < v; ++c) logs[c] = std::log(p[c]);
        return p;
    }
    void pair(double *out, int, int, int j, const double *, int a, int b) const {
        out[j] = logs[a] - logs[b];
    }
    void write_columns(int C, int v, const double *const *, const double *const *values) const {
        write_block(L, J, C, v, values);
    }
};

// Pairs listed as whole numbers: members are truncated toward zero (in double
// precision, so NA/NaN/Inf pass through and no value wraps) before they are
// stored and before they are summed into the next row.  Each row's pairs are
// a contiguous slot of P, written as the pairs are made.
struct ParentPolicy {
    static const bool wants_values = false;
    double *P;
    index_t slot;  // 2n: the length of one row's slot in P
    std::vector<double> truncated;
    const double *members(const double *p, int v) {
        for (int c = 0; c < v; ++c) truncated[c] = std::trunc(p[c]);
        return truncated.data();
    }
    void pair(double *, int row, int C, int j, const double *m, int a, int b) const {
        double *at = P + slot * (row - 1) + 2 * static_cast<index_t>(C + j);
        at[0] = m[a];
        at[1] = m[b];
    }
    void write_columns(int, int, const double *const *, const double *const *) const {}
};

}  // namespace


TiShape ti_shape(int n) {
    TiShape s;
    s.n = n;
    s.J = static_cast<int>(std::log2(static_cast<double>(n)));
    s.N = pow2(s.J);
    return s;
}

namespace {
Signal signal_of(const double *x, const TiShape &t) { return Signal{x, t.n, t.J, t.N}; }
}  // namespace

void ti_sum_difference(const double *x, const TiShape &t, double *sums, double *differences) {
    const Signal s = signal_of(x, t);
    SumDiffPolicy policy{sums, differences, s.J};
    TreeWalk<SumDiffPolicy>(s, policy).run();
    write_tail_columns(sums, s);
    write_tail_columns(differences, s);
}

void ti_log_ratio(const double *x, const TiShape &t, double *ratios) {
    const Signal s = signal_of(x, t);
    LogRatioPolicy policy{ratios, s.J, std::vector<double>(s.N)};
    TreeWalk<LogRatioPolicy>(s, policy).run();
    write_tail_columns(ratios, s);
}

void ti_parents(const double *x, const TiShape &t, double *pairs) {
    const Signal s = signal_of(x, t);
    const index_t slot = 2 * static_cast<index_t>(s.n);
    ParentPolicy policy{pairs, slot, std::vector<double>(s.N)};
    TreeWalk<ParentPolicy>(s, policy).run();
    // Past the 2N pair positions of each slot nothing is paired: zeros.
    for (int r = 0; r < s.J; ++r)
        std::fill(pairs + slot * r + 2 * static_cast<index_t>(s.N), pairs + slot * (r + 1), 0.0);
}

namespace {

// The offset tables are read one element per column (a stride of J
// doubles), which defeats the hardware's stream prefetch across pages: ask
// for the elements a few columns ahead instead.
const int prefetch_distance = 16;
inline void prefetch(const double *p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Columns whose levels are rebuilt together while their slice of the offset
// tables is in cache.
const int rebuild_tile_width = 256;

// The walk over the parent blocks, depth first.  A block of level r (width
// 2^(J-r)) is rebuilt from the two blocks of level r+1 in its own columns, so
// a block's columns can be carried from level J-1 up to it before any other
// columns are touched: the offset tables are column-major, and the rows of a
// column range are then read while their cache lines are still at hand.
class RebuildWalk {
public:
    RebuildWalk(double *z, int J, Offsets left, Offsets right, double weight)
        : z_(z), J_(J), left_(left), right_(right), weight_(weight),
          old_(static_cast<size_t>(pow2(J))) {}

    void run() { ascend(0, 0, pow2(J_)); }

private:
    // Rebuild the block of `level` at columns b..b+L-1, finest work first.
    void ascend(int level, int b, int L) {
        if (L <= rebuild_tile_width) {
            interruption_point();
            for (int r = J_ - 1; r >= level; --r) {
                const int width = pow2(J_ - r);
                for (int c = b; c < b + L; c += width) rebuild_block(r, c, width);
            }
            return;
        }
        ascend(level + 1, b, L / 2);
        ascend(level + 1, b + L / 2, L / 2);
        rebuild_block(level, b, L);
    }

    // Rebuild the L entries of z from column b at `level`.  Element t of the
    // even child (column b+t) gives the unshifted estimates U[2t], U[2t+1];
    // element t of the odd child (column b+h+t) gives the shifted ones, its
    // first member at V[2t-1] (V[L-1] for t = 0) and its second at V[2t].
    // Then z[b+i] = (U[i] + V[i]) * 0.5; both estimates are formed from the
    // block's old values, kept in old_.
    void rebuild_block(int level, int b, int L) {
        const int h = L / 2;
        double *z = z_ + b;
        double *old = old_.data();
        std::copy(z, z + L, old);
        const double w = weight_;
        const double *le = left_.data + level + left_.rows * b;    // even element offsets
        const double *re = right_.data + level + right_.rows * b;
        const double *lo = le + left_.rows * h;                     // odd element offsets
        const double *ro = re + right_.rows * h;
        const index_t ls = left_.rows, rs = right_.rows;

        const double first0 = w * old[h] + lo[0];
        double pending = 0.0;  // U[2t-1], waiting for V[2t-1]
        for (int t = 0; t < h; ++t) {
            if (t + prefetch_distance < h) {
                const index_t a = static_cast<index_t>(t + prefetch_distance);
                prefetch(le + a * ls);
                prefetch(re + a * rs);
                prefetch(lo + a * ls);
                prefetch(ro + a * rs);
            }
            const double even = w * old[t];
            const double u_first = even + le[t * ls];
            const double u_second = even + re[t * rs];
            const double odd = w * old[h + t];
            const double v_second = odd + ro[t * rs];
            if (t > 0) z[2 * t - 1] = (pending + (odd + lo[t * ls])) * 0.5;
            z[2 * t] = (u_first + v_second) * 0.5;
            pending = u_second;
        }
        z[L - 1] = (pending + first0) * 0.5;
    }

    double *z_;
    const int J_;
    const Offsets left_, right_;
    const double weight_;
    std::vector<double> old_;
};

}  // namespace

void ti_rebuild(double start, Offsets left, Offsets right, int J, int n, double weight, double *z) {
    std::fill(z, z + n, start);
    if (J == 0) return;
    RebuildWalk(z, J, left, right, weight).run();
}

}  // namespace dorvix
