// The typed core built alone: decompositions and their inverses, the TI
// tables and reconstructions, and the average basis of complex filters
// against a plain recursion written from its definition.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "core_boundary.h"
#include "core_dwt.h"
#include "core_ti.h"
#include "core_types.h"
#include "dorvix_kernels.h"
#include "host_stub.h"
#include "test_fixtures.h"

namespace {

using dorvix::Boundary;
using dorvix::Complex;
using dorvix::Fault;
using dorvix::Input;
using dorvix::Problem;
using dorvix::Pyramid;
using dorvix::Transform;
using fixtures::Vec;
using fixtures::d4;
using fixtures::haar;
using fixtures::random_vec;
// The reference recursion computes in std::complex, apart from dorvix::Complex, so its products
// and sums come from the standard library and not from the code under test.
typedef std::complex<double> cx;

// Both hooks reset the host stub. TearDown runs even when a fatal ASSERT ends a test early, so
// nothing a test leaves in the stub reaches the next one.
class Core : public ::testing::Test {
  protected:
    void SetUp() override { host_stub::reset(); }
    void TearDown() override { host_stub::reset(); }
};

// Eight orthonormal low-pass taps: their sum is about 1.41421, the square root of 2, and their
// squares sum to 1. The round trips depend on this, because the inverse uses the same filter as
// the decomposition.
const Vec d8 = {0.2303778133088965,    0.7148465705529157,  0.6308807679298589,
                -0.027983769416859854, -0.18703481171909309, 0.030841381835560764,
                0.0328830116668852,    -0.010597401785069032};

// Decompose x and rebuild it; the largest difference.
double round_trip(const Vec &h, const Pyramid &p, const Vec &x) {
    const dorvix::Filter<double> f = dorvix::real_filter(h.data(), static_cast<int>(h.size()));
    // One array per level, 0 the coarsest. The signal itself counts as level p.levels and gets no
    // array here. The pointer tables s and d refer into these vectors, so the vectors must not be
    // resized again after the loop.
    std::vector<Vec> smooth(p.levels), detail(p.levels);
    std::vector<double *> s(p.levels), d(p.levels);
    for (int l = 0; l < p.levels; ++l) {
        smooth[l].resize(p.length(l));
        detail[l].resize(p.length(l));
        s[l] = smooth[l].data();
        d[l] = detail[l].data();
    }
    dorvix::decompose(f, p, x.data(), s.data(), d.data());
    // A table of double * does not convert to a table of const double *, so the detail pointers
    // are copied into one that reconstruct accepts.
    std::vector<const double *> dc(d.begin(), d.end());
    // The fill value lies far from the samples, so an output position that reconstruct leaves
    // unwritten shows up as a large difference.
    Vec out(p.n, -99.0);
    // Rebuilding starts from the coarsest smooth values. With zero levels the table s is empty and
    // s[0] would be out of range; the signal is then its own coarsest level.
    dorvix::reconstruct(f, p, 0, p.levels > 0 ? s[0] : x.data(), dc.data(), out.data());
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::fabs(out[i] - x[i]));
    return worst;
}

TEST_F(Core, DecomposeThenReconstructGivesTheSignalBack) {
    struct Case {
        const Vec *h;
        int n, levels;
        Transform type;
        Boundary boundary;
    };
    // The depths go up to what the lengths allow. 96 = 3 * 2^5 takes five halvings with periodic
    // ends; 8 reflected values become 16 = 2^4 and take four; 37 become 74, which halves once. The
    // stationary transform needs no even length, so 100 periodic values take six levels because
    // 2^6 = 64 does not exceed 100.
    const Case cases[] = {
        {&haar, 64, 6, Transform::standard, Boundary::periodic},
        {&d4, 96, 5, Transform::standard, Boundary::periodic},
        {&d8, 128, 4, Transform::standard, Boundary::symmetric},
        {&d4, 100, 2, Transform::standard, Boundary::symmetric},
        {&d8, 100, 6, Transform::stationary, Boundary::periodic},
        {&d4, 77, 4, Transform::stationary, Boundary::symmetric},
        {&haar, 5, 2, Transform::stationary, Boundary::symmetric},
        {&d8, 1000, 3, Transform::stationary, Boundary::symmetric},
        // Reflected ends continue the signal once: a filter longer than a
        // level, an odd length and the full depth of the 2n values.
        {&d8, 8, 4, Transform::standard, Boundary::symmetric},
        {&d8, 37, 1, Transform::standard, Boundary::symmetric},
        {&d8, 20, 5, Transform::stationary, Boundary::symmetric},
    };
    // The seed moves on with each case, so the signals differ between cases but repeat from run to
    // run.
    unsigned seed = 1;
    for (const Case &c : cases) {
        const Pyramid p{c.n, c.levels, c.type, c.boundary};
        const std::string label = std::to_string(c.h->size()) + " taps, n " + std::to_string(c.n) +
                                  ", " + std::to_string(c.levels) + " levels, " +
                                  dorvix::name_of(c.type) + " " + dorvix::name_of(c.boundary);
        // Fatal on purpose: a pyramid that is refused must not reach round_trip, which sizes its
        // arrays from it and checks nothing.
        ASSERT_FALSE(dorvix::pyramid_problem(p, static_cast<int>(c.h->size()))) << label;
        EXPECT_LT(round_trip(*c.h, p, random_vec(c.n, seed++)), 1e-11) << label;
    }
}

