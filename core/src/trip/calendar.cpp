// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/calendar.h"

#include <fmt/format.h>

#include "gpx/civil.h"

namespace pathwright::core::trip {
namespace {

// Converts date text to days since 1970-01-01 and back, and full timestamps to UTC seconds plus
// nanoseconds. Both readers move one position through the text with a shared digit reader and
// succeed only if that position ends exactly at the end. The parts are then checked against the
// calendar, so 2023-02-29 gives none instead of rolling over into March.
bool digit(char c) { return c >= '0' && c <= '9'; }

// Reads `least` to `most` digits at `at`.
std::optional<std::int64_t> number(std::string_view text, std::size_t& at, std::size_t least,
                                   std::size_t most) {
    // Callers ask for at most five digits, so the value cannot overflow. The position stays moved
    // even when too few digits are found, so a caller has to give up rather than retry from it.
    std::int64_t value = 0;
    std::size_t count = 0;
    while (at < text.size() && digit(text[at]) && count < most) {
        value = value * 10 + (text[at] - '0');
        ++at;
        ++count;
    }
    if (count < least) return std::nullopt;
    return value;
}

unsigned daysInMonth(std::int64_t year, unsigned month) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap years only when divisible by 400: February has 28 days in 1900 and 29
    // in 2000.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

std::optional<std::int64_t> civilDays(std::int64_t year, std::int64_t month, std::int64_t day) {
    // The month is checked before daysInMonth runs, because it becomes an array index there.
    if (month < 1 || month > 12 || day < 1) return std::nullopt;
    if (day > daysInMonth(year, static_cast<unsigned>(month))) return std::nullopt;
    return gpx_civil::daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

}  // namespace

std::optional<std::int64_t> readDate(std::string_view text) {
    std::size_t at = 0;
    // Years up to five digits keep every date inside what an instant can hold.
    const auto year = number(text, at, 1, 5);
    if (!year || at >= text.size() || text[at++] != '-') return std::nullopt;
    const auto month = number(text, at, 1, 2);
    if (!month || at >= text.size() || text[at++] != '-') return std::nullopt;
    const auto day = number(text, at, 1, 2);
    if (!day || at != text.size()) return std::nullopt;
    return civilDays(*year, *month, *day);
}

std::string dateText(std::int64_t days) {
    const gpx_civil::Date date = gpx_civil::civilFromDays(days);
    // The sign is written separately so the year keeps four digits: -5 becomes -0005, while
    // padding -5 to width four would count the sign and give -005.
    if (date.year < 0) return fmt::format("-{:04}-{:02}-{:02}", -date.year, date.month, date.day);
    return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

std::optional<model::Instant> readMoment(std::string_view text) {
    std::size_t at = 0;
    // Moves on only when the character matches, so alternatives can be tried in turn at the same
    // position.
    auto expect = [&](char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    };
    const auto year = number(text, at, 4, 4);
    if (!year || !expect('-')) return std::nullopt;
    const auto month = number(text, at, 2, 2);
    if (!month || !expect('-')) return std::nullopt;
    const auto day = number(text, at, 2, 2);
    if (!day || !(expect('T') || expect('t') || expect(' '))) return std::nullopt;
    const auto hour = number(text, at, 2, 2);
    if (!hour || !expect(':')) return std::nullopt;
    const auto minute = number(text, at, 2, 2);
    if (!minute || !expect(':')) return std::nullopt;
    const auto second = number(text, at, 2, 2);
    // A leap second (60) is taken as the last second of its minute.
    if (!second || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    std::uint32_t nanoseconds = 0;
    if (expect('.')) {
        std::size_t count = 0;
        // The first digit counts 100,000,000 nanoseconds and each later one a tenth of that, so
        // .25 gives 200,000,000 + 50,000,000. After nine digits the scale is 0: further digits are
        // accepted but cut off, not rounded.
        std::uint32_t scale = 100000000;
        while (at < text.size() && digit(text[at])) {
            nanoseconds += static_cast<std::uint32_t>(text[at] - '0') * scale;
            scale /= 10;
            ++at;
            ++count;
        }
        if (count == 0) return std::nullopt;
    }
    std::int64_t offset = 0;
    if (!(expect('Z') || expect('z'))) {
        if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
        const bool west = text[at++] == '-';
        const auto hours = number(text, at, 2, 2);
        if (!hours || !expect(':')) return std::nullopt;
        const auto minutes = number(text, at, 2, 2);
        if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
        // Seconds ahead of UTC, hence subtracted at the end: 12:00:00+02:00 has offset 7200 and
        // becomes 10:00:00 UTC.
        offset = (*hours * 3600 + *minutes * 60) * (west ? -1 : 1);
    }
    if (at != text.size()) return std::nullopt;
    const auto days = civilDays(*year, *month, *day);
    if (!days) return std::nullopt;
    const std::int64_t local =
        *days * 86400 + *hour * 3600 + *minute * 60 + std::min<std::int64_t>(*second, 59);
    // The fraction counts forward from the whole second even before 1970: 1969-12-31T23:59:59.5Z
    // is -1 seconds and 500,000,000 nanoseconds.
    return model::Instant{local - offset, nanoseconds};
}

}  // namespace pathwright::core::trip
