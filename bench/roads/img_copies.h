// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Maps for the road benchmarks: one mkgmap tile repeated under new names in one IMG container.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pathwright::bench {

/// The subfiles of one tile: type ("TRE", "RGN", ...) and bytes.
struct TileFiles {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> subfiles;
};

/// Writes an IMG container (512-byte blocks, no XOR) holding each tile under the name at the
/// same index; false when a subfile does not fit one directory entry or the file cannot be
/// written.
bool writeContainer(const std::filesystem::path& path, const std::vector<std::string>& names,
                    const std::vector<const TileFiles*>& tiles);

}  // namespace pathwright::bench
