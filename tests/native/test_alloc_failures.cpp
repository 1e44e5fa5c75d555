// Allocation failures of the average-basis recursions at every depth: each
// allocation of a whole call, failed in turn, must give a documented status
// code, leave the caller's result arrays untouched and release every block
// the call obtained (the sanitizer build also checks for leaks and for reads
// of released blocks).  The worked-example tests fail every allocation of a
// top level 1 call; deeper trees add failures inside an inner node whose
// children are inner nodes too.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "dorvix_host.h"
#include "dorvix_kernels.h"
#include "host_stub.h"
#include "test_fixtures.h"

namespace {

using fixtures::Vec;
using fixtures::d4;


// A packet table of top level T (T + 2 rows, 2^(T+1) columns) with distinct
// values, so that a result of the wrong node would show.
Vec table(int top, double scale) {
    const int rows = top + 2, columns = 2 << top;
    Vec t(static_cast<size_t>(rows) * columns);
    for (size_t i = 0; i < t.size(); ++i) t[i] = scale * std::sin(1.0 + static_cast<double>(i));
    return t;
}

class AllocationFailures : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { host_stub::reset(); }
    void TearDown() override { host_stub::reset(); }
};

TEST_P(AllocationFailures, RealAverageBasisEveryAllocation) {
    const int top = GetParam(), n = 2 << top, L = 4;
    const Vec detail = table(top, 1.0), smooth = table(top, 2.0);
    const Vec untouched(n, -99.0);

    Vec want(untouched);
    int status = 0;
    av_basisWRAP(detail.data(), smooth.data(), &n, &top, d4.data(), &L, want.data(), &status);
    ASSERT_EQ(status, 0);

    std::set<int> codes;
    for (long k = 1;; ++k) {
        ASSERT_LT(k, 100000) << "the call never finished";
        host_stub::reset();
        host_stub::fail_allocation(k);
        Vec result(untouched);
        status = -1;
        av_basisWRAP(detail.data(), smooth.data(), &n, &top, d4.data(), &L, result.data(),
                     &status);
        EXPECT_EQ(host_stub::live_blocks(), 0) << "top " << top << ", allocation " << k;
        if (status == 0) {
            EXPECT_EQ(result, want) << "top " << top << ": after every allocation succeeded";
            break;
        }
        codes.insert(status);
        EXPECT_TRUE(status >= 1 && status <= 3) << "allocation " << k << " status " << status;
        EXPECT_EQ(result, untouched) << "top " << top << ", allocation " << k;
    }
    EXPECT_EQ(codes, (std::set<int>{1, 2, 3})) << "top " << top;
}

TEST_P(AllocationFailures, ComplexAverageBasisEveryAllocation) {
    const int top = GetParam(), n = 2 << top, L = 4;
    const Vec dre = table(top, 1.0), dim = table(top, -0.5), sre = table(top, 2.0),
              sim = table(top, 0.25);
    const Vec g = {d4[3], -d4[2], d4[1], -d4[0]}, ai = {0.1, 0, -0.1, 0.05},
              gi = {0, 0.2, 0, -0.2};
    const Vec untouched(n, -99.0);

    auto run = [&](Vec &re, Vec &im) {
        int status = -1;
        comAB_WRAP(dre.data(), dim.data(), sre.data(), sim.data(), &n, &top, d4.data(), ai.data(),
                   g.data(), gi.data(), &L, re.data(), im.data(), &status);
        return status;
    };
    Vec want_re(untouched), want_im(untouched);
    ASSERT_EQ(run(want_re, want_im), 0);

    std::set<int> codes;
    for (long k = 1;; ++k) {
        ASSERT_LT(k, 100000) << "the call never finished";
        host_stub::reset();
        host_stub::fail_allocation(k);
        Vec re(untouched), im(untouched);
        const int status = run(re, im);
        EXPECT_EQ(host_stub::live_blocks(), 0) << "top " << top << ", allocation " << k;
        if (status == 0) {
            EXPECT_EQ(re, want_re) << "top " << top;
            EXPECT_EQ(im, want_im) << "top " << top;
            break;
        }
        codes.insert(status);
        EXPECT_TRUE(status >= 1 && status <= 5) << "allocation " << k << " status " << status;
        EXPECT_EQ(re, untouched) << "top " << top << ", allocation " << k;
        EXPECT_EQ(im, untouched) << "top " << top << ", allocation " << k;
    }
    EXPECT_EQ(codes, (std::set<int>{1, 2, 3, 4, 5})) << "top " << top;
}

INSTANTIATE_TEST_SUITE_P(TopLevels, AllocationFailures, ::testing::Values(0, 1, 2, 3, 4));

}  // namespace
