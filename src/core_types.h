// The typed vocabulary of the core: boundary and transform codes, the two
// scalar types, how the kernels reach arrays of either, and the filter type
// with its analysis and synthesis branches.  Nothing here includes R.
#ifndef DORVIX_CORE_TYPES_H
#define DORVIX_CORE_TYPES_H

#include <cstddef>
#include <string>
#include <vector>

#include "dorvix_fp.h"

namespace dorvix {

using index_t = std::ptrdiff_t;

// The integer values are the codes of the registered entry points.
enum class Boundary : int { periodic = 1, symmetric = 2 };
enum class Transform : int { standard = 1, stationary = 2 };

// Distance between the input positions of successive outputs.
inline int step_of(Transform t) { return t == Transform::standard ? 2 : 1; }

// Names as the R functions spell them; parse_* return false for anything else.
// The ends' names are rows of the table of ends (core_boundary.h).
const char *name_of(Transform t);
bool parse_transform(const std::string &name, Transform *out);

// A complex number laid out as R lays one out (real part, then imaginary).
// The products are written out so that every term is rounded on its own and
// a zero imaginary part gives exactly the real arithmetic.
struct Complex {
    double re;
    double im;
};

inline Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
inline Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
inline Complex operator-(Complex a) { return {-a.re, -a.im}; }
inline Complex &operator+=(Complex &a, Complex b) {
    a.re += b.re;
    a.im += b.im;
    return a;
}
inline Complex operator*(Complex a, double s) { return {a.re * s, a.im * s}; }
inline bool operator==(Complex a, Complex b) { return a.re == b.re && a.im == b.im; }

// Tap times coefficient: the plain product, never conjugated.
inline double mul(double h, double c) { return h * c; }
inline Complex mul(Complex h, Complex c) {
    return {h.re * c.re - h.im * c.im, h.im * c.re + h.re * c.im};
}
inline double magnitude2(double v) { return v * v; }
inline double magnitude2(Complex v) { return v.re * v.re + v.im * v.im; }

// ---- array access ---------------------------------------------------------
// The kernels read and write arrays through these small views, so that one
// loop serves doubles and complex values, and any other storage with a view
// of its own (the registered complex routines' split arrays, entry_split.h).
// Each view is a position in an array: at(k) moves it.

template <class S>
struct Read {
    using scalar = S;
    const S *p;
    S get(index_t i) const { return p[i]; }
    Read at(index_t k) const { return {p + k}; }
};

template <class S>
struct Write {
    using scalar = S;
    S *p;
    S get(index_t i) const { return p[i]; }
    void set(index_t i, S v) const { p[i] = v; }
    Write at(index_t k) const { return {p + k}; }
};

// ---- filters ----------------------------------------------------------------

// One analysis branch as the kernels read it: coefficient n of a level is
//     sum_m taps[m] * c[step n + (start + m stride) p]      (m ascending)
// with p the tap spacing.  Taps are summed in this order, each product and
// sum rounded on its own.  The taps are a view (Read, or the entries' split
// view).
template <class T>
struct Taps {
    T taps;
    int length;  // <= 0: no taps, every coefficient 0
    int start;
    int stride;  // +1 forward, -1 backward
};

// One synthesis branch of the standard step (the transpose of an analysis
// branch with step 2): output t of the finer level collects
//     taps[t - 2k - offset] * in[k]   over the k that index inside the taps,
// k ascending.
template <class T>
struct SynthesisTaps {
    T taps;
    int length;
    int offset;
};

// A filter pair with both of its uses.  For a real low-pass h the high-pass
// is derived: g[m] = (-1)^(m+1) h[m] reading backward from one spacing ahead,
//     detail[n] = sum_m (-1)^(m+1) h[m] c[s n + p (1 - m)],
// and the synthesis taps are the transposes of both.  A complex pair is used
// as given, both branches reading forward, as is its transpose.
template <class S>
struct Filter {
    std::vector<S> lo, hi, rec_lo, rec_hi;
    int lo_stride = 1, hi_start = 0, hi_stride = 1, rec_hi_offset = 0;
    bool haar = false;  // Haar's pair: its levels have closed forms

    int length() const { return static_cast<int>(lo.size()); }
    Taps<Read<S>> analysis_lo() const { return {{lo.data()}, length(), 0, lo_stride}; }
    Taps<Read<S>> analysis_hi() const { return {{hi.data()}, length(), hi_start, hi_stride}; }
    SynthesisTaps<Read<S>> synthesis_lo() const { return {{rec_lo.data()}, length(), 0}; }
    SynthesisTaps<Read<S>> synthesis_hi() const {
        return {{rec_hi.data()}, length(), rec_hi_offset};
    }
};

// Haar's filter, whose levels have closed forms: two equal taps (orthonormal,
// so +-1/sqrt(2)).  The one test of it, for every caller.
inline bool is_haar(const double *lowpass, int length) {
    return length == 2 && lowpass[0] == lowpass[1];
}

// The real pair of a low-pass filter of `length` taps (length <= 0: no taps).
Filter<double> real_filter(const double *lowpass, int length);
// A complex pair used as given.
Filter<Complex> complex_filter(const Complex *lowpass, const Complex *highpass, int length);

// The real pair of a low-pass filter running backward in time, as in the
// maximal-overlap transform of Percival and Walden (and waveslim's modwt):
// smooth[t] = sum_l h[l] c[t - l p], detail[t] = sum_l g[l] c[t - l p] with
// g[l] = (-1)^l h[L - 1 - l].  Analysis branches only (the denoising engine
// inverts by their transposes).
Filter<double> backward_filter(const double *lowpass, int length);

}  // namespace dorvix

#endif
