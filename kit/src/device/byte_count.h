// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace pathwright::kit {

/// A byte count as the user reads it in sentences and log lines, in decimal units:
/// "Zero KB", "1 byte", "999 bytes", "1 KB" .. "999 KB" (whole), "1.5 MB" (one decimal),
/// "3.21 GB" and larger (two decimals); rounded half up, trailing zeros dropped, and a count
/// that rounds to 1000 of a unit written in the next unit.
std::string formatByteCount(std::uint64_t bytes);

}  // namespace pathwright::kit
