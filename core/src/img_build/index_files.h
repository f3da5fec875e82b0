// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>

namespace pathwright::core::img_build {

/// What a TDB file says: the overview map's description and each tile's.
struct TdbDescriptions {
    std::optional<std::string> overview;    ///< of the last overview ('B') record
    std::map<uint32_t, std::string> tiles;  ///< of the last 'L' record of each number
};

/// Reads the 'L' and 'B' records of a TDB file; anything else in it is passed over.
TdbDescriptions readTdb(std::span<const uint8_t> bytes);

/// The tile numbers an MDX index lists for this family; none when the bytes are no index or
/// list no tile of it.
std::optional<std::set<uint32_t>> readMdx(std::span<const uint8_t> bytes, uint32_t family);

}  // namespace pathwright::core::img_build