TEST_F(Core, PyramidProblemRefusesWhatTheDepthCannotTake) {
    // No filter is too long for either end; reflected ends take the depth of
    // the 2n values they transform.
    struct Case {
        Pyramid p;
        int taps;
        Fault fault;
        Input input;
    };
    // The limits sit on both sides of a boundary. 16 reflected values are transformed as 32 = 2^5,
    // so five levels pass and six are refused. 12 = 3 * 2^2 halves twice, so three are refused.
    // For the periodic stationary transform of 7 values, 2^2 <= 7 < 2^3 makes two the deepest. The
    // 40-tap rows pass, although the filter is longer than the signal.
    const Case cases[] = {
        {{16, 5, Transform::standard, Boundary::symmetric}, 40, Fault::none, Input::signal},
        {{16, 6, Transform::standard, Boundary::symmetric}, 2, Fault::deeper_than_halvings_mirrored,
         Input::levels},
        {{16, 5, Transform::stationary, Boundary::symmetric}, 40, Fault::none, Input::signal},
        {{16, 6, Transform::stationary, Boundary::symmetric}, 2, Fault::deeper_than_length_mirrored,
         Input::levels},
        {{16, 3, Transform::stationary, Boundary::periodic}, 40, Fault::none, Input::signal},
        {{12, 3, Transform::standard, Boundary::periodic}, 2, Fault::deeper_than_halvings,
         Input::levels},
        {{7, 3, Transform::stationary, Boundary::periodic}, 2, Fault::deeper_than_length,
         Input::levels},
        {{7, 2, Transform::stationary, Boundary::periodic}, 2, Fault::none, Input::signal},
        {{0, 0, Transform::stationary, Boundary::periodic}, 2, Fault::no_values, Input::signal},
        {{8, 1, Transform::standard, Boundary::periodic}, 0, Fault::no_taps, Input::filter},
        {{8, -1, Transform::standard, Boundary::periodic}, 2, Fault::negative_levels,
         Input::levels},
    };
    for (const Case &c : cases) {
        const Problem problem = dorvix::pyramid_problem(c.p, c.taps);
        EXPECT_EQ(problem.fault, c.fault) << c.p.n << " values, " << c.taps << " taps";
        // An accepted pyramid still answers input(), and the table expects Input::signal for it,
        // so the fault has to be looked at first.
        EXPECT_EQ(problem.input(), c.input) << c.p.n << " values, " << c.taps << " taps";
    }
    // The values a refusal carries: the levels asked, the signal's length,
    // the depth.
    const Problem deep =
        dorvix::pyramid_problem(Pyramid{12, 4, Transform::standard, Boundary::symmetric}, 7);
    EXPECT_EQ(deep.fault, Fault::deeper_than_halvings_mirrored);
    // The 12 values are transformed as 24 = 3 * 2^3, so the depth reported is 3 and not the 2 of
    // the bare signal, while the length reported stays the caller's 12.
    EXPECT_EQ(deep.value[0], 4);
    EXPECT_EQ(deep.value[1], 12);
    EXPECT_EQ(deep.value[2], 3);
    // The standard transform counts exact halvings: 96 = 3 * 2^5 gives 5. The stationary one takes
    // the whole part of the base-2 logarithm: 64 <= 96 < 128 gives 6.
    EXPECT_EQ(dorvix::full_depth(96, Transform::standard), 5);
    EXPECT_EQ(dorvix::full_depth(96, Transform::stationary), 6);
    EXPECT_EQ(dorvix::full_depth(1, Transform::stationary), 0);
    // The default depth: the full depth of the values transformed.
    EXPECT_EQ(dorvix::deepest_levels(96, Transform::standard, Boundary::periodic, 76), 5);
    // Reflection doubles the count first: 192 = 3 * 2^6 gives 6. The 76 taps do not lower the
    // answer.
    EXPECT_EQ(dorvix::deepest_levels(96, Transform::standard, Boundary::symmetric, 76), 6);
    // 7 is odd and cannot be halved at all. Reflected it becomes 14, which halves once, and in the
    // stationary case 8 <= 14 < 16 gives 3.
    EXPECT_EQ(dorvix::deepest_levels(7, Transform::standard, Boundary::periodic, 4), 0);
    EXPECT_EQ(dorvix::deepest_levels(7, Transform::standard, Boundary::symmetric, 4), 1);
    EXPECT_EQ(dorvix::deepest_levels(7, Transform::stationary, Boundary::symmetric, 4), 3);
    EXPECT_EQ(dorvix::deepest_levels(0, Transform::stationary, Boundary::symmetric, 4), 0);
    // Level lengths: the signal at level J, twice the periodic ones below.
    const Pyramid p{12, 2, Transform::standard, Boundary::symmetric};
    // Level 2 reports the caller's 12 values, though 24 are transformed. Level 1 is half of 24,
    // again 12, and level 0 is 6, so neighbouring levels need not differ by a factor of two at the
    // top.
    EXPECT_EQ(p.length(2), 12);
    EXPECT_EQ(p.length(1), 12);
    EXPECT_EQ(p.length(0), 6);
    const Pyramid q{12, 2, Transform::stationary, Boundary::symmetric};
    // The stationary transform does not halve, so each level below the signal keeps all 24 values.
    EXPECT_EQ(q.length(1), 24);
    EXPECT_EQ(q.rows(), 24);
    // With zero levels nothing is transformed and the count stays at 12. The extra parentheses
    // keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ((Pyramid{12, 0, Transform::stationary, Boundary::symmetric}.rows()), 12);
}

