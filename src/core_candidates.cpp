#include "core_candidates.h"

#include <algorithm>
#include <cmath>

#include "core_filter.h"
#include "core_parallel.h"
#include "core_sure.h"
#include "dorvix_fp.h"

namespace dorvix {

index_t middle_offset(int j, int L) {
    return static_cast<index_t>(((std::ldexp(1.0, j) - 1) * (L - 1)) / 2);
}

int ranking_shifts(index_t n) { return n <= 16384 ? 4 : (n <= 65536 ? 2 : 1); }

namespace {

// One step of the decimated transform of a periodic level of len values (len
// even) with the backward filter: lo_out[k] = sum_m lo[m] in[(2k - m) mod
// len], hi_out likewise, k < len / 2, the taps summed in order.  Both
// branches read each input once; only the first outputs wrap.  The interior
// loop takes its tap count as a constant where it is one of the usual
// lengths (unrolled, the same sums in the same order): it is most of the
// ranking's time.
template <int Fixed>
void decimate(const double *in, index_t len, const double *lo, const double *hi, int taps,
              double *lo_out, double *hi_out) {
    const int L = Fixed > 0 ? Fixed : taps;
    const index_t half = len / 2;
    const index_t interior = std::min<index_t>(half, L / 2);  // 2k - (L - 1) >= 0 from here
    for (index_t k = 0; k < interior; ++k) {
        double a = 0.0, b = 0.0;
        for (int m = 0; m < L; ++m) {
            index_t i = (2 * k - m) % len;
            if (i < 0) i += len;
            a += lo[m] * in[i];
            b += hi[m] * in[i];
        }
        lo_out[k] = a;
        hi_out[k] = b;
    }
    for (index_t k = interior; k < half; ++k) {
        const double *x = in + 2 * k;
        double a = 0.0, b = 0.0;
        for (int m = 0; m < L; ++m) {
            a += lo[m] * x[-m];
            b += hi[m] * x[-m];
        }
        lo_out[k] = a;
        hi_out[k] = b;
    }
}

void decimate(const double *in, index_t len, const double *lo, const double *hi, int L,
              double *lo_out, double *hi_out) {
    switch (L) {
    case 2: return decimate<2>(in, len, lo, hi, L, lo_out, hi_out);
    case 4: return decimate<4>(in, len, lo, hi, L, lo_out, hi_out);
    case 8: return decimate<8>(in, len, lo, hi, L, lo_out, hi_out);
    case 16: return decimate<16>(in, len, lo, hi, L, lo_out, hi_out);
    default: return decimate<0>(in, len, lo, hi, L, lo_out, hi_out);
    }
}

// One shift: the decimated transform of x rotated by `shift`, each level's
// coefficients sorted into its risk grid, and the least risks summed.
double shift_risk(const double *x, index_t m, index_t n, const Filter<double> &f, int L, int J,
                  const NoiseLevel &sd, index_t shift, std::vector<double> &coarse,
                  std::vector<double> &next, std::vector<double> &detail) {
    coarse.resize(m + 1);
    std::copy(x + shift % m, x + m, coarse.begin());
    std::copy(x, x + shift % m, coarse.begin() + (m - shift % m));
    index_t len = m;
    const double cap = std::sqrt(2 * std::log(static_cast<double>(n)));
    double risk = 0.0;
    for (int j = 1; j <= J && len >= 2; ++j) {
        interruption_point();
        if (len % 2 == 1) {
            coarse[len] = coarse[len - 1];
            ++len;
        }
        const index_t half = len / 2;
        next.resize(half + 1);
        detail.resize(half);
        decimate(coarse.data(), len, f.lo.data(), f.hi.data(), L, next.data(), detail.data());
        SureGrid grid(cap);
        const index_t off = middle_offset(j, L), spacing = index_t(1) << j;
        const double *dk = detail.data();
        sd.each(shift, spacing, half, off, [&](index_t k, double s) { grid.add(dk[k] / s, s * s); });
        double least = 0.0;
        grid.best(Rule::soft, &least);
        risk += least;
        coarse.swap(next);
        len = half;
    }
    // The coarse coefficients are kept: each costs its noise variance.
    const index_t off = middle_offset(J, L), spacing = index_t(1) << J;
    sd.each(shift, spacing, len, off, [&](index_t, double s) { risk += s * s; });
    return risk;
}

}  // namespace

double candidate_risk(const double *x, index_t m, index_t n, const Filter<double> &f, int J,
                      const NoiseLevel &sd, RankingBuffers &b) {
    const int L = f.length();
    const int shifts = ranking_shifts(n);
    double risk = 0.0;
    for (int s = 0; s < shifts; ++s)
        risk += shift_risk(x, m, n, f, L, J, sd, s, b.coarse, b.next, b.detail);
    return risk / shifts * static_cast<double>(n) / static_cast<double>(m);
}

}  // namespace dorvix
