// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "fit/course.h"
#include "fit/messages.h"
#include "fit/reader_gpx.h"
#include "fit/writer.h"
#include "pathwright.h"

namespace pathwright::bridge::fit {
namespace {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

// Runs the fit.* commands through the C entry points, where arguments and answers are JSON text
// and files and GPX texts come back inside the answer as base64. The call helpers pass the raw
// pointers they get to one place, which turns them into an Outcome and frees them. The decoding
// helpers then recover the bytes, so that a course made by fit.course can be fed straight into the
// reading commands. The read tests on courses thus also depend on fit.course working, while the
// activity test builds its own file with the core writer.
struct Outcome {
    std::optional<std::string> answer;
    // Stays empty when no error came back, so a test can stream it into a failed check without
    // looking first.
    std::string error;
};

// Both texts are copied into the Outcome before they are freed. The pointers must not be used
// after this call, since it takes over their release.
Outcome take(char* answer, char* error) {
    Outcome o;
    if (answer) o.answer = answer;
    if (error) o.error = error;
    rd_string_free(answer);
    rd_string_free(error);
    return o;
}

Outcome call(const char* command, const std::string& arguments) {
    char* error = nullptr;
    char* answer = pw_call(command, arguments.c_str(), &error);
    return take(answer, error);
}

Outcome callBytes(const char* command, const std::string& arguments, const Bytes& bytes) {
    char* error = nullptr;
    char* answer = pw_call_bytes(command, arguments.c_str(), bytes.data(), bytes.size(), &error);
    return take(answer, error);
}

// Gathers six bits per character and gives out a byte whenever eight are ready. For "TWFu" the
// first two values are 19 and 22, so bits is 1238 with count 12, and 1238 >> 4 is 77, the letter
// M, with four bits left over.
Bytes fromBase64(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        // Decoding ends at the first padding sign, so padding in the middle of a text would cut
        // the result short.
        if (c == '=') break;
        const auto v = alphabet.find(c);
        EXPECT_NE(v, std::string::npos) << "not base64: " << c;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // The cast keeps the lowest eight bits. Those already given out stay higher up in bits
            // until later shifts push them off its top end.
            out.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return out;
}

std::string gpxOf(const Outcome& o) {
    EXPECT_TRUE(o.answer) << o.error;
    if (!o.answer) return "";
    const json answer = json::parse(*o.answer);
    // A JSON null comes back as the word "null", which the tests compare with. It means the file
    // was read but is not of the kind asked for, unlike the empty text returned after a failed
    // call.
    if (answer.at("gpx").is_null()) return "null";
    const Bytes text = fromBase64(answer.at("gpx").get<std::string>());
    return std::string(text.begin(), text.end());
}

std::string lineOf(int n) {
    json line = json::array();
    // The latitude grows with every point, so no two neighbours are equal and none is lost to the
    // merging of repeated points.
    for (int i = 0; i < n; ++i) line.push_back({46.0 + i * 1e-4, 7.0 + 1e-3 * std::sin(i * 0.3)});
    return line.dump();
}

Bytes courseFile(const std::string& name, int n) {
    const Outcome o =
        call("fit.course", json{{"name", name}, {"line", json::parse(lineOf(n))}}.dump());
    EXPECT_TRUE(o.answer) << o.error;
    return o.answer ? fromBase64(json::parse(*o.answer).at("data").get<std::string>()) : Bytes{};
}

TEST(FitCourseCommand, AnswersTheFileItsNameAndItsPointCount) {
    // The name holds a slash on purpose: the file name must replace it, while the name stored
    // inside the course must keep it.
    const Outcome o =
        call("fit.course", R"({"name":"Alps/Day 1","line":[[46.5,7.25],[46.5,7.25],[46.6,7.3]]})");
    ASSERT_TRUE(o.answer) << o.error;
    const json answer = json::parse(*o.answer);
    EXPECT_EQ(answer.at("fileName"), "Alps-Day 1.fit");
    EXPECT_EQ(answer.at("points"), 2) << "the repeated point is merged";
    const Bytes file = fromBase64(answer.at("data").get<std::string>());
    const std::string gpx = gpxOf(callBytes("fit.courseGPX", "{}", file));
    EXPECT_NE(gpx.find("<name>Alps/Day 1</name>"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<trkpt lat=\"46.5000000\" lon=\"7.2500000\"/>\n<trkpt lat=\"46.6000000\" "
                       "lon=\"7.3000000\"/>"),
              std::string::npos);

    auto decoded = core::fit::messages(file);
    ASSERT_TRUE(decoded.hasValue());
    const auto* id = core::fit::firstMessage(decoded.value(), 0);
    ASSERT_NE(id, nullptr);
    // Field 4 of the file's first message 0 is compared with the clock. Its seconds start
    // 631065600 later than those of the system clock, so that number is taken off before
    // comparing.
    const auto created = core::fit::wholeNumber(*id, 4);
    const auto nowFit = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count() -
                        631065600;
    ASSERT_TRUE(created);
    // A minute either way leaves room for the time that passes between the command and this
    // reading of the clock.
    EXPECT_NEAR(static_cast<double>(*created), static_cast<double>(nowFit), 60) << "starts now";
}

TEST(FitCourseCommand, ThinsLongLinesTo3000Points) {
    const Outcome o =
        call("fit.course", json{{"name", "Long"}, {"line", json::parse(lineOf(7000))}}.dump());
    ASSERT_TRUE(o.answer) << o.error;
    const json answer = json::parse(*o.answer);
    EXPECT_EQ(answer.at("points"), 3000);
    auto decoded = core::fit::messages(fromBase64(answer.at("data").get<std::string>()));
    ASSERT_TRUE(decoded.hasValue());
    std::size_t records = 0;
    // Each comparison adds 0 or 1, so this counts the messages numbered 20, one for each point.
    // The file itself must hold 3000, not just the answer's number.
    for (const auto& m : decoded.value()) records += m.global == 20;
    EXPECT_EQ(records, 3000u);
}

TEST(FitCourseCommand, Failures) {
    struct Case {
        std::string arguments;
        std::string error;  // a prefix for argument failures
    };
    // Repeated points are merged before they are counted, so three equal ones fail like a single
    // one. An empty line is a valid argument and fails by the same count, whereas a point of three
    // numbers is already refused as an argument.
    const std::vector<Case> cases = {
        {R"({"name":"x","line":[[1,2],[1,2],[1,2]]})", "the course has fewer than 2 points"},
        {R"({"name":"x","line":[[1,2]]})", "the course has fewer than 2 points"},
        {R"({"name":"x","line":[]})", "the course has fewer than 2 points"},
        {R"({"line":[[1,2],[3,4]]})", "name: "},
        {R"({"name":5,"line":[[1,2],[3,4]]})", "name: "},
        {R"({"name":"x"})", "line: "},
        {R"({"name":"x","line":[[1,2,3]]})", "line: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome o = call("fit.course", c.arguments);
        EXPECT_FALSE(o.answer);
        // Only as much of the error as the case gives is compared, which leaves the wording after
        // "name: " and "line: " open.
        EXPECT_EQ(o.error.substr(0, c.error.size()), c.error);
    }
}

// A long course's text reaches the answer in pieces of some kilobytes: its base64 must be one
// unbroken text, padded only at its end, whatever the pieces leave over.
TEST(FitReadCommands, LongCourseTextIsOneBase64Text) {
    // The different counts vary the length of the text, and with it what is left over where one
    // piece ends and the next begins.
    for (const int points : {1700, 2000, 2001, 2002, 3000}) {
        SCOPED_TRACE(points);
        const Bytes file = courseFile("Long", points);
        // The same text made directly by the core, without the command, is what the decoded answer
        // must equal.
        const auto whole = core::fit::courseGpx(file);
        ASSERT_TRUE(whole.hasValue() && whole.value());
        ASSERT_GT(whole.value()->size(), 64u * 1024) << "the text is given in one piece";
        const Outcome o = callBytes("fit.courseGPX", "{}", file);
        ASSERT_TRUE(o.answer) << o.error;
        const std::string base64 = json::parse(*o.answer).at("gpx").get<std::string>();
        EXPECT_EQ(base64.size() % 4, 0u);
        const std::size_t padding = base64.find('=');
        if (padding != std::string::npos) {
            // The first padding sign may only be the last or the last but one character. In a text
            // of 8 it may stand at index 6 or 7; at index 3, 3 + 2 is less than 8 and the check
            // fails.
            EXPECT_GE(padding + 2, base64.size()) << "padding inside the text";
        }
        const Bytes text = fromBase64(base64);
        EXPECT_EQ(std::string(text.begin(), text.end()), *whole.value());
    }
}

TEST(FitReadCommands, FileRulesAndErrors) {
    const Bytes course = courseFile("Ride", 5);
    Bytes damaged = course;
    // Flipping every bit of one byte makes sure its value changes, so the stored check sum no
    // longer fits.
    damaged[30] ^= 0xFF;
    Bytes cut(course.begin(), course.end() - 1);
    for (const char* command : {"fit.courseGPX", "fit.activity"}) {
        SCOPED_TRACE(command);
        // This goes through pw_call, which has no way to pass bytes. The empty vector below goes
        // through pw_call_bytes with a size of 0 and must get a different error.
        const Outcome none = call(command, "{}");
        EXPECT_FALSE(none.answer);
        EXPECT_EQ(none.error, "no file given");
        EXPECT_EQ(callBytes(command, "{}", {}).error, "not a FIT file")
            << "an empty file is still a file";
        EXPECT_EQ(callBytes(command, "{}", damaged).error,
                  "the FIT file's check sum is wrong (damaged or part copied)");
    }
    EXPECT_NE(gpxOf(callBytes("fit.courseGPX", "{}", cut)), "null")
        << "a file cut in its check sum keeps its records";
    EXPECT_EQ(gpxOf(callBytes("fit.activity", "{}", course)), "null") << "a course is no activity";
}

TEST(FitReadCommands, ActivityCreatorIsLenient) {
    // a two-point activity: file id type 4, then records of position and time
    core::fit::Writer w;
    w.define(0, 0, {{0, 1, 0x00}});
    w.data(0).u8(4);
    // The values of each record below must be written in the order and widths declared here: four
    // unsigned bytes for field 253, then two signed numbers of four bytes.
    w.define(1, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}});
    for (std::uint32_t i = 0; i < 2; ++i) {
        auto& d = w.data(1);
        d.u32(1000000000 + i);
        d.i32(500000000);
        d.i32(100000000 + static_cast<std::int32_t>(i) * 1000);
    }
    const Bytes file = w.finish();
    struct Case {
        std::string arguments, creator;
    };
    // A creator that is missing or not a text gives an empty attribute instead of an error. One
    // that is a text is escaped for XML.
    for (const Case& c :
         std::vector<Case>{{"{}", "creator=\"\""},
                           {R"({"creator":5})", "creator=\"\""},
                           {R"({"creator":"Me & my watch"})", "creator=\"Me &amp; my watch\""}}) {
        SCOPED_TRACE(c.arguments);
        const std::string gpx = gpxOf(callBytes("fit.activity", c.arguments, file));
        EXPECT_NE(gpx.find(c.creator), std::string::npos) << gpx;
        // This is the second point's time: 1000000001 + 631065600 is 1631065601 seconds on the
        // system clock's count, which is 01:46:41 on that day.
        EXPECT_NE(gpx.find("<time>2021-09-08T01:46:41Z</time>"), std::string::npos);
    }
    EXPECT_EQ(gpxOf(callBytes("fit.courseGPX", "{}", file)), "null") << "an activity is no course";
}

}  // namespace
}  // namespace pathwright::bridge::fit
