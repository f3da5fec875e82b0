// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/iso_time.h"

#include <fmt/format.h>

#include <ctime>

namespace pathwright::kit {
namespace {

using namespace std::chrono;

// Turns clock instants into ISO 8601 text in UTC and back. On the way out, split() cuts an instant
// into calendar fields and a nanosecond remainder, which isoSeconds drops and isoPrecise appends.
// On the way in, parseIso checks fixed positions with digits(), reads an optional fraction and a
// required zone, and lets timegm count the seconds before the offset comes off.
struct Split {
    std::tm fields{};
    long nanoseconds = 0;
};

Split split(SystemTime when) {
    auto sinceEpoch = duration_cast<nanoseconds>(when.time_since_epoch());
    // floor rounds towards the past, so the remainder is never negative even before 1970: -0.25 s
    // becomes second -1 plus 750000000 ns, written 23:59:59.75.
    auto whole = floor<seconds>(sinceEpoch);
    Split parts;
    std::time_t seconds = static_cast<std::time_t>(whole.count());
    gmtime_r(&seconds, &parts.fields);
    parts.nanoseconds = static_cast<long>((sinceEpoch - whole).count());
    return parts;
}

std::string dateAndTime(const std::tm& t) {
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", t.tm_year + 1900, t.tm_mon + 1,
                       t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

bool digits(std::string_view text, size_t at, size_t count, int& value) {
    // Testing `at` first keeps the unsigned subtraction from wrapping when the text ends before
    // it.
    if (at > text.size() || count > text.size() - at) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::string isoSeconds(SystemTime when) { return dateAndTime(split(when).fields) + "Z"; }

std::string isoPrecise(SystemTime when) {
    Split parts = split(when);
    std::string text = dateAndTime(parts.fields);
    if (parts.nanoseconds != 0) {
        // The padding keeps leading zeros, which carry the value: 5000000 ns gives "005000000"
        // and, trimmed, ".005".
        std::string fraction = fmt::format("{:09}", parts.nanoseconds);
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return text + "Z";
}

std::optional<SystemTime> parseIso(std::string_view text) {
    int year, month, day, hour, minute, second;
    // The length test must come before the first text[...], since the separators are indexed
    // without a check of their own.
    if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
        !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day) ||
        (text[10] != 'T' && text[10] != 't') || !digits(text, 11, 2, hour) || text[13] != ':' ||
        !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
        return std::nullopt;
    // Day 31 passes for every month here; the check after timegm catches the shorter months.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    size_t at = 19;
    long nanos = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        size_t start = at;
        // The first digit is worth a tenth of a second, so ".5" adds 500000000. After nine digits
        // the scale is 0, and further digits are accepted but cut off, not rounded.
        long scale = 100000000;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            nanos += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start) return std::nullopt;
    }
    long offsetSeconds = 0;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int offsetHours, offsetMinutes;
        if (!digits(text, at + 1, 2, offsetHours) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !digits(text, at + 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // Local time ahead of UTC has a positive offset, which is subtracted later: 12:00+02:00
        // gives 7200 and ends as 10:00Z.
        offsetSeconds = (offsetHours * 3600L + offsetMinutes * 60L) * (text[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;

    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    std::time_t seconds = timegm(&fields);
    // timegm normalises 31 February into March; a date that moved was not a date.
    if (fields.tm_mday != day || fields.tm_mon != month - 1) return std::nullopt;
    // The clock counts nanoseconds from 1970 and holds about 292 years either way; a date past
    // that (a hand-edited 9999) is no time rather than a wrapped one.
    constexpr auto reach =
        duration_cast<std::chrono::seconds>(system_clock::duration::max()).count();
    duration_cast<std::chrono::seconds>(system_clock::duration::max()).count();
    const auto whole = static_cast<long long>(seconds) - offsetSeconds;
    // Both bounds are strict, so the fraction added below, less than a second, still fits the
    // clock.
    if (whole >= reach || whole <= -reach) return std::nullopt;
    return SystemTime(duration_cast<system_clock::duration>(
        std::chrono::seconds(seconds - offsetSeconds) + std::chrono::nanoseconds(nanos)));
}

}  // namespace pathwright::kit
