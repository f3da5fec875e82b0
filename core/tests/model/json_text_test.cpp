// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace pathwright::core::model {
namespace {

// Checks the JSON reader, the printer, the double formatter and the growable output buffer by
// comparing exact text. This helper folds both outcomes of a parse into one string, the error text
// or "read: " plus the reprinted value, so one comparison covers refusals and successes. The
// printing tests start with fixed tables, then use random doubles from fixed seeds and judge the
// result with strtod, which is independent of the reader tested here. The buffer tests do the same
// appends to a std::string and expect equal bytes.
std::string errorOf(std::string_view text) {
    auto parsed = parseJson(text);
    if (auto* error = std::get_if<JsonSyntaxError>(&parsed)) return error->text();
    return "read: " + printJson(std::get<Json>(parsed));
}

// Lines count from 1, and the column is the number of bytes read on the current line. In "[1,]"
// the bracket is byte 4, hence column 4, while empty input gives column 0. A raw newline inside a
// string is already counted as the start of the next line, so it is reported at column 0 of that
// line.
TEST(JsonParse, SyntaxErrorsCarryTheReaderMessageAndPosition) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // In the row with three lines, the third is two spaces, "b" in columns 3 to 5, a space, then
    // the 2 that stands where a colon must be, at column 7. Input that stops too early gets an EOF
    // message at the last byte, but a wrong byte gets its own message: "nul" against "nulx".
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":}", "expected value at line 1 column 6"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"fals3", "expected ident at line 1 column 5"},
        {"x", "expected value at line 1 column 1"},
        {"\xC3\xA9", "expected value at line 1 column 1"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"a\\", "EOF while parsing a string at line 1 column 3"},
        {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
        {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
        {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"a\tb\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"[\n\"a\nb\"]",
         "control character (\\u0000-\\u001F) found while parsing a string at line 3 column 0"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-x", "invalid number at line 1 column 2"},
        {"01", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+x", "invalid number at line 1 column 4"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1e400", "number out of range at line 1 column 6"},
        {"1e99999999999", "number out of range at line 1 column 12"},
        {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
        {"[1]\r\n\t x", "trailing characters at line 2 column 3"},
    };
    for (const Case& c : cases) {
        // A failed EXPECT lets the loop go on, so the trace is what tells which row failed.
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(errorOf(c.text), c.error);
    }
}

// Whole numbers stay integers while they fit: up to 2^64-1 unsigned, down to -2^63 signed, and one
// step beyond either becomes a double. "-0" is a double because an integer cannot hold the sign of
// zero. Too small an exponent gives 0.0 without an error, unlike 1e400, which is refused as out of
// range.
TEST(JsonParse, ValuesKeepTheirKindOfNumber) {
    struct Case {
        std::string_view text;
        Json::value_t type;
        std::string_view printed;
    };
    const Case cases[] = {
        {"0", Json::value_t::number_unsigned, "0"},
        {"18446744073709551615", Json::value_t::number_unsigned, "18446744073709551615"},
        {"18446744073709551616", Json::value_t::number_float, "1.8446744073709552e+19"},
        {"-1", Json::value_t::number_integer, "-1"},
        {"-9223372036854775808", Json::value_t::number_integer, "-9223372036854775808"},
        {"-9223372036854775809", Json::value_t::number_float, "-9.223372036854776e+18"},
        {"-0", Json::value_t::number_float, "-0.0"},
        {"2.0", Json::value_t::number_float, "2.0"},
        {"2e0", Json::value_t::number_float, "2.0"},
        {"1e-400", Json::value_t::number_float, "0.0"},
        {"0e99999999999", Json::value_t::number_float, "0.0"},
        {" \t\r\n\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\" ", Json::value_t::string,
         "\"a\\\"\\\\/\\b\\f\\n\\r\\t\xC3\xA9\xF0\x9F\x98\x80\""},
        {"[true,false,null]", Json::value_t::array, "[true,false,null]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        auto parsed = parseJson(c.text);
        // Stops before std::get, which would throw on an error; the text is parsed a second time
        // just to show the message.
        ASSERT_TRUE(std::holds_alternative<Json>(parsed)) << errorOf(c.text);
        // The printed text cannot show the kind by itself: a signed and an unsigned 0 print alike.
        EXPECT_EQ(std::get<Json>(parsed).type(), c.type);
        EXPECT_EQ(printJson(std::get<Json>(parsed)), c.printed);
    }
}

TEST(JsonParse, DuplicateKeyKeepsItsLastValue) {
    // The second "a" replaces the 1 with 2 and does not add a member, so two members are printed.
    EXPECT_EQ(errorOf(R"({"a":1,"b":0,"a":2})"), R"(read: {"a":2,"b":0})");
}

// Gives depth openings, then inner, then depth closings: depth 2 with brackets is "[[]]". The
// depth must not be negative, since the cast would turn it into a huge size.
std::string nested(int depth, char open, char close, std::string_view inner = "") {
    std::string text(static_cast<std::size_t>(depth), open);
    text += inner;
    text.append(static_cast<std::size_t>(depth), close);
    return text;
}

// 127 levels are read, and the 128th opening bracket is refused at its own column. Only the first
// six characters of a success are compared, which is the length of "read: ".
TEST(JsonParse, NestingStopsAtTheLimit) {
    EXPECT_EQ(errorOf(nested(127, '[', ']')).substr(0, 6), "read: ");
    EXPECT_EQ(errorOf(nested(128, '[', ']')), "recursion limit exceeded at line 1 column 128");
    std::string objects;
    // Each opening is 5 bytes, so 127 of them take 635. A plain 1 inside adds no level and is
    // read, but the brace of "{}" is the 128th level, at byte 636.
    for (int i = 0; i < 127; ++i) objects += "{\"a\":";
    EXPECT_EQ(errorOf(objects + "1" + std::string(127, '}')).substr(0, 6), "read: ");
    EXPECT_EQ(errorOf(objects + "{}" + std::string(127, '}')),
              "recursion limit exceeded at line 1 column 636");
    // Far deeper than any stack would take: refused at the limit, nothing recurses further.
    EXPECT_EQ(errorOf(std::string(1'000'000, '[')),
              "recursion limit exceeded at line 1 column 128");
}

// Plain notation holds up to 9007199254740994.0 and down to 0.00001 in these rows, while 1e16 and
// 1e-6 take an exponent. Whole numbers keep ".0" so that they read back as doubles, positive
// exponents carry a plus sign, and NaN and the infinities become null because JSON has no number
// for them.
TEST(JsonPrint, DoublesInTheirShortestForm) {
    struct Case {
        double value;
        std::string_view text;
    };
    const Case cases[] = {
        {3.0, "3.0"},
        {-3.0, "-3.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {0.3, "0.3"},
        {1.5, "1.5"},
        {12.25, "12.25"},
        {1e20, "1e+20"},
        {1.5e20, "1.5e+20"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {123456789012345.6, "123456789012345.6"},
        {0.0001, "0.0001"},
        {0.00001234, "0.00001234"},
        {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {5e-324, "5e-324"},
        // Around the short ways taken for whole numbers and plain fractions: each must give what
        // the digits-and-exponent layout gives.
        {-86400.0, "-86400.0"},
        {-1e15, "-1000000000000000.0"},
        {9007199254740991.0, "9007199254740991.0"},
        {9007199254740992.0, "9007199254740992.0"},
        {9007199254740994.0, "9007199254740994.0"},
        {-9007199254740994.0, "-9007199254740994.0"},
        {18014398509481984.0, "1.8014398509481984e+16"},
        {1e21, "1e+21"},
        {-1e21, "-1e+21"},
        {-0.5, "-0.5"},
        {4503599627370495.5, "4503599627370495.5"},
        {0.00012, "0.00012"},
        {1e-5, "0.00001"},
        {-1.2e-5, "-0.000012"},
        {-5e-324, "-5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {2.225073858507201e-308, "2.225073858507201e-308"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(formatDouble(c.value), c.text);
        // The same double inside a JSON value must take the same form as when it is formatted
        // directly.
        EXPECT_EQ(printJson(Json(c.value)), c.text);
    }
}

// Draws over bit patterns instead of a range of values, so tiny, huge and subnormal numbers all
// turn up. Only patterns with all exponent bits set are NaN or infinite, 1 in 2048, so the loop
// rarely repeats.
double randomDouble(std::mt19937_64& random) {
    for (;;) {
        const std::uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) return value;
    }
}

// Compares bytes because 0.0 == -0.0 is true, and a lost sign would pass unnoticed.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(JsonPrint, EveryDoubleReadsBackTheSame) {
    // The fixed seed gives the same million values on each run, so a failure can be repeated.
    std::mt19937_64 random(20261215);
    for (int i = 0; i < 1'000'000; ++i) {
        const double value = randomDouble(random);
        const std::string text = formatDouble(value);
        ASSERT_TRUE(sameBits(std::strtod(text.c_str(), nullptr), value)) << text;
    }
}

// Finds by trial the fewest significant digits that read back to the same bits, then counts the
// digits formatDouble used. The two counts must agree.
TEST(JsonPrint, DoublesUseNoMoreDigitsThanNeeded) {
    std::mt19937_64 random(7);
    char shortest[40];
    for (int i = 0; i < 20'000; ++i) {
        const double value = randomDouble(random);
        int precision = 1;
        // "%.*e" puts one digit before the point, so precision - 1 after it makes precision digits
        // in all. The loop may end at 17 without a trial, since 17 digits identify any double.
        for (; precision < 17; ++precision) {
            std::snprintf(shortest, sizeof shortest, "%.*e", precision - 1, value);
            if (sameBits(std::strtod(shortest, nullptr), value)) break;
        }
        const std::string text = formatDouble(value);
        // Exponent digits must not be counted. Without an 'e', find returns npos and substr keeps
        // the whole text.
        const std::string mantissa = text.substr(0, text.find('e'));
        std::string digits;
        for (const char c : mantissa) {
            if (c >= '0' && c <= '9') digits += c;
        }
        // Zeros that only place the point are dropped at both ends: "0.00012" gives "000012" and
        // then "12", and "120.0" gives "1200" and then "12".
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        ASSERT_EQ(static_cast<int>(digits.size()), precision) << text;
    }
}

// Members are set in another order than they print. Capital Z is 0x5A and sorts before the small
// letters, and the two-byte UTF-8 key starts with 0xC3 and comes last; the nested object is sorted
// too.
TEST(JsonPrint, CompactWithKeysInByteOrder) {
    Json value = Json::object();
    value["name"] = "x";
    value["data"] = Json::array({1, -2, 2.5, nullptr, true});
    value["\xC3\xA9"] = 1;
    value["Z"] = Json::object({{"b", 1}, {"a", Json::object()}});
    EXPECT_EQ(
        printJson(value),
        "{\"Z\":{\"a\":{},\"b\":1},\"data\":[1,-2,2.5,null,true],\"name\":\"x\",\"\xC3\xA9\":1}");
}

TEST(JsonPrint, StringsEscapeOnlyWhatJsonNeeds) {
    EXPECT_EQ(printJson(Json(std::string("a\"\\/\b\f\n\r\t\x01\x1f\x7f\xC3\xA9"))),
              "\"a\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xC3\xA9\"");
    // The explicit length keeps the NUL and the b, which a plain literal would lose.
    EXPECT_EQ(printJson(Json(std::string("a\0b", 3))), "\"a\\u0000b\"");
    // Bytes that are not UTF-8 never reach the caller as such.
    EXPECT_EQ(printJson(Json(std::string("a\xFF"
                                         "b\xC3"))),
              "\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\"");
}

// The buffer handed to C callers must hold exactly what the same appends give a std::string,
// across its growth, and come out NUL-terminated for free().
TEST(JsonBuffer, HoldsWhatAStringWouldAndHandsItOverTerminated) {
    struct Case {
        const char* what;
        std::size_t reserved;
    };
    // The capacity asked for beforehand must not show in the contents, so each row expects the
    // same text.
    for (const Case& c : std::vector<Case>{
             {"never reserved", 0}, {"reserved too little", 10}, {"reserved enough", 1 << 20}}) {
        SCOPED_TRACE(c.what);
        JsonBuffer buffer("{");
        std::string expected = "{";
        buffer.reserve(c.reserved);
        // Pieces run from 0 to 96 bytes, so empty appends are covered too. Each append goes to
        // both sides in the same order, and the quarters are exact in binary, giving whole numbers
        // and fractions in turn.
        for (int i = 0; i < 20000; ++i) {
            const std::string piece(static_cast<std::size_t>(i % 97),
                                    static_cast<char>('a' + i % 26));
            buffer.append(piece);
            expected.append(piece);
            appendJsonNumber(i * 0.25, buffer);
            appendJsonNumber(i * 0.25, expected);
            // One character needs an escape and the other byte is not UTF-8, so the output is
            // longer than the input.
            appendJsonString("\"\xFF", buffer);
            appendJsonString("\"\xFF", expected);
            buffer.append(3, ',');
            expected.append(3, ',');
            buffer.push_back(']');
            expected.push_back(']');
        }
        ASSERT_EQ(buffer.view(), expected);
        JsonBuffer moved(std::move(buffer));
        // Moving must leave the source empty, as the text now belongs to the new buffer.
        EXPECT_EQ(buffer.size(), 0u);
        char* text = moved.release();
        ASSERT_NE(text, nullptr);
        // The text holds no NUL of its own, so strlen reaches the full size only if the terminator
        // stands right after the last byte.
        EXPECT_EQ(std::strlen(text), expected.size());
        EXPECT_EQ(std::string_view(text), expected);
        EXPECT_EQ(moved.size(), 0u);
        // After release the memory belongs to the caller, and the buffer has let go of it.
        std::free(text);
    }
    // A buffer that was never written to still hands over an allocated empty string, not null.
    char* empty = JsonBuffer().release();
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    std::free(empty);
}

// Room that cannot be had is refused, and what was written stays whole and owned.
TEST(JsonBuffer, RefusesRoomBeyondMemory) {
    // One more byte for a terminator would wrap the largest size round to 0, and a tiny allocation
    // would then look like success. Both sizes have to end in bad_alloc.
    for (const std::size_t count :
         {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max() - 1}) {
        JsonBuffer buffer("{\"a\":");
        EXPECT_THROW(buffer.reserve(count), std::bad_alloc);
        buffer.append("1}");
        EXPECT_EQ(buffer.view(), "{\"a\":1}");
    }
}

}  // namespace
}  // namespace pathwright::core::model
