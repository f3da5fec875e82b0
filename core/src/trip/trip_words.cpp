// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_words.h"

#include <fmt/format.h>

#include <cmath>

#include "gpx/civil.h"
#include "trip/calendar.h"

namespace pathwright::core::trip {

// Formats minutes, driving seconds and dates as short texts; the functions work independently, and
// hours and dayLabel return none for input they cannot express.
std::string clock(std::int64_t minutes) {
    const std::int64_t h = (minutes / 60) % 24;
    const std::int64_t m = minutes % 60;
    std::string text = fmt::format("{:02}:{:02}", h, m);
    // 1439 is the last minute of the first day, so 1500 becomes "01:00 +1".
    if (minutes > 1439) text += fmt::format(" +{}", minutes / 1440);
    return text;
}

std::optional<std::string> hours(double seconds) {
    // Rounding to whole minutes before splitting lets 3599 seconds become "1 h 00" and not "0 h
    // 60".
    const double minutes = std::round(seconds / 60.0);
    // The bound lies just under the largest 64-bit integer, about 9.22e18, so the cast below stays
    // defined.
    if (!std::isfinite(minutes) || std::fabs(minutes) > 9.0e18) return std::nullopt;
    const auto m = static_cast<std::int64_t>(minutes);
    return fmt::format("{} h {:02}", m / 60, m % 60);
}

std::string stay(std::int64_t minutes) {
    if (minutes < 60) return fmt::format("{} min", minutes);
    if (minutes % 60 == 0) return fmt::format("{} h", minutes / 60);
    return fmt::format("{} h {}", minutes / 60, minutes % 60);
}

std::optional<std::string> dayLabel(std::string_view date) {
    const auto days = readDate(date);
    if (!days) return std::nullopt;
    static constexpr const char* weekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const gpx_civil::Date civil = gpx_civil::civilFromDays(*days);
    // 1970-01-01 was a Thursday.
    const std::int64_t weekday = ((*days % 7) + 7) % 7;
    return fmt::format("{} {} {}", weekdays[weekday], civil.day, months[civil.month - 1]);
}

}  // namespace pathwright::core::trip
