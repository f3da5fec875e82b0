// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace pathwright::kit {

using SystemTime = std::chrono::system_clock::time_point;

/// UTC to the whole second with the letter Z: 2025-03-14T09:26:53Z.
std::string isoSeconds(SystemTime when);

/// UTC with the fraction of the second kept to the nanosecond when there is one, so a stored
/// instant reads back exactly: 2025-03-14T09:26:53.5Z.
std::string isoPrecise(SystemTime when);

/// Reads an ISO 8601 internet date-time: date, "T", time, optional fraction, "Z" or an offset.
std::optional<SystemTime> parseIso(std::string_view text);

}  // namespace pathwright::kit
