// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/poi.h"

#include <algorithm>

namespace pathwright::roads::poi {

// Sorts point types into ten categories and gives each place a drawing priority. The tests in
// category run in order and the first match wins, so single types stand before the group that
// shares their high byte: 0x2907 gives 8 while 0x2908 gives 4, and 0x2F01 gives 2 while 0x2F04
// gives 4. priority builds on the category found here.
uint8_t category(uint32_t type) {
    const uint32_t high = type >> 8;
    if (type >= 0x0100 && type <= 0x11FF) return 0;
    if (type == 0x2907) return 8;
    if (high == 0x29 || high == 0x30) return 4;
    if (high == 0x2A || high == 0x2E) return 6;
    if (high == 0x2B || high == 0x48 || high == 0x58) return 1;
    if (high == 0x2C || high == 0x2D || high == 0x4A) return 5;
    if (type == 0x2F01 || type == 0x2F02 || type == 0x2F03 || type == 0x2F07 || type == 0x2F0B ||
        high == 0x44)
        return 2;
    if (high == 0x2F) return 4;
    if (high == 0x3F || high == 0x42 || high == 0x57) return 3;
    if (high == 0x52) return 7;
    if (type >= 0x2900 && type <= 0x58FF) return 9;
    if (type >= 0x1E00 && type <= 0x28FF) return 8;
    if (type >= 0x6400 && type <= 0x66FF) return 7;
    return 9;
}

// Category 0 ranks by its high byte, so type 0x0400 gives 4 and 0x1100 gives 17, ahead of the 32
// that is the smallest value elsewhere. Category 9 falls to the default, 64, and still comes
// before category 8.
uint8_t priority(uint32_t type, uint8_t category) {
    switch (category) {
        case 0:
            return static_cast<uint8_t>(std::min<uint32_t>(type >> 8, 17));
        case 1:
        case 2:
            return 32;
        case 3:
            return 40;
        case 4:
        case 5:
            return 48;
        case 6:
        case 7:
            return 56;
        case 8:
            return 72;
        default:
            return 64;
    }
}

// Each id equals its index in the table. The table is built once and lives until the program ends,
// so the reference stays valid.
const std::array<Category, 10>& categories() {
    static const std::array<Category, 10> table = {{
        {0, "Towns and places", true},
        {1, "Camping and lodging", true},
        {2, "Fuel and car", true},
        {3, "Track notes", true},
        {4, "Services and help", true},
        {5, "Sights", true},
        {6, "Food and shops", true},
        {7, "Nature and water", true},
        {8, "Area names", false},
        {9, "Other", true},
    }};
    return table;
}

}  // namespace pathwright::roads::poi
