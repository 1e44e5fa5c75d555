// Faults found by fuzzing, each guarded by the smallest call that showed it.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "dorvix_host.h"
#include "dorvix_kernels.h"
#include "host_stub.h"

namespace {

typedef std::vector<double> Vec;

class Regressions : public ::testing::Test {
  protected:
    void SetUp() override { host_stub::reset(); }
    void TearDown() override { host_stub::reset(); }
};

// A filter length of 0 or less means no taps.  conbar computed its tap range
// from n - L + 1 before looking at L, which overflowed for a length near
// INT_MIN and then read far outside the filter (found by the R-level fuzzer
// through av_basisWRAP with filter_len = -2147483647).
TEST_F(Regressions, ConbarHugeNegativeFilterLengthHasNoTaps) {
    const Vec c = {3.0}, d = {1.0}, h = {0.5, 0.5};
    for (int L : {0, -1, -2147483647, INT_MIN}) {
        Vec out(2, -99.0);
        conbar(c.data(), 1, 0, d.data(), 1, 0, h.data(), L, out.data(), 2, 0, 1, 1, 1);
        EXPECT_EQ(out, Vec(2, 0.0)) << "filter_len " << L;
    }
}

TEST_F(Regressions, AverageBasesWithHugeNegativeFilterLengthGiveZeros) {
    const int top = 2, n = 8, rows = top + 2;
    const Vec table(static_cast<size_t>(rows) * n, 1.5), h = {0.5, 0.5}, zero = {0.0, 0.0};
    for (int L : {0, -2147483647}) {
        Vec result(n, -99.0), im(n, -99.0);
        int status = -1;
        av_basisWRAP(table.data(), table.data(), &n, &top, h.data(), &L, result.data(), &status);
        EXPECT_EQ(status, 0) << "filter_len " << L;
        EXPECT_EQ(result, Vec(n, 0.0)) << "filter_len " << L;
        result.assign(n, -99.0);
        status = -1;
        comAB_WRAP(table.data(), table.data(), table.data(), table.data(), &n, &top, h.data(),
                   zero.data(), h.data(), zero.data(), &L, result.data(), im.data(), &status);
        EXPECT_EQ(status, 0) << "filter_len " << L;
        EXPECT_EQ(result, Vec(n, 0.0)) << "filter_len " << L;
        EXPECT_EQ(im, Vec(n, 0.0)) << "filter_len " << L;
        EXPECT_EQ(host_stub::live_blocks(), 0);
    }
}

}  // namespace
