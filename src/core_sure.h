// Stein's unbiased risk estimate of shrinking a set of coefficients by a
// continuous rule at a threshold t, for every t of the grid
// 0, cap/20, ..., cap at once.  The coefficients z are in units of their
// noise sd; each may carry a weight (its noise variance, where that changes
// from one coefficient to another), so that the risk is in squared units
// of the signal.  With delta the rule,
//     risk(t) = sum_i w_i ((delta(z_i) - z_i)^2 - 1 + 2 delta'(z_i)),
// which is, for |z| <= t, w (z^2 - 1), and above t
//     soft      w (t^2 + 1)
//     garrote   w (1 + (t^4 + 2 t^2) / z^2)
// so one pass that sorts the coefficients into the grid's intervals, with
// their weights, weighted squares and weighted inverse squares, gives the
// risk at every grid value.
//
// A level's risk so taken is the mean risk of the decimated (orthonormal)
// estimates of all shifts, when z are all of a stationary level's
// coefficients: the threshold that minimises it is the level's SURE
// threshold.
#ifndef DORVIX_CORE_SURE_H
#define DORVIX_CORE_SURE_H

#include <cmath>

#include "core_shrink.h"
#include "core_types.h"

namespace dorvix {

class SureGrid {
public:
    static const int steps = 20;  // grid values 0..cap in 20 steps

    explicit SureGrid(double cap) : cap_(cap), per_step_(cap > 0 ? steps / cap : 0.0) {}

    // Add a coefficient (noise units) with weight w.
    void add(double z, double w = 1.0) {
        const double a = std::fabs(z);
        int k;
        if (!(a < cap_)) {
            k = a > cap_ ? steps + 1 : steps;
        } else {
            // The interval from the quotient, corrected where rounding put
            // a value at a grid point on the wrong side of it.
            k = static_cast<int>(a * per_step_);
            if (k > steps) k = steps;
            if (a > value(k)) ++k;
            else if (k > 0 && a <= value(k - 1)) --k;
        }
        weight_[k] += w;
        square_[k] += w * z * z;
        if (a > 0) inverse_[k] += w / (z * z);
    }

    // The grid's k-th value, the last exactly the cap.
    double value(int k) const { return k >= steps ? cap_ : k * (cap_ / steps); }

    // The risk at every grid value under a continuous rule.
    void risks(Rule rule, double *out) const;

    // The grid value of least risk (the smallest on a tie), and the risk.
    int best(Rule rule, double *risk_out) const;

private:
    double cap_, per_step_;
    // Interval k holds |z| in (value(k - 1), value(k)]; 0 holds |z| = 0 and
    // steps + 1 everything above the cap.
    double weight_[steps + 2] = {}, square_[steps + 2] = {}, inverse_[steps + 2] = {};
};

}  // namespace dorvix

#endif
