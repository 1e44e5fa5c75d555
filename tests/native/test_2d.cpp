// The 2-D transforms of the typed core: a step is the 1-D decomposition down
// the columns and then along the rows, to the bit; every transform inverts;
// frames denoised together are frames denoised alone, for any threads.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "core_dwt.h"
#include "core_dwt2.h"
#include "core_image.h"
#include "core_types.h"
#include "test_fixtures.h"

namespace {

using dorvix::Boundary;
using dorvix::Filter;
using dorvix::Pyramid;
using dorvix::Pyramid2;
using dorvix::Transform;
using dorvix::index_t;
using fixtures::Vec;

// The smooth and detail of one 1-D level of every line of an axis, by the
// 1-D decomposition of each line copied out.
void one_d(const Filter<double> &f, const Vec &x, index_t rows, index_t cols, int axis,
           Transform t, Boundary b, Vec *lo, Vec *hi) {
    // Arrays are column-major: axis 0 takes columns as its lines, axis 1 takes rows.
    const index_t n = axis == 0 ? rows : cols, lines = axis == 0 ? cols : rows;
    const Pyramid p{n, 1, t, b};
    const index_t m = p.length(0);
    // Only the transformed axis changes length, to m; the other keeps its size, so a second call
    // along the other axis must be given the new row count.
    const index_t out_rows = axis == 0 ? m : rows, out_cols = axis == 0 ? cols : m;
    lo->assign(out_rows * out_cols, 0.0);
    hi->assign(out_rows * out_cols, 0.0);
    Vec line(n), s(m), d(m);
    for (index_t k = 0; k < lines; ++k) {
        // A column is contiguous, while a row is gathered with stride `rows`: with 14 rows,
        // element 3 of row 2 is x[3 * 14 + 2] = x[44].
        for (index_t i = 0; i < n; ++i) line[i] = axis == 0 ? x[k * rows + i] : x[i * rows + k];
        // One level means one pointer in each list. s and d are overwritten by the next line, so
        // they are copied out before k advances.
        double *sp[1] = {s.data()}, *dp[1] = {d.data()};
        dorvix::decompose(f, p, line.data(), sp, dp);
        for (index_t i = 0; i < m; ++i) {
            // Along axis 1 the stride is out_rows, which equals `rows` there because only the
            // column count changed.
            const index_t at = axis == 0 ? k * m + i : i * out_rows + k;
            (*lo)[at] = s[i];
            (*hi)[at] = d[i];
        }
    }
}

TEST(TwoD, OneLevelIsTwoOneDPassesToTheBit) {
    const Filter<double> f = dorvix::real_filter(fixtures::d4.data(), 4);
    for (Transform t : {Transform::standard, Transform::stationary})
        for (Boundary b : {Boundary::periodic, Boundary::symmetric}) {
            // 14 rows: three groups of four taps' columns and a remainder.
            const index_t rows = 14, cols = t == Transform::standard ? 10 : 9;
            const Vec x = fixtures::random_vec(rows * cols, 5);
            Vec lo, hi, ll, lh, hl, hh;
            one_d(f, x, rows, cols, 0, t, b, &lo, &hi);
            // The column pass leaves r1 rows, so both row passes run over r1 x cols arrays.
            const index_t r1 = Pyramid{rows, 1, t, b}.length(0);
            one_d(f, lo, r1, cols, 1, t, b, &ll, &lh);
            one_d(f, hi, r1, cols, 1, t, b, &hl, &hh);
            const Pyramid2 p{rows, cols, 1, t, b};
            ASSERT_FALSE(dorvix::pyramid2_problem(p, 4));
            const index_t m = p.size(0);
            Vec smooth(m), h(m), v(m), dg(m);
            double *s[1] = {smooth.data()};
            // The order within a level is h, v, dg, and each band has the same p.size(0) elements
            // as the smooth.
            double *det[1][3] = {{h.data(), v.data(), dg.data()}};
            dorvix::decompose2(f, p, x.data(), s, det);
            for (index_t i = 0; i < m; ++i) {
                // In the reference names the first letter is the column pass and the second the
                // row pass: v is low down the columns and high along the rows, h the reverse.
                // Equality without tolerance also pins the order of the passes, since rows first
                // could round differently.
                ASSERT_EQ(smooth[i], ll[i]) << i;
                ASSERT_EQ(v[i], lh[i]) << i;
                ASSERT_EQ(h[i], hl[i]) << i;
                ASSERT_EQ(dg[i], hh[i]) << i;
            }
        }
}

TEST(TwoD, EveryTransformInverts) {
    const Filter<double> f = dorvix::real_filter(fixtures::d4.data(), 4);
    struct Case {
        index_t rows, cols;
        int levels;
        Transform t;
    };
    // The shapes include a single row and a single column, where one axis has length 1; the odd
    // sizes 13 and 17 appear only with the stationary transform.
    for (const Case c : {Case{16, 24, 3, Transform::standard}, Case{1, 32, 3, Transform::standard},
                         Case{13, 17, 2, Transform::stationary}, Case{32, 1, 4, Transform::stationary},
                         Case{4, 6, 2, Transform::stationary}})
        for (Boundary b : {Boundary::periodic, Boundary::symmetric}) {
            const Pyramid2 p{c.rows, c.cols, c.levels, c.t, b};
            // Symmetric ends must be accepted for every case; a refusal passes only with periodic
            // ends.
            if (dorvix::pyramid2_problem(p, 4)) {
                // 4 x 6 at two stationary levels: reflected ends only.
                ASSERT_EQ(b, Boundary::periodic);
                continue;
            }
            const Vec x = fixtures::random_vec(c.rows * c.cols, 7);
            // Bands lie flat, three per level: band 2 of level 1 is bands[5]. Each vector is
            // resized before its pointer is taken, and none is resized afterwards, so the pointers
            // stay valid.
            std::vector<Vec> bands(3 * c.levels), smooth(c.levels);
            std::vector<std::array<double *, 3>> at(c.levels);
            std::vector<double *> sp(c.levels);
            for (int l = 0; l < c.levels; ++l) {
                smooth[l].resize(p.size(l));
                sp[l] = smooth[l].data();
                for (int k = 0; k < 3; ++k) {
                    bands[3 * l + k].resize(p.size(l));
                    at[l][k] = bands[3 * l + k].data();
                }
            }
            // The cast relies on std::array<double *, 3> having the layout of double *[3], one row
            // of three band pointers per level.
            dorvix::decompose2(f, p, x.data(), sp.data(),
                               reinterpret_cast<double *const(*)[3]>(at.data()));
            Vec out(x.size());
            // Of the smooths only smooth[0] goes back in, so the detail bands of all levels must
            // supply the rest of the data.
            dorvix::reconstruct2(f, p, 0, smooth[0].data(),
                                 reinterpret_cast<const double *const(*)[3]>(at.data()),
                                 out.data(), 2);
            // Filtering and its inverse both round, hence a tolerance here instead of exact
            // equality.
            for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(out[i], x[i], 1e-10) << i;
        }
}

TEST(TwoD, FramesTogetherAreFramesAloneForAnyThreads) {
    dorvix::ImageOptions o;
    o.filters = {dorvix::real_filter(fixtures::haar.data(), 2),
                 dorvix::real_filter(fixtures::d4.data(), 4)};
    // The la8 slot holds the d4 filter. Both runs share these options, so the comparison does not
    // depend on which filters fill the slots.
    o.ends = {dorvix::Boundary::symmetric};
    o.haar = o.filters[0];
    o.la8 = o.filters[1];
    const index_t rows = 24, cols = 20, frames = 3;
    Vec x = fixtures::random_vec(rows * cols * frames, 9);
    // i % rows is the row within a column, so rows 11 to 23 of every frame are raised by 4, giving
    // a step edge under the random values.
    for (index_t i = 0; i < rows * cols * frames; ++i) x[i] += (i % rows > 10 ? 4.0 : 0.0);
    Vec together(x.size()), alone(x.size());
    std::vector<dorvix::ImageReport> reports;
    o.threads = 2;
    dorvix::denoise_stack(x.data(), rows, cols, frames, false, false, o, together.data(), &reports);
    o.threads = 1;
    // Frames are stored one after another, 24 * 20 = 480 values each, so frame 2 starts at 960 in
    // the input and in both outputs.
    for (index_t k = 0; k < frames; ++k) {
        dorvix::ImageReport r;
        dorvix::denoise_image(x.data() + k * rows * cols, rows, cols, o,
                              alone.data() + k * rows * cols, &r);
        // The filter reported for a frame must also agree, so a choice influenced by neighbouring
        // frames would show here.
        EXPECT_EQ(r.filter, reports[k].filter);
    }
    for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(together[i], alone[i]) << i;
}

}  // namespace