// The typed decomposition and the registered kernel give the same bits with
// periodic ends.  (With reflected ends the kernel reflects every level, the
// typed one transforms the continued signal: see the next test.)
TEST_F(Core, TypedDecompositionEqualsTheRegisteredKernel) {
    const int n = 32, J = 3;
    const Vec x = random_vec(n, 7);
    // The kernel takes its integer codes by address, so this is a variable; 1 stands for periodic
    // ends here, matching Boundary::periodic below.
    int boundary = 1;
    for (int type = 1; type <= 2; ++type) {
        {
            const Pyramid p{n, J, type == 1 ? Transform::standard : Transform::stationary,
                            Boundary::periodic};
            const dorvix::Filter<double> f = dorvix::real_filter(d4.data(), 4);
            std::vector<Vec> smooth(J), detail(J);
            std::vector<double *> s(J), d(J);
            // Kernel layout: levels stacked from 0 upward.
            std::vector<int> sf(J + 1, 0), sl(J + 1), so(J + 1), df(J, 0), dl(J), doff(J);
            int ssize = 0, dsize = 0;
            // For the standard type the widths are 4, 8, 16 and 32, so the smooth offsets are 0,
            // 4, 12 and 28 in an array of 60, and the detail offsets 0, 4 and 12 in one of 28. For
            // the stationary type each width is 32, giving 128 and 96.
            for (int l = 0; l <= J; ++l) {
                const int w = static_cast<int>(p.length(l));
                sl[l] = w - 1;
                so[l] = ssize;
                ssize += w;
                // Level J is the signal: the kernel needs room for it among the smooth values, but
                // it has no detail, and decompose gets it as x.
                if (l < J) {
                    smooth[l].resize(w);
                    detail[l].resize(w);
                    s[l] = smooth[l].data();
                    d[l] = detail[l].data();
                    dl[l] = w - 1;
                    doff[l] = dsize;
                    dsize += w;
                }
            }
            dorvix::decompose(f, p, x.data(), s.data(), d.data());
            Vec ks(ssize, 0.0), kd(dsize, 0.0);
            // The kernel reads its input from the finest block of the smooth array, so the signal
            // must be in place at so[J] before the call.
            std::copy(x.begin(), x.end(), ks.begin() + so[J]);
            int len = 4, levels = J, status = 0;
            wavedecomp(ks.data(), kd.data(), d4.data(), &len, &levels, sf.data(), sl.data(),
                       so.data(), df.data(), dl.data(), doff.data(), &type, &boundary, &status);
            ASSERT_EQ(status, 0);
            for (int l = 0; l < J; ++l) {
                // Vectors are compared with ==, without a tolerance, so even a different order of
                // additions in one of the two implementations can fail here.
                EXPECT_EQ(smooth[l], Vec(ks.begin() + so[l], ks.begin() + so[l] + sl[l] + 1))
                    << "type " << type << " boundary " << boundary << " level " << l;
                EXPECT_EQ(detail[l], Vec(kd.begin() + doff[l], kd.begin() + doff[l] + dl[l] + 1))
                    << "type " << type << " boundary " << boundary << " level " << l;
            }
        }
    }
}

