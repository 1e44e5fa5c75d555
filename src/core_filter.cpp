/*
 * Builds the filter records that the transform loops read, from a real low-pass alone or from a
 * complex pair of filters. Start, stride and offset are stored beside the taps because the derived
 * high-pass is read in a different direction or from a different place.
 */
#include "core_filter.h"

namespace dorvix {

const char *name_of(Transform t) { return t == Transform::standard ? "standard" : "stationary"; }

bool parse_transform(const std::string &name, Transform *out) {
    if (name == "standard") {
        *out = Transform::standard;
    } else if (name == "stationary") {
        *out = Transform::stationary;
    } else {
        // *out keeps its old value when the name matches neither spelling exactly.
        return false;
    }
    return true;
}

Filter<double> real_filter(const double *lowpass, int length) {
    Filter<double> f;
    const int L = length > 0 ? length : 0;
    f.lo.assign(lowpass, lowpass + L);
    f.rec_lo = f.lo;
    f.hi.resize(L);
    f.rec_hi.resize(L);
    derive_analysis_hi(lowpass, L, f.hi.data());
    derive_synthesis_hi(lowpass, L, f.rec_hi.data());
    // Tap m of the high-pass reads at 1 - m spacings, the order derive_analysis_hi assumes.
    f.hi_start = 1;
    f.hi_stride = -1;
    f.rec_hi_offset = 2 - L;
    f.haar = is_haar(lowpass, L);
    return f;
}

Filter<double> backward_filter(const double *lowpass, int length) {
    Filter<double> f;
    const int L = length > 0 ? length : 0;
    f.lo.assign(lowpass, lowpass + L);
    f.hi.resize(L);
    // The low-pass reversed with odd places negated: a b c d becomes d -c b -a. Only the analysis
    // taps are set here.
    for (int l = 0; l < L; ++l) f.hi[l] = l % 2 == 0 ? lowpass[L - 1 - l] : -lowpass[L - 1 - l];
    f.lo_stride = -1;
    f.hi_start = 0;
    f.hi_stride = -1;
    f.haar = is_haar(lowpass, L);
    return f;
}

Filter<Complex> complex_filter(const Complex *lowpass, const Complex *highpass, int length) {
    Filter<Complex> f;
    const int L = length > 0 ? length : 0;
    f.lo.assign(lowpass, lowpass + L);
    f.hi.assign(highpass, highpass + L);
    // Synthesis gets the same taps as analysis, stored without conjugation.
    f.rec_lo = f.lo;
    f.rec_hi = f.hi;
    return f;
}

}  // namespace dorvix
