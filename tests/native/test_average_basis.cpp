// The average basis, real (av_basisWRAP) and complex (comAB_WRAP, comAB), with
// the packet copy and the rotations it is built from: the worked tables, and
// every allocation of the recursion failed in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorvix_host.h"
#include "dorvix_kernels.h"
#include "host_stub.h"
#include "kernel_fixtures.h"

namespace {

using fixtures::ABTables;
using fixtures::ComplexKernels;
using fixtures::RealKernels;
using fixtures::Vec;
using fixtures::expect_near_all;
using fixtures::kTol;
using fixtures::r2;

// ---- real -------------------------------------------------------------------

// Tables of the worked example: T = 1, N = 4, three rows.
struct Tables {
    Vec detail, smooth;
    Tables() : detail(12, 0.0), smooth(12, 0.0) {
        const double row0[4] = {-2, 2, 0, 0};
        const double row1[4] = {-r2, -r2, -r2, 3 * r2};
        for (int p = 0; p < 4; ++p) {
            detail[0 + 3 * p] = row0[p];
            detail[1 + 3 * p] = row1[p];
            detail[2 + 3 * p] = 1000.0 + p;  // row 2 is never read
            smooth[0 + 3 * p] = 5.0;
            smooth[1 + 3 * p] = 2000.0 + p;
            smooth[2 + 3 * p] = 3000.0 + p;
        }
    }
};

TEST_F(RealKernels, GetpacketCopiesAStridedPacket) {
    Tables t;
    int status = 0;
    double *packet = getpacket(t.detail.data(), 3, 1, 1, &status);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Vec(packet, packet + 2), (Vec{-r2, 3 * r2}));
    dorvix_free(packet);
    packet = getpacket(t.detail.data(), 3, 0, 3, &status);
    EXPECT_EQ(Vec(packet, packet + 1), Vec{0.0});
    dorvix_free(packet);
    EXPECT_EQ(host_stub::live_blocks(), 0);

    host_stub::fail_allocation(1);
    EXPECT_EQ(getpacket(t.detail.data(), 3, 1, 1, &status), nullptr);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(host_stub::live_blocks(), 0);
}

TEST_F(RealKernels, RotationsByOnePlace) {
    Vec v{1, 2, 3, 4};
    rotater(v.data(), 4);
    EXPECT_EQ(v, (Vec{2, 3, 4, 1}));
    v = Vec{1, 2, 3, 4};
    rotateback(v.data(), 4);
    EXPECT_EQ(v, (Vec{4, 1, 2, 3}));
    Vec one{7};
    rotater(one.data(), 1);
    rotateback(one.data(), 1);
    EXPECT_EQ(one, Vec{7});
}

TEST_F(RealKernels, AverageBasisWorkedExamples) {
    const Vec haar{r2, r2};
    const int L = 2, top = 1;
    {
        Tables t;
        Vec result(4, -99.0);
        int status = 5, len = 4;
        av_basisWRAP(t.detail.data(), t.smooth.data(), &len, &top, haar.data(), &L,
                     result.data(), &status);
        EXPECT_EQ(status, 0);
        expect_near_all(result, Vec{1, 2, 3, 4}, "worked example");
    }
    {
        Tables t;
        t.detail[0 + 3 * 1] = 0.0;
        Vec result(4, -99.0);
        int status = 0, len = 4;
        av_basisWRAP(t.detail.data(), t.smooth.data(), &len, &top, haar.data(), &L,
                     result.data(), &status);
        expect_near_all(result, Vec{1.25, 2.25, 2.75, 3.75}, "detail (0, 1) = 0");
    }
    {
        Tables t;
        Vec result(4, -99.0);
        int status = 0, len = 2;
        av_basisWRAP(t.detail.data(), t.smooth.data(), &len, &top, haar.data(), &L,
                     result.data(), &status);
        expect_near_all(result, Vec{1, 2, -99, -99}, "result_len 2");
        len = 0;
        result.assign(4, -99.0);
        av_basisWRAP(t.detail.data(), t.smooth.data(), &len, &top, haar.data(), &L,
                     result.data(), &status);
        EXPECT_EQ(result, Vec(4, -99.0));
    }
    EXPECT_EQ(host_stub::live_blocks(), 0);
    EXPECT_TRUE(host_stub::console.empty());
}

// Every allocation of the recursion, failed in turn: a status code of 1 to 3,
// the result untouched and every block already obtained released.
TEST_F(RealKernels, AverageBasisAllocationFailuresLeakNothing) {
    const Vec haar{r2, r2};
    const int L = 2, top = 1, len = 4;
    bool succeeded = false;
    std::vector<int> codes;
    for (long k = 1; k < 100 && !succeeded; ++k) {
        host_stub::reset();
        host_stub::fail_allocation(k);
        Tables t;
        Vec result(4, -99.0);
        int status = 0;
        av_basisWRAP(t.detail.data(), t.smooth.data(), &len, &top, haar.data(), &L,
                     result.data(), &status);
        EXPECT_EQ(host_stub::live_blocks(), 0) << "allocation " << k;
        if (status == 0) {
            succeeded = true;
            expect_near_all(result, Vec{1, 2, 3, 4}, "after every allocation succeeded");
        } else {
            codes.push_back(status);
            EXPECT_TRUE(status >= 1 && status <= 3) << "allocation " << k << " status " << status;
            EXPECT_EQ(result, Vec(4, -99.0)) << "allocation " << k;
        }
    }
    ASSERT_TRUE(succeeded);
    // The top node's vectors A and B, then the one workspace that holds every
    // vector below the top ("any other vector").
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 3}));
}

// ---- complex ----------------------------------------------------------------

int run_comAB_WRAP(const Vec &dre, const Vec &dim, const Vec &sre, const Vec &sim, int top,
                   int result_len, Vec &out_re, Vec &out_im) {
    const Vec a = {r2, r2}, g = {r2, -r2}, z = {0, 0};
    const int len = 2;
    int status = -7;
    comAB_WRAP(dre.data(), dim.data(), sre.data(), sim.data(), &result_len, &top, a.data(),
               z.data(), g.data(), z.data(), &len, out_re.data(), out_im.data(), &status);
    return status;
}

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

}  // namespace
