// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the MDX index of a downloaded map bundle; the first two bytes choose the family.
#include <cstddef>
#include <cstdint>
#include <span>

#include "img_build/index_files.h"

using namespace pathwright::core::img_build;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const uint32_t family = data[0] | (uint32_t{data[1]} << 8);
    const auto tiles = readMdx(std::span<const std::uint8_t>(data + 2, size - 2), family);
    // No index lists more tiles than it has bytes for.
    if (tiles && tiles->size() > size) __builtin_trap();
    return 0;
}
