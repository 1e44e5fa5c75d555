#include "core_fft.h"

#include <cmath>

namespace dorvix {

int log2_at_least(index_t n) {
    int k = 0;
    while ((index_t(1) << k) < n) ++k;
    return k;
}

namespace {

// The product written out: std::complex's operator* checks for infinities
// (a library call per product).
inline cplx times(cplx a, cplx b) {
    return cplx(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}
inline cplx times_conj(cplx a, cplx b) {
    return cplx(a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag());
}

}  // namespace

FourierPlan::FourierPlan(int log2n) : n_(index_t(1) << log2n), log2n_(log2n) {
    // The twiddles of every size N, N/2, ..., 2 one after the other, each
    // read in order by the recursions: exp(-2 pi i k / size), k < size / 2.
    twiddles_.reserve(static_cast<size_t>(n_));
    for (index_t size = n_; size >= 2; size /= 2) {
        for (index_t k = 0; k < size / 2; ++k) {
            const double angle = -2 * M_PI * static_cast<double>(k * (n_ / size)) / static_cast<double>(n_);
            twiddles_.push_back(cplx(std::cos(angle), std::sin(angle)));
        }
    }
    reversed_.resize(static_cast<size_t>(n_));
    for (index_t i = 0; i < n_; ++i) {
        index_t r = 0;
        for (int b = 0; b < log2n_; ++b)
            if (i & (index_t(1) << b)) r |= index_t(1) << (log2n_ - 1 - b);
        reversed_[i] = r;
    }
}

void FourierPlan::reorder(cplx *a) const {
    for (index_t i = 0; i < n_; ++i)
        if (i < reversed_[i]) std::swap(a[i], a[reversed_[i]]);
}

// The one transform, its output put back in natural order (its input, for
// the inverse): the bit reversal is its own inverse.
void FourierPlan::transform(cplx *a, bool inverse) const {
    if (inverse) {
        reorder(a);
        backward(a);
    } else {
        forward(a);
        reorder(a);
    }
}

namespace {

// Decimation in frequency on n values, tw[k] = exp(-2 pi i k / n) for
// k < n / 2 and the tables of the halves after it: natural order in,
// bit-reversed out.
void dif(cplx *a, index_t n, const cplx *tw) {
    while (n > 1) {
        const index_t half = n / 2;
        for (index_t k = 0; k < half; ++k) {
            const cplx u = a[k], v = a[k + half];
            a[k] = u + v;
            a[k + half] = times(u - v, tw[k]);
        }
        tw += half;
        if (half <= 1) return;
        // The second half in full, then the first (the loop goes on with it).
        dif(a + half, half, tw);
        n = half;
    }
}

// Decimation in time with conjugate twiddles: bit-reversed order in,
// natural out.
void dit(cplx *a, index_t n, const cplx *tw) {
    if (n <= 1) return;
    const index_t half = n / 2;
    dit(a, half, tw + half);
    dit(a + half, half, tw + half);
    for (index_t k = 0; k < half; ++k) {
        const cplx u = a[k], v = times_conj(a[k + half], tw[k]);
        a[k] = u + v;
        a[k + half] = u - v;
    }
}

}  // namespace

void FourierPlan::forward(cplx *a) const { dif(a, n_, twiddles_.data()); }
void FourierPlan::backward(cplx *a) const { dit(a, n_, twiddles_.data()); }

// Linear convolution of two sequences of m values needs 2m - 1 places; the
// part past m is folded back onto the start.
CircularConvolver::CircularConvolver(const double *a, index_t m)
    : m_(m), plan_(log2_at_least(2 * m - 1)), A_(static_cast<size_t>(plan_.size())),
      work_(static_cast<size_t>(plan_.size())) {
    for (index_t i = 0; i < m; ++i) A_[i] = cplx(a[i], 0.0);
    plan_.forward(A_.data());
}

void CircularConvolver::convolve(const double *b, double *out) {
    const index_t N = plan_.size();
    for (index_t i = 0; i < N; ++i) work_[i] = i < m_ ? cplx(b[i], 0.0) : cplx(0.0, 0.0);
    plan_.forward(work_.data());
    for (index_t i = 0; i < N; ++i) work_[i] = times(work_[i], A_[i]);
    plan_.backward(work_.data());
    const double scale = 1.0 / static_cast<double>(N);
    for (index_t t = 0; t < m_; ++t) {
        double v = work_[t].real();
        if (t + m_ < 2 * m_ - 1) v += work_[t + m_].real();
        out[t] = v * scale;
    }
}

namespace {

int convolution_size(index_t m) {
    const int k = log2_at_least(m);
    return (index_t(1) << k) == m ? k : log2_at_least(2 * m - 1);
}

}  // namespace

CircularSums::CircularSums(index_t m)
    : m_(m), plan_(convolution_size(m)), sum_(static_cast<size_t>(plan_.size())),
      x_(static_cast<size_t>(plan_.size())), y_(static_cast<size_t>(plan_.size())) {}

void CircularSums::add(const double *a, const double *b, double weight) {
    const index_t N = plan_.size();
    for (index_t i = 0; i < N; ++i) {
        x_[i] = cplx(i < m_ ? a[i] : 0.0, 0.0);
        y_[i] = cplx(i < m_ ? b[i] : 0.0, 0.0);
    }
    plan_.forward(x_.data());
    plan_.forward(y_.data());
    for (index_t i = 0; i < N; ++i) sum_[i] += weight * times(x_[i], y_[i]);
}

void CircularSums::result(double *out) {
    const index_t N = plan_.size();
    plan_.backward(sum_.data());
    const double scale = 1.0 / static_cast<double>(N);
    for (index_t t = 0; t < m_; ++t) {
        double v = sum_[t].real();
        if (N != m_ && t + m_ < N) v += sum_[t + m_].real();
        out[t] = v * scale;
    }
}

}  // namespace dorvix
