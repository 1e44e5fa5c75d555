// The boundary rule (reflect): where a position outside a vector of n lands,
// periodically or symmetrically, and how it refuses what it cannot map.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "dorvix_kernels.h"
#include "host_stub.h"
#include "kernel_fixtures.h"

namespace {

using fixtures::RealKernels;
using fixtures::expect_stop;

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
            const int r = row.index < 0 ? -row.index - 1 : 2 * 4 - row.index - 1;
            expect_stop([&] { reflect(row.index, 4, 2); },
                        "reflect: access error (" + std::to_string(r) + ",4)\n",
                        "symmetric " + std::to_string(row.index));
        }
    }
    EXPECT_TRUE(host_stub::console.empty());
}

TEST_F(RealKernels, ReflectEdgeCases) {
    for (int code : {1, 2, 3, 0, -7})
        for (int i = 0; i < 4; ++i) EXPECT_EQ(reflect(i, 4, code), i) << "code " << code;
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
    expect_stop([] { reflect(-1, 4, 3); }, "reflect: Unknown boundary correctionvalue of 3\n",
                "code 3 left");
    expect_stop([] { reflect(4, 4, 3); }, "reflect: Unknown boundary correction\n",
                "code 3 right");
}

TEST_F(RealKernels, ReflectLengthBelowOneStopsWithoutDividing) {
    for (int code : {1, 2, 3}) {
        expect_stop([&] { reflect(0, 0, code); },
                    "reflect: access error (0,0)\nreflect: vector length below 1\n", "N=0");
        expect_stop([&] { reflect(5, -3, code); },
                    "reflect: access error (5,-3)\nreflect: vector length below 1\n", "N=-3");
    }
    expect_stop([] { reflect(INT_MIN, -1, 1); },
                "reflect: access error (" + std::to_string(INT_MIN) +
                    ",-1)\nreflect: vector length below 1\n",
                "INT_MIN / -1 never computed");
}

TEST_F(RealKernels, ReflectStaysInsideTheIntRangeAtItsExtremes) {
    EXPECT_EQ(reflect(INT_MIN, 4, 1), 0);
    EXPECT_EQ(reflect(INT_MAX, 4, 1), INT_MAX % 4);
    EXPECT_EQ(reflect(INT_MAX, INT_MAX - 1, 2), INT_MAX - 3);  // 2N - i - 1
    EXPECT_EQ(reflect(-INT_MAX, INT_MAX, 2), INT_MAX - 1);
    expect_stop([] { reflect(INT_MIN, 4, 2); },
                "reflect: access error (" + std::to_string(INT_MAX) + ",4)\n", "INT_MIN");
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
