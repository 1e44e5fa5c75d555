/*
 * Continues a signal or image past its ends by periodic copies or mirror images, and folds such
 * continuations back to the original size. For antireflection, end_line fits the end values first,
 * and extend then subtracts that line, so the same Line must be kept for adding it back. The fold
 * functions average the positions that continue each sample, undoing an exact mirror continuation.
 */
#include "core_extension.h"

#include <algorithm>

namespace dorvix {

namespace {

// The value at the first of k values of a least-squares line through them:
// with s the positions 0..k-1, intercept = mean(v) - slope * mean(s).
double line_start(const double *v, index_t k, index_t stride) {
    double sv = 0.0, ss = 0.0, svs = 0.0, s2 = 0.0;
    for (index_t i = 0; i < k; ++i) {
        const double value = v[i * stride], s = static_cast<double>(i);
        sv += value;
        ss += s;
        svs += s * value;
        s2 += s * s;
    }
    // With k = 4, denom is 4 * 14 - 6 * 6 = 20; with k = 1 it is 0, and the slope falls back to 0
    // so the result is the value itself.
    const double kk = static_cast<double>(k);
    const double denom = kk * s2 - ss * ss;
    const double slope = denom > 0 ? (kk * svs - ss * sv) / denom : 0.0;
    return (sv - slope * ss) / kk;
}

}  // namespace

Line end_line(const double *y, index_t n) {
    Line line;
    if (n < 2) {
        line.first = line.last = n == 1 ? y[0] : 0.0;
        return line;
    }
    // A sixteenth of the signal, but at least 4 values and never more than n: n = 100 gives 6, n =
    // 50 gives 4, n = 3 gives 3.
    const index_t k = std::min(n, std::max<index_t>(4, n / 16));
    line.first = line_start(y, k, 1);
    // Stride -1 walks back from the last sample, so the fitted intercept falls on that sample.
    line.last = line_start(y + n - 1, k, -1);
    return line;
}

large_vector<double> extend(const double *y, index_t n, Extension e, const Line &line) {
    large_vector<double> x(static_cast<size_t>(n) * copies_of(e));
    switch (e) {
    case Extension::periodic:
        std::copy(y, y + n, x.begin());
        break;
    case Extension::reflection:
        continue_mirrored(y, n, 2 * n, x.data());
        break;
    case Extension::antireflection:
        // The mirror image of the signal less its line, negated.
        for (index_t t = 0; t < 2 * n; ++t) {
            // The line is evaluated at the mirrored position s, not at t, so for n = 4 the value
            // at t = 4 is exactly the negative of the one at t = 3.
            const index_t s = mirror_index(t, n);
            const double r = y[s] - line.at(s, n);
            x[t] = t < n ? r : -r;
        }
        break;
    }
    return x;
}

std::vector<double> extend_sd(const std::vector<double> &sd, index_t n, Extension e) {
    // A single sd holds for every position, and periodic adds no positions. Antireflection needs
    // no sign change here, since negating a value leaves its sd alone.
    if (sd.size() <= 1 || e == Extension::periodic) return sd;
    std::vector<double> out(2 * n);
    continue_mirrored(sd.data(), n, 2 * n, out.data());
    return out;
}

void fold_mirrored(const double *z, index_t n, double *out) {
    std::copy(z, z + n, out);
    // For n = 2, z = 1 2 5 4 gives (1 + 4) / 2 = 2.5 and (2 + 5) / 2 = 3.5.
    for (index_t u = n; u < 2 * n; ++u) out[mirror_index(u, n)] += z[u];
    for (index_t t = 0; t < n; ++t) out[t] *= 0.5;
}

void continue_image_mirrored(const double *y, index_t rows, index_t cols, index_t top,
                             index_t left, index_t out_rows, index_t out_cols, double *out) {
    for (index_t j = 0; j < out_cols; ++j) {
        // The source column is fixed once per output column; j - left is negative for columns
        // before the image.
        const double *column = y + mirror_index(j - left, cols) * rows;
        double *to = out + j * out_rows;
        for (index_t i = 0; i < out_rows; ++i) to[i] = column[mirror_index(i - top, rows)];
    }
}

void fold_image_mirrored(const double *z, index_t out_rows, index_t out_cols, index_t rows,
                         index_t cols, double *out) {
    std::fill(out, out + rows * cols, 0.0);
    for (index_t j = 0; j < out_cols; ++j) {
        double *to = out + mirror_index(j, cols) * rows;
        const double *column = z + j * out_rows;
        for (index_t i = 0; i < out_rows; ++i) to[mirror_index(i, rows)] += column[i];
    }
    // One over the number of values added into each pixel: 1/4 when both sides are doubled, 1/2
    // when one is.
    const double weight = static_cast<double>(rows * cols) / static_cast<double>(out_rows * out_cols);
    for (index_t i = 0; i < rows * cols; ++i) out[i] *= weight;
}

}  // namespace dorvix
