// The complex kernels with every imaginary part zero against the real ones,
// to the bit: filtering, decomposition, one reconstruction step and the
// average basis.
#include <gtest/gtest.h>

#include <vector>

#include "dorvix_kernels.h"
#include "kernel_fixtures.h"

namespace {

using fixtures::ABTables;
using fixtures::ComplexKernels;
using fixtures::Decomposition;
using fixtures::Layout;
using fixtures::Vec;
using fixtures::run_comwd;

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

}  // namespace