// With reflected ends the typed decomposition is the periodic one of the
// signal followed by its mirror image, to the bit, real and complex.
TEST_F(Core, ReflectedDecompositionIsThePeriodicOneOfTheContinuedSignal) {
    // An odd length, so the standard transform can run only because the continued signal has 26
    // values.
    const int n = 13;
    const Vec x = random_vec(n, 8);
    Vec xe(x);
    // The last sample is repeated at the join: x[12] is followed by x[12] again and the sequence
    // ends with x[0].
    xe.insert(xe.end(), x.rbegin(), x.rend());
    std::vector<Complex> z(n), ze(2 * n);
    // The imaginary part is the signal reversed and negated, so swapped parts or a lost sign would
    // change the result.
    for (int i = 0; i < n; ++i) z[i] = Complex{x[i], -x[n - 1 - i]};
    // Positions from n on read backward: i = 13 takes z[12] and i = 25 takes z[0], the same mirror
    // as in xe.
    for (int i = 0; i < 2 * n; ++i) ze[i] = z[i < n ? i : 2 * n - 1 - i];
    const dorvix::Filter<double> f = dorvix::real_filter(d8.data(), 8);
    // Nothing is inverted here, so the two complex filters need not form an orthonormal pair.
    // Their taps merely have nonzero imaginary parts, apart from the first low-pass one.
    std::vector<Complex> lo(8), hi(8);
    for (int m = 0; m < 8; ++m) {
        lo[m] = Complex{d8[m], 0.25 * m};
        hi[m] = Complex{-d8[7 - m], 0.5};
    }
    const dorvix::Filter<Complex> g = dorvix::complex_filter(lo.data(), hi.data(), 8);
    for (Transform t : {Transform::standard, Transform::stationary}) {
        // The deepest pyramid allowed: 26 = 2 * 13 gives one level for the standard transform, and
        // 16 <= 26 < 32 gives four for the stationary one.
        const Pyramid p{n, dorvix::deepest_levels(n, t, Boundary::symmetric, 8), t,
                        Boundary::symmetric};
        // This pyramid describes the continued signal, so it is used with the doubled inputs xe
        // and ze, while p goes with x and z.
        const Pyramid q = p.transformed();
        const int J = p.levels;
        std::vector<Vec> a(2 * J), b(2 * J);
        std::vector<std::vector<Complex>> ca(2 * J), cb(2 * J);
        std::vector<double *> as(J), ad(J), bs(J), bd(J);
        std::vector<Complex *> cas(J), cad(J), cbs(J), cbd(J);
        for (int l = 0; l < J; ++l) {
            ASSERT_EQ(p.length(l), q.length(l));
            for (int k = 0; k < 2; ++k) {
                // Smooth values go to index 2l and detail to 2l + 1. The two sides start from
                // different fills, 0 and 1, so a position that neither call writes makes the
                // comparison fail instead of passing unnoticed.
                a[2 * l + k].assign(p.length(l), 0.0);
                b[2 * l + k].assign(p.length(l), 1.0);
                ca[2 * l + k].assign(p.length(l), Complex{0, 0});
                cb[2 * l + k].assign(p.length(l), Complex{1, 1});
            }
            as[l] = a[2 * l].data(), ad[l] = a[2 * l + 1].data();
            bs[l] = b[2 * l].data(), bd[l] = b[2 * l + 1].data();
            cas[l] = ca[2 * l].data(), cad[l] = ca[2 * l + 1].data();
            cbs[l] = cb[2 * l].data(), cbd[l] = cb[2 * l + 1].data();
        }
        dorvix::decompose(f, p, x.data(), as.data(), ad.data());
        dorvix::decompose(f, q, xe.data(), bs.data(), bd.data());
        EXPECT_EQ(a, b) << dorvix::name_of(t);
        dorvix::decompose(g, p, z.data(), cas.data(), cad.data());
        dorvix::decompose(g, q, ze.data(), cbs.data(), cbd.data());
        // Comparing one element at a time lets a failure name the array, even k for smooth and odd
        // k for detail, and the position in it.
        for (int k = 0; k < 2 * J; ++k)
            for (size_t i = 0; i < ca[k].size(); ++i)
                EXPECT_TRUE(ca[k][i] == cb[k][i]) << dorvix::name_of(t) << " " << k << " " << i;
    }
}

