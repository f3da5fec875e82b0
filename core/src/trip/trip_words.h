// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pathwright::core::trip {

/// Minutes after midnight as "07:30", with " +1" and so on for later days.
std::string clock(std::int64_t minutes);

/// Driving seconds as "1 h 05"; none when they are no finite number of minutes.
std::optional<std::string> hours(double seconds);

/// A stay in minutes as "45 min", "2 h" or "2 h 30".
std::string stay(std::int64_t minutes);

/// A "%Y-%m-%d" date as "Mon 5 Jan"; none when it is not a date.
std::optional<std::string> dayLabel(std::string_view date);

}  // namespace pathwright::core::trip
