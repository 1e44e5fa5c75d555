// Translation-invariant Haar tables of a signal.
//
// Layout (every table has J+1 rows and n columns, column-major): row 0 is the
// signal; row d holds 2^d shift blocks of width m = 2^(J-d).  Block k of row d
// is made from its parent, block k/2 of row d-1 of the sum table (width 2m,
// elements p[0..2m-1]): element t pairs (p[2t], p[2t+1]) when k is even and
// the cyclically shifted (p[2t-1], p[2t]) when k is odd, p[-1] = p[2m-1].
// Columns 2^J..n-1 of rows 1..J are 0.
//
// A parent block and all its descendants occupy the same columns, so the
// table is built depth first, one column range at a time: the rows of a
// range of at most `tile_width` columns are computed in small row buffers
// that stay in cache, and then written out column by column, contiguously,
// into the column-major result.  Row-by-row writes would touch a different
// cache line for every element.  The three builders share this walk and the
// pairing rule (split_block); a policy says what each pair produces.
#include <Rcpp.h>

#include <cmath>
#include <vector>

#include "dorvix_fp.h"

namespace {

// The 2^k that sizes levels and block widths; exact for every level we reach.
inline int pow2(int k) { return static_cast<int>(std::pow(2.0, k)); }

// Largest signal the 32-bit layout can index: a level's 2n pair slots must
// stay a valid int.
const R_xlen_t max_signal_length = 1073741823;  // 2^30 - 1

// Columns whose lower rows are computed together in cache.
const int tile_width = 1024;

struct Signal {
    Rcpp::NumericVector x;  // the caller's doubles in place, or a coerced copy
    int n;                  // samples
    int J;                  // levels: floor(log2 n)
    int N;                  // 2^J, the columns the levels cover
};

// The length is checked on the R object, before it is read: reading converts
// an integer signal to doubles and expands a compact sequence such as 1:n,
// which for a signal beyond the limit would allocate gigabytes first.
R_xlen_t checked_length(SEXP signal) {
    const R_xlen_t len = Rf_xlength(signal);
    if (len > max_signal_length)
        Rcpp::stop("signal has %.0f samples; TI tables support at most %d (2^30 - 1)",
                   static_cast<double>(len), static_cast<int>(max_signal_length));
    return len;
}

Signal read_signal(SEXP signal) {
    checked_length(signal);
    Signal s;
    s.x = Rcpp::NumericVector(signal);
    R_xlen_t len = s.x.size();
    if (len == 0) Rcpp::stop("signal is empty: a TI table needs at least one sample");
    s.n = static_cast<int>(len);
    s.J = static_cast<int>(std::log2(static_cast<double>(s.n)));
    s.N = pow2(s.J);
    return s;
}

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

    void run() { descend(0, 0, s_.N, s_.x.begin(), nullptr); }

private:
    double *path_sum(int r) { return path_sum_.data() + path_off_[r]; }
    double *path_val(int r) { return policy_.wants_values ? path_val_.data() + path_off_[r] : nullptr; }
    double *tile_sum(int r) { return tile_sum_.data() + static_cast<size_t>(r) * tile_; }
    double *tile_val(int r) { return policy_.wants_values ? tile_val_.data() + static_cast<size_t>(r) * tile_ : nullptr; }

    // Block of row i at columns C..C+v-1 with sums p: produce rows i+1..J.
    void descend(int i, int C, int v, const double *p, const double *) {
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
        const double *prev = p;
        for (int r = i + 1; r <= J_; ++r) {
            const int width = pow2(J_ - r + 1);  // parent block width in row r-1
            double *sum = tile_sum(r), *val = tile_val(r);
            for (int b = 0; b < v; b += width)
                split_block(policy_, r, C + b, width, prev + b, sum + b, val ? val + b : nullptr);
            prev = sum;
        }
        rows_sum_[0] = s_.x.begin() + C;
        rows_val_[0] = s_.x.begin() + C;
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

// A (J+1) x n table whose every element is written by the builder.
Rcpp::NumericMatrix new_table(const Signal &s) {
    return Rcpp::NumericMatrix(Rcpp::no_init_matrix(s.J + 1, s.n));
}

// Columns N..n-1 of a table: the signal in row 0, zeros below.
void write_tail_columns(double *table, const Signal &s) {
    const R_xlen_t rows = s.J + 1;
    for (int c = s.N; c < s.n; ++c) {
        double *col = table + rows * c;
        col[0] = s.x[c];
        for (int r = 1; r < rows; ++r) col[r] = 0.0;
    }
}

// Write rows 0..J of columns C..C+v-1 from per-row sources.
inline void write_block(double *table, int J, int C, int v, const double *const *rows) {
    const R_xlen_t stride = J + 1;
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
    R_xlen_t slot;  // 2n: the length of one row's slot in P
    std::vector<double> truncated;
    const double *members(const double *p, int v) {
        for (int c = 0; c < v; ++c) truncated[c] = std::trunc(p[c]);
        return truncated.data();
    }
    void pair(double *, int row, int C, int j, const double *m, int a, int b) const {
        double *at = P + slot * (row - 1) + 2 * static_cast<R_xlen_t>(C + j);
        at[0] = m[a];
        at[1] = m[b];
    }
    void write_columns(int, int, const double *const *, const double *const *) const {}
};

}  // namespace

// [[Rcpp::export]]
Rcpp::List cxxtitable(SEXP signal) {
    Signal s = read_signal(signal);
    Rcpp::NumericMatrix S = new_table(s);
    Rcpp::NumericMatrix D = new_table(s);
    SumDiffPolicy policy{S.begin(), D.begin(), s.J};
    TreeWalk<SumDiffPolicy>(s, policy).run();
    write_tail_columns(S.begin(), s);
    write_tail_columns(D.begin(), s);
    return Rcpp::List::create(Rcpp::Named("sumtable") = S, Rcpp::Named("difftable") = D);
}

// [[Rcpp::export]]
Rcpp::NumericMatrix cxxtirtable(SEXP signal) {
    Signal s = read_signal(signal);
    Rcpp::NumericMatrix L = new_table(s);
    LogRatioPolicy policy{L.begin(), s.J, std::vector<double>(s.N)};
    TreeWalk<LogRatioPolicy>(s, policy).run();
    write_tail_columns(L.begin(), s);
    return L;
}

// [[Rcpp::export]]
Rcpp::NumericVector cxxSParentTItable(SEXP signal) {
    // Sized before the signal is read (see checked_length).
    const R_xlen_t n = checked_length(signal);
    const int levels = n > 0 ? static_cast<int>(std::log2(static_cast<double>(n))) : 0;
    if (2 * n * levels > 2147483647)
        Rcpp::stop("signal has %.0f samples; its parent table would need %.0f elements, "
                   "more than 2147483647",
                   static_cast<double>(n), static_cast<double>(2 * n * levels));
    Signal s = read_signal(signal);
    const R_xlen_t slot = 2 * static_cast<R_xlen_t>(s.n);
    Rcpp::NumericVector P(Rcpp::no_init(slot * s.J));
    ParentPolicy policy{P.begin(), slot, std::vector<double>(s.N)};
    TreeWalk<ParentPolicy>(s, policy).run();
    // Past the 2N pair positions of each slot nothing is paired: zeros.
    for (int r = 0; r < s.J; ++r)
        std::fill(P.begin() + slot * r + 2 * static_cast<R_xlen_t>(s.N), P.begin() + slot * (r + 1), 0.0);
    return P;
}
