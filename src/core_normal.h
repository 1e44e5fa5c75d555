// The standard normal distribution, for the empirical Bayes rules: density,
// lower tail, the logarithm of the upper tail far into it, and the quantile
// function (Wichura's algorithm AS 241, Applied Statistics 37, 1988, 477-484,
// double precision form PPND16).
#ifndef DORVIX_CORE_NORMAL_H
#define DORVIX_CORE_NORMAL_H

#include <cmath>

namespace dorvix {
namespace normal {

const double log_sqrt_2pi = 0.91893853320467274178;  // log(sqrt(2 pi))

inline double log_density(double x) { return -0.5 * x * x - log_sqrt_2pi; }
inline double density(double x) { return std::exp(log_density(x)); }

// P(Z <= x)
inline double lower(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// log P(Z > x); past x = 5 from the continued fraction of Mills' ratio,
// P(Z > x) = phi(x) / (x + 1/(x + 2/(x + 3/(x + ...)))), which keeps its
// precision where the tail itself underflows.  6 + 100/x terms reach double
// precision (24 are needed at x = 5, 12 at x = 10, 8 at x = 20): the
// fraction is evaluated for every large coefficient of a level.
inline double log_upper(double x) {
    if (x < 0) return std::log1p(-lower(x));
    if (x < 5) return std::log(0.5 * std::erfc(x / std::sqrt(2.0)));
    double f = x;
    for (int k = 6 + static_cast<int>(100 / std::fmin(x, 100.0)); k >= 1; --k) f = x + k / f;
    return log_density(x) - std::log(f);
}

// The p-quantile, 0 < p < 1 (AS 241, relative accuracy about 1e-16).
inline double quantile(double p) {
    const double q = p - 0.5;
    if (std::fabs(q) <= 0.425) {
        const double r = 0.180625 - q * q;
        return q *
               (((((((2509.0809287301226727 * r + 33430.575583588128105) * r +
                     67265.770927008700853) * r + 45921.953931549871457) * r +
                   13731.693765509461125) * r + 1971.5909503065514427) * r +
                 133.14166789178437745) * r + 3.387132872796366608) /
               (((((((5226.495278852545925 * r + 28729.085735721942674) * r +
                     39307.89580009271061) * r + 21213.794301586595867) * r +
                   5394.1960214247511077) * r + 687.1870074920579083) * r +
                 42.313330701600911252) * r + 1.0);
    }
    double r = q < 0 ? p : 1 - p;
    r = std::sqrt(-std::log(r));
    double value;
    if (r <= 5) {
        r -= 1.6;
        value = (((((((7.7454501427834140764e-4 * r + 0.0227238449892691845833) * r +
                      0.24178072517745061177) * r + 1.27045825245236838258) * r +
                    3.64784832476320460504) * r + 5.7694972214606914055) * r +
                  4.6303378461565452959) * r + 1.42343711074968357734) /
                (((((((1.05075007164441684324e-9 * r + 5.475938084995344946e-4) * r +
                      0.0151986665636164571966) * r + 0.14810397642748007459) * r +
                    0.68976733498510000455) * r + 1.6763848301838038494) * r +
                  2.05319162663775882187) * r + 1.0);
    } else {
        r -= 5;
        value = (((((((2.01033439929228813265e-7 * r + 2.71155556874348757815e-5) * r +
                      0.0012426609473880784386) * r + 0.026532189526576123093) * r +
                    0.29656057182850489123) * r + 1.7848265399172913358) * r +
                  5.4637849111641143699) * r + 6.6579046435011037772) /
                (((((((2.04426310338993978564e-15 * r + 1.4215117583164458887e-7) * r +
                      1.8463183175100546818e-5) * r + 7.868691311456132591e-4) * r +
                    0.0148753612908506148525) * r + 0.13692988092273580531) * r +
                  0.59983220655588793769) * r + 1.0);
    }
    return q < 0 ? -value : value;
}

}  // namespace normal
}  // namespace dorvix

#endif
