// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "model/json_read.h"

namespace pathwright::core::model {

/// A UTC date and time with nanosecond resolution, kept as whole seconds since 1970-01-01 00:00:00
/// (negative before it) and the nanoseconds within that second.
struct Instant {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;  ///< 0 to 999999999

    friend auto operator<=>(const Instant&, const Instant&) = default;
};

namespace epoch_seconds {

/// Instants from the first second of year -32767 to the last of year 32767 can be represented.
inline constexpr std::int64_t earliest = -1096193779200;
inline constexpr std::int64_t latest = 971890963199;

/// Seconds since 1970 (with a fraction) to an instant; none when not finite or out of range.
std::optional<Instant> time(double seconds);

/// An instant to seconds since 1970, as a 64-bit float.
double seconds(const Instant& instant);

/// The instant in UTC to whole seconds, as "%Y-%m-%dT%H:%M:%SZ" ("2024-05-01T07:30:00Z").
std::string utcText(const Instant& instant);

/// The reading of a track point's time: null gives none, any number is converted by `time` (an
/// unrepresentable one quietly gives none), anything else fails.
Read<std::optional<Instant>> deserialize(const Json& value);

}  // namespace epoch_seconds
}  // namespace pathwright::core::model
