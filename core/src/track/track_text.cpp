// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/track_text.h"

#include <fmt/format.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <array>
#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

#include "gpx/civil.h"

namespace pathwright::core::track_text {

// Turns numbers, names and times into the short texts the change sheets show. A time given as
// seconds since 1970 passes through roundedInstant, which rounds and range-checks it, then
// localTime, which splits it into calendar fields, and is then formatted. Failure travels along
// that path as an empty optional, which clock turns into an empty string. The number helpers have
// no failure result: roundToInt settles NaN and out-of-range values before its cast, because
// converting a double that does not fit is undefined.
std::int64_t roundToInt(double value) {
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (rounded >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

std::string thousands(std::int64_t value) {
    const bool negative = value < 0;
    // Through unsigned so that the smallest 64-bit value has a magnitude too.
    const std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative) out += '-';
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A blank goes before a digit when the digits left, itself included, are a multiple of
        // three: 1234567 gets one at i = 1 (6 left) and i = 4 (3 left). Without i > 0, 123456
        // would start with a blank.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

std::string oneDecimal(double value) {
    // Halves go away from zero, as every figure we show does; "-0.0" never appears.
    const double tenths = std::round(value * 10);
    // -0.04 gives -0.4 tenths, which rounds to negative zero; that equals 0, so plain 0.0 is
    // formatted.
    return fmt::format("{:.1f}", tenths == 0 ? 0.0 : tenths / 10);
}

// ICU maps case on UTF-16, so the text goes from UTF-8 to UTF-16 and back. On an ICU failure the
// caller gets the text unchanged.
std::string upperCase(std::string_view text) {
    if (text.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    // UTF-16 never needs more units than UTF-8 has bytes, so this always fits, with one unit for
    // the terminator.
    std::vector<UChar> wide(text.size() + 1);
    int32_t wideLength = 0;
    u_strFromUTF8Lenient(wide.data(), static_cast<int32_t>(wide.size()), &wideLength, text.data(),
                         static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::string(text);
    // Upper-casing may lengthen the text (ß → SS); ask for the size first.
    status = U_ZERO_ERROR;
    // With no buffer, ICU reports the length needed and sets the overflow status, which is the
    // expected answer here and not a failure.
    const int32_t upperLength = u_strToUpper(nullptr, 0, wide.data(), wideLength, "", &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(text);
    std::vector<UChar> upper(static_cast<std::size_t>(upperLength) + 1);
    // ICU calls return at once when the status already holds a failure, so the overflow above must
    // be cleared first.
    status = U_ZERO_ERROR;
    u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), wide.data(), wideLength, "",
                 &status);
    if (U_FAILURE(status)) return std::string(text);
    // One UTF-16 unit becomes at most three bytes of UTF-8.
    std::string out(static_cast<std::size_t>(upperLength) * 3 + 1, '\0');
    int32_t outLength = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &outLength, upper.data(), upperLength,
                &status);
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(outLength));
    return out;
}

std::int64_t LocalTime::days() const {
    return gpx_civil::daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

std::optional<LocalTime> localTime(const model::Instant& at) {
    if (at.seconds < model::epoch_seconds::earliest || at.seconds > model::epoch_seconds::latest)
        return std::nullopt;
    const auto seconds = static_cast<std::time_t>(at.seconds);
    std::tm local{};
    tzset();  // localtime_r need not look at TZ again by itself
    if (!localtime_r(&seconds, &local)) return std::nullopt;
    LocalTime out;
    // The C library counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2.
    out.year = static_cast<std::int64_t>(local.tm_year) + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.weekday = local.tm_wday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    return out;
}

std::optional<model::Instant> roundedInstant(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    const double milliseconds = std::round(seconds * 1000.0);
    const double limit = static_cast<double>(model::epoch_seconds::latest) * 1000.0;
    const double lowest = static_cast<double>(model::epoch_seconds::earliest) * 1000.0;
    // Tested while still a double, so the cast below cannot overflow.
    if (milliseconds > limit || milliseconds < lowest) return std::nullopt;
    const auto whole = static_cast<std::int64_t>(milliseconds);
    // Rounding down keeps the rest between 0 and 999 before 1970 too: -1500 ms becomes second -2
    // and rest 500.
    const std::int64_t second = gpx_civil::floorDiv(whole, 1000);
    const auto rest = static_cast<std::uint32_t>(whole - second * 1000);
    return model::Instant{second, rest * 1'000'000};
}

std::string clock(double seconds) {
    const auto at = roundedInstant(seconds);
    if (!at) return {};
    const auto local = localTime(*at);
    if (!local) return {};
    return fmt::format("{:02}:{:02}", local->hour, local->minute);
}

std::string dayText(const LocalTime& local) {
    // Our own names, so that no locale setting changes the texts.
    static constexpr std::array<std::string_view, 7> weekdays{"Sun", "Mon", "Tue", "Wed",
                                                              "Thu", "Fri", "Sat"};
    static constexpr std::array<std::string_view, 12> months{
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The modulo keeps both indexes inside their arrays, whatever the fields hold.
    return fmt::format("{} {} {}", weekdays[static_cast<std::size_t>(local.weekday) % 7], local.day,
                       months[static_cast<std::size_t>(local.month - 1) % 12]);
}

}  // namespace pathwright::core::track_text
