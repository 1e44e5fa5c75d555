// Translation-invariant Haar tables of a signal.
//
// Layout (every table has J+1 rows and n columns, column-major): row 0 is the
// signal; row d holds 2^d shift blocks of width m = 2^(J-d).  Block k of row d
// is made from its parent, block k/2 of row d-1 of the sum table (width 2m,
// elements p[0..2m-1]): element t pairs (p[2t], p[2t+1]) when k is even and
// the cyclically shifted (p[2t-1], p[2t]) when k is odd, p[-1] = p[2m-1].
// Columns 2^J..n-1 of rows 1..J stay 0.
//
// The three builders share one level loop (ti_level_loop): it keeps the sum
// table's previous and next rows in contiguous buffers and hands every pair
// to a builder-specific policy, which writes that builder's result.
#include <Rcpp.h>

#include <cmath>
#include <vector>

#include "dorvix_fp.h"

namespace {

// The 2^k that sizes levels and block widths; exact for every level we reach.
inline int pow2(int k) { return static_cast<int>(std::pow(2.0, k)); }

// Largest signal the 32-bit layout can index: the builders' 2n work length
// must stay a valid int.
const R_xlen_t max_signal_length = 1073741823;  // 2^30 - 1

struct Signal {
    Rcpp::NumericVector x;  // the caller's doubles in place, or a coerced copy
    int n;                  // samples
    int J;                  // levels: floor(log2 n)
};

Signal read_signal(SEXP signal) {
    Signal s;
    s.x = Rcpp::NumericVector(signal);
    R_xlen_t len = s.x.size();
    if (len == 0) Rcpp::stop("signal is empty: a TI table needs at least one sample");
    if (len > max_signal_length)
        Rcpp::stop("signal has %.0f samples; TI tables support at most %d (2^30 - 1)",
                   static_cast<double>(len), static_cast<int>(max_signal_length));
    s.n = static_cast<int>(len);
    s.J = static_cast<int>(std::log2(static_cast<double>(s.n)));
    return s;
}

// A (J+1) x n table, zero-filled, with row 0 holding the signal.
Rcpp::NumericMatrix new_table(const Signal &s) {
    Rcpp::NumericMatrix table(s.J + 1, s.n);
    double *out = table.begin();
    const double *x = s.x.begin();
    const R_xlen_t rows = s.J + 1;
    for (R_xlen_t c = 0; c < s.n; ++c) out[c * rows] = x[c];
    return table;
}

// The level loop.  For each level i (0..J-1) the sum-table row i (`prev`,
// columns 0..N-1) gives row i+1: with v = 2^(J-i) the block width and h = v/2,
// column C+j of block k (C = k*v) pairs members (C+2j, C+2j+1) for j < h and
// (C+(2(j-h)-1 mod v), C+2(j-h)) for j >= h, exactly the pairs of the work
// vector "block, then block rotated right by one".  The sum of the pair's
// members is always first + second.
//
// Policy interface:
//   const double *members(int level, const double *prev)
//       the values that enter the pairs of level `level` (prev itself, or a
//       transformed copy such as its truncation);
//   void begin_row(int row, const double *m)    before the pairs of `row`
//   void pair(int row, int c, const double *m, int a, int b, double sum)
//       element (row, c) pairs m[a] (first) with m[b] (second);
//   void end_row(int row, const double *sums)   row `row` of the sum table done.
template <class Policy>
void ti_level_loop(const Signal &s, Policy &policy) {
    const int N = pow2(s.J);
    std::vector<double> prev(s.x.begin(), s.x.begin() + N);
    std::vector<double> next(N);
    for (int i = 0; i < s.J; ++i) {
        const int v = pow2(s.J - i);
        const int blocks = pow2(i);
        const int h = v / 2;
        const int row = i + 1;
        const double *m = policy.members(i, prev.data());
        policy.begin_row(row, m);
        double *sum = next.data();
        for (int k = 0; k < blocks; ++k) {
            const int C = k * v;
            const double *p = m + C;
            for (int j = 0; j < h; ++j) {
                const int a = C + 2 * j, b = a + 1;
                sum[C + j] = p[2 * j] + p[2 * j + 1];
                policy.pair(row, C + j, m, a, b, sum[C + j]);
            }
            // Odd child: pairs shifted by one, the first wrapping to the block end.
            sum[C + h] = p[v - 1] + p[0];
            policy.pair(row, C + h, m, C + v - 1, C, sum[C + h]);
            for (int j = 1; j < h; ++j) {
                const int a = C + 2 * j - 1, b = a + 1;
                sum[C + h + j] = p[2 * j - 1] + p[2 * j];
                policy.pair(row, C + h + j, m, a, b, sum[C + h + j]);
            }
        }
        policy.end_row(row, sum);
        prev.swap(next);
    }
}

// Strided view of a column-major table for row-wise writes.
struct TableRows {
    double *data;
    R_xlen_t rows;
    double &at(int r, int c) const { return data[r + rows * static_cast<R_xlen_t>(c)]; }
};

struct SumDiffPolicy {
    TableRows S, D;
    int N;  // columns covered by the levels
    const double *members(int, const double *prev) const { return prev; }
    void begin_row(int, const double *) const {}
    void pair(int row, int c, const double *m, int a, int b, double) const {
        D.at(row, c) = m[a] - m[b];
    }
    void end_row(int row, const double *sums) const {
        for (int c = 0; c < N; ++c) S.at(row, c) = sums[c];
    }
};

// ln(first) - ln(second); every member is in two pairs, so its logarithm is
// taken once per row.
struct LogRatioPolicy {
    TableRows L;
    std::vector<double> logs;
    const double *members(int, const double *prev) { return prev; }
    void begin_row(int, const double *m) {
        for (size_t c = 0; c < logs.size(); ++c) logs[c] = std::log(m[c]);
    }
    void pair(int row, int c, const double *, int a, int b, double) const {
        L.at(row, c) = logs[a] - logs[b];
    }
    void end_row(int, const double *) const {}
};

// Pairs listed as whole numbers: members are truncated toward zero (in double
// precision, so NA/NaN/Inf pass through and no value wraps) before they are
// stored and before they are summed into the next row.
struct ParentPolicy {
    double *P;
    R_xlen_t slot;  // 2n: the length of one level's slot in P
    std::vector<double> truncated;
    const double *members(int, const double *prev) {
        for (size_t c = 0; c < truncated.size(); ++c) truncated[c] = std::trunc(prev[c]);
        return truncated.data();
    }
    void begin_row(int, const double *) const {}
    void pair(int row, int c, const double *m, int a, int b, double) const {
        double *at = P + slot * (row - 1) + 2 * static_cast<R_xlen_t>(c);
        at[0] = m[a];
        at[1] = m[b];
    }
    void end_row(int, const double *) const {}
};

}  // namespace

