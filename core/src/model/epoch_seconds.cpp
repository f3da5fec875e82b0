// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/epoch_seconds.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>

namespace pathwright::core::model::epoch_seconds {

namespace {

constexpr std::int64_t secondsOfDay(std::chrono::year_month_day day) {
    return std::chrono::sys_days(day).time_since_epoch().count() * std::int64_t{86400};
}

static_assert(earliest == secondsOfDay(std::chrono::year{-32767} / 1 / 1));
// The added 86399 reaches 23:59:59 of the last day, so both bounds are themselves valid seconds.
static_assert(latest == secondsOfDay(std::chrono::year{32767} / 12 / 31) + 86399);

}  // namespace

std::optional<Instant> time(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    // Rounding down, not toward zero, keeps the fraction non-negative before the epoch: -0.25
    // becomes seconds -1 and nanoseconds 750000000.
    const double whole = std::floor(seconds);
    // Compared as doubles first, so the conversion below never overflows.
    if (whole < static_cast<double>(earliest) || whole > static_cast<double>(latest)) {
        return std::nullopt;
    }
    Instant instant;
    instant.seconds = static_cast<std::int64_t>(whole);
    const double nanoseconds = std::round((seconds - whole) * 1e9);
    // A fraction such as 0.9999999999 rounds to a full 1000000000, so it is capped at 999999999
    // instead of carrying into the next second, which could pass the latest bound.
    instant.nanoseconds =
        nanoseconds >= 999999999.0 ? 999999999u : static_cast<std::uint32_t>(nanoseconds);
    return instant;
}

double seconds(const Instant& instant) {
    return static_cast<double>(instant.seconds) + static_cast<double>(instant.nanoseconds) / 1e9;
}

std::string utcText(const Instant& instant) {
    using namespace std::chrono;
    // Division rounded down, since C++ truncates toward zero: -1 gives day -1 and second 86399,
    // thus 1969-12-31T23:59:59Z. The nanoseconds don't appear in the text.
    const std::int64_t days =
        instant.seconds >= 0 ? instant.seconds / 86400 : -((-instant.seconds + 86399) / 86400);
    const std::int64_t secondOfDay = instant.seconds - days * 86400;
    const year_month_day date{sys_days(std::chrono::days(days))};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
}

Read<std::optional<Instant>> deserialize(const Json& value) {
    if (value.is_null()) return std::optional<Instant>();
    if (!value.is_number()) return invalidType(value, "f64");
    // A number outside the range reads as empty, just like null; only a value of another JSON type
    // is a failure.
    return time(value.get<double>());
}

}  // namespace pathwright::core::model::epoch_seconds
