// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pathwright::core::text {

/// The count and its noun, singular for one: "1 point", "0 points", "3 points".
inline std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
    std::string out = std::to_string(count);
    out += ' ';
    out += count == 1 ? one : many;
    return out;
}

}  // namespace pathwright::core::text
