// Work shared out over threads.  Every result is the same whatever the
// number of threads: the work is cut into pieces that do not depend on it,
// each piece writes its own outputs, and sums over pieces are added in the
// pieces' order afterwards.  The core never calls R, so its threads may run
// freely; an exception in one (memory, an interrupt) is carried back to the
// caller.
//
// A long computation stops when its caller asks: the caller installs a check
// of its own for the duration of a call (InterruptScope; the glue's asks R
// whether the user pressed Ctrl-C), which interruption_point() calls between
// pieces of work, from the installing thread only and at most every few
// milliseconds.  A yes raises a flag every thread reads at its next piece, and
// the work leaves by the exception Interrupted, releasing its memory on the way
// out like any other exception's.  Without a scope the points cost a load.
#ifndef DORVIX_CORE_PARALLEL_H
#define DORVIX_CORE_PARALLEL_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core_types.h"

namespace dorvix {

// ---- stopping when asked ------------------------------------------------------

// How a computation the caller asked to stop leaves.
struct Interrupted : std::exception {
    const char *what() const noexcept override { return "interrupted"; }
};

namespace interruption {

using Check = bool (*)();  // true: stop

struct State {
    std::atomic<bool> raised{false};
    int depth = 0;  // nested scopes of the installing thread
};
inline State &shared_state() {
    static State s;
    return s;
}
// The installing thread's check; null on every other thread.
inline Check &installed_check() {
    static thread_local Check c = nullptr;
    return c;
}
inline std::chrono::steady_clock::time_point &last_asked() {
    static thread_local std::chrono::steady_clock::time_point t;
    return t;
}
// How often the caller's check is asked at most: it may cost microseconds.
constexpr std::chrono::milliseconds period{10};

}  // namespace interruption

namespace interruption {

// Asks the caller's check when this thread installed it and `period` has
// passed, raising the flag on a yes; whether the flag is up.
inline bool ask_caller() {
    if (installed_check()) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_asked() >= period) {
            last_asked() = now;
            if (installed_check()()) shared_state().raised.store(true, std::memory_order_relaxed);
        }
    }
    return shared_state().raised.load(std::memory_order_relaxed);
}

}  // namespace interruption

// Throws Interrupted once the caller has asked to stop.
inline void interruption_point() {
    if (interruption::ask_caller()) throw Interrupted();
}

// The caller's check for the lifetime of the scope (the outermost scope's
// when they nest); the flag is lowered when the outermost one ends.
class InterruptScope {
public:
    explicit InterruptScope(interruption::Check c) {
        using namespace interruption;
        if (shared_state().depth++ == 0) {
            shared_state().raised.store(false);
            installed_check() = c;
            last_asked() = std::chrono::steady_clock::now();
        }
    }
    ~InterruptScope() {
        using namespace interruption;
        if (--shared_state().depth == 0) {
            installed_check() = nullptr;
            shared_state().raised.store(false);
        }
    }
    InterruptScope(const InterruptScope &) = delete;
    InterruptScope &operator=(const InterruptScope &) = delete;
};

// ---- pieces over threads --------------------------------------------------------

// Values per piece of a loop: below this a loop is not worth a thread.
const index_t parallel_grain = index_t(1) << 15;

// f(k) for every piece k < pieces over at most `threads` threads, the
// calling thread among them; each thread takes the next piece not yet taken.
// An interruption point comes before every piece, and the calling thread,
// which alone asks the caller whether to stop, keeps asking while it waits
// for the others to finish theirs.
template <class F>
void parallel_pieces(index_t pieces, int threads, F f) {
    const int parts = static_cast<int>(std::min<index_t>(std::max(threads, 1), pieces));
    if (parts <= 1) {
        for (index_t k = 0; k < pieces; ++k) {
            interruption_point();
            f(k);
        }
        return;
    }
    std::vector<std::thread> pool;
    std::exception_ptr failure;
    std::mutex lock;
    std::condition_variable finished;
    int running = 0;
    std::atomic<index_t> next{0};
    std::atomic<bool> failed{false};
    auto take_pieces = [&] {
        try {
            for (index_t k; !failed.load(std::memory_order_relaxed) &&
                            (k = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) {
                interruption_point();
                f(k);
            }
        } catch (...) {
            std::lock_guard<std::mutex> hold(lock);
            if (!failure) failure = std::current_exception();
            failed.store(true, std::memory_order_relaxed);
        }
    };
    auto on_thread = [&] {
        take_pieces();
        std::lock_guard<std::mutex> hold(lock);
        --running;
        finished.notify_one();
    };
    try {
        for (int p = 1; p < parts; ++p) {
            {
                std::lock_guard<std::mutex> hold(lock);
                ++running;
            }
            pool.emplace_back(on_thread);
        }
    } catch (const std::system_error &) {
        // No more threads to be had: the pieces left run on those there are.
        std::lock_guard<std::mutex> hold(lock);
        running = static_cast<int>(pool.size());
    }
    take_pieces();
    {
        std::unique_lock<std::mutex> hold(lock);
        while (running > 0) {
            finished.wait_for(hold, interruption::period);
            hold.unlock();
            interruption::ask_caller();
            hold.lock();
        }
    }
    for (std::thread &t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

inline index_t pieces_of(index_t count) {
    return std::max<index_t>(1, (count + parallel_grain - 1) / parallel_grain);
}

// f(first, last) over the pieces of [0, count).
template <class F>
void parallel_ranges(index_t count, int threads, F f) {
    parallel_pieces(pieces_of(count), threads, [&](index_t k) {
        f(k * parallel_grain, std::min(count, (k + 1) * parallel_grain));
    });
}

// The sum of piece(first, last) over the pieces of [0, count), added in the
// pieces' order.
template <class Piece>
double parallel_sum(index_t count, int threads, Piece piece) {
    std::vector<double> partial(static_cast<size_t>(pieces_of(count)), 0.0);
    parallel_pieces(pieces_of(count), threads, [&](index_t k) {
        partial[k] = piece(k * parallel_grain, std::min(count, (k + 1) * parallel_grain));
    });
    double sum = 0.0;
    for (double v : partial) sum += v;
    return sum;
}

}  // namespace dorvix

#endif
