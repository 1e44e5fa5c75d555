// Work shared out over threads.  Every result is the same whatever the
// number of threads: the work is cut into pieces that do not depend on it,
// each piece writes its own outputs, and sums over pieces are added in the
// pieces' order afterwards.  The core never calls R, so its threads may run
// freely; an exception in one (memory) is carried back to the caller.
#ifndef DORVIX_CORE_PARALLEL_H
#define DORVIX_CORE_PARALLEL_H

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core_types.h"

namespace dorvix {

// Values per piece of a loop: below this a loop is not worth a thread.
const index_t parallel_grain = index_t(1) << 15;

// f(k) for every piece k < pieces, the pieces shared out in contiguous runs
// over at most `threads` threads (the calling thread takes the first run).
template <class F>
void parallel_pieces(index_t pieces, int threads, F f) {
    const int parts = static_cast<int>(std::min<index_t>(std::max(threads, 1), pieces));
    if (parts <= 1) {
        for (index_t k = 0; k < pieces; ++k) f(k);
        return;
    }
    const index_t per = (pieces + parts - 1) / parts;
    std::vector<std::thread> pool;
    std::exception_ptr failure;
    std::mutex lock;
    auto run = [&](index_t first, index_t last) {
        try {
            for (index_t k = first; k < last; ++k) f(k);
        } catch (...) {
            std::lock_guard<std::mutex> hold(lock);
            if (!failure) failure = std::current_exception();
        }
    };
    for (int p = 1; p < parts; ++p) {
        const index_t first = p * per, last = std::min(pieces, first + per);
        if (first < last) pool.emplace_back(run, first, last);
    }
    run(0, std::min(pieces, per));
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
