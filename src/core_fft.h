// A radix-2 fast Fourier transform, for the few places that need spectra or
// long convolutions: the spectrum of short windows of a signal (its noise
// level where its content is narrowband), and the noise variance of every
// coefficient of a stationary transform under a noise level that changes
// along the signal (a convolution with each level's squared filter).
#ifndef DORVIX_CORE_FFT_H
#define DORVIX_CORE_FFT_H

#include <complex>
#include <vector>

#include "core_types.h"

namespace dorvix {

using cplx = std::complex<double>;

// The discrete Fourier transform of a (2^log2n values) in place:
// A[k] = sum_t a[t] exp(-+2 pi i k t / N), the sign + for the inverse, which
// is not scaled.  One algorithm: forward() leaves the transform in
// bit-reversed order, backward() takes it so and gives the (unscaled)
// inverse in natural order, as convolutions need them; transform() puts
// the order back for spectra.  Both recurse on halves, so that all but the
// first few passes run within the cache.
class FourierPlan {
public:
    explicit FourierPlan(int log2n);
    index_t size() const { return n_; }
    void transform(cplx *a, bool inverse) const;
    void forward(cplx *a) const;
    void backward(cplx *a) const;

private:
    void reorder(cplx *a) const;  // natural <-> bit-reversed order
    index_t n_;
    int log2n_;
    std::vector<cplx> twiddles_;    // exp(-2 pi i k / size) of each size N, N/2, ..., 2 in turn
    std::vector<index_t> reversed_; // bit-reversed index of each position
};

// The smallest power of two at least n, as its exponent.
int log2_at_least(index_t n);

// out[t] = sum_i a[i] b[(t - i) mod m], t < m, for every array b handed to
// convolve() in turn: the transform of a is made once.
class CircularConvolver {
public:
    CircularConvolver(const double *a, index_t m);
    void convolve(const double *b, double *out);

private:
    index_t m_;
    FourierPlan plan_;
    std::vector<cplx> A_, work_;
};

// sum_j w_j sum_i a_j[i] b_j[(t - i) mod m], t < m, for the pairs handed to
// add() in turn: the transforms are summed, so one inverse serves them all.
// m a power of two is transformed as it is; other lengths are padded to
// 2m - 1 and folded back.
class CircularSums {
public:
    explicit CircularSums(index_t m);
    void add(const double *a, const double *b, double weight);
    void result(double *out);

private:
    index_t m_;
    FourierPlan plan_;
    std::vector<cplx> sum_, x_, y_;
};

}  // namespace dorvix

#endif
