// Empirical Bayes thresholding (Johnstone and Silverman 2004, 2005): the
// coefficients of a level, in units of the noise, are taken as
// x = mu + N(0, 1) with mu drawn from the mixture of a point mass at zero
// (weight 1 - w) and a Laplace density (a/2) exp(-a |mu|) (weight w); w and a
// are chosen by marginal maximum likelihood, and each coefficient is replaced
// by its posterior median, which is exactly zero below a threshold.
//
// For x >= 0 write A(x) = Phi(x - a) + exp(2 a x) Phi~(x + a); the Laplace
// part's marginal over the null density is G(x) = (a/2) A(x) / phi(x - a),
// the posterior weight of mu != 0 is w G / (w G + 1 - w), and given mu != 0
// the posterior is N(x - a, 1) on mu > 0 and N(x + a, 1) on mu < 0 with
// masses in the ratio Phi(x - a) : exp(2 a x) Phi~(x + a).  So the posterior
// median is max(0, x - a - Phi^-1(z0)), z0 = A / (2 wt), odd in x.
#ifndef DORVIX_CORE_EB_H
#define DORVIX_CORE_EB_H

#include <cmath>
#include <vector>

#include "core_normal.h"
#include "core_types.h"

namespace dorvix {
namespace eb {

// A level's prior: the weight w of mu != 0 and the Laplace scale a.
struct Prior {
    double w;
    double a;
};

struct Parts {
    double ax;    // |x|
    double A;     // Phi(|x| - a) + exp(2 a |x|) Phi~(|x| + a)
    double dA;    // dA/d|x| = 2 a exp(2 a |x|) Phi~(|x| + a)
    double logG;  // log G(|x|)
};
Parts parts(double x, double a);

// The posterior weight of mu != 0, from log G (no overflow for large |x|).
double posterior_weight(double logG, double w);

struct Shrunk {
    double value;  // the posterior median
    double slope;  // its derivative in x
};
Shrunk posterior_median(double x, double w, double a);

class PartsTable;

// The posterior median under one prior, for the many coefficients of a
// level: what depends on the prior alone (its table, log(a/2), the odds
// (1 - w) / w) is found once, and far past the threshold, where the
// posterior weight is 1 to rounding, nothing is taken but |x| - a.  The
// same values as posterior_median(), to the bit.
class Median {
public:
    explicit Median(const Prior &prior);
    Shrunk operator()(double x) const {
        // Nine sd past a, A = 1 and its derivative 0 (direct_parts()); past
        // certain_ the weight is 1: the median is |x| - a, of slope 1.
        const double u = std::fabs(x) - prior_.a;
        if (u > 9 && log_half_a_ + 0.5 * u * u + normal::log_sqrt_2pi > certain_) return {x < 0 ? -u : u, 1.0};
        return computed(x);
    }

private:
    Shrunk computed(double x) const;
    Parts parts(double x) const;
    double weight(double logG) const;
    Prior prior_;
    const PartsTable *table_;
    double log_half_a_, odds_, certain_;
};

// The posterior mean and variance of mu given x: with weight wt the
// two-sided truncated normal of the Laplace part (N(|x| - a, 1) on mu > 0,
// N(|x| + a, 1) on mu < 0, in the ratio Phi(|x| - a) : exp(2 a |x|)
// Phi~(|x| + a)), else 0.
struct Moments {
    double mean;
    double variance;
};
Moments posterior_moments(double x, double w, double a);
// The same from x's parts under scale a and its posterior weight wt.
Moments posterior_moments(const Parts &p, double a, double wt, bool negative_x);

// The |x| at which the posterior median leaves 0, and the weight whose
// threshold is t.
double threshold(double w, double a);
double weight_at(double t, double a);

// The prior of a level: for every scale a of the grid the weight that zeroes
// the score of the marginal likelihood, kept within [w(sqrt(2 log n)), 1]
// (no threshold above the universal one); then the (w, a) of the largest
// marginal likelihood, the first on a tie.
Prior marginal_ml(const double *x, index_t count, index_t stride, double n);

// Levels longer than this are fitted on every stride-th coefficient, stride
// the smallest that brings them within it: the prior has two parameters.
const index_t fit_size = 16384;

// A level's posterior median, computed, or for a level with more
// coefficients above its threshold t than the table has points (an image's
// subbands, of up to millions) read as a function of |x| from a quarter
// above t, tabulated with its slope every 1/64, by cubic Hermite
// interpolation (within 1e-7 noise sds of the median for priors across the
// grid); nearer the threshold, where the median leaves 0 and bends fast, and
// past the table it is computed.
class MedianTable {
public:
    static constexpr int points = 4096;

    // `above`: the coefficients above t the median will be asked for.
    MedianTable(const Prior &prior, double t, index_t above);

    // The median of x (noise units) and its slope.
    Shrunk operator()(double x) const {
        const double ax = x < 0 ? -x : x;
        const double u = (ax - t_ - offset) / step;
        if (!tabulated_ || !(u >= 0 && u < points)) return median_(x);
        const int k = static_cast<int>(u);
        const double f = u - k, g = 1 - f;
        const double v0 = value_[k], v1 = value_[k + 1];
        const double m0 = slope_[k] * step, m1 = slope_[k + 1] * step;
        const double v = (2 * f * f * f - 3 * f * f + 1) * v0 + (f * f * f - 2 * f * f + f) * m0 +
                         (-2 * f * f * f + 3 * f * f) * v1 + (f * f * f - f * f) * m1;
        const double slope = g * slope_[k] + f * slope_[k + 1];
        return {x < 0 ? -v : v, slope};
    }

private:
    static constexpr double step = 1.0 / 64, offset = 0.25;
    Median median_;
    double t_;
    bool tabulated_;
    std::vector<double> value_, slope_;
};

}  // namespace eb
}  // namespace dorvix

#endif
