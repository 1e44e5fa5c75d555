// The boundary rule (reflect): where a position outside a vector of n lands,
// periodically or symmetrically, and how it refuses what it cannot map; the
// one mirror mapping the rule and every continuation of a signal or an image
// are made of.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core_boundary.h"
#include "core_extension.h"

#include "dorvix_kernels.h"
#include "host_stub.h"
#include "kernel_fixtures.h"

namespace {

using fixtures::RealKernels;
using fixtures::expect_stop;

// With n = 4, the periodic rule accepts every index, while the symmetric rule reflects once and so
// covers only -4 to 7.
TEST_F(RealKernels, ReflectMapsTheTableOfExamples) {
    struct Row {
        int index, periodic, symmetric;  // -1: the symmetric rule fails
    };
    const Row rows[] = {{-5, 3, -1}, {-4, 0, 3}, {-2, 2, 1}, {-1, 3, 0}, {4, 0, 3},
                        {5, 1, 2},   {7, 3, 0},  {8, 0, -1}, {9, 1, -1}};
    for (const Row &row : rows) {
        EXPECT_EQ(reflect(row.index, 4, 1), row.periodic) << "periodic " << row.index;
        if (row.symmetric >= 0) {
            EXPECT_EQ(reflect(row.index, 4, 2), row.symmetric) << "symmetric " << row.index;
        } else {
            // The stop message reports the mirrored position, not the index passed in: -5 mirrors
            // to 4 and 9 to -2, both outside 0..3.
            const int r = row.index < 0 ? -row.index - 1 : 2 * 4 - row.index - 1;
            expect_stop([&] { reflect(row.index, 4, 2); },
                        "reflect: access error (" + std::to_string(r) + ",4)\n",
                        "symmetric " + std::to_string(row.index));
        }
    }
    EXPECT_TRUE(host_stub::console.empty());
}

TEST_F(RealKernels, ReflectEdgeCases) {
    // An index already inside the vector comes back unchanged whatever the code, so even unknown
    // codes are accepted here.
    for (int code : {1, 2, 3, 0, -7})
        for (int i = 0; i < 4; ++i) EXPECT_EQ(reflect(i, 4, code), i) << "code " << code;
    // C++ remainders keep the dividend's sign: -9 % 4 is -1, which must be lifted to 3, while
    // exact multiples such as -8 must give 0, not 4.
    EXPECT_EQ(reflect(-9, 4, 1), 3);
    EXPECT_EQ(reflect(1000, 4, 1), 0);
    EXPECT_EQ(reflect(-4, 4, 1), 0);
    EXPECT_EQ(reflect(-8, 4, 1), 0);
    EXPECT_EQ(reflect(-1, 4, 2), 0);
    EXPECT_EQ(reflect(4, 4, 2), 3);
    for (int i : {-7, -1, 1, 2, 100}) EXPECT_EQ(reflect(i, 1, 1), 0) << i;
    EXPECT_EQ(reflect(-1, 1, 2), 0);
    EXPECT_EQ(reflect(1, 1, 2), 0);
    expect_stop([] { reflect(-2, 1, 2); }, "reflect: access error (1,1)\n", "N=1, -2");
    expect_stop([] { reflect(2, 1, 2); }, "reflect: access error (-1,1)\n", "N=1, 2");
    expect_stop([] { reflect(-5, 4, 2); }, "reflect: access error (4,4)\n", "-N-1");
    expect_stop([] { reflect(8, 4, 2); }, "reflect: access error (-1,4)\n", "2N");
}

TEST_F(RealKernels, ReflectUnknownCodeMessages) {
    // The wording differs by side: only the left one carries the code's value. Both texts are
    // matched exactly, spacing included.
    expect_stop([] { reflect(-1, 4, 3); }, "reflect: Unknown boundary correctionvalue of 3\n",
                "code 3 left");
    expect_stop([] { reflect(4, 4, 3); }, "reflect: Unknown boundary correction\n",
                "code 3 right");
}

TEST_F(RealKernels, ReflectLengthBelowOneStopsWithoutDividing) {
    // The length is checked before the code, since code 3 yields the same message, and the index
    // is reported unmirrored.
    for (int code : {1, 2, 3}) {
        expect_stop([&] { reflect(0, 0, code); },
                    "reflect: access error (0,0)\nreflect: vector length below 1\n", "N=0");
        expect_stop([&] { reflect(5, -3, code); },
                    "reflect: access error (5,-3)\nreflect: vector length below 1\n", "N=-3");
    }
    // INT_MIN % -1 overflows in C++, so the length check has to come before any remainder is
    // taken.
    expect_stop([] { reflect(INT_MIN, -1, 1); },
                "reflect: access error (" + std::to_string(INT_MIN) +
                    ",-1)\nreflect: vector length below 1\n",
                "INT_MIN / -1 never computed");
}

TEST_F(RealKernels, ReflectStaysInsideTheIntRangeAtItsExtremes) {
    EXPECT_EQ(reflect(INT_MIN, 4, 1), 0);
    EXPECT_EQ(reflect(INT_MAX, 4, 1), INT_MAX % 4);
    // Here 2N alone exceeds INT_MAX although the result fits; subtracting in another order, N - (i
    // - N) - 1, stays in range.
    EXPECT_EQ(reflect(INT_MAX, INT_MAX - 1, 2), INT_MAX - 3);  // 2N - i - 1
    EXPECT_EQ(reflect(-INT_MAX, INT_MAX, 2), INT_MAX - 1);
    // Negating INT_MIN overflows, yet its mirror -(i + 1) is exactly INT_MAX, the position the
    // message must show.
    expect_stop([] { reflect(INT_MIN, 4, 2); },
                "reflect: access error (" + std::to_string(INT_MAX) + ",4)\n", "INT_MIN");
}

// The mirror image at any distance: period 2n, end values repeated.
TEST(Mirror, IndexAtAnyDistance) {
    //                       k = -12 .. 15 for n = 4
    const int want[] = {3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3,
                        3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0};
    for (int k = -12; k < 16; ++k) EXPECT_EQ(dorvix::mirror_index(k, 4), want[k + 12]) << k;
    for (long long k : {-7LL, -2LL, -1LL, 1LL, 2LL, 1000000007LL}) EXPECT_EQ(dorvix::mirror_index(k, 1), 0);
    // Far beyond int: the period holds.
    const dorvix::index_t n = 1073741823, far = 5 * 2 * n + 3;
    EXPECT_EQ(dorvix::mirror_index(far, n), 3);
    EXPECT_EQ(dorvix::mirror_index(-far - 1, n), 3);
    // The kernels' rule is the mapping within one length, and stops beyond.
    for (int n4 : {1, 4, 7})
        for (int k = -n4; k < 2 * n4; ++k)
            EXPECT_EQ(dorvix::boundary_rule(k, n4, 2), dorvix::mirror_index(k, n4)) << n4 << " " << k;
}

// The continuations of a signal and of an image, and their folds back: a
// continued signal folds to itself to the bit, other values to the mean of
// the values that continue each position.
TEST(Mirror, ContinuationsAndFolds) {
    const std::vector<double> y = {1.0, 2.5, -3.0, 7.0, 0.25};
    const dorvix::index_t n = 5;
    std::vector<double> z(2 * n), back(n);
    dorvix::continue_mirrored(y.data(), n, 2 * n, z.data());
    EXPECT_EQ(z, (std::vector<double>{1.0, 2.5, -3.0, 7.0, 0.25, 0.25, 7.0, -3.0, 2.5, 1.0}));
    const dorvix::large_vector<double> e =
        dorvix::extend(y.data(), n, dorvix::Extension::reflection, dorvix::Line{});
    EXPECT_EQ(std::vector<double>(e.begin(), e.end()), z);
    dorvix::fold_mirrored(z.data(), n, back.data());
    EXPECT_EQ(back, y);
    for (dorvix::index_t t = 0; t < 2 * n; ++t) z[t] = static_cast<double>(t * t);
    dorvix::fold_mirrored(z.data(), n, back.data());
    for (dorvix::index_t t = 0; t < n; ++t)
        EXPECT_EQ(back[t], 0.5 * (t * t + (2 * n - 1 - t) * (2 * n - 1 - t))) << t;

    // A 3 x 2 image, continued down the columns only, both ways, and with a
    // margin of one pixel before each edge.
    const std::vector<double> im = {1, 2, 3, 4, 5, 6};
    std::vector<double> down(6 * 2), both(6 * 4), margin(5 * 4), folded(6);
    dorvix::continue_image_mirrored(im.data(), 3, 2, 0, 0, 6, 2, down.data());
    EXPECT_EQ(down, (std::vector<double>{1, 2, 3, 3, 2, 1, 4, 5, 6, 6, 5, 4}));
    dorvix::continue_image_mirrored(im.data(), 3, 2, 0, 0, 6, 4, both.data());
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(both[j * 6 + i], im[dorvix::mirror_index(j, 2) * 3 + dorvix::mirror_index(i, 3)]);
    dorvix::continue_image_mirrored(im.data(), 3, 2, 1, 1, 5, 4, margin.data());
    EXPECT_EQ(margin[0], 1);   // (-1, -1) mirrors (0, 0)
    EXPECT_EQ(margin[6], 1);   // (0, 0)
    EXPECT_EQ(margin[19], 6);  // (3, 2) mirrors (2, 1)
    dorvix::fold_image_mirrored(down.data(), 6, 2, 3, 2, folded.data());
    EXPECT_EQ(folded, im);
    dorvix::fold_image_mirrored(both.data(), 6, 4, 3, 2, folded.data());
    EXPECT_EQ(folded, im);
    both[0] += 4.0;  // one of the four values that continue pixel (0, 0)
    dorvix::fold_image_mirrored(both.data(), 6, 4, 3, 2, folded.data());
    EXPECT_EQ(folded[0], 2.0);
}

}  // namespace

