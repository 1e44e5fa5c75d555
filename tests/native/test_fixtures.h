// Filters and signals the native tests share: the taps written out (so that
// the tests do not lean on the R side's table) and reproducible noise.
#ifndef DORVIX_TEST_FIXTURES_H
#define DORVIX_TEST_FIXTURES_H

#include <cstddef>
#include <random>
#include <vector>

namespace fixtures {

typedef std::vector<double> Vec;

const Vec haar = {0.7071067811865476, 0.7071067811865476};
const Vec d4 = {0.48296291314453416, 0.8365163037378079, 0.2241438680420134,
                -0.12940952255126037};

// n standard normal values from a seeded generator.
inline Vec random_vec(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal;
    Vec v(n);
    for (double &x : v) x = normal(gen);
    return v;
}

}  // namespace fixtures

#endif
