#include "core_fft.h"

#include <cmath>

namespace dorvix {

int log2_at_least(index_t n) {
    int k = 0;
    while ((index_t(1) << k) < n) ++k;
    return k;
}

FourierPlan::FourierPlan(int log2n) : n_(index_t(1) << log2n), log2n_(log2n) {
    roots_.resize(static_cast<size_t>(n_ / 2 > 0 ? n_ / 2 : 1));
    for (index_t k = 0; k < n_ / 2; ++k) {
        const double angle = -2 * M_PI * static_cast<double>(k) / static_cast<double>(n_);
        roots_[k] = cplx(std::cos(angle), std::sin(angle));
    }
    reversed_.resize(static_cast<size_t>(n_));
    for (index_t i = 0; i < n_; ++i) {
        index_t r = 0;
        for (int b = 0; b < log2n_; ++b)
            if (i & (index_t(1) << b)) r |= index_t(1) << (log2n_ - 1 - b);
        reversed_[i] = r;
    }
}

void FourierPlan::transform(cplx *a, bool inverse) const {
    for (index_t i = 0; i < n_; ++i)
        if (i < reversed_[i]) std::swap(a[i], a[reversed_[i]]);
    for (index_t len = 2; len <= n_; len <<= 1) {
        const index_t half = len / 2, stride = n_ / len;
        for (index_t start = 0; start < n_; start += len) {
            for (index_t k = 0; k < half; ++k) {
                cplx w = roots_[k * stride];
                if (inverse) w = std::conj(w);
                const cplx u = a[start + k], v = a[start + k + half] * w;
                a[start + k] = u + v;
                a[start + k + half] = u - v;
            }
        }
    }
}

// Linear convolution of two sequences of m values needs 2m - 1 places; the
// part past m is folded back onto the start.
CircularConvolver::CircularConvolver(const double *a, index_t m)
    : m_(m), plan_(log2_at_least(2 * m - 1)), A_(static_cast<size_t>(plan_.size())),
      work_(static_cast<size_t>(plan_.size())) {
    for (index_t i = 0; i < m; ++i) A_[i] = cplx(a[i], 0.0);
    plan_.transform(A_.data(), false);
}

void CircularConvolver::convolve(const double *b, double *out) {
    const index_t N = plan_.size();
    for (index_t i = 0; i < N; ++i) work_[i] = i < m_ ? cplx(b[i], 0.0) : cplx(0.0, 0.0);
    plan_.transform(work_.data(), false);
    for (index_t i = 0; i < N; ++i) work_[i] *= A_[i];
    plan_.transform(work_.data(), true);
    const double scale = 1.0 / static_cast<double>(N);
    for (index_t t = 0; t < m_; ++t) {
        double v = work_[t].real();
        if (t + m_ < 2 * m_ - 1) v += work_[t + m_].real();
        out[t] = v * scale;
    }
}

}  // namespace dorvix
