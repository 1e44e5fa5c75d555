// The denoising engine: translation-invariant (cycle-spinning) wavelet
// shrinkage of one signal, every step native.
//
//   signal -> extension -> stationary transform -> noise level ->
//   thresholds per level -> shrinkage -> inverse (the average over all
//   cyclic shifts of the decimated inverse) -> the first n values.
//
// Gaussian noise, any orthonormal filter; Poisson counts through the Haar
// multiscale (binomial split) model.  Thresholds are in units of the noise
// standard deviation (of sqrt(S) for counts), one per level, finest first.
#ifndef DORVIX_CORE_DENOISE_H
#define DORVIX_CORE_DENOISE_H

#include <string>
#include <vector>

#include "core_extension.h"
#include "core_problem.h"
#include "core_shrink.h"
#include "core_types.h"

namespace dorvix {

enum class Family : int { gaussian = 0, poisson = 1 };

struct FamilyDef {
    Family family;
    const char *name;
};
extern const FamilyDef family_table[2];

// The threshold choices, one row each of choice_table (core_denoise.cpp).
enum class Choice : int { sure = 0, universal = 1, level = 2, fixed = 3 };

struct DenoiseOptions;

// The threshold of level d (finest 1) of a signal of n values, in noise
// units; u holds the level's m coefficients, whose noise sd is sigma.
using LevelThreshold = double (*)(const DenoiseOptions &o, index_t n, int d, const double *u,
                                  index_t m, double sigma);

struct ChoiceDef {
    Choice choice;
    const char *name;
    LevelThreshold threshold;
};
extern const ChoiceDef choice_table[4];
bool parse_choice(const std::string &name, Choice *out);

struct DenoiseOptions {
    Family family = Family::gaussian;
    Choice choice = Choice::sure;
    double fixed = 0.0;          // the threshold of Choice::fixed
    Rule rule = Rule::garrote;
    double sigma = -1.0;         // the noise sd; <= 0 estimates it (Gaussian)
    const Filter<double> *filter = nullptr;  // backward_filter() of an orthonormal low-pass
    int levels = -1;             // -1: floor(log2 n)
    Extension extension = Extension::periodic;
    int threads = 1;             // share out each level of a stored transform
};

struct DenoiseReport {
    double sigma = 0.0;            // the noise sd used (Gaussian)
    std::vector<double> thresholds;  // per level, finest first, in noise units
    int levels = 0;
    index_t transformed = 0;       // values transformed (n, or 2n reflected)
    bool unchanged = false;        // sigma estimated as 0: the signal is returned
};

// Why a signal of n values cannot be denoised with these options; no fault
// when it can.
Problem check_denoise(index_t n, const DenoiseOptions &o);

// The estimate of the n values of y into out.  Memory: the stored levels of
// the transform ((J + 2) values per transformed value, J the depth) except
// for Haar, whose levels are added to the estimate as they are made (4
// values per value).
void denoise(const double *y, index_t n, const DenoiseOptions &o, double *out,
             DenoiseReport *report);

}  // namespace dorvix

#endif
