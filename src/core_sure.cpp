#include "core_sure.h"

#include <cmath>

namespace dorvix {

double SureGrid::risk(int k, Rule rule) const {
    const double t = value(k), t2 = t * t;
    double below = 0.0, weight = 0.0, inverse = 0.0;
    for (int i = 0; i <= k; ++i) below += square_[i] - weight_[i];
    for (int i = k + 1; i <= steps + 1; ++i) {
        weight += weight_[i];
        inverse += inverse_[i];
    }
    switch (rule) {
    case Rule::soft: return below + weight * (t2 + 1);
    case Rule::garrote: return below + weight + (t2 * t2 + 2 * t2) * inverse;
    default: return below + weight;  // hard: no unbiased estimate; kept as they are
    }
}

int SureGrid::best(Rule rule, double *risk_out) const {
    int best = 0;
    double least = risk(0, rule);
    for (int k = 1; k <= steps; ++k) {
        const double r = risk(k, rule);
        if (r < least) {
            least = r;
            best = k;
        }
    }
    if (risk_out) *risk_out = least;
    return best;
}

}  // namespace dorvix
