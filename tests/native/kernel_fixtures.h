// What the tests of the kernels' C interface share: the tolerance of the
// worked examples, the fixtures that give every test a fresh stand-in host,
// the pyramid layouts the decompositions write into and the worked tables of
// the average basis.
#ifndef DORVIX_KERNEL_FIXTURES_H
#define DORVIX_KERNEL_FIXTURES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "dorvix_kernels.h"
#include "host_stub.h"
#include "test_fixtures.h"

namespace fixtures {

// The worked examples are short sums of products of 1/sqrt(2): a few
// roundings away from the exact values.
const double kTol = 1e-12;
const double r2 = 1.0 / std::sqrt(2.0);
const std::string kStop = "This should not happen. Stopping.\n";

// Four-tap Daubechies (extremal phase) low-pass filter, orthonormal.
inline Vec daub4() {
    const double s3 = std::sqrt(3.0);
    const double d = 4.0 * std::sqrt(2.0);
    return Vec{(1 + s3) / d, (3 + s3) / d, (3 - s3) / d, (1 - s3) / d};
}

// A fresh stand-in host around every test, so that no allocation count,
// planned failure or message of one test reaches the next.
class FreshHost : public ::testing::Test {
  protected:
    void SetUp() override { host_stub::reset(); }
    void TearDown() override { host_stub::reset(); }
};

class RealKernels : public FreshHost {};
class ComplexKernels : public FreshHost {};

inline void expect_near_all(const Vec &got, const Vec &want, const std::string &what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], kTol) << what << " [" << i << "]";
}

// Expect `call` to stop the host call with the boundary rule's error after
// writing exactly `errors` to the error stream.
template <class F>
void expect_stop(F call, const std::string &errors, const std::string &what) {
    host_stub::errors.clear();
    try {
        call();
        ADD_FAILURE() << what << ": no stop";
    } catch (const host_stub::Stopped &e) {
        EXPECT_EQ(std::string(e.what()), kStop) << what;
    }
    EXPECT_EQ(host_stub::errors, errors) << what;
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

// The real decomposition's arrays over a Layout, the data in the finest smooth
// level and -99 everywhere else, so that a coefficient left unwritten shows.
struct Pyramid : Layout {
    int J;
    Vec smooth, detail;

    Pyramid(const Vec &data, int levels, bool stationary)
        : Layout(levels, static_cast<int>(data.size()), stationary),
          J(levels),
          smooth(smooth_size, -99.0),
          detail(detail_size > 0 ? detail_size : 1, -99.0) {
        std::copy(data.begin(), data.end(), smooth.begin() + so[J]);
    }

    void run(const Vec &h, int type, int boundary, int *status) {
        const int L = static_cast<int>(h.size());
        wavedecomp(smooth.data(), detail.data(), h.data(), &L, &J, sf.data(), sl.data(), so.data(),
                   df.data(), dl.data(), doff.data(), &type, &boundary, status);
    }

    Vec smooth_level(int l) const {
        return Vec(smooth.begin() + so[l], smooth.begin() + so[l] + sl[l] - sf[l] + 1);
    }
    Vec detail_level(int l) const {
        return Vec(detail.begin() + doff[l], detail.begin() + doff[l] + dl[l] - df[l] + 1);
    }
};

struct Decomposition {
    Vec s_re, s_im, d_re, d_im;
    int status;
};

inline Decomposition run_comwd(const Layout &lay, int levels, const Vec &x_re, const Vec &x_im,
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

}  // namespace fixtures

#endif
