// The denoising engine: translation-invariant (cycle-spinning) wavelet
// shrinkage of one signal, every step native.
//
//   signal -> extension -> stationary transform -> noise level ->
//   thresholds per level -> shrinkage -> inverse (the average over all
//   cyclic shifts of the decimated inverse) -> the first n values.
//
// Gaussian noise, any orthonormal filter; Poisson counts through the Haar
// multiscale (binomial split) model.  Thresholds are in units of the noise
// standard deviation (of sqrt(S) for counts), one per level, finest first;
// under a noise sd given per value every coefficient is in units of its own
// (its weights squared against the variances of the values it reads), and a
// level's threshold is chosen from its coefficients in those units.
#ifndef DORVIX_CORE_DENOISE_H
#define DORVIX_CORE_DENOISE_H

#include <string>
#include <vector>

#include "core_choices.h"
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

struct DenoiseOptions;

// The threshold of level d (finest 1) of a signal of n values, in noise
// units; u holds the level's m coefficients, whose noise sd is sigma.
using LevelThreshold = double (*)(const DenoiseOptions &o, index_t n, int d, const double *u,
                                  index_t m, double sigma);

// Which estimate a threshold method runs: the engine below (one filter, one
// end, a threshold per level shrunk by a rule), or the adaptive procedure
// (core_adaptive.h: candidates ranked by risk, empirical Bayes shrinkage).
enum class Engine : int { plain = 0, adaptive = 1 };

// One threshold method: how it runs, its defaults and what it takes, for
// signals and for images (core_image.h), which run the same stages over two
// axes.  R reads the rows (glue_methods) for every name, default and
// refusal, so a new method is its row here and, for the plain engine, its
// function.  Lists are comma-separated names of the other tables (rules,
// filters of wavelet_filter(), ends, noise models); "" where the method
// takes none.
struct MethodDef {
    const char *name;
    Engine engine;
    LevelThreshold threshold;  // plain: level d's threshold; adaptive: null
    bool wiener;               // adaptive: the empirical Wiener stage after the posterior median
    const char *rule;          // the default rule; "": no rule is taken
    const char *filters;       // the default filters (several: candidates)
    const char *ends;          // the default ends (several: candidates)
    const char *noise;         // the default noise model of Gaussian signals; "": none taken
    bool candidates;           // several filters and ends may be given to choose among
    bool counts;               // takes family = "poisson"
    bool continuous_rule;      // only rules with a continuous value (Stein's risk holds)
    bool number;               // the threshold is a number the caller gives (DenoiseOptions::fixed)
    const char *image_filters; // the defaults of images (edges and texture, not long smooth
    const char *image_ends;    // stretches): filters, and ends continued by their rule
};
// The table's rows (core_denoise.cpp), in the order R lists them; the first
// is ti_denoise()'s default.
Rows<MethodDef> methods();

// The row named `name`; names of the table only.
const MethodDef &method_row(const std::string &name);
inline int index_of(const MethodDef &m) { return static_cast<int>(&m - methods().begin()); }

struct DenoiseOptions {
    Family family = Family::gaussian;
    const MethodDef *method = &method_row("universal");  // a plain-engine row
    double fixed = 0.0;          // the threshold of a `number` method
    Rule rule = Rule::garrote;
    double sigma = -1.0;         // the noise sd; <= 0 estimates it (Gaussian)
    std::vector<double> sigma_along;  // or one sd per value (Gaussian; sigma unused)
    const Filter<double> *filter = nullptr;  // backward_filter() of an orthonormal low-pass
    int levels = -1;             // -1: floor(log2 n)
    Extension extension = Extension::periodic;
    int threads = 1;             // share out each level of a stored transform
    int axes = 1;                // the signal's: 2 for an image, whose level d has 4^-d as many
                                 // coefficients per subband in one basis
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
