// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace pathwright::core::model {

namespace decimal_quotient_detail {

__extension__ using Wide = unsigned __int128;

// The 128 leading bits of 5^-k, rounded up: floor(2^(b + 127) / 5^k) + 1, where 5^k has b bits.
// Multiplied by a significand moved to the top of its word, the product's high word carries the
// quotient's leading bits with enough below them to round it (Lemire's method; a significand of
// at most 19 digits and 5^k below 2^64 leave no case it cannot decide).
struct Reciprocal {
    std::uint64_t high;
    std::uint64_t low;
};

constexpr std::size_t kLargestFraction = 22;

constexpr std::array<Reciprocal, kLargestFraction + 1> makeReciprocals() {
    std::array<Reciprocal, kLargestFraction + 1> out{};
    out[0] = {std::uint64_t{1} << 63, 0};
    std::uint64_t power = 5;
    for (std::size_t k = 1; k <= kLargestFraction; ++k, power *= 5) {
        const int bits = 64 - std::countl_zero(power);
        // Long division of 2^(bits + 127) by 5^k; the remainder stays below 5^k < 2^52.
        std::uint64_t remainder = 1;
        Wide quotient = 0;
        for (int i = 0; i < bits + 127; ++i) {
            remainder <<= 1;
            quotient <<= 1;
            if (remainder >= power) {
                remainder -= power;
                quotient |= 1;
            }
        }
        quotient += 1;
        out[k] = {static_cast<std::uint64_t>(quotient >> 64), static_cast<std::uint64_t>(quotient)};
    }
    return out;
}

inline constexpr auto reciprocals = makeReciprocals();

constexpr int kMantissaBits = 52;
constexpr int kExponentBias = 1023;
// The bits of the high word below the 54 kept (the mantissa, its leading one and a rounding bit).
constexpr int kDropped = 64 - kMantissaBits - 3;

}  // namespace decimal_quotient_detail

/// significand / 10^fraction as the nearest double (ties to even), exactly as a correct decimal
/// conversion rounds it, for a significand of at most 19 digits and a fraction of 0 to 22.
/// Integer arithmetic only, so it gives the same bits on every machine and under emulators.
/// Inline, since the number readers call it for most printed doubles.
inline double decimalQuotient(std::uint64_t significand, int fraction) {
    if (significand == 0) return 0.0;
    const int lead = std::countl_zero(significand);
    const std::uint64_t w = significand << lead;
    using namespace decimal_quotient_detail;
    const Reciprocal& r = reciprocals[static_cast<std::size_t>(fraction)];
    const Wide first = static_cast<Wide>(w) * r.high;
    auto high = static_cast<std::uint64_t>(first >> 64);
    auto low = static_cast<std::uint64_t>(first);
    // Only when every bit below the kept ones is set can the low word of 5^-k carry into them.
    constexpr std::uint64_t below = ~std::uint64_t{0} >> (kMantissaBits + 3);
    if ((high & below) == below) {
        const auto carry = static_cast<std::uint64_t>((static_cast<Wide>(w) * r.low) >> 64);
        low += carry;
        if (carry > low) ++high;
    }
    const int upper = static_cast<int>(high >> 63);
    std::uint64_t mantissa = high >> (upper + kDropped);
    // floor(log2(10^-fraction)) + 63, then the binary exponent of the quotient.
    int exponent = (((152170 + 65536) * -fraction) >> 16) + 63 + upper - lead + kExponentBias;
    // Exactly halfway between two doubles only when 5^k fits the first word (k <= 4) and nothing
    // was dropped: then ties go to even instead of up.
    if (low <= 1 && fraction <= 4 && (mantissa & 3) == 1 &&
        (mantissa << (upper + kDropped)) == high) {
        mantissa &= ~std::uint64_t{1};
    }
    mantissa += mantissa & 1;
    mantissa >>= 1;
    if (mantissa >= (std::uint64_t{2} << kMantissaBits)) {
        mantissa = std::uint64_t{1} << kMantissaBits;
        ++exponent;
    }
    mantissa &= ~(std::uint64_t{1} << kMantissaBits);
    return std::bit_cast<double>(mantissa |
                                 (static_cast<std::uint64_t>(exponent) << kMantissaBits));
}

}  // namespace pathwright::core::model
