// SPDX-License-Identifier: GPL-3.0-or-later
// The quick decimal readers take only the forms they can read exactly, and must then give the
// general conversion's double bit for bit and stop where the number stops; anything else they
// leave to the general reading.
#include "model/quick_decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace pathwright::core::model {
namespace {

using Reader = const char* (*)(const char*, double&);

struct Named {
    const char* name;
    Reader read;
};

const std::vector<Named>& readers() {
    static const std::vector<Named> all = {
        {"words", &quickDecimalWords},
#if defined(__SSE2__)
        {"vector", &quickDecimalVector},
#endif
    };
    return all;
}

// The number followed by what follows numbers in arguments, padded past the reach.
std::string inText(const std::string& number, const std::string& after = ",\"lon\":1}}") {
    return number + after + std::string(quickDecimalReach, ' ');
}

// A taken number must read as from_chars reads it, and end where its digits end.
void expectExact(const Named& reader, const std::string& number, const std::string& after) {
    const std::string text = inText(number, after);
    double quick = 0;
    const char* end = reader.read(text.data(), quick);
    if (end == nullptr) return;
    double general = 0;
    const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), general);
    ASSERT_EQ(error, std::errc()) << number;
    EXPECT_EQ(end, last) << reader.name << " " << number;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(quick), std::bit_cast<std::uint64_t>(general))
        << reader.name << " " << number << ": " << quick << " against " << general;
}

TEST(QuickDecimal, TakesOnlyWhatItReadsExactly) {
    struct Case {
        const char* number;
        const char* after;
        bool words;   // taken by the word reader
        bool vector;  // taken by the vector reader
    };
    const Case cases[] = {
        {"39.99996392425335", ",", true, true},
        {"-99.99976617653671", "}", true, true},
        {"-179.999999999999", "]", true, true},
        {"0.5", ",", true, true},
        {"-0.0", ",", true, true},
        {"0.000000000000001", ",", true, true},
        {"9.999999999999999", ",", true, true},
        {"999.999999999999999", ",", true, true},
        {"1.1234567890123456", ",", false, true},  // sixteen fraction digits
        {"1.12345678901234567", ",", false, false},
        {"1.5", "e3,", false, false},
        {"1.5", "E-3,", false, false},
        {"1.5", ".5,", true, true},  // the second point is the caller's to refuse
        {"1234.5", ",", false, false},
        {"01.5", ",", false, false},
        {"00.5", ",", false, false},
        {"1", ",", false, false},
        {"1.", ",", false, false},
        {"1.", "e5,", false, false},
        {".5", ",", false, false},
        {"-", ".5,", false, false},
        {"--1.5", ",", false, false},
        {"+1.5", ",", false, false},
        {"1.5", "\x80,", true, true},
        {"\xd9\xa1.5", ",", false, false},  // not an ASCII digit
        {"1/5", ",", false, false},
        {"1:5", ",", false, false},
    };
    for (const Named& reader : readers()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(reader.name) + " " + c.number + c.after);
            const std::string text = inText(c.number, c.after);
            double value = 0;
            const bool taken = reader.read(text.data(), value) != nullptr;
            EXPECT_EQ(taken, reader.read == &quickDecimalWords ? c.words : c.vector);
            expectExact(reader, c.number, c.after);
        }
    }
}

// Decimals as doubles print (shortest forms, fixed places, and cut to 16 or 17 digits), over the
// ranges of latitude and longitude and below one, where rounding is hardest.
TEST(QuickDecimal, RoundsAsTheGeneralConversion) {
    std::mt19937_64 random(53);
    std::uniform_real_distribution<double> degrees(-180, 180);
    std::uniform_real_distribution<double> small(0, 1e-3);
    const char* formats[] = {"%.17g", "%.16g", "%.15g", "%.7f", "%.14f", "%.3f"};
    char text[64];
    std::vector<std::string> numbers;
    for (int i = 0; i < 60'000; ++i) {
        const double value = i % 5 == 4 ? small(random) : degrees(random);
        std::snprintf(text, sizeof text, formats[i % 6], value);
        numbers.emplace_back(text);
        // Beside the next double as well, where the digits change in the last places.
        std::snprintf(text, sizeof text, "%.17g", std::nextafter(value, 1000.0));
        numbers.emplace_back(text);
    }
    std::size_t taken = 0;
    for (const Named& reader : readers()) {
        for (const std::string& number : numbers) {
            double value = 0;
            taken += reader.read(inText(number).data(), value) != nullptr;
            expectExact(reader, number, ",");
        }
    }
    // Most of them take the quick way; otherwise this tests nothing.
    EXPECT_GT(taken, numbers.size() * readers().size() / 2);
}

}  // namespace
}  // namespace pathwright::core::model
