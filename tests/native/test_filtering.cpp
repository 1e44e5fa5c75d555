// Filtering with decimation (convolveC/D, comconC/D) and the reconstruction
// step that inverts it (conbar, comcbr), real and complex, against the
// independent oracles and worked examples.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dorvix_kernels.h"
#include "kernel_fixtures.h"
#include "oracles.h"

namespace {

using fixtures::ComplexKernels;
using fixtures::Pyramid;
using fixtures::RealKernels;
using fixtures::Vec;
using fixtures::daub4;
using fixtures::expect_near_all;
using fixtures::naive_conbar;
using fixtures::naive_highpass;
using fixtures::naive_lowpass;
using fixtures::r2;

// ---- real filtering with decimation ------------------------------------------

TEST_F(RealKernels, ConvolveHaarWorkedExample) {
    const Vec x{1, 2, 3, 4, 5, 6, 7, 8};
    const Vec h{r2, r2};
    Vec c(4), d(4);
    convolveC(x.data(), 8, 0, h.data(), 2, c.data(), 0, 3, 1, 1, 1);
    convolveD(x.data(), 8, 0, h.data(), 2, d.data(), 0, 3, 1, 1, 1);
    expect_near_all(c, Vec{3 * r2, 7 * r2, 11 * r2, 15 * r2}, "smooth");
    expect_near_all(d, Vec{-r2, -r2, -r2, -r2}, "detail");
}

TEST_F(RealKernels, ConvolveFourTapsReadTheDocumentedPositions) {
    const Vec h{1, 2, 3, 4};
    // Unit input at position p: the output is the tap (with its sign) that reads p.
    const double low_n3[8] = {3, 4, 0, 0, 0, 0, 1, 2};     // positions 6 7 0 1
    // The high-pass walks backwards from 2n + 1. At n = 0, h[0] reads position 1 with a minus and
    // h[1] reads position 0 with a plus; h[2] and h[3] then read -1 and -2, which wrap to 7 and 6.
    // Hence -1, 2, -3 and 4 at those places.
    const double high_n0[8] = {2, -1, 0, 0, 0, 0, 4, -3};  // positions 1 0 7 6: - + - +
    for (int p = 0; p < 8; ++p) {
        Vec x(8, 0.0);
        x[p] = 1.0;
        Vec c(4), d(4);
        convolveC(x.data(), 8, 0, h.data(), 4, c.data(), 0, 3, 1, 1, 1);
        convolveD(x.data(), 8, 0, h.data(), 4, d.data(), 0, 3, 1, 1, 1);
        EXPECT_EQ(c[3], low_n3[p]) << "low-pass n=3, unit at " << p;
        EXPECT_EQ(d[0], high_n0[p]) << "high-pass n=0, unit at " << p;
    }
}

TEST_F(RealKernels, ConvolveMatchesTheOracleWithOffsetsSpacingsAndBoundaries) {
    Vec x;
    for (int i = 0; i < 11; ++i) x.push_back(std::sin(1.0 + 0.7 * i) + 0.1 * i);
    const Vec h{0.3, -0.2, 0.55, 0.125, -0.05};
    struct Case {
        int in_first, out_first, out_last, type, spacing, boundary;
    };
    // The rows mix shifted inputs, negative positions and output ranges beyond the signal. Rows
    // with boundary 2 must keep each read within one length of an end, because the extension stops
    // there: with 11 inputs, in_first 0, n = 10 and spacing 2, the last low-pass tap reads 18,
    // which mirrors to 22 - 18 - 1 = 3.
    const Case cases[] = {
        {0, 0, 5, 1, 1, 1},   {3, 1, 7, 1, 1, 1},   {-4, -3, 2, 1, 1, 1}, {0, 0, 10, 2, 1, 1},
        {2, -2, 12, 2, 2, 1}, {5, 0, 10, 2, 4, 1},  {0, 0, 5, 1, 1, 2},   {3, 1, 7, 1, 1, 2},
        {0, 0, 10, 2, 2, 2},  {-1, 0, 9, 2, 1, 2},
    };
    for (const Case &k : cases) {
        const std::string what = "in_first " + std::to_string(k.in_first) + " outputs " +
                                 std::to_string(k.out_first) + ".." + std::to_string(k.out_last) +
                                 " type " + std::to_string(k.type) + " spacing " +
                                 std::to_string(k.spacing) + " boundary " +
                                 std::to_string(k.boundary);
        const int count = k.out_last - k.out_first + 1;
        // The oracles take the step between outputs, not the type: 2 for type 1, which decimates,
        // and 1 for type 2, which keeps every position.
        const int s = k.type == 1 ? 2 : 1;
        Vec c(count), d(count);
        convolveC(x.data(), 11, k.in_first, h.data(), 5, c.data(), k.out_first, k.out_last, k.type,
                  k.spacing, k.boundary);
        convolveD(x.data(), 11, k.in_first, h.data(), 5, d.data(), k.out_first, k.out_last, k.type,
                  k.spacing, k.boundary);
        // Same taps, same order: equal to the bit.
        EXPECT_EQ(c, naive_lowpass(x, k.in_first, h, k.out_first, k.out_last, s, k.spacing,
                                   k.boundary))
            << what;
        EXPECT_EQ(d, naive_highpass(x, k.in_first, h, k.out_first, k.out_last, s, k.spacing,
                                    k.boundary))
            << what;
    }
}

TEST_F(RealKernels, ConvolveEmptyFilterAndEmptyRange) {
    const Vec x{1, 2, 3, 4};
    const Vec h{1, 1};
    Vec c(2, 7.0), d(2, 7.0);
    convolveC(x.data(), 4, 0, h.data(), 0, c.data(), 0, 1, 1, 1, 1);
    // A negative filter length counts as an empty filter: the whole output range is still filled
    // with zeros.
    convolveD(x.data(), 4, 0, h.data(), -3, d.data(), 0, 1, 1, 1, 1);
    EXPECT_EQ(c, Vec(2, 0.0));
    EXPECT_EQ(d, Vec(2, 0.0));
    Vec untouched(2, 7.0);
    // With first 1 and last 0 the output range is empty, so even a valid filter leaves the buffer
    // as it was.
    convolveC(x.data(), 4, 0, h.data(), 2, untouched.data(), 1, 0, 1, 1, 1);
    convolveD(x.data(), 4, 0, h.data(), 2, untouched.data(), 1, 0, 1, 1, 1);
    EXPECT_EQ(untouched, Vec(2, 7.0));
}

// ---- complex filtering with decimation ---------------------------------------

TEST_F(ComplexKernels, SingleTapIRotatesEveryOtherInput) {
    const Vec in_re = {1, 2, 3, 4, 5, 6}, in_im = {-1, -2, -3, -4, -5, -6};
    const Vec tap_re = {0}, tap_im = {1};
    Vec out_re(3), out_im(3);
    comconC(in_re.data(), in_im.data(), 6, 0, tap_re.data(), tap_im.data(), 1, out_re.data(),
            out_im.data(), 3, 0, 2, 1, 1, 1);
    // i * (cr + i ci) = -ci + i cr, read at 2n.
    EXPECT_EQ(out_re, Vec({1, 3, 5}));
    EXPECT_EQ(out_im, Vec({1, 3, 5}));
}

// comconD applies no sign flip or reversal of its own, unlike convolveD. A caller gets a high-pass
// by passing high-pass taps, so adding convolveD's sign rule here would alter the complex details.
TEST_F(ComplexKernels, ComconDIsComconC) {
    const Vec in_re = {0.3, -1.2, 2.5, 0.7, -0.4, 1.9, 3.1, -2.2};
    const Vec in_im = {1.1, 0.2, -0.5, 2.4, -1.7, 0.6, -0.9, 0.8};
    const Vec f_re = {0.48, 0.84, 0.22, -0.13}, f_im = {-0.2, 0.31, 0.07, 0.5};
    struct Case { int type, spacing, boundary, first, last; };
    // The row with outputs -3..9 at spacing 4 reads from -3 up to 9 + 3 * 4 = 21 on eight inputs.
    // Those map to 5 and to 21 - 16 = 5, so the periodic rule has to cope with more than one full
    // wrap.
    const Case cases[] = {{1, 1, 1, 0, 3}, {1, 1, 2, 0, 3}, {2, 1, 1, 0, 7},
                          {2, 2, 2, 0, 7}, {2, 4, 1, -3, 9}, {1, 1, 1, -2, 5}};
    for (const Case &c : cases) {
        const int count = c.last - c.first + 1;
        Vec c_re(count), c_im(count), d_re(count), d_im(count);
        comconC(in_re.data(), in_im.data(), 8, 0, f_re.data(), f_im.data(), 4, c_re.data(),
                c_im.data(), count, c.first, c.last, c.type, c.spacing, c.boundary);
        comconD(in_re.data(), in_im.data(), 8, 0, f_re.data(), f_im.data(), 4, d_re.data(),
                d_im.data(), count, c.first, c.last, c.type, c.spacing, c.boundary);
        const std::string what = "type " + std::to_string(c.type) + " spacing " +
                                 std::to_string(c.spacing) + " boundary " +
                                 std::to_string(c.boundary);
        EXPECT_EQ(c_re, d_re) << what;
        EXPECT_EQ(c_im, d_im) << what;
    }
}

TEST_F(ComplexKernels, ComconCReachesForwardThroughTheBoundary) {
    // Four taps on a level of 8: the last output (n = 3) reads 6, 7, 0, 1.
    Vec in_re(8, 0.0), in_im(8, 0.0);
    for (int i = 0; i < 8; ++i) in_re[i] = std::ldexp(1.0, i);  // one bit per position
    const Vec f_re = {1, 1, 1, 1}, f_im = {0, 0, 0, 0};
    Vec out_re(1), out_im(1);
    comconC(in_re.data(), in_im.data(), 8, 0, f_re.data(), f_im.data(), 4, out_re.data(),
            out_im.data(), 1, 3, 3, 1, 1, 1);
    EXPECT_EQ(out_re[0], 64 + 128 + 1 + 2);
    // Symmetric: positions 8 and 9 mirror to 7 and 6.
    comconC(in_re.data(), in_im.data(), 8, 0, f_re.data(), f_im.data(), 4, out_re.data(),
            out_im.data(), 1, 3, 3, 1, 1, 2);
    EXPECT_EQ(out_re[0], 64 + 128 + 128 + 64);
}

TEST_F(ComplexKernels, ComconCWithNoTapsWritesZeros) {
    const Vec in = {1, 2, 3, 4};
    Vec out_re(2, 9.0), out_im(2, 9.0);
    comconC(in.data(), in.data(), 4, 0, in.data(), in.data(), 0, out_re.data(), out_im.data(), 2,
            0, 1, 1, 1, 1);
    EXPECT_EQ(out_re, Vec({0, 0}));
    EXPECT_EQ(out_im, Vec({0, 0}));
    comconC(in.data(), in.data(), 4, 0, in.data(), in.data(), 2, out_re.data(), out_im.data(), 2,
            1, 0, 1, 1, 1);  // first > last: nothing written
    EXPECT_EQ(out_re, Vec({0, 0}));
}

// ---- real reconstruction step -----------------------------------------------

Vec conbar_periodic(const Vec &c, const Vec &d, const Vec &h, int out_count, int type = 1) {
    Vec out(out_count, -99.0);
    conbar(c.data(), static_cast<int>(c.size()), 0, d.data(), static_cast<int>(d.size()), 0,
           h.data(), static_cast<int>(h.size()), out.data(), out_count, 0, out_count - 1, type, 1);
    return out;
}

// Each smooth and detail pair yields two values, r2 * (c + d) and then r2 * (c - d). From 5 and -2
// come 3 * r2 and 7 * r2; from 1.5 and -0.25 come 1.25 * r2 and 1.75 * r2.
TEST_F(RealKernels, ConbarWorkedExamples) {
    const Vec haar{r2, r2};
    expect_near_all(conbar_periodic(Vec{5, 13}, Vec{-2, -2}, haar, 4),
                    Vec{3 * r2, 7 * r2, 11 * r2, 15 * r2}, "Haar level 2");
    expect_near_all(conbar_periodic(Vec{1.5}, Vec{-0.25}, haar, 2),
                    Vec{1.25 * r2, 1.75 * r2}, "leaf");
}

TEST_F(RealKernels, ConbarFourTapUnitResponses) {
    const Vec h{0.1, 0.2, 0.3, 0.4};
    // With one coefficient set to 1, the outputs are the taps it spreads to. Smooth k feeds
    // position n through h[n - 2k], so c[1] puts h[0] and h[1] at 2 and 3, while h[2] and h[3]
    // wrap round to 0 and 1.
    const Vec zero{0, 0}, c0{1, 0}, c1{0, 1};
    EXPECT_EQ(conbar_periodic(c0, zero, h, 4), (Vec{h[0], h[1], h[2], h[3]}));
    EXPECT_EQ(conbar_periodic(c1, zero, h, 4), (Vec{h[2], h[3], h[0], h[1]}));
    // The detail side is convolveD transposed: output 2k gets h[1] and 2k + 1 gets -h[0], while
    // h[3] and -h[2] belong at 2k - 2 and 2k - 1, which wrap to 2 and 3 for k = 0.
    EXPECT_EQ(conbar_periodic(zero, c0, h, 4), (Vec{h[1], -h[0], h[3], -h[2]}));
    EXPECT_EQ(conbar_periodic(zero, c1, h, 4), (Vec{h[3], -h[2], h[1], -h[0]}));
    const Vec c{1.5, -2.0}, d{0.75, 3.0};
    Vec out = conbar_periodic(c, d, h, 4);
    // The brackets matter. Smooth and detail products are summed apart and then added, and
    // floating-point addition is not associative, so regrouping could change the last bit and fail
    // this exact check. The value is about 0.15 - 0.6 + (0.15 + 1.2) = 0.9.
    EXPECT_EQ(out[0], h[0] * c[0] + h[2] * c[1] + (h[1] * d[0] + h[3] * d[1]));
}

TEST_F(RealKernels, ConbarMatchesTheOracleWithOffsets) {
    const Vec h{0.3, -0.2, 0.55, 0.125, -0.05, 0.4};
    const Vec c{1, -2, 3.5, 0.25, 7}, d{-1, 0.5, 2, -3, 0.125};
    struct Case {
        int c_first, d_first, out_first, out_last;
    };
    const Case cases[] = {{0, 0, 0, 9}, {2, -1, 3, 12}, {-3, 4, -6, 3}, {1, 1, 0, 0}};
    for (const Case &k : cases) {
        const int count = k.out_last - k.out_first + 1;
        Vec out(count);
        conbar(c.data(), 5, k.c_first, d.data(), 5, k.d_first, h.data(), 6, out.data(), count,
               k.out_first, k.out_last, 1, 1);
        EXPECT_EQ(out, naive_conbar(c, k.c_first, d, k.d_first, h, k.out_first, k.out_last, 2))
            << "c_first " << k.c_first << " d_first " << k.d_first << " outputs " << k.out_first
            << ".." << k.out_last;
    }
}

TEST_F(RealKernels, ConbarOutputPositionsFollowTheBoundaryRule) {
    // Six outputs into a vector of four: outputs 4 and 5 land on 0 and 1.
    const Vec h{r2, r2};
    Vec out(4, -99.0);
    // The temporaries live until the end of the full call expression, so their data() pointers
    // stay valid while conbar runs. Outputs 4 and 5 come from the third coefficient, 3, and
    // replace the r2 stored at 0 and 1; adding to it would give 4 * r2.
    conbar(Vec{1, 2, 3}.data(), 3, 0, Vec{0, 0, 0}.data(), 3, 0, h.data(), 2, out.data(), 4, 0, 5,
           1, 1);
    EXPECT_EQ(out, (Vec{3 * r2, 3 * r2, 2 * r2, 2 * r2}));
}

TEST_F(RealKernels, DecomposeThenConbarReproducesTheLevel) {
    Vec data;
    for (int i = 0; i < 16; ++i) data.push_back(std::sin(0.37 * i * i) + 0.05 * i);
    // Rebuilding with the same taps works because both filters are orthonormal; an arbitrary h
    // would not reproduce the level.
    for (const Vec &h : {Vec{r2, r2}, daub4()}) {
        Pyramid p(data, 4, false);
        int status = 0;
        p.run(h, 1, 1, &status);
        ASSERT_EQ(status, 0);
        for (int l = 0; l < 4; ++l) {
            // Each level is rebuilt from the stored coefficients, not from the previous rebuild,
            // so a failure points at one level. Level l yields 2 << l values; at l = 0 that is two
            // values from one smooth and one detail, where four taps are longer than the level and
            // have to wrap.
            const Vec rebuilt = conbar_periodic(p.smooth_level(l), p.detail_level(l), h, 2 << l);
            expect_near_all(rebuilt, p.smooth_level(l + 1),
                            "level " + std::to_string(l + 1) + ", " + std::to_string(h.size()) +
                                " taps");
        }
    }
}

TEST_F(RealKernels, ConbarLForwardsToConbar) {
    const Vec h = daub4();
    const Vec c{1, 2, 3, 4}, d{-1, 0.5, 0.25, 2};
    Vec by_value(8), by_address(8);
    conbar(c.data(), 4, 0, d.data(), 4, 0, h.data(), 4, by_value.data(), 8, 0, 7, 1, 1);
    const int c_len = 4, c_first = 0, d_len = 4, d_first = 0, L = 4, out_len = 8, out_first = 0,
              out_last = 7, type = 1, boundary = 1;
    conbarL(c.data(), &c_len, &c_first, d.data(), &d_len, &d_first, h.data(), &L,
            by_address.data(), &out_len, &out_first, &out_last, &type, &boundary);
    EXPECT_EQ(by_value, by_address);
}

// Types other than the standard one only ever use taps inside the filter, and
// a step of 0 (no finite set of taps) contributes nothing: no endless loop.
TEST_F(RealKernels, ConbarOtherTypesStayInsideTheFilter) {
    const Vec h{0.3, -0.2, 0.55, 0.125};
    const Vec c{1, -2, 3.5, 0.25}, d{-1, 0.5, 2, -3};
    Vec out = conbar_periodic(c, d, h, 8, 2);
    EXPECT_EQ(out, naive_conbar(c, 0, d, 0, h, 0, 7, 1));
    // Types 0 and 5 have no step. The result is zeros, not the helper's -99 fill, so the outputs
    // are still written.
    EXPECT_EQ(conbar_periodic(c, d, h, 8, 0), Vec(8, 0.0));
    EXPECT_EQ(conbar_periodic(c, d, h, 8, 5), Vec(8, 0.0));
}

// ---- complex reconstruction step --------------------------------------------

TEST_F(ComplexKernels, ComcbrWorkedExample) {
    const Vec s_re = {5, 13}, d_re = {-2, -2}, z2 = {0, 0};
    // comcbr takes the detail taps as given and flips no sign itself: with g = {r2, -r2}, output 1
    // is r2 * 5 + (-r2) * (-2) = 7 * r2.
    const Vec a = {r2, r2}, g = {r2, -r2};
    Vec out_re(4), out_im(4);
    comcbr(s_re.data(), z2.data(), 2, 0, 1, d_re.data(), z2.data(), 2, 0, 1, a.data(), z2.data(),
           g.data(), z2.data(), 2, out_re.data(), out_im.data(), 4, 0, 3, 1, 1);
    expect_near_all(out_re, {3 * r2, 7 * r2, 11 * r2, 15 * r2}, "re");
    EXPECT_EQ(out_im, Vec(4, 0.0));
}

TEST_F(ComplexKernels, ComcbrComplexTapsPlainProduct) {
    // One smooth and one detail value, outputs 0..1: out n = a[n] c + g[n] d.
    const Vec c_re = {2}, c_im = {1}, d_re = {-1}, d_im = {3};
    // No conjugation happens inside comcbr. Conjugated taps would turn output 0 into (1-2i)(2+i) -
    // i(-1+3i) = 7-2i instead of -3+4i, so a caller who wants conjugates must pass them in.
    const Vec a_re = {1, 0.5}, a_im = {2, -1}, g_re = {0, 1}, g_im = {1, 1};
    Vec out_re(2), out_im(2);
    comcbr(c_re.data(), c_im.data(), 1, 0, 0, d_re.data(), d_im.data(), 1, 0, 0, a_re.data(),
           a_im.data(), g_re.data(), g_im.data(), 2, out_re.data(), out_im.data(), 2, 0, 1, 1, 1);
    // (1+2i)(2+i) + i(-1+3i) = (0+5i) + (-3-i) = -3+4i
    // (0.5-i)(2+i) + (1+i)(-1+3i) = (2-1.5i) + (-4+2i) = -2+0.5i
    EXPECT_EQ(out_re, Vec({-3, -2}));
    EXPECT_EQ(out_im, Vec({4, 0.5}));
}

TEST_F(ComplexKernels, ComcbrOtherTypesStayInsideTheFilter) {
    // The filter sits between NaN guards: a tap read outside [0, L) would
    // poison the output.  Type 2 uses the taps n - k inside the filter; a
    // type without a step has no taps; neither may loop forever.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Vec guarded = {nan, 1, 2, 3, 4, nan};
    const Vec guarded_zero = {nan, 0, 0, 0, 0, nan};
    // Stepping past the leading NaN makes a[0] the first real tap, with a[-1] and a[4] as the
    // guards. Both vectors must outlive these pointers.
    const double *a = guarded.data() + 1, *z = guarded_zero.data() + 1;
    // Powers of ten keep each product in its own digit: output 3 reads 1234 when taps 4, 3, 2, 1
    // meet coefficients 0 to 3 in that order.
    const Vec c = {1, 10, 100, 1000, 10000, 100000, 1e6, 1e7}, zc(8, 0.0);
    for (int type : {2, 3, 0, -1}) {
        Vec out_re(8, -1.0), out_im(8, -1.0);
        comcbr(c.data(), zc.data(), 8, 0, 7, zc.data(), zc.data(), 8, 0, 7, a, z, a, z, 4,
               out_re.data(), out_im.data(), 8, 0, 7, type, 1);
        for (int i = 0; i < 8; ++i) {
            // NaN times zero is still NaN, so a stray read is caught even where the coefficient is
            // zero, as it is for all the details.
            EXPECT_FALSE(std::isnan(out_re[i])) << "type " << type << " output " << i;
            EXPECT_EQ(out_im[i], 0.0) << "type " << type << " output " << i;
        }
        if (type == 2) {
            // n = 3: k0 = 0, taps f = 3 - k for k = 0..3 -> 4*1 + 3*10 + 2*100 + 1*1000
            EXPECT_EQ(out_re[3], 4 + 30 + 200 + 1000);
            // n = 6: k from ceil(3/2) = 2, but f = 6 - k < 4 needs k >= 3
            EXPECT_EQ(out_re[6], 4 * 1000 + 3 * 10000 + 2 * 100000 + 1 * 1e6);
        } else {
            EXPECT_EQ(out_re, Vec(8, 0.0)) << "type " << type;
        }
    }
}

}  // namespace
