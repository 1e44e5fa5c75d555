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
    const index_t k = std::min(n, std::max<index_t>(4, n / 16));
    line.first = line_start(y, k, 1);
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
        std::copy(y, y + n, x.begin());
        std::reverse_copy(y, y + n, x.begin() + n);
        break;
    case Extension::antireflection:
        for (index_t t = 0; t < n; ++t) {
            const double r = y[t] - line.at(t, n);
            x[t] = r;
            x[2 * n - 1 - t] = -r;
        }
        break;
    }
    return x;
}

std::vector<double> extend_sd(const std::vector<double> &sd, index_t n, Extension e) {
    if (sd.size() <= 1 || e == Extension::periodic) return sd;
    std::vector<double> out(sd.begin(), sd.begin() + n);
    out.insert(out.end(), sd.rbegin() + (static_cast<index_t>(sd.size()) - n), sd.rend());
    return out;
}

}  // namespace dorvix
