// Translation-invariant denoising of images: the 2-D stationary transform
// with periodic ends (core_dwt2.h) of the image, continued past its edges
// as asked, every subband shrunk, and the inverse, which averages the
// estimates of every cyclic shift in both directions.  The choices mirror
// the 1-D procedure's (core_adaptive.h) and use its pieces: the empirical
// Bayes prior (core_eb.h), the shrinkage rules (core_shrink.h) and SURE's
// grid (core_sure.h).
//
// The adaptive default ("auto"):
// 1. The noise sd: given, or the smaller of the median absolute finest
//    diagonal coefficient over 0.6745 of a decimated Haar and la8
//    transform (independent coefficients; Haar's leak at slopes and
//    texture, la8's at edges).
// 2. Every candidate filter with every continuation is ranked by the mean
//    Stein risk of the decimated estimates whose average it is: every
//    subband shrunk by the posterior median of its empirical Bayes prior,
//    fitted to the subband at every 2^j-th row and column (one orthonormal
//    basis: independent noise).
// 3. The winner's empirical Bayes estimate is the pilot of an empirical
//    Wiener stage (Ghael, Sayeed and Baraniuk 1997): in the transform of
//    every candidate filter, each coefficient z is multiplied by
//    p^2 / (p^2 + c sigma^2), p the pilot's stationary coefficient at the
//    same place, c 1 or 2 on each subband, whichever has the smaller Stein
//    risk (the gains held); the basis of least risk is kept when its risk is
//    below the pilot's.  A basis other than the pilot's does not repeat the
//    pilot's errors (Ghael et al. use two).
// "eb" is steps 1 and 2; "universal", "sure" and a given threshold shrink
// every subband of one filter's transform by a rule.
#ifndef DORVIX_CORE_IMAGE_H
#define DORVIX_CORE_IMAGE_H

#include <vector>

#include "core_extension.h"
#include "core_shrink.h"
#include "core_types.h"

namespace dorvix {

enum class ImageThreshold : int { automatic = 0, eb = 1, universal = 2, sure = 3, fixed = 4 };

// The threshold choices for images, one row each (R reads the names).
struct ImageThresholdDef {
    ImageThreshold threshold;
    const char *name;
    bool adaptive;  // chooses among candidate filters and continuations
};
const ImageThresholdDef image_threshold_table[5] = {
    {ImageThreshold::automatic, "auto", true},
    {ImageThreshold::eb, "eb", true},
    {ImageThreshold::universal, "universal", false},
    {ImageThreshold::sure, "sure", false},
    {ImageThreshold::fixed, "fixed", false},
};

struct ImageOptions {
    std::vector<Filter<double>> filters;   // candidates; the first for the fixed choices
    std::vector<Extension> extensions;     // periodic or reflection, tried in turn
    Filter<double> haar, la8;              // the noise estimate's two filters
    int levels = -1;                       // -1: image_levels' default
    double sigma = -1;                     // given (> 0), else estimated
    ImageThreshold threshold = ImageThreshold::automatic;
    Rule rule = Rule::hard;                // the fixed choices'
    double fixed = 0;                      // a given threshold, in units of the noise
    int threads = 1;
};

struct ImageReport {
    int filter = 0;                        // index into the options' filters
    Extension extension = Extension::periodic;
    double sigma = 0;
    int levels = 0;
    bool wiener = false;                   // the Wiener stage was kept
    int wiener_filter = 0;                 // the filter of its basis
    double gain = 0;                       // its constants c, averaged over the subbands
    std::vector<double> risks;             // the candidates', filter-major
    std::vector<double> thresholds;        // 3 per level (horizontal, vertical, diagonal), finest first
    bool unchanged = false;                // sigma estimated as 0
};

// The default depth of an image's transform: three levels short of its
// full depth, between 1 and 5 (coarser levels hold signal only).
int image_levels(index_t rows, index_t cols);

// Step 1 on one image, or pooled over `count` images of the same size laid
// end to end (the channels of a colour image, whose noise is one).
double image_noise_sd(const double *y, index_t rows, index_t cols, index_t count,
                      const ImageOptions &o);

// One image, rows x cols column-major, into `out` (which may not be y).
void denoise_image(const double *y, index_t rows, index_t cols, const ImageOptions &o,
                   double *out, ImageReport *report);

// A stack of `count` images of rows x cols (the third dimension of an R
// array).  With `colour` the first three are the red, green and blue
// channels of one image: they are denoised as three orthonormal opponent
// channels, (R + G + B) / sqrt 3, (R - B) / sqrt 2, (R - 2G + B) / sqrt 6,
// whose noise, white and of one level when the channels' is, is estimated
// once over all three; the rest alone.  Otherwise every image is a frame of
// its own, the frames shared out over the threads.  With `counts` each
// value is taken through Anscombe's root 2 sqrt(x + 3/8) (noise sd 1) and
// back by the closed form of its exact unbiased inverse (Makitalo and Foi
// 2011).  One report per image.
void denoise_stack(const double *y, index_t rows, index_t cols, index_t count, bool colour,
                   bool counts, const ImageOptions &o, double *out,
                   std::vector<ImageReport> *reports);

}  // namespace dorvix

#endif
