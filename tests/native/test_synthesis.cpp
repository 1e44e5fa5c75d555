// The inverse step of the standard transform, a gather, against a scatter
// written from the decomposition's formulas, periodic and symmetric.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core_boundary.h"
#include "core_dwt.h"
#include "core_synthesis.h"
#include "core_types.h"
#include "test_fixtures.h"
#include "dorvix_fp.h"  // the scatter rounds every product and sum, as the core does

namespace {

using dorvix::Boundary;
using dorvix::Pyramid;
using dorvix::Transform;
using fixtures::Vec;
using fixtures::d4;
using fixtures::haar;
using fixtures::random_vec;


const Vec la8 = {-0.07576571478950221, -0.029635527646002493, 0.497618667632775,
                 0.8037387518051321,   0.29785779560530606,   -0.09921954357663353,
                 -0.012603967262031304, 0.032223100604051466};
const Vec la20 = {0.0007701598091144599, 9.563267072285273e-05, -0.00864129927702215,
                  -0.0014653825813046104, 0.04592723923109151,  0.011609893903711319,
                  -0.1594942788849106,    -0.07088053578323157, 0.4716906669384429,
                  0.7695100370210979,     0.3838267610670763,   -0.035536740473819585,
                  -0.03199005688242811,   0.049994972077375154, 0.00576491203358115,
                  -0.02035493981231111,   -0.0008043589320164513, 0.004593173585311792,
                  5.703608361849501e-05,  -0.00045932942100465206};

// Taps the step sums from its lists rather than from arrays of a compiled
// length: more than 10 in a branch and parity, or an odd count (parities of
// different lengths).  The steps need no orthonormal filter.
const Vec taps22 = fixtures::random_vec(22, 7);
const Vec taps5 = fixtures::random_vec(5, 8);

// The transpose of one standard analysis step, written from its formulas as
// a scatter: smooth[n] read h[m] at 2n + m, detail[n] read (-1)^(m+1) h[m] at
// 2n + 1 - m, positions taken modulo the 2 count finer values, so each
// coefficient adds those taps back there.  Tap by tap over the whole level, coarse positions
// ascending, low-pass first: every finer value receives its terms in the
// order the gather sums them in, so the two agree to the bit.
Vec scatter_step(const Vec &h, const double *s, const double *d, long count) {
    const long N = 2 * count, L = static_cast<long>(h.size());
    Vec out(N, 0.0);
    auto at = [&](long i) { return ((i % N) + N) % N; };
    if (s)
        for (long m = 0; m < L; ++m)
            for (long n = 0; n < count; ++n) out[at(2 * n + m)] += h[m] * s[n];
    if (d)
        for (long m = 0; m < L; ++m) {
            const double g = m % 2 == 0 ? -h[m] : h[m];
            for (long n = 0; n < count; ++n) out[at(2 * n + 1 - m)] += g * d[n];
        }
    return out;
}

TEST(StandardSynthesis, GathersWhatTheScatterAdds) {
    // Level lengths below, at and above each filter's length (a 20-tap filter
    // on 1, 2 or 4 coefficients wraps several times), odd ones, and lengths
    // long enough for the interior groups and their remainders.
    const std::vector<std::pair<const char *, const Vec *>> filters = {
        {"haar", &haar}, {"d4", &d4}, {"la8", &la8}, {"la20", &la20},
        {"22 taps", &taps22}, {"5 taps", &taps5}};
    const long counts[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 13, 16, 33, 64, 1027};
    unsigned seed = 11;
    {
        for (const auto &fh : filters) {
            const Vec &h = *fh.second;
            const int L = static_cast<int>(h.size());
            const dorvix::Filter<double> f = dorvix::real_filter(h.data(), L);
            const dorvix::StandardSynthesis gather(f);
            for (long count : counts) {
                const Vec s = random_vec(count, seed++), d = random_vec(count, seed++);
                for (int which = 0; which < 3; ++which) {
                    // Both branches, the smooth alone, the details alone.
                    const double *sp = which == 2 ? nullptr : s.data();
                    const double *dp = which == 1 ? nullptr : d.data();
                    const std::string label = std::string(fh.first) + ", " +
                                              std::to_string(count) + " coefficients, branches " +
                                              std::to_string(which);
                    const Vec want = scatter_step(h, sp, dp, count);
                    Vec got(2 * count, -99.0);
                    gather.run(sp, dp, count, got.data());
                    EXPECT_EQ(got, want) << label;

                    // The same step inside reconstruct(): one level of a
                    // standard periodic pyramid of 2 count values.
                    const Pyramid p{2 * count, 1, Transform::standard, Boundary::periodic};
                    ASSERT_FALSE(dorvix::pyramid_problem(p, L)) << label;
                    const double *levels[] = {dp};
                    Vec rebuilt(2 * count, -99.0);
                    dorvix::reconstruct(f, p, 0, sp, levels, rebuilt.data());
                    EXPECT_EQ(rebuilt, want) << label;
                }
            }
        }
    }
}

// The step written over its own smooth values, against the step into a
// separate level: lengths on both sides of where the copy of the whole level
// gives way to the copy of its ends (4 (L + 4) coefficients), with and
// without details; and its report of values that are not finite, wherever
// one is.
TEST(StandardSynthesis, InPlaceStepMatchesTheStep) {
    const std::vector<std::pair<const char *, const Vec *>> filters = {
        {"haar", &haar}, {"d4", &d4}, {"la8", &la8}, {"la20", &la20},
        {"22 taps", &taps22}, {"5 taps", &taps5}};
    unsigned seed = 101;
    for (const auto &fh : filters) {
        const Vec &h = *fh.second;
        const long L = static_cast<long>(h.size());
        const dorvix::Filter<double> f = dorvix::real_filter(h.data(), static_cast<int>(L));
        const dorvix::StandardSynthesis gather(f);
        const long edge = 4 * (2 * L + 4);  // both branches' taps
        const long counts[] = {1, 2, 3, 5, 8, edge - 1, edge, edge + 1, edge + 6, 1027};
        for (long count : counts) {
            const Vec s = random_vec(count, seed++), d = random_vec(count, seed++);
            for (bool details : {true, false}) {
                const std::string label = std::string(fh.first) + ", " + std::to_string(count) +
                                          " coefficients" + (details ? "" : ", no details");
                const double *dp = details ? d.data() : nullptr;
                Vec want(2 * count, -99.0);
                gather.run(s.data(), dp, count, want.data());
                Vec got(2 * count, -99.0);
                std::copy(s.begin(), s.end(), got.begin() + count);
                EXPECT_TRUE(gather.run_in_place<true>(dp, count, got.data())) << label;
                EXPECT_EQ(got, want) << label;
                std::copy(s.begin(), s.end(), got.begin() + count);
                gather.run_in_place<false>(dp, count, got.data());
                EXPECT_EQ(got, want) << label;
                Vec checked(2 * count, -99.0);
                EXPECT_TRUE(gather.run_checked(s.data(), dp, count, checked.data())) << label;
                EXPECT_EQ(checked, want) << label;

                const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
                const long where[] = {0, count / 2, count - 1};
                for (double v : bad)
                    for (long k : where)
                        for (int branch = 0; branch < (details ? 2 : 1); ++branch) {
                            Vec s2 = s, d2 = d;
                            (branch == 0 ? s2 : d2)[k] = v;
                            const double *dp2 = details ? d2.data() : nullptr;
                            const std::string at = label + ", " + std::to_string(v) + " at " +
                                                   std::to_string(k) + " of branch " +
                                                   std::to_string(branch);
                            std::copy(s2.begin(), s2.end(), got.begin() + count);
                            EXPECT_FALSE(gather.run_in_place<true>(dp2, count, got.data())) << at;
                            EXPECT_FALSE(gather.run_checked(s2.data(), dp2, count, checked.data()))
                                << at;
                        }
            }
        }
    }
}

// A pyramid of standard periodic levels, from any level and with details
// missing, against its steps run one by one into levels of their own; the
// stationary inverse (which keeps its levels apart from the output) is
// covered by the round trips.  A value that is not finite anywhere is reported.
TEST(StandardSynthesis, PeriodicPyramidMatchesItsSteps) {
    const std::vector<std::pair<const char *, const Vec *>> filters = {
        {"haar", &haar}, {"d4", &d4}, {"la20", &la20}};
    unsigned seed = 301;
    for (const auto &fh : filters) {
        const Vec &h = *fh.second;
        const int L = static_cast<int>(h.size());
        const dorvix::Filter<double> f = dorvix::real_filter(h.data(), L);
        const dorvix::StandardSynthesis gather(f);
        // n = 3 * 2^J and 2^J: levels of odd and of even lengths down to 3 or 1.
        for (long odd : {1L, 3L})
            for (int J = 1; J <= 10; ++J) {
                const Pyramid p{odd << J, J, Transform::standard, Boundary::periodic};
                if (dorvix::pyramid_problem(p, L)) continue;
                std::vector<Vec> detail(J);
                std::vector<const double *> dp(J);
                for (int l = 0; l < J; ++l) {
                    detail[l] = random_vec(p.length(l), seed++);
                    dp[l] = l % 3 == 1 ? nullptr : detail[l].data();
                }
                for (int from = 0; from <= J; ++from)
                    for (bool smooth : {true, false}) {
                        const Vec s0 = random_vec(p.length(from), seed++);
                        const double *s = smooth ? s0.data() : nullptr;
                        Vec want = from == J ? (smooth ? s0 : Vec(p.n, 0.0)) : Vec();
                        for (int l = from; l < J; ++l) {
                            Vec fine(p.length(l + 1), -99.0);
                            gather.run(s, dp[l], p.length(l), fine.data());
                            want = fine;
                            s = want.data();
                        }
                        const std::string label = std::string(fh.first) + ", n = " +
                                                  std::to_string(p.n) + ", from level " +
                                                  std::to_string(from) +
                                                  (smooth ? "" : ", no smooth");
                        Vec got(p.n, -99.0);
                        bool finite = false;
                        dorvix::reconstruct(f, p, from, smooth ? s0.data() : nullptr, dp.data(),
                                            got.data(), &finite);
                        EXPECT_EQ(got, want) << label;
                        EXPECT_TRUE(finite) << label;
                        Vec plain(p.n, -99.0);
                        dorvix::reconstruct(f, p, from, smooth ? s0.data() : nullptr, dp.data(),
                                            plain.data());
                        EXPECT_EQ(plain, want) << label;
                    }
                // One value that is not finite, at either end or inside the
                // coarsest smooth level or any level of details.
                for (int l = -1; l < J; ++l) {
                    if (l >= 0 && !dp[l]) continue;
                    Vec s0 = random_vec(p.length(0), seed++);
                    std::vector<Vec> d2 = detail;
                    std::vector<const double *> dp2(J);
                    for (int k = 0; k < J; ++k) dp2[k] = dp[k] ? d2[k].data() : nullptr;
                    Vec &v = l < 0 ? s0 : d2[l];
                    v[(seed++) % v.size()] = std::nan("");
                    Vec got(p.n);
                    bool finite = true;
                    dorvix::reconstruct(f, p, 0, s0.data(), dp2.data(), got.data(), &finite);
                    EXPECT_FALSE(finite) << fh.first << ", n = " << p.n << ", level " << l;
                }
            }
    }
}

// With reflected ends the inverse is the periodic inverse of the continued
// pyramid (the signal followed by its mirror image), folded back: each value
// the mean of its own and its mirror image's, for any coefficients, from any
// level, either transform, to the bit; a value that is not finite is
// reported.
TEST(StandardSynthesis, ReflectedInverseFoldsThePeriodicOne) {
    const dorvix::Filter<double> f = dorvix::real_filter(la20.data(), 20);
    unsigned seed = 401;
    for (Transform t : {Transform::standard, Transform::stationary})
        for (long n : {5L, 12L, 37L}) {
            const Pyramid p{n, dorvix::deepest_levels(n, t, Boundary::symmetric, 20), t,
                            Boundary::symmetric};
            ASSERT_FALSE(dorvix::pyramid_problem(p, 20));
            const Pyramid q = p.transformed();
            std::vector<Vec> detail(p.levels);
            std::vector<const double *> dp(p.levels);
            for (int l = 0; l < p.levels; ++l) {
                detail[l] = random_vec(p.length(l), seed++);
                dp[l] = detail[l].data();
            }
            for (int from = 0; from < p.levels; ++from) {
                const Vec s0 = random_vec(p.length(from), seed++);
                Vec continued(q.n, -99.0), want(n, -99.0), got(n, -99.0);
                dorvix::reconstruct(f, q, from, s0.data(), dp.data(), continued.data());
                for (long i = 0; i < n; ++i) want[i] = 0.5 * (continued[i] + continued[2 * n - 1 - i]);
                bool finite = false;
                dorvix::reconstruct(f, p, from, s0.data(), dp.data(), got.data(), &finite);
                EXPECT_EQ(got, want) << dorvix::name_of(t) << ", n = " << n << ", from " << from;
                EXPECT_TRUE(finite);
            }
            detail[0][1] = std::nan("");
            Vec got(n);
            bool finite = true;
            const Vec s0 = random_vec(p.length(0), seed++);
            dorvix::reconstruct(f, p, 0, s0.data(), dp.data(), got.data(), &finite);
            EXPECT_FALSE(finite) << dorvix::name_of(t) << ", n = " << n;
        }
}

}  // namespace
