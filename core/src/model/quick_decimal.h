// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/decimal_quotient.h"

namespace pathwright::core::model {

/// Bytes a quick decimal reader may look at from the number's first byte on.
inline constexpr std::size_t quickDecimalReach = 33;

namespace quick_decimal_detail {

inline std::uint64_t word(const char* p) {
    std::uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The top bit of each byte of a word that is not a digit; only the lowest one marked is sure
// to be the first that is not (a borrow or carry only moves upwards).
inline std::uint64_t nonDigits(std::uint64_t word) {
    return ((word + 0x4646464646464646) | (word - 0x3030303030303030)) & 0x8080808080808080;
}

// The value of a word of eight digits, the first in its lowest byte.
inline std::uint64_t digitsOf(std::uint64_t word) {
    word -= 0x3030303030303030;
    word = word * 10 + (word >> 8);
    return (((word & 0x000000FF000000FF) * 0x000F424000000064) +
            (((word >> 16) & 0x000000FF000000FF) * 0x0000271000000001)) >>
           32;
}

// The word with its bytes from the `digits`th on made '0' (all of them for none).
inline std::uint64_t padded(std::uint64_t word, int digits) {
    const std::uint64_t kept = digits >= 8   ? ~std::uint64_t{0}
                               : digits <= 0 ? 0
                                             : (std::uint64_t{1} << (8 * digits)) - 1;
    return (word & kept) | (0x3030303030303030 & ~kept);
}

// The integer part, one to three digits, times 10^16 (its digits padded to eight read as the
// integer times 10^(8 - n)).
inline std::uint64_t integerTimes16(std::uint64_t head, int digits) {
    static constexpr std::uint64_t scales[] = {1'000'000'000, 10'000'000'000, 100'000'000'000};
    return digitsOf(padded(head, digits)) * scales[digits - 1];
}

inline double withSign(double value, bool negative) { return negative ? -value : value; }

}  // namespace quick_decimal_detail

/// A number as coordinates print, `-?[1-9]?[0-9]{0,2}\.[0-9]+` with one to three integer digits
/// (no leading zero but a lone one) and one to fifteen fraction digits, no exponent: its double,
/// rounded as a correct decimal conversion rounds it, and where it ends. Found and converted a
/// word at a time with no loop: its end depends on two words only, and its value, padded to
/// sixteen fraction digits, is one exact quotient. nullptr for any other form, which the
/// general reading then decides. `quickDecimalReach` bytes from `s` on must be readable.
inline const char* quickDecimalWords(const char* s, double& out) {
    using namespace quick_decimal_detail;
    const bool negative = *s == '-';
    s += negative;
    const std::uint64_t head = word(s);
    const int integerDigits = std::countr_zero(nonDigits(head)) / 8;
    if (integerDigits < 1 || integerDigits > 3) return nullptr;
    if (((head >> (8 * integerDigits)) & 0xFF) != '.') return nullptr;
    if (integerDigits > 1 && *s == '0') return nullptr;
    const char* const fraction = s + integerDigits + 1;
    const std::uint64_t first = word(fraction);
    const std::uint64_t second = word(fraction + 8);
    const std::uint64_t firstMarks = nonDigits(first);
    const std::uint64_t secondMarks = nonDigits(second);
    if ((firstMarks | secondMarks) == 0) return nullptr;
    const int fractionDigits =
        firstMarks != 0 ? std::countr_zero(firstMarks) / 8 : 8 + std::countr_zero(secondMarks) / 8;
    if (fractionDigits == 0 || (fraction[fractionDigits] | 0x20) == 'e') return nullptr;
    const std::uint64_t significand = integerTimes16(head, integerDigits) +
                                      digitsOf(padded(first, fractionDigits)) * 100'000'000 +
                                      digitsOf(padded(second, fractionDigits - 8));
    out = withSign(decimalQuotient(significand, 16), negative);
    return fraction + fractionDigits;
}

#if defined(__SSE2__)

/// As quickDecimalWords, with the digits found and valued sixteen at a time (and up to sixteen
/// fraction digits taken).
inline const char* quickDecimalVector(const char* s, double& out) {
    using namespace quick_decimal_detail;
    const bool negative = *s == '-';
    s += negative;
    // A byte less '0' + 128 is below -118 exactly when it is a digit.
    const __m128i bias = _mm_set1_epi8(static_cast<char>('0' + 0x80));
    const __m128i limit = _mm_set1_epi8(-118);
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const auto lowDigits = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpgt_epi8(limit, _mm_sub_epi8(low, bias))));
    const auto highDigits = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpgt_epi8(limit, _mm_sub_epi8(high, bias))));
    const std::uint32_t digits = lowDigits | (highDigits << 16);
    const int integerDigits = std::countr_one(digits);
    if (integerDigits < 1 || integerDigits > 3) return nullptr;
    if (s[integerDigits] != '.') return nullptr;
    if (integerDigits > 1 && *s == '0') return nullptr;
    const int fractionDigits = std::countr_one(digits >> (integerDigits + 1));
    if (fractionDigits < 1 || fractionDigits > 16) return nullptr;
    const char* const fraction = s + integerDigits + 1;
    if ((fraction[fractionDigits] | 0x20) == 'e') return nullptr;
    // Lanes from the last digit on read as zeros.
    alignas(16) static constexpr std::uint8_t keep[32] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,    0,    0};
    const __m128i mask =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 16 - fractionDigits));
    const __m128i values =
        _mm_and_si128(_mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fraction)),
                                   _mm_set1_epi8('0')),
                      mask);
    // Pairs, fours, then eights of digits, each step one multiply-add of neighbouring lanes.
    const __m128i zero = _mm_setzero_si128();
    const __m128i tens = _mm_set1_epi32(0x0001000A);
    const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(values, zero), tens),
                                          _mm_madd_epi16(_mm_unpackhi_epi8(values, zero), tens));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    const __m128i eights =
        _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));
    const auto upper = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    const auto lower = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
    const std::uint64_t significand =
        integerTimes16(word(s), integerDigits) + std::uint64_t{upper} * 100'000'000 + lower;
    out = withSign(decimalQuotient(significand, 16), negative);
    return fraction + fractionDigits;
}

/// The quick decimal reader of this machine.
inline const char* quickDecimal(const char* s, double& out) { return quickDecimalVector(s, out); }

#else

inline const char* quickDecimal(const char* s, double& out) { return quickDecimalWords(s, out); }

#endif

}  // namespace pathwright::core::model