// ---- TI tables -------------------------------------------------------------

TEST_F(Core, TiTablesWorkedExamplesAndTheirRebuild) {
    const Vec x = {1, 2, 3, 4, 5, 6, 7, 8};
    const dorvix::TiShape s = dorvix::ti_shape(8);
    Vec S(4 * 8), D(4 * 8);
    dorvix::ti_sum_difference(x.data(), s, S.data(), D.data());
    // The tables are stored by column with four rows, so row r is every fourth value starting at
    // r.
    auto row = [&](const Vec &t, int r) {
        Vec v;
        for (int c = 0; c < 8; ++c) v.push_back(t[r + 4 * c]);
        return v;
    };
    // The first four sums pair the signal as it stands, 1+2, 3+4, 5+6, 7+8; the last four pair it
    // rotated right by one, 8+1, 2+3, 4+5, 6+7. Each further row treats each packet the same way:
    // 3+7 = 10 and 11+15 = 26, then rotated 15+3 = 18 and 7+11 = 18.
    EXPECT_EQ(row(S, 1), (Vec{3, 7, 11, 15, 9, 5, 9, 13}));
    EXPECT_EQ(row(S, 2), (Vec{10, 26, 18, 18, 14, 22, 22, 14}));
    EXPECT_EQ(row(S, 3), Vec(8, 36));
    // Differences are left minus right over the same pairs, so the wrapped pair gives 8-1 = 7
    // among the -1 values.
    EXPECT_EQ(row(D, 1), (Vec{-1, -1, -1, -1, 7, -1, -1, -1}));
    EXPECT_EQ(row(D, 2), (Vec{-4, -4, 12, -4, 4, -4, 4, -4}));
    EXPECT_EQ(row(D, 3), (Vec{-16, 16, 0, 0, -8, 8, 8, -8}));
    // Weight one half: the halved differences rebuild the signal.
    Vec half(3 * 8);
    // Row 0 of D is dropped, so row r of the packed three-row table holds the differences of row r
    // + 1.
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 3; ++r) half[r + 3 * c] = D[r + 1 + 4 * c] / 2;
    // From a sum s and a difference d the left part is s/2 + d/2 and the right s/2 - d/2, hence
    // the negated copy. At the top, 36 and -16 give 18 - 8 = 10 and 18 + 8 = 26, the first two
    // sums of row 2.
    Vec neg(half);
    for (double &v : neg) v = -v;
    Vec z(8);
    dorvix::ti_rebuild(36, {half.data(), 3}, {neg.data(), 3}, 3, 8, 0.5, z.data());
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(z[i], x[i], 1e-12) << i;
}

TEST_F(Core, TiTablesOfLengthsThatAreNotPowersOfTwo) {
    const Vec x = {1, 2, 3};
    const dorvix::TiShape s = dorvix::ti_shape(3);
    ASSERT_EQ(s.J, 1);
    Vec S(2 * 3), D(2 * 3), L(2 * 3), P(2 * 3 * 1);
    dorvix::ti_sum_difference(x.data(), s, S.data(), D.data());
    // Read by column, two rows each: row 0 is the signal 1, 2, 3 and row 1 is 3, 3, 0. One level
    // pairs just the first two values, once as (1, 2) and once rotated as (2, 1); the third column
    // has no pair and gets 0.
    EXPECT_EQ(S, (Vec{1, 3, 2, 3, 3, 0}));
    EXPECT_EQ(D, (Vec{1, -1, 2, 1, 3, 0}));
    dorvix::ti_log_ratio(x.data(), s, L.data());
    // The rotated pair has its two values exchanged, so its log ratio is the negative of the
    // first.
    EXPECT_DOUBLE_EQ(L[1], std::log(1.0) - std::log(2.0));
    EXPECT_DOUBLE_EQ(L[3], std::log(2.0) - std::log(1.0));
    EXPECT_EQ(L[5], 0.0);
    dorvix::ti_parents(x.data(), s, P.data());
    // For each column the left and right value of its pair lie side by side: (1, 2), (2, 1), and
    // zeros for the column without a pair.
    EXPECT_EQ(P, (Vec{1, 2, 2, 1, 0, 0}));
}

// ---- the complex average basis against its definition ----------------------