// [[Rcpp::export]]
Rcpp::List cxxtitable(SEXP signal) {
    Signal s = read_signal(signal);
    Rcpp::NumericMatrix S = new_table(s);
    Rcpp::NumericMatrix D = new_table(s);
    SumDiffPolicy policy{{S.begin(), s.J + 1}, {D.begin(), s.J + 1}, pow2(s.J)};
    ti_level_loop(s, policy);
    return Rcpp::List::create(Rcpp::Named("sumtable") = S, Rcpp::Named("difftable") = D);
}

// [[Rcpp::export]]
Rcpp::NumericMatrix cxxtirtable(SEXP signal) {
    Signal s = read_signal(signal);
    Rcpp::NumericMatrix L = new_table(s);
    LogRatioPolicy policy{{L.begin(), s.J + 1}, std::vector<double>(pow2(s.J))};
    ti_level_loop(s, policy);
    return L;
}

// [[Rcpp::export]]
Rcpp::NumericVector cxxSParentTItable(SEXP signal) {
    Signal s = read_signal(signal);
    const R_xlen_t slot = 2 * static_cast<R_xlen_t>(s.n);
    if (slot * s.J > 2147483647)
        Rcpp::stop("signal has %d samples; its parent table would need %.0f elements, "
                   "more than 2147483647",
                   s.n, static_cast<double>(slot * s.J));
    Rcpp::NumericVector P(slot * s.J);
    ParentPolicy policy{P.begin(), slot, std::vector<double>(pow2(s.J))};
    ti_level_loop(s, policy);
    return P;
}
