// The shrinkage rules, as one table: what a rule does to a coefficient z (in
// units of the noise, or of whatever the threshold t is in) and the slope of
// that, which Stein's unbiased risk estimate needs.  Coefficients at or below
// the threshold become 0 under every rule.  Loops over many coefficients
// take the rule as a type (rules::Hard, ...), so that it is inlined.
#ifndef DORVIX_CORE_SHRINK_H
#define DORVIX_CORE_SHRINK_H

#include <cstddef>
#include <string>

#include "core_choices.h"
#include "dorvix_fp.h"

namespace dorvix {

enum class Rule : int { hard = 0, soft = 1, garrote = 2 };

namespace rules {

inline bool kept(double z, double t) { return z > t || z < -t; }

struct Hard {
    static double value(double z, double t) { return kept(z, t) ? z : 0.0; }
    static double slope(double z, double t) { return kept(z, t) ? 1.0 : 0.0; }
};

struct Soft {
    static double value(double z, double t) { return z > t ? z - t : (z < -t ? z + t : 0.0); }
    static double slope(double z, double t) { return kept(z, t) ? 1.0 : 0.0; }
};

// The non-negative garrote: large coefficients barely shrunk, small ones a
// lot.  A kept z is never 0, so the division is safe.
struct Garrote {
    static double value(double z, double t) { return kept(z, t) ? z - t * t / z : 0.0; }
    static double slope(double z, double t) { return kept(z, t) ? 1.0 + (t * t) / (z * z) : 0.0; }
};

// v <- sigma delta(v / sigma) over a level, threshold t in noise units: the
// rule inlined in the loop.
template <class R>
void shrink_level(double *v, std::ptrdiff_t m, double sigma, double t) {
    for (std::ptrdiff_t i = 0; i < m; ++i) v[i] = sigma * R::value(v[i] / sigma, t);
}

}  // namespace rules

struct RuleDef {
    Rule rule;
    const char *name;
    double (*value)(double z, double t);  // delta(z)
    double (*slope)(double z, double t);  // delta'(z), where it exists
    bool continuous;                      // SURE holds only for continuous rules
    // Stein's risk term of a coefficient z above the threshold t,
    // (delta(z) - z)^2 - 1 + 2 delta'(z), as a + b / z^2: the two
    // coefficients as functions of t (continuous rules only).
    double (*risk_constant)(double t);
    double (*risk_inverse_square)(double t);
    void (*shrink_level)(double *v, std::ptrdiff_t m, double sigma, double t);
};

namespace rules {
inline double none(double) { return 0.0; }
inline double one(double) { return 1.0; }
inline double soft_constant(double t) { return t * t + 1; }
inline double garrote_inverse_square(double t) {
    const double t2 = t * t;
    return t2 * t2 + 2 * t2;
}
}  // namespace rules

const RuleDef rule_table[] = {
    {Rule::hard, "hard", rules::Hard::value, rules::Hard::slope, false, rules::one, rules::none,
     rules::shrink_level<rules::Hard>},
    {Rule::soft, "soft", rules::Soft::value, rules::Soft::slope, true, rules::soft_constant,
     rules::none, rules::shrink_level<rules::Soft>},
    {Rule::garrote, "garrote", rules::Garrote::value, rules::Garrote::slope, true, rules::one,
     rules::garrote_inverse_square, rules::shrink_level<rules::Garrote>},
};

inline const RuleDef &rule_def(Rule r) { return rule_table[static_cast<int>(r)]; }

inline bool parse_rule(const std::string &name, Rule *out) {
    const RuleDef *row = find_row(rule_table, name);
    if (row) *out = row->rule;
    return row != nullptr;
}

}  // namespace dorvix

#endif