// One complex inverse step from m smooth and m detail values, periodic:
// output n = sum_k a[n - 2k] c[k] + g[n - 2k] d[k] (plain products).
std::vector<cx> plain_step(const std::vector<cx> &c, const std::vector<cx> &d,
                           const std::vector<cx> &a, const std::vector<cx> &g) {
    // c and d must have equal length, as must the two filters, since one index runs over both
    // members of each pair.
    const int m = static_cast<int>(c.size()), L = static_cast<int>(a.size());
    std::vector<cx> out(2 * m, 0.0);
    for (int k = 0; k < m; ++k)
        for (int f = 0; f < L; ++f) {
            // Positions wrap around the output as often as the filter needs. With m = 1 and four
            // taps, f = 0, 1, 2, 3 lands on 0, 1, 0, 1, so two taps add up at each place.
            const int n = ((2 * k + f) % (2 * m) + 2 * m) % (2 * m);
            out[n] += a[f] * c[k] + g[f] * d[k];
        }
    return out;
}

// The node (level, packets a, b) as the average basis defines it: rebuild from
// each packet and its subtree, rotate the second right by one, average.
struct PlainAverageBasis {
    // The members are references, so the tables and filters must outlive the object; the test uses
    // it within a single expression over its own locals.
    const std::vector<cx> &detail, &smooth;  // column-major tables, `rows` rows
    int rows;
    const std::vector<cx> &lo, &hi;

    std::vector<cx> packet(int level, int b) const {
        std::vector<cx> v;
        // Packet b of a level holds 2^level values, starting at column b * 2^level of row level.
        // Packet 1 of level 2 is columns 4 to 7.
        for (int i = 0; i < (1 << level); ++i) v.push_back(detail[level + ((b << level) + i) * rows]);
        return v;
    }
    std::vector<cx> node(int level, int a, int b) const {
        std::vector<cx> A, B;
        // The recursion ends with one smooth and one detail value per packet. Smooth values are
        // read from row 0 alone; above it they come from the recursion.
        if (level == 0) {
            A = plain_step({smooth[a * rows]}, {detail[a * rows]}, lo, hi);
            B = plain_step({smooth[b * rows]}, {detail[b * rows]}, lo, hi);
        } else {
            // The children of packet a one level down are 2a and 2a + 1. Their average has 2^level
            // values, as many as packet(level, a), which plain_step requires.
            A = plain_step(node(level - 1, 2 * a, 2 * a + 1), packet(level, a), lo, hi);
            B = plain_step(node(level - 1, 2 * b, 2 * b + 1), packet(level, b), lo, hi);
        }
        std::vector<cx> out(A.size());
        // Entry 0 takes the last value of B: with four values, out[0] = (A[0] + B[3]) / 2 and
        // out[1] = (A[1] + B[0]) / 2. Adding B.size() before the subtraction keeps the unsigned
        // index from going below zero.
        for (size_t i = 0; i < A.size(); ++i) out[i] = (A[i] + B[(i + B.size() - 1) % B.size()]) * 0.5;
        return out;
    }
};

TEST_F(Core, ComplexAverageBasisWithComplexHighPassMatchesItsDefinition) {
    // Complex taps in both filters, with imaginary parts that differ from tap
    // to tap, so that a conjugated or misplaced tap in either part shows.
    const std::vector<cx> a = {{0.48, 0.11}, {0.83, -0.07}, {0.22, 0.19}, {-0.13, 0.05}};
    const std::vector<cx> g = {{-0.13, -0.21}, {-0.22, 0.09}, {0.83, 0.16}, {-0.48, -0.04}};
    Vec are, aim, gre, gim;
    for (int i = 0; i < 4; ++i) {
        are.push_back(a[i].real());
        aim.push_back(a[i].imag());
        gre.push_back(g[i].real());
        gim.push_back(g[i].imag());
    }
    // Top 0 reaches the base case at once, with two output values and four taps that wrap; top 4
    // gives 32 values and four nested averages.
    for (int top = 0; top <= 4; ++top) {
        // The node at level top reads rows 0 to top, so the recursion leaves the last row of the
        // tables unread.
        const int rows = top + 2, n = 2 << top;
        // The seed bases lie 20 apart and top adds at most 4, so the four tables never share a
        // seed.
        const Vec dre = random_vec(rows * n, 11 + top), dim = random_vec(rows * n, 31 + top),
                  sre = random_vec(rows * n, 51 + top), sim = random_vec(rows * n, 71 + top);
        std::vector<cx> detail(rows * n), smooth(rows * n);
        for (int i = 0; i < rows * n; ++i) {
            detail[i] = cx(dre[i], dim[i]);
            smooth[i] = cx(sre[i], sim[i]);
        }
        const std::vector<cx> want = PlainAverageBasis{detail, smooth, rows, a, g}.node(top, 0, 1);
        Vec re(n), im(n);
        // Starting at -1 shows that the kernel itself sets the status to 0.
        int status = -1, len = 4;
        comAB_WRAP(dre.data(), dim.data(), sre.data(), sim.data(), &n, &top, are.data(),
                   aim.data(), gre.data(), gim.data(), &len, re.data(), im.data(), &status);
        ASSERT_EQ(status, 0);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(re[i], want[i].real(), 1e-12) << "top " << top << " [" << i << "]";
            EXPECT_NEAR(im[i], want[i].imag(), 1e-12) << "top " << top << " [" << i << "]";
        }
    }
}

}  // namespace

