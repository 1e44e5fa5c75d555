#include "core_sure.h"

#include <cmath>

namespace dorvix {

void SureGrid::risks(Rule rule, double *out) const {
    // Cumulative sums from below for the coefficients at or under each grid
    // value, from above for those past it.
    double above_weight[steps + 2], above_inverse[steps + 2];
    above_weight[steps + 1] = above_inverse[steps + 1] = 0.0;
    for (int k = steps; k >= 0; --k) {
        above_weight[k] = above_weight[k + 1] + weight_[k + 1];
        above_inverse[k] = above_inverse[k + 1] + inverse_[k + 1];
    }
    const RuleDef &def = rule_def(rule);
    double below = 0.0;
    for (int k = 0; k <= steps; ++k) {
        below += square_[k] - weight_[k];
        const double t = value(k);
        out[k] = below + above_weight[k] * def.risk_constant(t) +
                 above_inverse[k] * def.risk_inverse_square(t);
    }
}

int SureGrid::best(Rule rule, double *risk_out) const {
    double r[steps + 1];
    risks(rule, r);
    int best = 0;
    for (int k = 1; k <= steps; ++k)
        if (r[k] < r[best]) best = k;
    if (risk_out) *risk_out = r[best];
    return best;
}

}  // namespace dorvix
