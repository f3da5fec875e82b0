// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/request.h"

#include <gtest/gtest.h>

namespace pathwright::bridge::call {
namespace {

// Checks how a request reads its arguments out of JSON. Each test parses a literal, builds a
// request on it and calls one typed reader per key; a reader gives either the value or a reason
// that starts with the key. The first test compares reasons over a table of cases, the second
// compares values, and the last reads whole records through a reader function that the request is
// handed. The JSON is kept in a named constant that outlives the request built on it.
Json parsed(std::string_view text) { return std::get<Json>(core::model::parseJson(text)); }

// Folds a read of any type into one string, so a single table can hold successes and failures side
// by side. The value itself is not looked at; a success is just "ok".
template <class T>
std::string outcome(const Read<T>& read) {
    return read ? "ok" : read.reason();
}

TEST(Request, ArgumentFailuresNameTheKeyAndTheReason) {
    struct Case {
        std::string_view arguments;
        std::string_view kind;
        std::string_view key;
        std::string_view expected;
    };
    // The number kinds differ in what they take: 12 passes as a number, but 12.0 is refused as a
    // whole number, -1 as a count and 256 as a small count, whose largest value is 255. An
    // optional text takes null and an absent key alike, yet still refuses a value of the wrong
    // type.
    const Case cases[] = {
        {"{}", "text", "folder", "folder: invalid type: null, expected a string"},
        {R"({"folder":5})", "text", "folder",
         "folder: invalid type: integer `5`, expected a string"},
        {R"({"folder":"/tmp"})", "text", "folder", "ok"},
        {R"({"base":null})", "optional text", "base", "ok"},
        {"{}", "optional text", "base", "ok"},
        {R"({"base":7})", "optional text", "base",
         "base: invalid type: integer `7`, expected a string"},
        {R"({"lat":12})", "number", "lat", "ok"},
        {R"({"leaveAt":12.0})", "whole number", "leaveAt",
         "leaveAt: invalid type: floating point `12.0`, expected i64"},
        {R"({"day":-1})", "count", "day", "day: invalid value: integer `-1`, expected u64"},
        {R"({"category":256})", "small count", "category",
         "category: invalid value: integer `256`, expected u8"},
        {R"({"speed":"true"})", "flag", "speed",
         "speed: invalid type: string \"true\", expected a boolean"},
        {R"({"line":[[1,2],[3,4,5]]})", "line", "line",
         "line: invalid length 3, expected fewer elements in array"},
        {R"({"names":["a",null]})", "texts", "names",
         "names: invalid type: null, expected a string"},
        // Arguments that are not an object: every argument is absent.
        {R"(["folder"])", "text", "folder", "folder: invalid type: null, expected a string"},
        {"null", "flag", "speed", "speed: invalid type: null, expected a boolean"},
        {"3", "count", "day", "day: invalid type: null, expected u64"},
        // The key is matched byte for byte.
        {R"({"Folder":"x"})", "text", "folder", "folder: invalid type: null, expected a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arguments) + " " + std::string(c.kind));
        const Json arguments = parsed(c.arguments);
        const Request request("test", arguments, std::nullopt);
        // A kind that matches none of the branches below leaves this empty, which equals no
        // expected text, so a misspelt kind fails instead of passing unnoticed.
        std::string got;
        if (c.kind == "text") got = outcome(request.text(c.key));
        if (c.kind == "optional text") got = outcome(request.optionalText(c.key));
        if (c.kind == "number") got = outcome(request.number(c.key));
        if (c.kind == "whole number") got = outcome(request.wholeNumber(c.key));
        if (c.kind == "count") got = outcome(request.count(c.key));
        if (c.kind == "small count") got = outcome(request.smallCount(c.key));
        if (c.kind == "flag") got = outcome(request.flag(c.key));
        if (c.kind == "texts") got = outcome(request.texts(c.key));
        if (c.kind == "line") got = outcome(request.line(c.key));
        EXPECT_EQ(got, c.expected);
    }
}

TEST(Request, ValuesComeThroughUnchanged) {
    const Json arguments = parsed(R"({"lat":12,"name":" padded ","line":[[1,2.5]],"at":-3})");
    const Request request("test", arguments, std::nullopt);
    EXPECT_EQ(*request.number("lat"), 12.0);
    EXPECT_EQ(*request.text("name"), " padded ");
    EXPECT_EQ(*request.wholeNumber("at"), -3);
    ASSERT_EQ(request.line("line")->size(), 1u);
    EXPECT_EQ((*request.line("line"))[0][1], 2.5);
    // Lenient reads never end the command.
    EXPECT_EQ(request.text("creator").valueOr(""), "");
    // The key exists but holds text, so the read fails; lenient turns that failure into an empty
    // result.
    EXPECT_FALSE(request.wholeNumber("name").lenient());
    // Reading twice gives the same value.
    EXPECT_EQ(*request.text("name"), " padded ");
}

struct Given {
    std::string name;
    std::string data;
};

Read<Given> readGiven(const Json& value) {
    using core::model::Field;
    using core::model::Presence;
    // The order of the fields matters as well as their names: a record may also come as an array,
    // which is matched by position, so ["Ride","UkE="] gives the name first and the data second.
    static constexpr std::array<Field<Given>, 2> fields{{
        {"name", Presence::required,
         [](const Json& v, Given& g) {
             return core::model::store(core::model::readText(v), g.name);
         }},
        {"data", Presence::required,
         [](const Json& v, Given& g) {
             return core::model::store(core::model::readText(v), g.data);
         }},
    }};
    return core::model::readRecord(value, "Given", fields);
}

TEST(Request, RecordsAndListsOfRecords) {
    // The first item has a key the record does not know, which is ignored, and the second comes as
    // an array. Only the third fails, for want of a name, and its reason carries the key of the
    // list, not the position of the item.
    const Json arguments = parsed(R"({"one":["Ride","UkE="],"short":["Ride"],
        "items":[{"name":"a","data":"","extra":1},["b","Yg=="],{"data":"x"}],"none":[]})");
    const Request request("test", arguments, std::nullopt);
    const auto one = request.record("one", &readGiven);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->name, "Ride");
    EXPECT_EQ(one->data, "UkE=");
    EXPECT_EQ(request.record("short", &readGiven).reason(),
              "short: invalid length 1, expected struct Given with 2 elements");
    EXPECT_EQ(request.list("items", &readGiven).reason(), "items: missing field `name`");
    EXPECT_TRUE(request.list("none", &readGiven)->empty());
    EXPECT_EQ(request.record("absent", &readGiven).reason(),
              "absent: invalid type: null, expected struct Given");
}

}  // namespace
}  // namespace pathwright::bridge::call
