// Complex kernels: scalar operations, complex filtering, the complex pyramid
// decomposition and the complex average basis.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dorvix_host.h"
#include "dorvix_kernels.h"
#include "host_stub.h"

namespace {

// The worked examples are sums of a few products of 1/sqrt(2): a handful of
// roundings away from the exact value.
const double kTol = 1e-12;
const double r2 = 1.0 / std::sqrt(2.0);

typedef std::vector<double> Vec;

class ComplexKernels : public ::testing::Test {
  protected:
    void SetUp() override { host_stub::reset(); }
    void TearDown() override { host_stub::reset(); }
};

void expect_near_all(const Vec &got, const Vec &want, const std::string &what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], kTol) << what << " [" << i << "]";
}

// A pyramid layout in which smooth level l and detail level l hold `width(l)`
// coefficients from logical index 0, levels stacked from 0 upward.
struct Layout {
    std::vector<int> sf, sl, so, df, dl, doff;
    int smooth_size = 0, detail_size = 0;

    Layout(int levels, int n, bool stationary) {
        for (int l = 0; l <= levels; ++l) {
            const int w = stationary ? n : (1 << l);
            sf.push_back(0);
            sl.push_back(w - 1);
            so.push_back(smooth_size);
            smooth_size += w;
            if (l < levels) {
                df.push_back(0);
                dl.push_back(w - 1);
                doff.push_back(detail_size);
                detail_size += w;
            }
        }
        if (levels == 0) {  // keep the detail arrays addressable
            df.push_back(0);
            dl.push_back(-1);
            doff.push_back(0);
        }
    }
};

struct Decomposition {
    Vec s_re, s_im, d_re, d_im;
    int status;
};

Decomposition run_comwd(const Layout &lay, int levels, const Vec &x_re, const Vec &x_im,
                        const Vec &a_re, const Vec &a_im, const Vec &g_re, const Vec &g_im,
                        int type, int boundary, int status_in) {
    Decomposition out;
    out.s_re.assign(lay.smooth_size, 0.0);
    out.s_im.assign(lay.smooth_size, 0.0);
    out.d_re.assign(lay.detail_size + 1, 0.0);
    out.d_im.assign(lay.detail_size + 1, 0.0);
    for (size_t i = 0; i < x_re.size(); ++i) {
        out.s_re[lay.so[levels] + i] = x_re[i];
        out.s_im[lay.so[levels] + i] = x_im[i];
    }
    const int len = static_cast<int>(a_re.size());
    const int unread = 0;
    out.status = status_in;
    comwd(out.s_re.data(), out.s_im.data(), &unread, out.d_re.data(), out.d_im.data(), &unread,
          a_re.data(), a_im.data(), g_re.data(), g_im.data(), &len, &levels, lay.sf.data(),
          lay.sl.data(), lay.so.data(), lay.df.data(), lay.dl.data(), lay.doff.data(), &type,
          &boundary, &out.status);
    return out;
}

Vec slice(const Vec &v, int from, int count) { return Vec(v.begin() + from, v.begin() + from + count); }

}  // namespace

TEST_F(ComplexKernels, ScalarOperations) {
    double re = 0, im = 0;
    comadd(1, 2, 3, 4, &re, &im);
    EXPECT_EQ(re, 4);
    EXPECT_EQ(im, 6);
    comsub(1, 2, 3, 4, &re, &im);
    EXPECT_EQ(re, -2);
    EXPECT_EQ(im, -2);
    commul(1, 2, 3, 4, &re, &im);  // plain product, no conjugation
    EXPECT_EQ(re, -5);
    EXPECT_EQ(im, 10);
    comdiv(-5, 10, 3, 4, &re, &im);
    EXPECT_EQ(re, 1);
    EXPECT_EQ(im, 2);
}

TEST_F(ComplexKernels, DivisionByZeroGivesIeeeValues) {
    double re = 0, im = 0;
    comdiv(1, 2, 0, 0, &re, &im);  // 0/0 in both parts
    EXPECT_TRUE(std::isnan(re));
    EXPECT_TRUE(std::isnan(im));
    // |y|^2 underflows to 0 while the numerators do not: infinities.
    comdiv(1, -1, 1e-200, 0, &re, &im);
    EXPECT_EQ(re, std::numeric_limits<double>::infinity());
    EXPECT_EQ(im, -std::numeric_limits<double>::infinity());
}

