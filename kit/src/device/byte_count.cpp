// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/byte_count.h"

#include <array>

namespace pathwright::kit {

namespace {

// Turns a byte count into a short text in decimal units, using integers only. formatByteCount()
// picks a row of the unit table, scaled() counts in the smallest step that row shows, and the text
// is split out of that integer.
struct Unit {
    const char* name;
    std::uint64_t size;
    int decimals;
};

// Rows must rise in size, because the search stops at the first unit larger than the count.
constexpr std::array<Unit, 6> units{{
    {"KB", 1000ULL, 0},
    {"MB", 1000ULL * 1000, 1},
    {"GB", 1000ULL * 1000 * 1000, 2},
    {"TB", 1000ULL * 1000 * 1000 * 1000, 2},
    {"PB", 1000ULL * 1000 * 1000 * 1000 * 1000, 2},
    {"EB", 1000ULL * 1000 * 1000 * 1000 * 1000 * 1000, 2},
}};

std::uint64_t tenTo(int power) {
    std::uint64_t value = 1;
    for (int i = 0; i < power; ++i) value *= 10;
    return value;
}

// The count in hundredths (or tenths, or wholes) of the unit, rounded half up without overflow.
std::uint64_t scaled(std::uint64_t bytes, const Unit& unit) {
    const std::uint64_t step = unit.size / tenTo(unit.decimals);
    std::uint64_t whole = bytes / step;
    // Comparing the remainder avoids adding half a step to bytes, which could wrap near the
    // largest count.
    if ((bytes % step) >= step - step / 2) ++whole;
    return whole;
}

}  // namespace

std::string formatByteCount(std::uint64_t bytes) {
    if (bytes == 0) return "Zero KB";
    if (bytes == 1) return "1 byte";
    if (bytes < 1000) return std::to_string(bytes) + " bytes";

    std::size_t index = 0;
    while (index + 1 < units.size() && bytes >= units[index + 1].size) ++index;
    std::uint64_t value = scaled(bytes, units[index]);
    // 999500 bytes round to 1000 KB, so they are scaled again as MB: 10 tenths, written "1 MB".
    if (index + 1 < units.size() && value >= 1000 * tenTo(units[index].decimals)) {
        ++index;
        value = scaled(bytes, units[index]);
    }

    const Unit& unit = units[index];
    const std::uint64_t denominator = tenTo(unit.decimals);
    std::string text = std::to_string(value / denominator);
    if (unit.decimals > 0) {
        std::string fraction = std::to_string(value % denominator);
        // 3050000000 bytes are 305 hundredths of a GB; the remainder 5 needs its zero back to read
        // "3.05 GB".
        fraction.insert(0, static_cast<std::size_t>(unit.decimals) - fraction.size(), '0');
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        if (!fraction.empty()) text += "." + fraction;
    }
    return text + " " + unit.name;
}

}  // namespace pathwright::kit
