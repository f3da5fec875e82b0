// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/crc.h"

#include <array>

namespace pathwright::core::fit {

namespace {

constexpr std::array<std::uint16_t, 16> kNibbles = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00,
                                                    0x2800, 0xE401, 0xA001, 0x6C00, 0x7800, 0xB401,
                                                    0x5000, 0x9C01, 0x8801, 0x4400};

// The protocol's two nibble steps for one byte.
constexpr std::uint16_t nibbleStep(std::uint16_t crc, std::uint8_t b) {
    std::uint16_t t = kNibbles[crc & 0xF];
    crc = (crc >> 4) & 0x0FFF;
    crc = crc ^ t ^ kNibbles[b & 0xF];
    t = kNibbles[crc & 0xF];
    crc = (crc >> 4) & 0x0FFF;
    return crc ^ t ^ kNibbles[(b >> 4) & 0xF];
}

// The same sum a byte at a time, as the reflected CRC-16 it is: a table of each byte's sum from 0.
constexpr std::array<std::uint16_t, 256> kBytes = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) table[i] = nibbleStep(0, static_cast<std::uint8_t>(i));
    return table;
}();

}  // namespace

std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    for (std::uint8_t b : bytes) {
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kBytes[(crc ^ b) & 0xFF]);
    }
    return crc;
}

}  // namespace pathwright::core::fit
