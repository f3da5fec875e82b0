// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/epoch_seconds.h"

namespace pathwright::core::track_text {

/// A double rounded half away from zero into 64 bits; out-of-range values saturate, NaN gives 0.
std::int64_t roundToInt(double value);

/// Digits grouped by three with blanks: 1234567 → "1 234 567", -5 → "-5".
std::string thousands(std::int64_t value);

/// Fixed notation with one digit after the point ("12.3").
std::string oneDecimal(double value);

/// Full Unicode upper-casing, independent of the locale.
std::string upperCase(std::string_view text);

/// The local wall-clock time of an instant, in the time zone the C library reads from TZ.
struct LocalTime {
    std::int64_t year = 0;
    int month = 1;    ///< 1 to 12
    int day = 1;      ///< 1 to 31
    int weekday = 0;  ///< 0 Sunday to 6 Saturday
    int hour = 0;
    int minute = 0;
    /// Days since 1970-01-01 of the local date.
    std::int64_t days() const;
};

/// None when the instant lies outside what the C library can convert.
std::optional<LocalTime> localTime(const model::Instant& at);

/// Seconds since 1970 rounded to whole milliseconds (half away from zero); none when not finite or
/// out of range.
std::optional<model::Instant> roundedInstant(double seconds);

/// The local clock time "%H:%M" of seconds since 1970; empty when it cannot be represented.
std::string clock(double seconds);

/// "%a %-d %b" with English names ("Mon 5 Jan"), whatever the locale.
std::string dayText(const LocalTime& local);

}  // namespace pathwright::core::track_text
