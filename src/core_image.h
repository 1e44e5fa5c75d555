// Translation-invariant denoising of images: the signal denoiser's stages
// run over two axes.  The image, continued past its edges as an end of the
// table of ends says (core_boundary.h: periodic, or by its mirror image,
// core_extension.h), goes through the 2-D
// stationary transform with periodic ends (core_dwt2.h, the 1-D filter
// loops along each axis); every subband is shrunk, and the inverse averages
// the estimates of every cyclic shift in both directions.  The choices are
// the rows of the method table (core_denoise.h: the same thresholds,
// defaults and refusals as for signals, with the images' own default
// filters and ends), shrunk by the same rules (core_shrink.h), the same
// empirical Bayes prior, fitted as a signal's levels are, and the same
// Wiener stage (core_stages.h, core_eb.h).
//
// A method of the adaptive engine ("auto", "eb"):
// 1. The noise sd: given, or the smaller of the MAD estimates
//    (core_engine.h) of the finest diagonal coefficients of a decimated
//    Haar and la8 transform (independent coefficients; Haar's leak at
//    slopes and texture, la8's at edges).
// 2. Every candidate filter with every end is ranked by the mean Stein risk
//    of the decimated estimates whose average it is: every subband shrunk by
//    the posterior median of its empirical Bayes prior (one orthonormal
//    basis: independent noise).
// 3. Where the method's row has the Wiener stage, the winner's estimate is
//    its pilot: in the transform of every candidate filter, each
//    coefficient z is multiplied by p^2 / (p^2 + c sigma^2), p the pilot's
//    stationary coefficient at the same place, c 1 or 2 on each subband,
//    whichever has the smaller Stein risk (the gains held); the basis of
//    least risk is kept when its risk is below the pilot's.  A basis other
//    than the pilot's does not repeat the pilot's errors (Ghael et al. use
//    two).
// A method of the plain engine shrinks every subband of one filter's
// transform by a rule, at its row's threshold (the image's pixels as the
// signal's length, two axes).
#ifndef DORVIX_CORE_IMAGE_H
#define DORVIX_CORE_IMAGE_H

#include <vector>

#include "core_denoise.h"
#include "core_problem.h"
#include "core_shrink.h"
#include "core_types.h"

namespace dorvix {

struct ImageOptions {
    const MethodDef *method = &methods()[0];  // a row of the method table
    double fixed = 0;                      // a `number` method's threshold, in noise units
    Rule rule = Rule::hard;                // the plain engine's
    std::vector<Filter<double>> filters;   // candidates; the first for the plain engine
    std::vector<Boundary> ends;            // the transforms' ends, tried in turn
    Filter<double> haar, la8;              // the noise estimate's two filters
    int levels = -1;                       // -1: image_levels' default
    double sigma = -1;                     // given (> 0), else estimated
    int threads = 1;
};

struct ImageReport {
    int filter = 0;                        // index into the options' filters
    Boundary end = Boundary::periodic;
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

// Why a stack of images of rows x cols cannot be denoised with these
// options (the transform of the image continued past its edges within the
// limits, the method's rule); no fault when it can.
Problem check_image_denoise(index_t rows, index_t cols, const ImageOptions &o);

// Step 1 on one image, or pooled over `count` images of the same size laid
// end to end (the channels of a colour image, whose noise is one).
double image_noise_sd(const double *y, index_t rows, index_t cols, index_t count,
                      const ImageOptions &o, const unsigned char *observed = nullptr);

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
// value goes through Anscombe's root (core_counts.h), of noise sd 1, and
// back.  One report per image.  Missing pixels (NaN) are estimated
// (core_gaps.h): every image keeps at least one observed pixel.
void denoise_stack(const double *y, index_t rows, index_t cols, index_t count, bool colour,
                   bool counts, const ImageOptions &o, double *out,
                   std::vector<ImageReport> *reports);

}  // namespace dorvix

#endif
