// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/json_read.h"

#include <gtest/gtest.h>

namespace pathwright::core::model {
namespace {

// Checks how parsed JSON becomes texts, numbers, lists, maps and records, and the exact wording of
// each failure. Most tests turn a literal into a tree here, pass it to a reader and compare the
// outcome as a string, so success and failure fit in one table. A literal that is not valid JSON
// makes std::get throw, which fails the test instead of passing as a read failure. The record
// tests build on a small sample type whose field table drives both the object and the array form.
Json parsed(std::string_view text) { return std::get<Json>(parseJson(text)); }

// Drops the value that was read: "ok" shows only that the reader accepted it.
template <class T>
std::string outcome(const Read<T>& read) {
    return read ? "ok" : read.reason();
}

TEST(JsonRead, KindsAcceptTheirValuesAndNameWhatTheyFound) {
    struct Case {
        std::string_view kind;
        std::string_view json;
        std::string_view expected;
    };
    // The form of a number counts, not just its value: 2e0 is floating point and so refused as a
    // whole number. An integer that the target cannot hold is an invalid value, but
    // 18446744073709551616 is one past the largest u64, is parsed as floating point and so becomes
    // an invalid type. In a line, a pair's elements are read before its surplus is noticed, so
    // ["a", 2, 3] reports the string and not the length.
    const Case cases[] = {
        {"text", "null", "invalid type: null, expected a string"},
        {"text", "5", "invalid type: integer `5`, expected a string"},
        {"text", "\"\"", "ok"},
        {"optional text", "null", "ok"},
        {"optional text", "7", "invalid type: integer `7`, expected a string"},
        {"number", "12", "ok"},
        {"number", "-12", "ok"},
        {"number", "\"inf\"", "invalid type: string \"inf\", expected f64"},
        {"whole number", "12.0", "invalid type: floating point `12.0`, expected i64"},
        {"whole number", "2e0", "invalid type: floating point `2.0`, expected i64"},
        {"whole number", "-9223372036854775808", "ok"},
        {"whole number", "9223372036854775807", "ok"},
        {"whole number", "9223372036854775808",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"whole number", "1e30", "invalid type: floating point `1e+30`, expected i64"},
        {"count", "-1", "invalid value: integer `-1`, expected u64"},
        {"count", "18446744073709551615", "ok"},
        {"count", "18446744073709551616",
         "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
        {"count", "true", "invalid type: boolean `true`, expected u64"},
        {"small count", "255", "ok"},
        {"small count", "256", "invalid value: integer `256`, expected u8"},
        {"small count", "-1", "invalid value: integer `-1`, expected u8"},
        {"flag", "\"true\"", "invalid type: string \"true\", expected a boolean"},
        {"flag", "false", "ok"},
        {"texts", "{}", "invalid type: map, expected a sequence"},
        {"texts", "[\"a\", 1]", "invalid type: integer `1`, expected a string"},
        {"texts", "[]", "ok"},
        {"line", "[[1, 2], [3, 4, 5]]", "invalid length 3, expected fewer elements in array"},
        {"line", "[[1]]", "invalid length 1, expected an array of length 2"},
        {"line", "[[]]", "invalid length 0, expected an array of length 2"},
        {"line", "[5]", "invalid type: integer `5`, expected an array of length 2"},
        {"line", "[[\"a\", 2, 3]]", "invalid type: string \"a\", expected f64"},
        {"line", "[[1.5, -2]]", "ok"},
        {"line", "null", "invalid type: null, expected a sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::string(c.json));
        const Json value = parsed(c.json);
        // A kind that matches no branch below leaves this empty, which equals no expected text, so
        // a misspelt kind fails.
        std::string got;
        if (c.kind == "text") got = outcome(readText(value));
        if (c.kind == "optional text") got = outcome(readOptionalText(value));
        if (c.kind == "number") got = outcome(readNumber(value));
        if (c.kind == "whole number") got = outcome(readWholeNumber(value));
        if (c.kind == "count") got = outcome(readCount(value));
        if (c.kind == "small count") got = outcome(readSmallCount(value));
        if (c.kind == "flag") got = outcome(readFlag(value));
        if (c.kind == "texts") got = outcome(readTexts(value));
        if (c.kind == "line") got = outcome(readLine(value));
        EXPECT_EQ(got, c.expected);
    }
}

TEST(JsonRead, MapsOfCounts) {
    // Reads the inner map; it captures nothing, so the unary plus below can turn it into the plain
    // function pointer passed to readMap.
    const auto inner = [](const Json& v) { return readMap(v, &readCount32); };
    const auto seen = readMap<std::map<std::string, std::uint32_t>>(
        parsed(R"({"unit":{"Internal":3,"Card":0}})"), +inner);
    // Stops here on failure, since the next line dereferences the result.
    ASSERT_TRUE(seen) << seen.reason();
    EXPECT_EQ(seen->at("unit").at("Internal"), 3u);
    // An empty array is not taken for an empty map.
    EXPECT_EQ(readMap(parsed("[]"), &readCount32).reason(),
              "invalid type: sequence, expected a map");
    // 4294967296 is 2^32, one more than a u32 can hold.
    EXPECT_EQ(readMap(parsed(R"({"a":4294967296})"), &readCount32).reason(),
              "invalid value: integer `4294967296`, expected u32");
}

TEST(JsonRead, FoundTextsEscapeQuotesBackslashesAndControls) {
    // A newline keeps its short escape, while control character 1 is written as its hexadecimal
    // code in braces.
    EXPECT_EQ(describe(Json("a\"b\\c\nd\x01")), "string \"a\\\"b\\\\c\\nd\\u{1}\"");
    EXPECT_EQ(describe(Json::array()), "sequence");
    // Both the sign of negative zero and the ".0" that marks a floating point number are kept.
    EXPECT_EQ(describe(Json(-0.0)), "floating point `-0.0`");
}

TEST(JsonRead, VariantNamesAreListedAsTheirCountNeeds) {
    EXPECT_EQ(unknownVariant("x", {"a"}).text, "unknown variant `x`, expected `a`");
    EXPECT_EQ(unknownVariant("x", {"a", "b"}).text, "unknown variant `x`, expected `a` or `b`");
    EXPECT_EQ(unknownVariant("x", {"a", "b", "c"}).text,
              "unknown variant `x`, expected one of `a`, `b`, `c`");
}

// A record with one field of each sort, declared in an order that differs from key order.
struct Sample {
    std::string zeta;                 // required
    std::string alpha;                // required
    std::optional<std::string> note;  // optional
    std::uint64_t count = 0;          // defaulted
};

// Each entry pairs a key with a function that reads the member and stores it in the sample,
// handing any failure back through store.
Read<Sample> readSample(const Json& value) {
    // The order of the entries matters: an array is matched to them by position, and the first
    // absent required field in this order is the one reported, so {"count":1} names zeta and not
    // alpha. The reader for note refuses null by itself, so it is the optional presence that lets
    // a null note through.
    static constexpr std::array<Field<Sample>, 4> fields{{
        {"zeta", Presence::required,
         [](const Json& v, Sample& s) { return store(readText(v), s.zeta); }},
        {"alpha", Presence::required,
         [](const Json& v, Sample& s) { return store(readText(v), s.alpha); }},
        {"note", Presence::optional,
         [](const Json& v, Sample& s) { return store(readText(v), s.note); }},
        {"count", Presence::defaulted,
         [](const Json& v, Sample& s) { return store(readCount(v), s.count); }},
    }};
    // The name and the number of fields both appear in the failure texts, as in "struct Sample
    // with 4 elements".
    return readRecord(value, "Sample", fields);
}

TEST(JsonRead, RecordsFollowTheRecordRules) {
    struct Case {
        std::string_view json;
        std::string_view expected;
    };
    // Unknown members are skipped. An absent count becomes 0 but a null one fails, while a null
    // note counts as absent. The array form needs all four elements, even those an object may
    // leave out, so ["z","a"] fails. Its elements are read before a surplus is reported:
    // ["z",5,null,1,2] fails on the 5, not on its length.
    const Case cases[] = {
        {R"({"zeta":"z","alpha":"a","other":{"deep":[1]}})", "ok z a - 0"},
        {R"({"zeta":"z","alpha":"a","note":null,"count":3})", "ok z a - 3"},
        {R"({"zeta":"z","alpha":"a","note":"n"})", "ok z a n 0"},
        {R"({"count":1})", "missing field `zeta`"},
        {R"({"zeta":"z"})", "missing field `alpha`"},
        {R"({"zeta":"z","alpha":"a","count":null})", "invalid type: null, expected u64"},
        // The first bad member in key order wins over a missing field and over later members.
        {R"({"zeta":1,"count":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"note":5,"alpha":true})", "invalid type: boolean `true`, expected a string"},
        {R"(["z","a"])", "invalid length 2, expected struct Sample with 4 elements"},
        {R"(["z","a",null])", "ok z a - 0"},
        {R"(["z","a","n",4])", "ok z a n 4"},
        {R"(["z"])", "invalid length 1, expected struct Sample with 4 elements"},
        {R"(["z","a",null,1,2])", "invalid length 5, expected fewer elements in array"},
        {R"(["z",5,null,1,2])", "invalid type: integer `5`, expected a string"},
        {R"("z")", "invalid type: string \"z\", expected struct Sample"},
        {R"(null)", "invalid type: null, expected struct Sample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.json));
        const Read<Sample> read = readSample(parsed(c.json));
        std::string got;
        if (read) {
            // An absent note prints as "-", which keeps the fields in step with the expected text.
            got = "ok " + read->zeta + " " + read->alpha + " " + read->note.value_or("-") + " " +
                  std::to_string(read->count);
        } else {
            got = read.reason();
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(JsonRead, ListFailsWithTheReasonOfItsFirstBadElement) {
    // The first element is a valid record in array form, the second lacks alpha, and 7 is no
    // record at all. The reason is the second element's, unchanged and without its position.
    const auto read = readList(parsed(R"([["z","a",null],{"zeta":"z"},7])"), &readSample);
    EXPECT_EQ(read.reason(), "missing field `alpha`");
}

}  // namespace
}  // namespace pathwright::core::model
