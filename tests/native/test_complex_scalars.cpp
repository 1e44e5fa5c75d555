// The complex scalar operations and the release of a complex vector.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dorvix_host.h"
#include "dorvix_kernels.h"
#include "host_stub.h"
#include "kernel_fixtures.h"

namespace {

using fixtures::ComplexKernels;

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

}  // namespace
