// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

namespace pathwright::kit {

/// How a unit arranges its folders: GPX and Map at the top, everything under Garmin, or a watch.
enum class DeviceLayout { automotive, handheld, watch };

/// The layout's text: "automotive", "handheld" or "watch".
std::string_view layoutText(DeviceLayout layout) noexcept;

/// The layout whose text is exactly this (case counts); nothing for any other text.
std::optional<DeviceLayout> layoutFromText(std::string_view text) noexcept;

}  // namespace pathwright::kit