// ---- the normal distribution and empirical Bayes ------------------------------

#include "core_eb.h"
#include "core_normal.h"

namespace {

TEST_F(Core, NormalTailsAndQuantilesAgreeWithTheirDefinitions) {
    namespace nm = dorvix::normal;
    // Quantile and lower tail undo each other across the range.
    for (double p : {1e-300, 1e-20, 1e-5, 0.01, 0.2, 0.5, 0.7, 0.99, 1 - 1e-10}) {
        const double q = nm::quantile(p);
        // The ratio is tested because an absolute difference would pass for p = 1e-300 whatever
        // the result.
        EXPECT_NEAR(nm::lower(q) / p, 1.0, 1e-12) << p;
    }
    EXPECT_EQ(nm::quantile(0.5), 0.0);
    EXPECT_NEAR(nm::quantile(0.975), 1.959963984540054, 1e-15);
    // The log upper tail: direct where the tail is representable, Mills'
    // ratio beyond; the two meet at 5 and the far tail follows the
    // asymptotic phi(x) / x (1 - 1/x^2 + 3/x^4), whose next term is 15/x^6.
    EXPECT_NEAR(nm::log_upper(5.0), std::log(0.5 * std::erfc(5.0 / std::sqrt(2.0))), 1e-13);
    // The logarithm falls by about 5.2 per unit here, so a step of 1e-9 moves it by some 5e-9; a
    // larger jump would mean the two forms do not meet.
    EXPECT_NEAR(nm::log_upper(5.0 + 1e-9), nm::log_upper(5.0), 1e-7);
    for (double x : {10.0, 30.0, 60.0}) {
        const double asym = nm::log_density(x) - std::log(x) + std::log1p(-1 / (x * x) + 3 / (x * x * x * x));
        EXPECT_NEAR(nm::log_upper(x), asym, 20 / std::pow(x, 6)) << x;
    }
    // The value is about -6e-16, so the tolerance of 1e-30 asks for nearly full relative
    // precision. Taking the logarithm of 1 minus the tail would lose it, since that difference is
    // rounded to steps of about 1e-16.
    EXPECT_NEAR(nm::log_upper(-8.0), std::log1p(-nm::lower(-8.0)), 1e-30);
}

// A level's median (eb::Median) against the posterior's formula written out
// from the parts: the same value and slope to the bit, across the point
// nine sd past a where it stops taking the weight's exponential, for
// weights whose odds move that point.
TEST_F(Core, LevelMedianIsTheFormulasToTheBit) {
    namespace eb = dorvix::eb;
    for (double w : {1e-4, 0.01, 0.3, 1.0}) {
        for (double a : {0.1, 0.7, 3.0, 1.25}) {
            const eb::Median median(eb::Prior{w, a});
            // The range begins half a unit before a + 9 and runs well past it, so both ways of
            // computing are met for each prior.
            for (double x = a + 8.5; x < a + 40; x += 0.173) {
                for (double v : {x, -x}) {
                    const eb::Parts p = eb::parts(v, a);
                    const double wt = eb::posterior_weight(p.logG, w), z0 = p.A / (2 * wt);
                    // When z0 reaches 1 neither branch runs, and the median and its slope stay 0.
                    double value = 0, slope = 0;
                    // Here z0 is 1/2, whose quantile is 0, so the general branch would give the
                    // same value with slope 1; this case skips the quantile.
                    if (z0 < 1 && p.A == 1 && p.dA == 0 && wt == 1) {
                        value = p.ax - a;
                        slope = 1;
                    } else if (z0 < 1) {
                        const double q = dorvix::normal::quantile(z0);
                        value = std::max(p.ax - a - q, 0.0);
                        const double dz0 = (wt * p.dA - (1 - wt) * p.A * (p.ax - a)) / (2 * wt);
                        // The quantile's derivative is one over the density at q, which gives the
                        // slope below. Where the value is cut off at 0 the median is flat and the
                        // slope is 0.
                        slope = value > 0 ? 1 - dz0 / dorvix::normal::density(q) : 0.0;
                    }
                    const eb::Shrunk s = median(v);
                    // The formula works on the size of v, so the value takes its sign back here,
                    // while the slope is the same for v and -v.
                    EXPECT_EQ(s.value, v < 0 ? -value : value) << w << " " << a << " " << v;
                    EXPECT_EQ(s.slope, slope) << w << " " << a << " " << v;
                }
            }
        }
    }
}

TEST_F(Core, PosteriorMedianIsZeroUpToItsThresholdAndOddBeyond) {
    for (double w : {0.02, 0.2, 0.9}) {
        for (double a : {0.2, 0.5, 2.0}) {
            const double t = dorvix::eb::threshold(w, a);
            EXPECT_EQ(dorvix::eb::posterior_median(t * (1 - 1e-9), w, a).value, 0.0) << w << " " << a;
            // The added 1e-9 keeps the point clear of the threshold even if t is very small.
            EXPECT_GT(dorvix::eb::posterior_median(t * (1 + 1e-6) + 1e-9, w, a).value, 0.0) << w << " " << a;
            for (double x : {t + 0.5, t + 3, 25.0}) {
                const auto up = dorvix::eb::posterior_median(x, w, a);
                const auto down = dorvix::eb::posterior_median(-x, w, a);
                EXPECT_EQ(up.value, -down.value);
                // shrinks towards zero, and far out by a
                EXPECT_LT(up.value, x);
                EXPECT_GT(up.value, 0.0);
                // the slope is the derivative of the median
                const double h = 1e-6;
                // A central difference. The first two points lie at least 0.5 beyond t, so x - h
                // and x + h stay on the same side of the kink there.
                const double numeric = (dorvix::eb::posterior_median(x + h, w, a).value -
                                        dorvix::eb::posterior_median(x - h, w, a).value) / (2 * h);
                EXPECT_NEAR(up.slope, numeric, 1e-5 * std::max(1.0, std::fabs(numeric))) << x;
            }
            // Far out the spike at zero no longer matters and the shrinkage settles at a.
            EXPECT_NEAR(dorvix::eb::posterior_median(40, w, a).value, 40 - a, 1e-9);
            // weight_at inverts threshold
            EXPECT_NEAR(dorvix::eb::weight_at(t, a) / w, 1.0, 1e-8) << w << " " << a;
        }
    }
}

TEST_F(Core, MarginalLikelihoodFindsSparseAndDenseLevels) {
    // The fixed seed repeats the draws with one standard library, but the algorithm of
    // normal_distribution is left to the implementation, so the checks on the fitted weight must
    // not depend on exact draws.
    std::mt19937 gen(5);
    std::normal_distribution<double> normal;
    std::vector<double> noise(4000), signal(4000);
    for (size_t i = 0; i < noise.size(); ++i) {
        noise[i] = normal(gen);
        // One value in four gets an extra normal term with standard deviation 6, so about a
        // quarter of the level is signal.
        signal[i] = normal(gen) + (i % 4 == 0 ? 6 * normal(gen) : 0.0);
    }
    const auto empty = dorvix::eb::marginal_ml(noise.data(), 4000, 1, 4000);
    const auto full = dorvix::eb::marginal_ml(signal.data(), 4000, 1, 4000);
    // Pure noise: the weight at its floor, the universal threshold's.
    EXPECT_NEAR(empty.w, dorvix::eb::weight_at(std::sqrt(2 * std::log(4000.0)), empty.a), 1e-12);
    // The bounds are wide around the true share of 1/4, since the extra terms are often small
    // enough to pass for noise.
    EXPECT_GT(full.w, 0.1);
    EXPECT_LT(full.w, 0.6);
    // A stride fits on every stride-th value.
    std::vector<double> every_other;
    for (size_t i = 0; i < signal.size(); i += 2) every_other.push_back(signal[i]);
    const auto strided = dorvix::eb::marginal_ml(signal.data(), 4000, 2, 4000);
    // The strided call gives the full span of 4000 and the direct one its 2000 values. The last
    // argument stays 4000 in both, so the fits see the same numbers in the same order and must
    // agree exactly.
    const auto direct = dorvix::eb::marginal_ml(every_other.data(), 2000, 1, 4000);
    EXPECT_EQ(strided.w, direct.w);
    EXPECT_EQ(strided.a, direct.a);
}

}  // namespace
