// Independent oracles of the real kernels: plain arithmetic on the extended
// sequence and brute-force sums, written from the transform's formulas rather
// than from the kernels, so that a kernel and its oracle do not share a fault.
#ifndef DORVIX_ORACLES_H
#define DORVIX_ORACLES_H

#include <cmath>
#include <cstddef>

#include "test_fixtures.h"

namespace fixtures {

// Position p of a vector of n, extended periodically or symmetrically (end
// samples repeated), by plain arithmetic on the extended sequence.
inline int extend(int p, int n, int boundary) {
    if (boundary == 1) return ((p % n) + n) % n;
    int period = 2 * n;
    int q = ((p % period) + period) % period;  // position in x0..x(n-1) x(n-1)..x0
    return q < n ? q : period - 1 - q;
}

// output n = sum_m h[m] x[s n + m spacing], logical indices, taps m ascending.
inline Vec naive_lowpass(const Vec &x, int first, const Vec &h, int out_first, int out_last,
                         int s, int spacing, int boundary) {
    Vec out;
    for (int n = out_first; n <= out_last; ++n) {
        double sum = 0.0;
        for (size_t m = 0; m < h.size(); ++m) {
            int p = extend(s * n + static_cast<int>(m) * spacing - first,
                           static_cast<int>(x.size()), boundary);
            sum += x[p] * h[m];
        }
        out.push_back(sum);
    }
    return out;
}

// output n = sum_m (-1)^(m+1) h[m] x[s n + spacing (1 - m)], taps m ascending.
inline Vec naive_highpass(const Vec &x, int first, const Vec &h, int out_first, int out_last,
                          int s, int spacing, int boundary) {
    Vec out;
    for (int n = out_first; n <= out_last; ++n) {
        double sum = 0.0;
        for (size_t m = 0; m < h.size(); ++m) {
            int p = extend(s * n + spacing * (1 - static_cast<int>(m)) - first,
                           static_cast<int>(x.size()), boundary);
            double prod = x[p] * h[m];
            if (m % 2 == 0) {
                sum -= prod;
            } else {
                sum += prod;
            }
        }
        out.push_back(sum);
    }
    return out;
}

// One inverse step by brute force over k: a coarse coefficient k reaches the
// finer n through filter index n - s k (smooth) and s k + 1 - n (detail), only
// indices inside the filter count; the smooth sum starts at the halving
// ceil((n - L + 1) / 2) and the detail sum at ceil((n - 1) / 2).
inline Vec naive_conbar(const Vec &c, int c_first, const Vec &d, int d_first, const Vec &h,
                        int out_first, int out_last, int s) {
    const int L = static_cast<int>(h.size());
    auto ceil_half = [](int a) { return static_cast<int>(std::ceil(a / 2.0)); };
    Vec out;
    for (int n = out_first; n <= out_last; ++n) {
        double sum_c = 0.0, sum_d = 0.0;
        if (s > 0) {
            for (int k = -200; k <= 200; ++k) {
                int f = n - s * k;
                if (k >= ceil_half(n - L + 1) && f >= 0 && f < L)
                    sum_c += h[f] * c[extend(k - c_first, static_cast<int>(c.size()), 1)];
            }
            for (int k = -200; k <= 200; ++k) {
                int f = s * k + 1 - n;
                if (k >= ceil_half(n - 1) && f >= 0 && f < L)
                    sum_d += h[f] * d[extend(k - d_first, static_cast<int>(d.size()), 1)];
            }
        }
        out.push_back(n % 2 == 0 ? sum_c + sum_d : sum_c - sum_d);
    }
    return out;
}

}  // namespace fixtures

#endif
