// The pyramid decomposition, real (wavedecomp) and complex (comwd): levels,
// status codes and messages, the stationary spreading of the taps, and the
// stop when a symmetric extension would reach too far.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dorvix_kernels.h"
#include "host_stub.h"
#include "kernel_fixtures.h"
#include "oracles.h"

namespace {

using fixtures::ComplexKernels;
using fixtures::Decomposition;
using fixtures::Layout;
using fixtures::Pyramid;
using fixtures::RealKernels;
using fixtures::Vec;
using fixtures::daub4;
using fixtures::expect_near_all;
using fixtures::kStop;
using fixtures::naive_highpass;
using fixtures::naive_lowpass;
using fixtures::r2;
using fixtures::run_comwd;

// ---- real -------------------------------------------------------------------

TEST_F(RealKernels, WavedecompHaarWorkedExampleAndMessages) {
    Pyramid p(Vec{1, 2, 3, 4, 5, 6, 7, 8}, 3, false);
    // status is both read and written: 1 on entry asks for the console messages, and the kernel
    // then overwrites it with the result, 0 for success.
    int status = 1;
    p.run(Vec{r2, r2}, 1, 1, &status);
    EXPECT_EQ(status, 0);
    expect_near_all(p.smooth_level(2), Vec{3 * r2, 7 * r2, 11 * r2, 15 * r2}, "smooth 2");
    expect_near_all(p.detail_level(2), Vec{-r2, -r2, -r2, -r2}, "detail 2");
    // Each level filters the smooth level above it: (3 * r2 + 7 * r2) * r2 = 5, since r2 * r2 is
    // one half, and the matching detail is (3 - 7) / 2 = -2.
    expect_near_all(p.smooth_level(1), Vec{5, 13}, "smooth 1");
    expect_near_all(p.detail_level(1), Vec{-2, -2}, "detail 1");
    expect_near_all(p.smooth_level(0), Vec{18 * r2}, "smooth 0");
    expect_near_all(p.detail_level(0), Vec{-8 * r2}, "detail 0");
    EXPECT_EQ(host_stub::console,
              "Periodic boundary method\nStandard wavelet decomposition\n"
              "Decomposing into level: 2 1 0 \n");
    EXPECT_TRUE(host_stub::errors.empty());
}

TEST_F(RealKernels, WavedecompStatusCodesAndSilence) {
    const Vec data{1, 2, 3, 4};
    struct Case {
        int status_in, type, boundary, status_out;
        std::string console;
    };
    // The boundary is checked before the type, so type 3 with boundary 3 gives status 1, not 2. An
    // unknown boundary prints its message even in silent runs, while an unknown type is reported
    // on the console when messages were asked for. An incoming 2 stays silent and is cleared to 0.
    const Case cases[] = {
        {0, 1, 1, 0, ""},
        {2, 2, 2, 0, ""},
        {1, 2, 2, 0,
         "Symmetric boundary method\nStationary wavelet decomposition\n"
         "Decomposing into level: 1 0 \n"},
        {0, 1, 3, 1, "Unknown boundary correction method\n"},
        {1, 1, 0, 1, "Unknown boundary correction method\n"},
        {0, 3, 1, 2, ""},
        {1, 3, 1, 2, "Periodic boundary method\nUnknown decomposition type\n"},
        {0, 3, 3, 1, "Unknown boundary correction method\n"},
    };
    for (const Case &k : cases) {
        // The stub gathers console text across calls, so each case needs a clean start before its
        // exact comparison.
        host_stub::reset();
        Pyramid p(data, 2, k.type == 2);
        // Copies taken before the run show that a rejected code leaves both arrays, input level
        // included, as they were.
        const Vec smooth_before = p.smooth, detail_before = p.detail;
        int status = k.status_in;
        p.run(Vec{r2, r2}, k.type, k.boundary, &status);
        const std::string what = "status " + std::to_string(k.status_in) + " type " +
                                 std::to_string(k.type) + " boundary " +
                                 std::to_string(k.boundary);
        EXPECT_EQ(status, k.status_out) << what;
        EXPECT_EQ(host_stub::console, k.console) << what;
        if (k.status_out != 0) {
            EXPECT_EQ(p.smooth, smooth_before) << what;
            EXPECT_EQ(p.detail, detail_before) << what;
        }
    }
}

TEST_F(RealKernels, WavedecompWithoutLevels) {
    // Zero levels is a valid request: the messages still appear, with an empty level list, and the
    // status is 0.
    Pyramid p(Vec{5}, 0, false);
    int status = 1;
    p.run(Vec{r2, r2}, 1, 1, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(host_stub::console,
              "Periodic boundary method\nStandard wavelet decomposition\n"
              "Decomposing into level: \n");
}

TEST_F(RealKernels, WavedecompStationarySpreadsTheTaps) {
    Vec data;
    for (int i = 0; i < 8; ++i) data.push_back(std::cos(0.9 * i) + i);
    // Symmetric extension reaches one length only: two taps at spacing 4 fit.
    const Vec filters[2] = {daub4(), Vec{0.6, 0.8}};
    for (int boundary : {1, 2}) {
        // The boundary number picks the filter. With four taps at spacing 4, the last output would
        // read 7 + 3 * 4 = 19 and mirror to 16 - 19 - 1 = -4, which stops the run; two taps reach
        // 11, which mirrors to 4.
        const Vec &h = filters[boundary - 1];
        Pyramid p(data, 3, true);
        int status = 0;
        p.run(h, 2, boundary, &status);
        ASSERT_EQ(status, 0);
        Vec finer = data;
        int spacing = 1;  // level 2 adjacent taps, level 1 two apart, level 0 four
        for (int l = 2; l >= 0; --l) {
            const Vec c = naive_lowpass(finer, 0, h, 0, 7, 1, spacing, boundary);
            EXPECT_EQ(p.smooth_level(l), c) << "smooth level " << l << " boundary " << boundary;
            EXPECT_EQ(p.detail_level(l), naive_highpass(finer, 0, h, 0, 7, 1, spacing, boundary))
                << "detail level " << l << " boundary " << boundary;
            // The smooth result becomes the next input after the detail check, because both
            // filters of a level read the same finer level. It is the oracle's own result, so an
            // error in the kernel is not carried into later expectations.
            finer = c;
            spacing *= 2;
        }
    }
}

TEST_F(RealKernels, WavedecompSymmetricFilterLongerThanALevelStops) {
    Pyramid p(Vec{1, 2, 3, 4, 5, 6, 7, 8}, 3, false);
    const Vec h(6, 0.25);
    int status = 0;
    // The host stub throws where a run would stop, and ADD_FAILURE lets the checks below continue
    // if it does not.
    try {
        p.run(h, 1, 2, &status);
        ADD_FAILURE() << "no stop";
    } catch (const host_stub::Stopped &e) {
        EXPECT_EQ(std::string(e.what()), kStop);
    }
    // Levels 2 and 1 stay within one length of their ends; level 0 (two
    // coefficients) reads position 4, 2N - 4 - 1 = -1.
    EXPECT_EQ(host_stub::errors, "reflect: access error (-1,2)\n");
    // Finished levels stay in place after the stop. Level 2 reads up to 3 * 2 + 5 = 11 on eight
    // values, mirrored to 4, and level 1 up to 1 * 2 + 5 = 7 on four, mirrored to 0, so both
    // complete.
    const Vec level2 = naive_lowpass(Vec{1, 2, 3, 4, 5, 6, 7, 8}, 0, h, 0, 3, 2, 1, 2);
    EXPECT_EQ(p.smooth_level(2), level2);
    EXPECT_EQ(p.smooth_level(1), naive_lowpass(level2, 0, h, 0, 1, 2, 1, 2));
}

// The spacing doubles once per level computed: 31 stationary levels reach a
// spacing of 2^30 at level 0, and nothing doubles it past the int range.
TEST_F(RealKernels, StationarySpacingIsNotDoubledPastTheCoarsestLevel) {
    Pyramid p(Vec{3.0}, 31, true);
    int status = 0;
    p.run(Vec{0.5}, 2, 1, &status);
    EXPECT_EQ(status, 0);
    for (int l = 0; l < 31; ++l) {
        // One tap of 0.5 halves the value at each level, from 1.5 at level 30 to 3 * 2^-31 at
        // level 0. The high-pass applies -h[0] to the level above, which gives the same size with
        // a minus. Powers of two keep this exact.
        EXPECT_EQ(p.smooth_level(l), Vec{3.0 * std::pow(0.5, 31 - l)}) << l;
        EXPECT_EQ(p.detail_level(l), Vec{-3.0 * std::pow(0.5, 31 - l)}) << l;
    }
}

// ---- complex ----------------------------------------------------------------

Vec slice(const Vec &v, int from, int count) { return Vec(v.begin() + from, v.begin() + from + count); }

TEST_F(ComplexKernels, ComwdWorkedExampleHaarLike) {
    const Layout lay(3, 8, false);
    const Vec x = {1, 2, 3, 4, 5, 6, 7, 8}, zeros8(8, 0.0);
    const Vec a = {r2, r2}, g = {r2, -r2}, z2 = {0, 0};
    // The final arguments are type, boundary and incoming status; 0 asks for no messages, which
    // the console check at the end relies on.
    Decomposition d = run_comwd(lay, 3, x, zeros8, a, z2, g, z2, 1, 1, 0);
    EXPECT_EQ(d.status, 0);
    expect_near_all(slice(d.s_re, lay.so[2], 4), {3 * r2, 7 * r2, 11 * r2, 15 * r2}, "smooth 2");
    expect_near_all(slice(d.d_re, lay.doff[2], 4), {-r2, -r2, -r2, -r2}, "detail 2");
    expect_near_all(slice(d.s_re, lay.so[1], 2), {5, 13}, "smooth 1");
    expect_near_all(slice(d.d_re, lay.doff[1], 2), {-2, -2}, "detail 1");
    expect_near_all(slice(d.s_re, lay.so[0], 1), {18 * r2}, "smooth 0");
    expect_near_all(slice(d.d_re, lay.doff[0], 1), {-8 * r2}, "detail 0");
    // so[3] is where the input level starts, so the loop covers the smooth levels computed from
    // it.
    for (int i = 0; i < lay.so[3]; ++i) EXPECT_EQ(d.s_im[i], 0.0) << i;
    for (int i = 0; i < lay.detail_size; ++i) EXPECT_EQ(d.d_im[i], 0.0) << i;
    EXPECT_EQ(host_stub::console, "");
}

TEST_F(ComplexKernels, ComwdVerboseMessages) {
    const Vec x(8, 1.0), z8(8, 0.0), a = {r2, r2}, g = {r2, -r2}, z2 = {0, 0};
    struct Case { int levels, type, boundary; const char *text; };
    const Case cases[] = {
        {3, 1, 1, "Periodic boundary method\nStandard wavelet decomposition\n"
                  "Decomposing into level: 2 1 0 \n"},
        {3, 2, 2, "Symmetric boundary method\nStationary wavelet decomposition\n"
                  "Decomposing into level: 2 1 0 \n"},
        {0, 1, 1, "Periodic boundary method\nStandard wavelet decomposition\n"
                  "Decomposing into level: \n"},
    };
    for (const Case &c : cases) {
        host_stub::reset();
        const Layout lay(c.levels, 8, c.type == 2);
        // A decimated run needs 2^levels inputs, so zero levels leaves a single value; a
        // stationary run keeps all eight at each level.
        const Vec xs(x.begin(), x.begin() + (c.type == 2 ? 8 : (1 << c.levels)));
        const Vec zs(xs.size(), 0.0);
        Decomposition d = run_comwd(lay, c.levels, xs, zs, a, z2, g, z2, c.type, c.boundary, 1);
        EXPECT_EQ(d.status, 0) << c.text;
        EXPECT_EQ(host_stub::console, c.text);
    }
}

TEST_F(ComplexKernels, ComwdRejectsCodesBeforeTouchingArrays) {
    const Layout lay(2, 4, false);
    const Vec x = {1, 2, 3, 4}, z4(4, 0.0), a = {r2, r2}, g = {r2, -r2}, z2 = {0, 0};
    struct Case { int type, boundary, status_in, status_out; const char *text; };
    const Case cases[] = {
        {1, 0, 0, 1, "Unknown boundary correction method\n"},  // even when silent
        {3, 0, 0, 1, "Unknown boundary correction method\n"},  // boundary checked first
        {3, 1, 0, 2, ""},
        {3, 2, 1, 2, "Symmetric boundary method\nUnknown decomposition type\n"},
    };
    for (const Case &c : cases) {
        host_stub::reset();
        Decomposition d = run_comwd(lay, 2, x, z4, a, z2, g, z2, c.type, c.boundary, c.status_in);
        const std::string what = "type " + std::to_string(c.type) + " boundary " +
                                 std::to_string(c.boundary);
        EXPECT_EQ(d.status, c.status_out) << what;
        EXPECT_EQ(host_stub::console, c.text) << what;
        // The loop ends at so[2] because the input x sits from there on and is not zero.
        for (int i = 0; i < lay.so[2]; ++i) EXPECT_EQ(d.s_re[i], 0.0) << what;
        for (double v : d.d_re) EXPECT_EQ(v, 0.0) << what;
    }
}

TEST_F(ComplexKernels, ComwdStationaryDoublesTheTapSpacing) {
    // A unit impulse at position 0 and the two-tap filter (1, i): level l's
    // smooth output n picks up the impulse at n = 0 (tap 0) and at
    // n = -spacing mod N (tap 1), spacing 1 for the finest level, then 2.
    const int n = 8;
    const Layout lay(2, n, true);
    Vec x_re(n, 0.0), x_im(n, 0.0);
    x_re[0] = 1;
    const Vec a_re = {1, 0}, a_im = {0, 1}, g_re = {1, 0}, g_im = {0, -1};
    Decomposition d = run_comwd(lay, 2, x_re, x_im, a_re, a_im, g_re, g_im, 2, 1, 0);
    ASSERT_EQ(d.status, 0);
    Vec want_re(n, 0.0), want_im(n, 0.0);
    want_re[0] = 1;
    // Output 7 reads position 7 + 1 = 8, which wraps to the impulse at 0 through the tap i.
    want_im[7] = 1;
    expect_near_all(slice(d.s_re, lay.so[1], n), want_re, "smooth 1 re");
    expect_near_all(slice(d.s_im, lay.so[1], n), want_im, "smooth 1 im");
    // Level 0 takes taps two apart: out n = s[n] + i s[n+2] over level 1's
    // (1 at 0, i at 7): 1 at 0, i at 7, i at 6 (from 1 at 0), i*i = -1 at 5.
    want_re.assign(n, 0.0);
    want_im.assign(n, 0.0);
    // These values depend on the doubled spacing: with adjacent taps, output 7 would be i + i = 2i
    // and output 6 would be i * i = -1, leaving output 5 at zero.
    want_re[0] = 1;
    want_im[7] = 1;
    want_im[6] = 1;
    want_re[5] = -1;
    expect_near_all(slice(d.s_re, lay.so[0], n), want_re, "smooth 0 re");
    expect_near_all(slice(d.s_im, lay.so[0], n), want_im, "smooth 0 im");
}

TEST_F(ComplexKernels, ComwdSymmetricTooFarStops) {
    // Six taps on a level of two: symmetric extension reaches only one level
    // length beyond an end.
    const Layout lay(1, 2, false);
    const Vec x = {1, 2}, z = {0, 0}, f(6, 0.5), fz(6, 0.0);
    try {
        run_comwd(lay, 1, x, z, f, fz, f, fz, 1, 2, 0);
        FAIL() << "no stop";
    } catch (const host_stub::Stopped &e) {
        EXPECT_STREQ(e.what(), "This should not happen. Stopping.\n");
    }
    // Output 0 needs positions 0 to 5. Positions 2 and 3 still mirror to 1 and 0, but 4 gives 2 *
    // 2 - 4 - 1 = -1, the first number in the message; the second is the level length.
    EXPECT_EQ(host_stub::errors, "reflect: access error (-1,2)\n");
}

}  // namespace
