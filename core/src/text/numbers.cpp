// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace pathwright::core::text {
namespace {

// Turns a text that is one number and nothing else into a double, or into nothing when a character
// does not fit. parseDouble takes off one sign, sends text that begins with "0x" to parseHex and
// the rest to parseDecimal, and applies the sign to the result. parseHex adds up the value itself;
// parseDecimal checks the syntax and leaves the rounding to std::from_chars. Magnitudes beyond a
// double become infinity or zero instead of failing.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only the first text is folded to lower case; the second must be passed in lower case.
bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

std::optional<double> parseHex(std::string_view text) {
    const std::size_t p = text.find_first_of("pP");
    // "p" is no hexadecimal digit, so the first one ends the mantissa; without one the whole text
    // is mantissa.
    const std::string_view mantissa = text.substr(0, p);
    double value = 0;
    double scale = 1.0 / 16;
    bool seenPoint = false, seenDigit = false;
    for (const char c : mantissa) {
        if (c == '.') {
            if (seenPoint) return std::nullopt;
            seenPoint = true;
            continue;
        }
        const int digit = hexValue(c);
        if (digit < 0) return std::nullopt;
        seenDigit = true;
        // Each digit after the point weighs a sixteenth of the one before: "1.8p3" gives 1 + 8/16
        // = 1.5, and the exponent makes it 12.
        if (seenPoint) {
            value += digit * scale;
            scale /= 16;
        } else {
            value = value * 16 + digit;
        }
    }
    // Turns down "." and "p3", while "1." and ".8" pass.
    if (!seenDigit) return std::nullopt;
    if (p == std::string_view::npos) return value;

    std::string_view exponent = text.substr(p + 1);
    bool negative = false;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        negative = exponent[0] == '-';
        exponent.remove_prefix(1);
    }
    if (exponent.empty()) return std::nullopt;
    std::int64_t magnitude = 0;
    for (const char c : exponent) {
        if (!isDigit(c)) return std::nullopt;
        // Digits past the limit are still checked but no longer added, so the number cannot
        // overflow. By then it is far outside the 32-bit range and gets clamped below.
        if (magnitude <= std::int64_t{1} << 32) magnitude = magnitude * 10 + (c - '0');
    }
    const std::int64_t signedExponent = negative ? -magnitude : magnitude;
    const auto clamped = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(signedExponent, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
    // ldexp takes an int, hence the clamping; extreme exponents give infinity or zero, and a zero
    // mantissa stays zero.
    return std::ldexp(value, clamped);
}

// Decimal digits with an optional point and exponent; the value is the nearest double.
std::optional<double> parseDecimal(std::string_view text) {
    // The sign is already gone, so "-Infinity" arrives here as "Infinity".
    if (equalsIgnoringCase(text, "inf") || equalsIgnoringCase(text, "infinity")) {
        return std::numeric_limits<double>::infinity();
    }
    if (equalsIgnoringCase(text, "nan")) return std::numeric_limits<double>::quiet_NaN();

    std::size_t pos = 0;
    std::size_t digitsBefore = 0, digitsAfter = 0, leadingZeros = 0;
    bool significant = false;
    std::int64_t firstDigitPower = 0;  // decimal exponent of the first non-zero digit, before "e"
    while (pos < text.size() && isDigit(text[pos])) {
        if (!significant && text[pos] == '0')
            ++leadingZeros;
        else
            significant = true;
        ++digitsBefore;
        ++pos;
    }
    // Leading zeros do not count: "00123" has 5 digits and 2 zeros, which gives 2, as in 1.23e2.
    if (significant) firstDigitPower = static_cast<std::int64_t>(digitsBefore - leadingZeros) - 1;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && isDigit(text[pos])) {
            ++digitsAfter;
            if (!significant && text[pos] != '0') {
                significant = true;
                // For "0.0045" the first non-zero digit is the third after the point, which gives
                // -3.
                firstDigitPower = -static_cast<std::int64_t>(digitsAfter);
            }
            ++pos;
        }
    }
    if (digitsBefore + digitsAfter == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool negative = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            negative = text[pos] == '-';
            ++pos;
        }
        const std::size_t start = pos;
        while (pos < text.size() && isDigit(text[pos])) {
            // Stops growing at ten digits, which is far beyond a double's range, so a very long
            // exponent cannot overflow.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[pos] - '0');
            ++pos;
        }
        // An "e" needs at least one digit after it, so "1e" and "1e+" are refused.
        if (pos == start) return std::nullopt;
        if (negative) exponent = -exponent;
    }
    if (pos != text.size()) return std::nullopt;

    double value = 0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars reports too large and too small alike and leaves value untouched. The sign of the
    // total power tells them apart: "0.01e400" has -2 + 400 and becomes infinity, "1e-400" becomes
    // 0.
    if (result.ec == std::errc::result_out_of_range) {
        // The syntax was checked above, so only the magnitude can be out of range.
        return significant && firstDigitPower + exponent > 0
                   ? std::numeric_limits<double>::infinity()
                   : 0.0;
    }
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> parseDouble(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::optional<double> value;
    // Three characters are required, so a bare "0x" goes to parseDecimal, which refuses the "x".
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        value = parseHex(text.substr(2));
    } else {
        if (!text.empty() && (text[0] == '+' || text[0] == '-')) return std::nullopt;
        value = parseDecimal(text);
    }
    if (!value) return std::nullopt;
    // Negating at the end also turns "-0" into negative zero.
    return negative ? -*value : *value;
}

}  // namespace pathwright::core::text
