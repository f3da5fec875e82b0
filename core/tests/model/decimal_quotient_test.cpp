// SPDX-License-Identifier: GPL-3.0-or-later
// The quick quotient must round every decimal it takes as the general conversion does, bit for
// bit: most of all beside the midpoints between two doubles and where the quotient carries into
// the next power of two.
#include "model/decimal_quotient.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace pathwright::core::model {
namespace {

// significand / 10^fraction as a decimal text, converted the general way.
double converted(std::uint64_t significand, int fraction) {
    std::string text = std::to_string(significand);
    if (static_cast<int>(text.size()) <= fraction)
        text.insert(0, static_cast<std::size_t>(fraction) - text.size() + 1, '0');
    text.insert(text.size() - static_cast<std::size_t>(fraction), ".");
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void expectConverted(std::uint64_t significand, int fraction) {
    const double quick = decimalQuotient(significand, fraction);
    const double general = converted(significand, fraction);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(quick), std::bit_cast<std::uint64_t>(general))
        << significand << " / 10^" << fraction << ": " << quick << " against " << general;
}

TEST(DecimalQuotient, EdgesRoundAsTheGeneralConversion) {
    struct Case {
        std::uint64_t significand;
        int fraction;
    };
    const Case cases[] = {
        {0, 0},
        {1, 0},
        {1, 22},
        {9007199254740992, 0},       // 2^53
        {9007199254740993, 0},       // halfway above 2^53: to even, down
        {9007199254740995, 0},       // halfway: to even, up
        {18446744073709551615u, 0},  // 2^64 - 1: carries into 2^64
        {9999999999999999999u, 19},
        {9999999999999999999u, 0},
        {17976931348623157, 0},
        {3999996392425335, 14},  // as a track's latitude prints
        {9999976617653671, 14},
        {40006008345166514, 15},
        {5, 1},  // exactly representable
        {25, 2},
        {1125, 4},               // halfway cases the first word holds
        {7205759403792794, 16},  // near 0.72, 17 digits
        {2225073858507201, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.significand) + "e-" + std::to_string(c.fraction));
        expectConverted(c.significand, c.fraction);
    }
}

TEST(DecimalQuotient, ManyDecimalsRoundAsTheGeneralConversion) {
    std::mt19937_64 random(53);
    for (int i = 0; i < 200'000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 19);
        std::uint64_t limit = 1;
        for (int d = 0; d < digits; ++d) limit *= 10;
        expectConverted(random() % limit, static_cast<int>(random() % 23));
        if (HasFailure()) return;
    }
    // Midpoints between neighbouring doubles, cut to 16 to 19 digits, and their neighbours.
    std::uniform_real_distribution<double> degrees(1, 180);
    char text[64];
    for (int i = 0; i < 100'000; ++i) {
        const double value = degrees(random);
        const double next = std::nextafter(value, 1000.0);
        const int digits = 16 + static_cast<int>(random() % 4);
        std::snprintf(text, sizeof text, "%.*Le", digits - 1,
                      (static_cast<long double>(value) + static_cast<long double>(next)) / 2);
        const std::string printed = text;
        const std::size_t e = printed.find('e');
        std::string mantissa = printed.substr(0, e);
        mantissa.erase(mantissa.find('.'), 1);
        const int fraction =
            static_cast<int>(mantissa.size()) - 1 - std::stoi(printed.substr(e + 1));
        const std::uint64_t significand = std::stoull(mantissa);
        for (const std::uint64_t s : {significand - 1, significand, significand + 1})
            expectConverted(s, fraction);
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace pathwright::core::model