TEST_F(ComplexKernels, DestroyReleasesArraysAndRecord) {
    ComplexVector *v = static_cast<ComplexVector *>(dorvix_malloc(sizeof(ComplexVector)));
    v->re = static_cast<double *>(dorvix_malloc(3 * sizeof(double)));
    v->im = static_cast<double *>(dorvix_malloc(3 * sizeof(double)));
    EXPECT_EQ(host_stub::live_blocks(), 3);
    destroycomplex(v);
    EXPECT_EQ(host_stub::live_blocks(), 0);
}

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

TEST_F(ComplexKernels, ComconDIsComconC) {
    const Vec in_re = {0.3, -1.2, 2.5, 0.7, -0.4, 1.9, 3.1, -2.2};
    const Vec in_im = {1.1, 0.2, -0.5, 2.4, -1.7, 0.6, -0.9, 0.8};
    const Vec f_re = {0.48, 0.84, 0.22, -0.13}, f_im = {-0.2, 0.31, 0.07, 0.5};
    struct Case { int type, spacing, boundary, first, last; };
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

TEST_F(ComplexKernels, ComwdWorkedExampleHaarLike) {
    const Layout lay(3, 8, false);
    const Vec x = {1, 2, 3, 4, 5, 6, 7, 8}, zeros8(8, 0.0);
    const Vec a = {r2, r2}, g = {r2, -r2}, z2 = {0, 0};
    Decomposition d = run_comwd(lay, 3, x, zeros8, a, z2, g, z2, 1, 1, 0);
    EXPECT_EQ(d.status, 0);
    expect_near_all(slice(d.s_re, lay.so[2], 4), {3 * r2, 7 * r2, 11 * r2, 15 * r2}, "smooth 2");
    expect_near_all(slice(d.d_re, lay.doff[2], 4), {-r2, -r2, -r2, -r2}, "detail 2");
    expect_near_all(slice(d.s_re, lay.so[1], 2), {5, 13}, "smooth 1");
    expect_near_all(slice(d.d_re, lay.doff[1], 2), {-2, -2}, "detail 1");
    expect_near_all(slice(d.s_re, lay.so[0], 1), {18 * r2}, "smooth 0");
    expect_near_all(slice(d.d_re, lay.doff[0], 1), {-8 * r2}, "detail 0");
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
    want_im[7] = 1;
    expect_near_all(slice(d.s_re, lay.so[1], n), want_re, "smooth 1 re");
    expect_near_all(slice(d.s_im, lay.so[1], n), want_im, "smooth 1 im");
    // Level 0 takes taps two apart: out n = s[n] + i s[n+2] over level 1's
    // (1 at 0, i at 7): 1 at 0, i at 7, i at 6 (from 1 at 0), i*i = -1 at 5.
    want_re.assign(n, 0.0);
    want_im.assign(n, 0.0);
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
    EXPECT_EQ(host_stub::errors, "reflect: access error (-1,2)\n");
}

TEST_F(ComplexKernels, ComcbrWorkedExample) {
    const Vec s_re = {5, 13}, d_re = {-2, -2}, z2 = {0, 0};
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
    const double *a = guarded.data() + 1, *z = guarded_zero.data() + 1;
    const Vec c = {1, 10, 100, 1000, 10000, 100000, 1e6, 1e7}, zc(8, 0.0);
    for (int type : {2, 3, 0, -1}) {
        Vec out_re(8, -1.0), out_im(8, -1.0);
        comcbr(c.data(), zc.data(), 8, 0, 7, zc.data(), zc.data(), 8, 0, 7, a, z, a, z, 4,
               out_re.data(), out_im.data(), 8, 0, 7, type, 1);
        for (int i = 0; i < 8; ++i) {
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

namespace {

// The worked average-basis tables: N = 4 columns, T = 1, leading dimension 3.
struct ABTables {
    Vec detail, smooth, zeros;
    ABTables() : detail(12, 0.0), smooth(12, 0.0), zeros(12, 0.0) {
        const double row0[4] = {-2, 2, 0, 0};
        const double row1[4] = {-r2, -r2, -r2, 3 * r2};
        for (int p = 0; p < 4; ++p) {
            detail[0 + 3 * p] = row0[p];
            detail[1 + 3 * p] = row1[p];
            detail[2 + 3 * p] = 99;  // never read
            smooth[0 + 3 * p] = 5;
        }
    }
};

int run_comAB_WRAP(const Vec &dre, const Vec &dim, const Vec &sre, const Vec &sim, int top,
                   int result_len, Vec &out_re, Vec &out_im) {
    const Vec a = {r2, r2}, g = {r2, -r2}, z = {0, 0};
    const int len = 2;
    int status = -7;
    comAB_WRAP(dre.data(), dim.data(), sre.data(), sim.data(), &result_len, &top, a.data(),
               z.data(), g.data(), z.data(), &len, out_re.data(), out_im.data(), &status);
    return status;
}

}  // namespace

TEST_F(ComplexKernels, ComABWorkedExample) {
    ABTables t;
    Vec re(4, -1), im(4, -1);
    EXPECT_EQ(run_comAB_WRAP(t.detail, t.zeros, t.smooth, t.zeros, 1, 4, re, im), 0);
    expect_near_all(re, {1, 2, 3, 4}, "re");
    EXPECT_EQ(im, Vec(4, 0.0));
    EXPECT_EQ(host_stub::live_blocks(), 0);

    // The same tables in the imaginary parts come out in the imaginary parts.
    Vec re2(4, -1), im2(4, -1);
    EXPECT_EQ(run_comAB_WRAP(t.zeros, t.detail, t.zeros, t.smooth, 1, 4, re2, im2), 0);
    EXPECT_EQ(re2, Vec(4, 0.0));
    EXPECT_EQ(im2, re);

    // Detail (row 0, column 1) zeroed.
    t.detail[3] = 0;
    EXPECT_EQ(run_comAB_WRAP(t.detail, t.zeros, t.smooth, t.zeros, 1, 4, re, im), 0);
    expect_near_all(re, {1.25, 2.25, 2.75, 3.75}, "re, detail (0,1) zeroed");

    // A shorter result_len copies only the leading values.
    Vec re3(4, -1), im3(4, -1);
    EXPECT_EQ(run_comAB_WRAP(t.detail, t.zeros, t.smooth, t.zeros, 1, 2, re3, im3), 0);
    EXPECT_EQ(re3[0], re[0]);
    EXPECT_EQ(re3[1], re[1]);
    EXPECT_EQ(re3[2], -1);
    EXPECT_EQ(im3[2], -1);
}

TEST_F(ComplexKernels, ComABAllocationFailureStatusAndNoLeak) {
    ABTables t;
    // Sweep the allocation that fails over every request of the call, until a
    // call finishes without meeting its failure.
    std::vector<int> seen;
    long k = 1;
    for (;; ++k) {
        host_stub::reset();
        host_stub::fail_allocation(k);
        Vec re(4, -1), im(4, -1);
        const int status = run_comAB_WRAP(t.detail, t.zeros, t.smooth, t.zeros, 1, 4, re, im);
        EXPECT_EQ(host_stub::live_blocks(), 0) << "failing request " << k;
        if (status == 0) break;
        seen.push_back(status);
        EXPECT_GE(status, 1) << "failing request " << k;
        EXPECT_LE(status, 5) << "failing request " << k;
        EXPECT_EQ(re, Vec(4, -1)) << "failing request " << k;
        EXPECT_EQ(im, Vec(4, -1)) << "failing request " << k;
        ASSERT_LT(k, 1000);
    }
    // The top node's four vectors are the first four requests, then the one
    // workspace of every vector below the top (status 3, "any other
    // vector"), and the result record last.
    EXPECT_EQ(seen, std::vector<int>({1, 2, 3, 4, 3, 5}));
}

TEST_F(ComplexKernels, ComABFailingResultRecordOfANode) {
    // Level 0 directly: four vectors, the workspace of the one-element
    // inputs, record.
    ABTables t;
    const Vec a = {r2, r2}, g = {r2, -r2}, z = {0, 0};
    host_stub::fail_allocation(6);
    int status = -1;
    ComplexVector *v = comAB(t.detail.data(), t.zeros.data(), t.smooth.data(), t.zeros.data(), 3,
                             0, 0, 1, a.data(), z.data(), g.data(), z.data(), 2, &status);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(host_stub::live_blocks(), 0);

    host_stub::reset();
    v = comAB(t.detail.data(), t.zeros.data(), t.smooth.data(), t.zeros.data(), 3, 0, 0, 1,
              a.data(), z.data(), g.data(), z.data(), 2, &status);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(host_stub::live_blocks(), 3);
    // Leaf pair 0, 1: A = (3, 7)/sqrt 2, B = (7, 3)/sqrt 2 before the exchange.
    EXPECT_NEAR(v->re[0], 3 * r2, kTol);
    EXPECT_NEAR(v->re[1], 7 * r2, kTol);
    destroycomplex(v);
    EXPECT_EQ(host_stub::live_blocks(), 0);
}

// With every imaginary part zero the complex kernels round exactly like the
// real ones.  The real detail branch derives its high-pass filter from the
// low-pass h (signs alternating, reading backward); for a two-tap h = (a, b)
// that is the forward filter g = (b, -a), so the complex transform with the
// high-pass (b, -a) reproduces the real one to the bit.
TEST_F(ComplexKernels, ZeroImaginaryPartsMatchTheRealKernelsBitForBit) {
    const Vec x = {0.37, -1.21, 2.53, 0.77, -0.41, 1.93, 3.17, -2.29};
    const Vec z8(8, 0.0);
    const Vec h4 = {0.4829629131445341, 0.8365163037378079, 0.2241438680420134,
                    -0.1294095225512604};
    const Vec z4(4, 0.0);
    for (int type : {1, 2}) {
        for (int boundary : {1, 2}) {
            for (int spacing : {1, 2}) {
                const int last = type == 1 ? 3 : 7;
                Vec real_out(last + 1), c_re(last + 1, 9.0), c_im(last + 1, 9.0);
                convolveC(x.data(), 8, 0, h4.data(), 4, real_out.data(), 0, last, type, spacing,
                          boundary);
                comconC(x.data(), z8.data(), 8, 0, h4.data(), z4.data(), 4, c_re.data(),
                        c_im.data(), last + 1, 0, last, type, spacing, boundary);
                EXPECT_EQ(c_re, real_out) << "type " << type << " boundary " << boundary;
                EXPECT_EQ(c_im, Vec(last + 1, 0.0));
            }
        }
    }

    const double a = 0.6, b = 0.8;
    const Vec h = {a, b}, g = {b, -a}, z2 = {0, 0};
    for (int type : {1, 2}) {
        for (int boundary : {1, 2}) {
            const bool stationary = type == 2;
            const Layout lay(3, 8, stationary);
            const int levels = 3;
            Decomposition c = run_comwd(lay, levels, x, z8, h, z2, g, z2, type, boundary, 0);
            Vec smooth(lay.smooth_size, 0.0), detail(lay.detail_size + 1, 0.0);
            for (int i = 0; i < 8; ++i) smooth[lay.so[levels] + i] = x[i];
            const int len = 2;
            int status = 0;
            wavedecomp(smooth.data(), detail.data(), h.data(), &len, &levels, lay.sf.data(),
                       lay.sl.data(), lay.so.data(), lay.df.data(), lay.dl.data(),
                       lay.doff.data(), &type, &boundary, &status);
            EXPECT_EQ(c.s_re, smooth) << "type " << type << " boundary " << boundary;
            EXPECT_EQ(c.d_re, detail) << "type " << type << " boundary " << boundary;
            EXPECT_EQ(c.s_im, Vec(lay.smooth_size, 0.0));
            EXPECT_EQ(c.d_im, Vec(lay.detail_size + 1, 0.0));
        }
    }

    // One reconstruction step.
    const Vec sc = {1.5, -0.25, 2.0, 0.75}, dc = {-1.0, 0.5, 0.125, 3.0}, z4b(4, 0.0);
    Vec real_step(8), c_re(8), c_im(8);
    conbar(sc.data(), 4, 0, dc.data(), 4, 0, h.data(), 2, real_step.data(), 8, 0, 7, 1, 1);
    comcbr(sc.data(), z4b.data(), 4, 0, 3, dc.data(), z4b.data(), 4, 0, 3, h.data(), z2.data(),
           g.data(), z2.data(), 2, c_re.data(), c_im.data(), 8, 0, 7, 1, 1);
    EXPECT_EQ(c_re, real_step);
    EXPECT_EQ(c_im, Vec(8, 0.0));

    // The average basis, over the worked tables with a non-Haar pair.
    ABTables t;
    Vec real_result(4), re(4), im(4);
    const int len = 2, top = 1, result_len = 4;
    int status = 0;
    av_basisWRAP(t.detail.data(), t.smooth.data(), &result_len, &top, h.data(), &len,
                 real_result.data(), &status);
    ASSERT_EQ(status, 0);
    comAB_WRAP(t.detail.data(), t.zeros.data(), t.smooth.data(), t.zeros.data(), &result_len, &top,
               h.data(), z2.data(), g.data(), z2.data(), &len, re.data(), im.data(), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(re, real_result);
    EXPECT_EQ(im, Vec(4, 0.0));
}
