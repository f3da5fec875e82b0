#include "tile/paged.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <utility>

namespace pathwright::roads {
namespace {

// Lists below, across and far beyond the size from which blocks get pages of their own keep
// every element through growth, copies and a move, and give their pages back in one piece.
TEST(PagedVector, KeepsItsElementsAcrossBlockSizes) {
    constexpr size_t kPaged = PageAllocator<uint32_t>::kPagedBytes / sizeof(uint32_t);
    for (size_t count : {size_t{0}, size_t{1}, kPaged - 1, kPaged, kPaged + 1, 5 * kPaged + 3}) {
        PagedVector<uint32_t> items;
        for (size_t k = 0; k < count; ++k) items.push_back(static_cast<uint32_t>(k * 7));
        PagedVector<uint32_t> copy = items;
        PagedVector<uint32_t> moved = std::move(items);
        moved.shrink_to_fit();
        ASSERT_EQ(copy.size(), count);
        ASSERT_EQ(moved, copy) << count;
        for (size_t k = 0; k < count; ++k) ASSERT_EQ(copy[k], k * 7) << k << " of " << count;
    }
}

TEST(PagedVector, RefusesMoreThanMemoryCanHold) {
    PageAllocator<uint64_t> allocator;
    EXPECT_THROW(static_cast<void>(allocator.allocate(SIZE_MAX / 4)), std::bad_array_new_length);
    EXPECT_THROW(static_cast<void>(allocator.allocate(SIZE_MAX / 16)), std::bad_alloc);
}

}  // namespace
}  // namespace pathwright::roads
