// Memory for the large working arrays of the transforms.  Fresh memory costs
// more than the arithmetic on it: every 4 KiB page faults on its first
// touch.  Arrays of 4 MiB or more are therefore aligned to 2 MiB and, where
// the system offers it (Linux with transparent huge pages on request), asked
// to be backed by huge pages, which fault once per 2 MiB.  Elsewhere they
// are plain allocations.
#ifndef DORVIX_CORE_MEMORY_H
#define DORVIX_CORE_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace dorvix {

namespace memory {

const std::size_t huge_page = std::size_t(2) << 20;
const std::size_t large = std::size_t(4) << 20;

// Asks that the whole huge pages inside a large block of `bytes` at `p` be
// backed by huge pages: fresh memory then faults in once per 2 MiB instead
// of once per 4 KiB.  Advice only: without huge pages the memory is still
// usable, and memory in use keeps its pages and its values.
inline void advise_huge_pages(void *p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < large) return;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (at + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t last = (at + bytes) & ~(huge_page - 1);
    if (last > first) madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

inline void *allocate(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= large) {
        void *p = nullptr;
        if (posix_memalign(&p, huge_page, bytes) != 0) throw std::bad_alloc();
        advise_huge_pages(p, bytes);
        return p;
    }
#endif
    void *p = std::malloc(bytes == 0 ? 1 : bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

inline void release(void *p) { std::free(p); }

}  // namespace memory

// An allocator for std::vector over memory::allocate.
template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U> &) {}
    T *allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T *>(memory::allocate(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t) { memory::release(p); }
    // Elements made without a value are left as they are (not zeroed): every
    // large array is written before it is read, and zeroing one would touch
    // every page of it once more.
    template <class U>
    void construct(U *p) noexcept {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const LargeAllocator<U> &) const { return true; }
    template <class U>
    bool operator!=(const LargeAllocator<U> &) const { return false; }
};

// A vector of large arrays: resize(n) and construction with a size leave the
// new elements unset.
template <class T>
using large_vector = std::vector<T, LargeAllocator<T>>;

// An array of n values left uninitialised, freed with its owner.
struct LargeFree {
    void operator()(void *p) const { memory::release(p); }
};
template <class T>
using large_array = std::unique_ptr<T[], LargeFree>;
template <class T>
large_array<T> make_large_array(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return large_array<T>(static_cast<T *>(memory::allocate(n * sizeof(T))));
}

}  // namespace dorvix

#endif
