// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

namespace pathwright::core::text {

/// Reads a text that is nothing but a number (decimal, hexadecimal with "0x", inf, nan); no blanks.
std::optional<double> parseDouble(std::string_view text);

}  // namespace pathwright::core::text
