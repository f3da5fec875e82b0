#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <limits>
#include <new>
#include <vector>

namespace pathwright::roads {

/// Gives large blocks pages of their own, handed back to the system as soon as they are freed.
/// The heap would keep them: once it has freed one large block of its own pages it serves the
/// next ones from itself, and lists that grow tile by tile or live for one tile would then
/// leave their old room resident for the life of the process.
template <typename T>
struct PageAllocator {
    using value_type = T;
    /// Blocks from this size up get their own pages.
    static constexpr std::size_t kPagedBytes = 128 * 1024;

    PageAllocator() = default;
    template <typename U>
    PageAllocator(const PageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kPagedBytes) return static_cast<T*>(::operator new(bytes));
        void* pages =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(pages);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kPagedBytes)
            ::operator delete(p);
        else
            ::munmap(p, bytes);
    }
    template <typename U>
    bool operator==(const PageAllocator<U>&) const noexcept {
        return true;
    }
};

/// A list whose large room comes from PageAllocator.
template <typename T>
using PagedVector = std::vector<T, PageAllocator<T>>;

}  // namespace pathwright::roads