#include "core_boundary.h"

namespace {

// The table of ends: one row a rule, found by its name and its synonyms, and
// the rule the kernels apply for its code.
TEST(EndTable, NamesSynonymsAndCodesAgree) {
    using dorvix::Boundary;
    using dorvix::find_end;
    ASSERT_NE(find_end("symmetric", false), nullptr);
    EXPECT_STREQ(find_end("symmetric", false)->name, "reflection");
    EXPECT_EQ(find_end("periodization", false), nullptr);
    ASSERT_NE(find_end("periodization", true), nullptr);
    EXPECT_STREQ(find_end("periodization", true)->name, "periodic");
    EXPECT_EQ(find_end("reflect", true), nullptr);
    EXPECT_EQ(find_end("", true), nullptr);
    for (const dorvix::EndDef &row : dorvix::ends()) {
        EXPECT_EQ(find_end(row.name, false), &row);
        EXPECT_EQ(dorvix::copies_of(row.extension), row.denoise ? row.copies : 1) << row.name;
        if (!row.transforms) continue;
        EXPECT_EQ(dorvix::end_of(row.boundary), &row);
        Boundary parsed;
        ASSERT_TRUE(dorvix::parse_boundary(row.name, &parsed));
        EXPECT_EQ(parsed, row.boundary);
        // The kernels' rule is the row's, one length either side; inside, the
        // position itself.
        for (int i = -7; i < 15; ++i) {
            int expected = i;
            if (i >= 0 && i < 7) {
                EXPECT_EQ(dorvix::boundary_rule(i, 7, static_cast<int>(row.boundary)), i);
                continue;
            }
            if (!row.rule(i, 7, &expected)) continue;
            EXPECT_EQ(dorvix::boundary_rule(i, 7, static_cast<int>(row.boundary)), expected)
                << row.name << " " << i;
        }
    }
    Boundary unused;
    EXPECT_FALSE(dorvix::parse_boundary("antireflection", &unused, true));
}

}  // namespace
