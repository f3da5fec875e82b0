// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the TDB file of a downloaded map bundle.
#include <cstddef>
#include <cstdint>
#include <span>

#include "img_build/index_files.h"

using namespace pathwright::core::img_build;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TdbDescriptions read = readTdb(std::span<const std::uint8_t>(data, size));
    // Every description is cut from the input; in UTF-8 a Windows-1252 byte takes three at most.
    if (read.overview && read.overview->size() > 3 * size) __builtin_trap();
    for (const auto& [tile, text] : read.tiles)
        if (text.size() > 3 * size) __builtin_trap();
    return 0;
}
