// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/epoch_seconds.h"

namespace pathwright::core::trip {

/// A calendar date read as "%Y-%m-%d" (year, month and day digits joined by "-", nothing around
/// them), as days since 1970-01-01; none when it is not a real date.
std::optional<std::int64_t> readDate(std::string_view text);

/// Days since 1970-01-01 as "%Y-%m-%d", the year with at least four digits.
std::string dateText(std::int64_t days);

/// An RFC 3339 date and time (any offset, any fraction of a second) as a moment in UTC.
std::optional<model::Instant> readMoment(std::string_view text);

}  // namespace pathwright::core::trip
