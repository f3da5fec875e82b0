// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace pathwright::roads::poi {

/// The place category of a point type (type << 8 | subtype), 0 to 9.
uint8_t category(uint32_t type);

/// The drawing priority of a place: smaller draws first and wins room.
uint8_t priority(uint32_t type, uint8_t category);

struct Category {
    uint8_t id;
    std::string_view name;
    bool shown;  ///< whether the window shows it until the user says otherwise
};

/// The ten categories in id order.
const std::array<Category, 10>& categories();

}  // namespace pathwright::roads::poi
