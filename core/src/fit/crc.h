// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace pathwright::core::fit {

/// The FIT protocol's CRC-16, continued from `crc` over `bytes`.
std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

}  // namespace pathwright::core::fit
