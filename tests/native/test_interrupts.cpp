// Stopping when the caller asks: the caller's check is asked from its own
// thread only, every thread stops at its next piece, the work leaves by
// Interrupted, and the next call runs to its end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core_dwt.h"
#include "core_parallel.h"
#include "core_ti.h"
#include "test_fixtures.h"

namespace {

using dorvix::index_t;
using dorvix::InterruptScope;
using dorvix::Interrupted;

std::atomic<int> asked{0};
std::atomic<int> answer_after{0};  // the check says stop once asked this often
std::thread::id installer;
std::atomic<bool> asked_elsewhere{false};

bool stop_after() {
    if (std::this_thread::get_id() != installer) asked_elsewhere = true;
    return ++asked >= answer_after;
}

void arm(int after) {
    asked = 0;
    answer_after = after;
    installer = std::this_thread::get_id();
    asked_elsewhere = false;
}

TEST(Interrupts, PiecesStopOnEveryThreadAndTheNextCallRuns) {
    for (int threads : {1, 2, 4}) {
        arm(1);
        std::atomic<index_t> done{0};
        auto slow_piece = [&](index_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++done;
        };
        {
            InterruptScope scope(stop_after);
            EXPECT_THROW(dorvix::parallel_pieces(100000, threads, slow_piece), Interrupted)
                << threads;
        }
        // Stopped within a few pieces per thread of the first answer (10 ms
        // of pieces at most between two questions).
        EXPECT_LT(done.load(), 20 * threads) << threads;
        EXPECT_FALSE(asked_elsewhere.load()) << threads;
        // Outside a scope, and in a new scope that says go on, nothing stops.
        done = 0;
        dorvix::parallel_pieces(64, threads, slow_piece);
        EXPECT_EQ(done.load(), 64);
        arm(1 << 30);
        {
            InterruptScope scope(stop_after);
            done = 0;
            dorvix::parallel_pieces(64, threads, slow_piece);
            EXPECT_EQ(done.load(), 64);
        }
    }
}

TEST(Interrupts, NestedScopesKeepTheOutermostCheck) {
    arm(1);
    InterruptScope outer(stop_after);
    {
        InterruptScope inner([] { return false; });
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        EXPECT_THROW(dorvix::interruption_point(), Interrupted);
    }
    // The flag stays up until the outermost scope ends.
    EXPECT_THROW(dorvix::interruption_point(), Interrupted);
}

TEST(Interrupts, CoreLoopsLeaveByInterruptedAndGiveTheSameResultAfter) {
    const index_t n = index_t(1) << 16;
    std::vector<double> x = fixtures::random_vec(static_cast<std::size_t>(n), 27);
    const dorvix::TiShape s = dorvix::ti_shape(static_cast<int>(n));
    const std::size_t cells = static_cast<std::size_t>(s.J + 1) * static_cast<std::size_t>(n);
    std::vector<double> sums(cells), differences(cells);
    dorvix::ti_sum_difference(x.data(), s, sums.data(), differences.data());
    const std::vector<double> expected = sums;
    arm(1);
    {
        InterruptScope scope(stop_after);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        EXPECT_THROW(dorvix::ti_sum_difference(x.data(), s, sums.data(), differences.data()),
                     Interrupted);
    }
    dorvix::ti_sum_difference(x.data(), s, sums.data(), differences.data());
    EXPECT_EQ(sums, expected);
}

}  // namespace
